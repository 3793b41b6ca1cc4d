#pragma once
// Screenshots of every monitor at a fixed interval: the monitors' names, the
// files' folder and names, and the worker that encodes and writes the pictures,
// so that a level-9 PNG of several screens never holds up the GNSS and sounder
// handlers on the GUI thread.
#include <QImage>
#include <QRect>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"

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
    explicit TWriter(std::function<void()> wake);
    ~TWriter(); // writes what is queued, then ends the worker
    TWriter(const TWriter&) = delete;
    TWriter& operator=(const TWriter&) = delete;

    void Submit(QImage image, std::string path);
    // The pictures finished since the last call, in order.
    std::vector<Result> TakeResults();
    // Waits until every submitted picture is finished.
    void Drain();

    // Encodes and writes one picture; the worker's whole job, open to tests.
    static Result Write(const QImage& image, const std::string& path);

private:
    void Run();

    std::function<void()> wake_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::pair<QImage, std::string>> jobs_;
    std::vector<Result> results_;
    size_t busy_ = 0; // jobs taken but not finished
    bool stop_ = false;
    std::thread thread_;
};

} // namespace screenshots
