#pragma once
// The wall clock and the monotonic tick, injectable so that tests can cross
// midnight and time-outs without waiting.
#include <atomic>
#include <cstdint>

namespace platform {

struct DateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
    bool operator==(const DateTime&) const = default;
};

// Milliseconds since 1970-01-01 00:00 of the same civil time scale (no zone).
int64_t ToEpochMs(const DateTime& t);
DateTime FromEpochMs(int64_t ms);

class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime Now() = 0;     // local civil time
    virtual DateTime NowUtc() = 0;  // UTC
    virtual int64_t TickMs() = 0;   // monotonic milliseconds
};

// The clock in force (the system clock unless a test set another).
Clock& GetClock();
// Installs a clock; nullptr restores the system clock. Not owned.
void SetClock(Clock* clock);

inline DateTime Now() { return GetClock().Now(); }
inline DateTime NowUtc() { return GetClock().NowUtc(); }
inline int64_t TickMs() { return GetClock().TickMs(); }

// A clock that stands still until told to move; local time = UTC + offset. A
// test may move it while a worker thread reads it.
class FakeClock : public Clock {
public:
    explicit FakeClock(DateTime start = {2026, 1, 15, 9, 30, 5, 120}, int64_t tick = 1000000);
    DateTime Now() override;
    DateTime NowUtc() override;
    int64_t TickMs() override { return tick_; }
    void Set(const DateTime& t) { local_ = ToEpochMs(t); }
    void Advance(int64_t ms) { local_ += ms; tick_ += ms; }
    void AdvanceTick(int64_t ms) { tick_ += ms; }
    int64_t utcOffsetMs = 0;

private:
    std::atomic<int64_t> local_;
    std::atomic<int64_t> tick_;
};

// Installs a clock for the life of a scope.
class ScopedClock {
public:
    explicit ScopedClock(Clock* c) { SetClock(c); }
    ~ScopedClock() { SetClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

} // namespace platform
