/*
 * Lines up buffers and fresh mappings on 2 MiB boundaries and advises the kernel to back them with
 * large pages. AdviseLargePages trims any buffer inward to the whole large pages it holds, while
 * AdviseLargePagesMapping advises a mapping whole. MapForLargePages reserves spare address space
 * to find an aligned start, gives back the rest, then maps or moves an old mapping there.
 */
#include "platform/LargePages.h"

#include <cstdint>
#include <sys/mman.h>

namespace platform {

void AdviseLargePages(const void* p, size_t n) {
    if (!p || n < 2 * kLargePageBytes) return;
    // begin rounds p up and end rounds p + n down: p = 1 MiB, n = 5 MiB gives begin 2 MiB, end 6
    // MiB, so 4 MiB are advised.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(kLargePageBytes - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void AdviseLargePagesMapping(void* mapping, size_t n) {
    if (mapping && n >= 2 * kLargePageBytes) ::madvise(mapping, n, MADV_HUGEPAGE);
}

void* MapForLargePages(size_t n, void* old, size_t oldBytes) {
    // Room for n bytes from a large page on, taken as address space only; what
    // lies outside the aligned n bytes is given back at once.
    const size_t span = n + kLargePageBytes;
    // One spare large page guarantees an aligned start inside the reserved range, whatever address
    // the kernel picks.
    void* raw = ::mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) return MAP_FAILED;
    const uintptr_t r = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t at = (r + kLargePageBytes - 1) & ~uintptr_t(kLargePageBytes - 1);
    if (at > r) ::munmap(raw, at - r);
    if (r + span > at + n) ::munmap(reinterpret_cast<void*>(at + n), r + span - (at + n));
    void* dst = reinterpret_cast<void*>(at);
    // MAP_FIXED and MREMAP_FIXED replace the reserved PROT_NONE pages at dst in place.
    void* p = old ? ::mremap(old, oldBytes, n, MREMAP_MAYMOVE | MREMAP_FIXED, dst)
                  : ::mmap(dst, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (p == MAP_FAILED) {
        ::munmap(dst, n);
        return MAP_FAILED;
    }
    ::madvise(p, n, MADV_HUGEPAGE);
    return p;
}

} // namespace platform
