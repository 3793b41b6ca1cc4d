#pragma once
// Memory for what a plan holds by the million: the shapes themselves, the vertex
// lists of polylines and the side table of their rare values. A drawing read into
// a fresh process writes a few hundred megabytes of these, and met 4 KiB at a time
// each new page costs a fault that on a virtual machine is dear (the first import
// took twice the later ones, which find memory already faulted in). So they come
// from pools of fixed-size blocks cut from mappings backed by 2 MiB pages, one pool
// per 16-byte size class up to kShapeMemoryLargest; larger requests go to the
// ordinary heap. Freed blocks go back to their pool for the next shape; the pools
// are never given back to the system. Under the address sanitizer every block
// comes from the ordinary heap.
#include <cstddef>
#include <vector>

#include "canvas/CanvasTypes.h"

inline constexpr std::size_t kShapeMemoryLargest = 1024;

// bytes must be the same in the freeing call as in the allocating one: a block
// freed with another size goes to another pool, and the sanitizer build reports
// it.
void* ShapeMemoryAlloc(std::size_t bytes);
void ShapeMemoryFree(void* p, std::size_t bytes) noexcept;

// A standard allocator over the pools, for the containers a shape owns.
template <class T>
struct TShapeAllocator {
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
