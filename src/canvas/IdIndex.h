#pragma once
// Shape ids to a number each (the canvas keeps position + 1 there, 0 for none).
//
// Ids are handed out in sequence, so a table indexed by id is the compact map.
// It is kept in pages of 16384 ids made when first needed: a long run never
// moves or regrows one large table, and every id stays in it. Ids start over
// only when the whole plan is cleared, and the map tick draws the vessel
// symbol anew with fresh ids on every tick, so a survey day leaves five dead
// ids beside each live one and a page is never empty. A page therefore keeps each value in 16 bits, as
// its distance from a base of the page: the ids of one page are made close
// together in time, and their positions lie close together too. A page whose
// values spread further than 16 bits reach keeps them in 32 bits from then on.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class TKIdIndex {
public:
    // The value kept for the id, 0 when none.
    uint32_t Get(int id) const {
        if (id <= 0) return GetOther(id);
        const size_t page = size_t(id) >> kPageShift;
        if (page >= pages_.size()) return 0;
        const Page& p = pages_[page];
        const size_t at = size_t(id) & kPageMask;
        if (p.narrow) return p.narrow[at] ? p.base + p.narrow[at] - 1 : 0;
        return p.wide ? p.wide[at] : 0;
    }
    // Keeps the value for the id; 0 forgets it.
    void Set(int id, uint32_t value);
    // Forgets every id and gives the pages back.
    void Clear();

private:
    static constexpr int kPageShift = 14;
    static constexpr size_t kPageIds = size_t(1) << kPageShift;
    static constexpr size_t kPageMask = kPageIds - 1;
    // How far below the first value of a page its base lies: the shapes above a
    // removal move down by as many places as were removed.
    static constexpr uint32_t kBaseSlack = 4096;
    struct Page {
        uint32_t base = 0;                       // narrow entries hold value - base + 1, 0 for none
        std::unique_ptr<uint16_t[]> narrow;
        std::unique_ptr<uint32_t[]> wide;        // once a value left the narrow reach
    };
    uint32_t GetOther(int id) const;
    std::vector<Page> pages_;
    std::unordered_map<int, uint32_t> other_; // ids of 0 and below
};
