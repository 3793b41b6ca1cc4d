#pragma once
// Memory for what a plan holds by the million: the shapes themselves, the vertex
// lists of polylines and the side table of their rare values. A drawing read into
// a fresh process writes a few hundred megabytes of these, and met 4 KiB at a time
// each new page costs a fault that on a virtual machine is dear (the first import
// took twice the later ones, which find memory already faulted in). So they come
// from pools of fixed-size blocks cut from mappings backed by 2 MiB pages, one pool
// per 8-byte size class up to kShapeMemoryLargest; larger requests go to the
// ordinary heap. Freed blocks go back to their pool for the next shape; the pools
// are never given back to the system. A block is aligned to 8 bytes, all that a
// shape or a vertex needs: a track segment or a point takes 104 bytes, which a
// 16-byte class would round up to 112 for each of a day's million. Under the
// address sanitizer every block comes from the ordinary heap.
#include <cstddef>
#include <vector>

#include "canvas/CanvasTypes.h"

inline constexpr std::size_t kShapeMemoryLargest = 1024;
// The alignment every block has, whatever its size.
inline constexpr std::size_t kShapeMemoryAlign = 8;

// bytes must be the same in the freeing call as in the allocating one: a block
// freed with another size goes to another pool, and the sanitizer build reports
// it.
void* ShapeMemoryAlloc(std::size_t bytes);
void ShapeMemoryFree(void* p, std::size_t bytes) noexcept;

// A standard allocator over the pools, for the containers a shape owns.
template <class T>
struct TShapeAllocator {
    static_assert(alignof(T) <= kShapeMemoryAlign, "the pools align their blocks to 8 bytes only");
    using value_type = T;
    TShapeAllocator() = default;
    template <class U>
    TShapeAllocator(const TShapeAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(ShapeMemoryAlloc(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { ShapeMemoryFree(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const TShapeAllocator<U>&) const noexcept { return true; }
};

// The vertices of a polyline.
using TVertexList = std::vector<TPointF, TShapeAllocator<TPointF>>;
