#include "platform/LargePages.h"

#include <cstdint>
#include <sys/mman.h>

namespace platform {

void AdviseLargePages(const void* p, size_t n) {
    if (!p || n < 2 * kLargePageBytes) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(kLargePageBytes - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void AdviseLargePagesMapping(void* mapping, size_t n) {
    if (mapping && n >= 2 * kLargePageBytes) ::madvise(mapping, n, MADV_HUGEPAGE);
}

} // namespace platform
