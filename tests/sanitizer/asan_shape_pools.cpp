// Plants one memory fault, chosen by the argument, in memory the shape pools
// serve, for tools/check_asan_pools.sh: in the sanitizer build each fault must
// stop the program with the sanitizer's report. Should the pools come back under
// the sanitizer, a fault lands in a neighbouring pool block, nothing notices and
// the run ends well, which the check reports. "control" does the same work
// without a fault and must end well.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "canvas/ShapeMemory.h"

namespace {

// The fault is a write through a volatile pointer, so that no optimisation drops it.
void Poke(void* p, std::size_t at) { static_cast<volatile char*>(p)[at] = 1; }

// A list of three vertices whose allocation holds exactly three.
TVertexList ThreeVertices() {
    TVertexList v;
    v.reserve(3);
    v.assign({TPointF{1, 2}, TPointF{3, 4}, TPointF{5, 6}});
    if (v.capacity() != 3) {
        std::fprintf(stderr, "the vertex list holds %zu, not 3\n", v.capacity());
        std::exit(2);
    }
    return v;
}

} // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "control") == 0) {
        void* p = ShapeMemoryAlloc(48);
        Poke(p, 47);
        ShapeMemoryFree(p, 48);
        TVertexList v = ThreeVertices();
        Poke(v.data(), 3 * sizeof(TPointF) - 1);
        return 0;
    }
    if (std::strcmp(mode, "overflow") == 0) {
        void* p = ShapeMemoryAlloc(48);
        Poke(p, 48);
        ShapeMemoryFree(p, 48);
        return 0;
    }
    if (std::strcmp(mode, "use-after-free") == 0) {
        void* p = ShapeMemoryAlloc(48);
        ShapeMemoryFree(p, 48);
        Poke(p, 0);
        return 0;
    }
    if (std::strcmp(mode, "vertex-overflow") == 0) {
        TVertexList v = ThreeVertices();
        Poke(v.data(), 3 * sizeof(TPointF));
        return 0;
    }
    std::fprintf(stderr, "usage: %s control|overflow|use-after-free|vertex-overflow\n", argv[0]);
    return 2;
}
