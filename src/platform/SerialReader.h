#pragma once
// A thread that reads one open serial port as soon as bytes come and stamps each
// read with the moment it came. The owner's thread takes the reads when it is
// free; a save or a window being dragged then delays the handling of a line,
// never the time it carries. The thread waits in poll and stamps when it wakes:
// the stamp is the moment the thread got the processor after the bytes came,
// which a loaded machine may put off by some hundred milliseconds, each port's
// thread on its own (only a real-time priority, which needs privileges, would
// bound that).
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/Clock.h"
#include "platform/SerialPort.h"

namespace platform {

// When bytes came from a port: the monotonic tick orders them and measures ages,
// the wall clock is what a log row shows.
struct Arrival {
    int64_t tick = 0;
    DateTime time;
    // The present moment, for a line handed on without a port.
    static Arrival Now() { return {TickMs(), platform::Now()}; }
};

struct ArrivedBytes {
    Arrival at;
    std::string bytes;
};

class SerialReader {
public:
    // Starts reading the open port, maxRead bytes at most per read. A port that
    // has failed (unplugged) is tried again every retryMs.
    SerialReader(SharedSerialPort port, size_t maxRead, int retryMs);
    // Stops the thread; the port stays open.
    ~SerialReader();
    SerialReader(const SerialReader&) = delete;
    SerialReader& operator=(const SerialReader&) = delete;

    // The oldest read not yet taken, when it came by upTo (a tick).
    std::optional<ArrivedBytes> Take(int64_t upTo = INT64_MAX);
    // Bytes read and not yet taken.
    size_t Waiting() const;

    // What waits beyond this is dropped, oldest first: minutes of a busy port.
    static constexpr size_t kMaxWaitingBytes = 1 << 20;

private:
    void Run();
    // Waits retryMs, or less when the stop comes.
    void Pause();

    SharedSerialPort port_;
    const size_t maxRead_;
    const int retryMs_;
    std::atomic<bool> stop_{false};
    int wake_[2] = {-1, -1}; // a byte in it wakes the thread for its stop
    mutable std::mutex mutex_;
    std::deque<ArrivedBytes> reads_;
    size_t waiting_ = 0;
    std::thread thread_;
};

} // namespace platform
