#include "platform/Clock.h"

#include <atomic>
#include <ctime>
#include <sys/time.h>

namespace platform {
namespace {

// Days from civil date (proleptic Gregorian), after H. Hinnant's algorithm.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

class SystemClock : public Clock {
public:
    DateTime Now() override { return Read(false); }
    DateTime NowUtc() override { return Read(true); }
    int64_t TickMs() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }

private:
    static DateTime Read(bool utc) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        time_t secs = ts.tv_sec;
        tm parts{};
        if (utc) gmtime_r(&secs, &parts); else localtime_r(&secs, &parts);
        DateTime t;
        t.year = parts.tm_year + 1900;
        t.month = parts.tm_mon + 1;
        t.day = parts.tm_mday;
        t.hour = parts.tm_hour;
        t.minute = parts.tm_min;
        t.second = parts.tm_sec > 59 ? 59 : parts.tm_sec;
        t.msec = static_cast<int>(ts.tv_nsec / 1000000);
        return t;
    }
};

SystemClock g_system;
// Read by the serial readers' threads too.
std::atomic<Clock*> g_clock{nullptr};

} // namespace

int64_t ToEpochMs(const DateTime& t) {
    int64_t days = DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
    return ((days * 24 + t.hour) * 60 + t.minute) * 60000LL + t.second * 1000LL + t.msec;
}

DateTime FromEpochMs(int64_t ms) {
    int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    int64_t rest = ms - days * 86400000;
    DateTime t;
    CivilFromDays(days, t.year, t.month, t.day);
    t.hour = static_cast<int>(rest / 3600000);
    t.minute = static_cast<int>(rest / 60000 % 60);
    t.second = static_cast<int>(rest / 1000 % 60);
    t.msec = static_cast<int>(rest % 1000);
    return t;
}

Clock& GetClock() {
    Clock* c = g_clock.load(std::memory_order_acquire);
    return c ? *c : g_system;
}
void SetClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

FakeClock::FakeClock(DateTime start, int64_t tick) : local_(ToEpochMs(start)), tick_(tick) {}
DateTime FakeClock::Now() { return FromEpochMs(local_); }
DateTime FakeClock::NowUtc() { return FromEpochMs(local_ - utcOffsetMs); }

} // namespace platform
