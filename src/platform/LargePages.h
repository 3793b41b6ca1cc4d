#pragma once
// Large buffers filled once (a file's text, a million placemarks) cost a page
// fault for every 4 KiB they are first written; on a virtual machine each fault is
// dear. Backed by 2 MiB pages they cost a few hundred.
#include <cstddef>

namespace platform {

constexpr size_t kLargePageBytes = size_t(2) << 20;

// Asks the kernel to back the whole large pages that lie inside [p, p + n) with
// large pages when they are first touched. Only advice: nothing changes where
// the kernel has none to give, and buffers smaller than two large pages are left
// alone.
void AdviseLargePages(const void* p, size_t n);
// The same for a whole mapping of its own (from mmap, starting on a page), which
// may later be grown with mremap: the advice covers all of it, so that the
// mapping stays one piece that mremap can move (advice on a part would split it,
// and mremap refuses a range that spans two pieces).
void AdviseLargePagesMapping(void* mapping, size_t n);
// A private read-write mapping of n bytes (whole large pages) for a growing
// list, MAP_FAILED when there is none; the pages of `old` (a mapping of
// oldBytes) are moved to its start, not copied, and `old` is gone once it
// succeeds. It starts on a large page and is advised for them: the kernel
// backs a large page only where one lies whole inside the mapping, and a walk
// that reads a few entries here and there in a list of megabytes otherwise pays
// a page-table walk for nearly every one. A list kept so from its first mapping
// on is in large pages from its first write, with no copy when it grows.
void* MapForLargePages(size_t n, void* old, size_t oldBytes);

} // namespace platform
