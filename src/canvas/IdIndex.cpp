/*
 * Maps ids to values: ids 0 and below go in a hash map, positive ids in pages picked by the id's
 * high bits. A page starts as 16-bit offsets from its base and switches to 32-bit values once a
 * value falls outside that reach.
 */
#include "canvas/IdIndex.h"

uint32_t TKIdIndex::GetOther(int id) const {
    auto it = other_.find(id);
    return it == other_.end() ? 0 : it->second;
}

void TKIdIndex::Set(int id, uint32_t value) {
    if (id <= 0) {
        if (value)
            other_[id] = value;
        else
            other_.erase(id);
        return;
    }
    const size_t page = size_t(id) >> kPageShift, at = size_t(id) & kPageMask;
    if (page >= pages_.size()) {
        if (!value) return;
        pages_.resize(page + 1);
    }
    Page& p = pages_[page];
    if (!p.narrow && !p.wide) {
        if (!value) return;
        // The base lies kBaseSlack below the first value, so values that move down still fit;
        // 10000 gives base 5904.
        p.base = value > kBaseSlack ? value - kBaseSlack : 1;
        p.narrow.reset(new uint16_t[kPageIds]());
    }
    if (p.narrow) {
        if (!value) {
            p.narrow[at] = 0;
            return;
        }
        // 0 marks none, so the narrow reach is base through base + 65534.
        if (value >= p.base && value - p.base < 0xFFFF) {
            p.narrow[at] = static_cast<uint16_t>(value - p.base + 1);
            return;
        }
        p.wide.reset(new uint32_t[kPageIds]);
        // Rebuilds each stored value before the narrow table goes; the page stays wide from then
        // on.
        for (size_t i = 0; i < kPageIds; ++i) p.wide[i] = p.narrow[i] ? p.base + p.narrow[i] - 1 : 0;
        p.narrow.reset();
    }
    p.wide[at] = value;
}

void TKIdIndex::Clear() {
    pages_.clear();
    other_.clear();
}
