#pragma once
// What the GNSS handlers know of the vessel's position at one moment, and those
// states of the last minute. A sounding that waited in its port's queue while the
// GUI thread was busy is paired with the state of its own arrival, not with
// whatever fix came last.
#include <cstdint>
#include <deque>
#include <utility>

namespace fixhistory {

struct FixState {
    bool positionValid = false; // the latest position came with a fix
    int64_t fixTick = 0;        // monotonic arrival of the GGA line that gave the fix; 0: none
    double latitude = 0, longitude = 0, height = 0; // WGS 84 degrees, m
    int quality = 0;            // the receiver's GGA fix quality
    double rtkAntennaHeight = 0, rtkTide = 0;       // m, of the latest RTK fixed GGA
    bool operator==(const FixState&) const = default;
};

// A position is current at `tick` while it came with a fix, from a GGA line that
// arrived at most maxAgeMs before.
bool CurrentAt(const FixState& state, int64_t tick, int64_t maxAgeMs);

class TFixHistory {
public:
    // States are kept while a sounding of their time may still wait to be handled.
    static constexpr int64_t kKeepMs = 60000;

    // The state that held from `since` until the next one recorded. A state equal
    // to the last one adds nothing; one from before the last counts from the last.
    void Record(int64_t since, const FixState& state);
    // The state in force at tick: the latest recorded from a tick at or before it;
    // nullptr when the tick is older than everything kept.
    const FixState* At(int64_t tick) const;
    void Clear() { states_.clear(); }

private:
    std::deque<std::pair<int64_t, FixState>> states_; // by since, oldest first
};

} // namespace fixhistory
