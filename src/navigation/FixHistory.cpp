#include "navigation/FixHistory.h"

#include <algorithm>

namespace fixhistory {

bool CurrentAt(const FixState& state, int64_t tick, int64_t maxAgeMs) {
    return state.positionValid && state.fixTick != 0 && tick - state.fixTick <= maxAgeMs;
}

void TFixHistory::Record(int64_t since, const FixState& state) {
    if (!states_.empty()) {
        if (states_.back().second == state) return;
        since = std::max(since, states_.back().first);
        if (states_.back().first == since) states_.pop_back();
    }
    states_.emplace_back(since, state);
    // The oldest state stays while the next one began within the kept span: it is
    // the one in force at the span's start.
    while (states_.size() > 1 && states_[1].first <= since - kKeepMs) states_.pop_front();
}

const FixState* TFixHistory::At(int64_t tick) const {
    auto after = std::upper_bound(states_.begin(), states_.end(), tick,
                                  [](int64_t t, const std::pair<int64_t, FixState>& s) { return t < s.first; });
    if (after == states_.begin()) return nullptr;
    return &std::prev(after)->second;
}

} // namespace fixhistory
