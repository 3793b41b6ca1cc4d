#pragma once
// Screenshots of every monitor at a fixed interval: the monitors' names, the
// files' folder and names, and the worker that encodes and writes the pictures,
// so that a level-9 PNG of several screens never holds up the GNSS and sounder
// handlers on the GUI thread.
#include <QImage>
#include <QRect>
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/WorkQueue.h"

namespace screenshots {

// The name of each monitor from the edges of all of them: "Primary" alone;
// "Left", "Right" or "Middle" by the left edges; else "Top" or "Bottom" by the top
// edges; else "Monitor<n>" (n its place in the list, from 1). A name that an
// earlier monitor already has gets the monitor's place appended ("Left3"), so
// no picture of a tick replaces another.
std::vector<std::string> MonitorNames(const std::vector<QRect>& monitors);

// The day root's PNG folder: the folder above the day's log folder, then "PNG/".
std::string Folder(const std::string& dayLogFolder);

// folder + "QZY <yyyy-mm-dd> <hhnnss> <name>.png".
std::string FileName(const std::string& folder, const platform::DateTime& when, const std::string& name);

// Encodes pictures as 24-bit PNG at zlib level 9 and writes each whole file
// atomically, one after the other on its own thread.
class TWriter {
public:
    struct Result {
        std::string path;
        bool ok = false;
        std::string error;
    };
    // wake runs on the worker after each picture; it may only post to the GUI thread.
    explicit TWriter(std::function<void()> wake) : queue_(std::move(wake)) {}
    // (Destroying it writes what is queued, then ends the worker.)

    void Submit(QImage image, std::string path) {
        queue_.Submit([image = std::move(image), path = std::move(path)] { return Write(image, path); });
    }
    // The pictures finished since the last call, in order.
    std::vector<Result> TakeResults() { return queue_.TakeResults(); }
    // Waits until every submitted picture is finished.
    void Drain() { queue_.Drain(); }

    // Encodes and writes one picture; the worker's whole job, open to tests.
    static Result Write(const QImage& image, const std::string& path);

private:
    platform::WorkQueue<Result> queue_;
};

} // namespace screenshots
