#pragma once
// What the address sanitizer is told about memory the program manages itself.
// Memory that the program cuts from larger blocks (pools, page-rounded
// mappings, a margin around an image) is valid to the sanitizer as a whole, so
// a read or write that strays past the part in use goes unseen. Under the
// sanitizer such memory comes from the ordinary heap sized exactly, and what
// is still allocated but not in use is marked as out of bounds here. In every
// other build these calls compile to nothing.
#include <cstddef>

// g++ says it builds under the sanitizer with __SANITIZE_ADDRESS__, clang only
// through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QUARNEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARNEL_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef QUARNEL_ADDRESS_SANITIZER
#define QUARNEL_ADDRESS_SANITIZER 0
#endif

#if QUARNEL_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace platform {

inline constexpr bool kAddressSanitizer = QUARNEL_ADDRESS_SANITIZER;

// Marks [p, p + bytes) as out of bounds: any access is reported until it is
// marked usable again. The sanitizer tracks memory in 8-byte granules: a range
// that ends inside a granule leaves that granule's start usable, so the bytes
// just before an unaligned end of the range may stay usable.
inline void PoisonMemory(const void* p, std::size_t bytes) {
#if QUARNEL_ADDRESS_SANITIZER
    __asan_poison_memory_region(p, bytes);
#else
    (void)p;
    (void)bytes;
#endif
}

// Marks [p, p + bytes) as usable again (with the granule that holds p).
inline void UnpoisonMemory(const void* p, std::size_t bytes) {
#if QUARNEL_ADDRESS_SANITIZER
    __asan_unpoison_memory_region(p, bytes);
#else
    (void)p;
    (void)bytes;
#endif
}

// A heap block [begin, end) holding a list whose entries end at oldUsed now end
// at newUsed: the bytes from there to end are out of bounds ("container-overflow").
// begin must be aligned to 8 bytes, as the heap's blocks are.
inline void MarkListEnd(const void* begin, const void* end, const void* oldUsed, const void* newUsed) {
#if QUARNEL_ADDRESS_SANITIZER
    if (begin != end) __sanitizer_annotate_contiguous_container(begin, end, oldUsed, newUsed);
#else
    (void)begin;
    (void)end;
    (void)oldUsed;
    (void)newUsed;
#endif
}

} // namespace platform
