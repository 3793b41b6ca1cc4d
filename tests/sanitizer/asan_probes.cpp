// Plants one memory fault, chosen by the argument, in memory that the program
// manages itself, for tools/check_asan_probes.sh: in the sanitizer build each
// fault must stop the program with the sanitizer's report of its kind. Memory
// cut from larger blocks (the shape pools, page-rounded mappings, the margin of
// the back buffer's store) is valid to the sanitizer as a whole: should any of it
// come back under the sanitizer, its fault lands in valid memory, nothing notices
// and the run ends well, which the check reports. "control" does the same work
// without a fault and must end well.
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

#include "canvas/CanvasModel.h"
#include "canvas/MappedVector.h"
#include "canvas/ShapeMemory.h"
#include "platform/TextFile.h"

namespace {

// Each fault is an access through a volatile pointer, so that no optimisation drops it.
void Poke(void* p, std::size_t at) { static_cast<volatile char*>(p)[at] = 1; }
char Peek(const void* p, std::size_t at) { return static_cast<const volatile char*>(p)[at]; }

[[noreturn]] void Unfit(const char* what) {
    std::fprintf(stderr, "the probe's memory is not as planned: %s\n", what);
    std::exit(2);
}

// A list of three vertices whose allocation holds exactly three.
TVertexList ThreeVertices() {
    TVertexList v;
    v.reserve(3);
    v.assign({TPointF{1, 2}, TPointF{3, 4}, TPointF{5, 6}});
    if (v.capacity() != 3) Unfit("the vertex list holds more than 3");
    return v;
}

// A file of 10 bytes read whole, as the KML, settings, language-file and caster
// profile readers read theirs.
struct TenByteFile {
    platform::FileImage image;
    TenByteFile() {
        char folder[] = "/tmp/quarnel_asan_XXXXXX";
        if (!::mkdtemp(folder)) Unfit("no temporary folder");
        const std::string path = std::string(folder) + "/ten.txt";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite("0123456789", 1, 10, f) != 10 || std::fclose(f) != 0) Unfit("the file not written");
        std::string why;
        const bool read = platform::ReadFileBytes(path, image, &why);
        ::unlink(path.c_str());
        ::rmdir(folder);
        if (!read || image.size() != 10) Unfit("the file not read");
    }
    // The byte n past the file's end: 1 is the first byte after it.
    char Past(std::size_t n) const { return Peek(image.data(), image.size() - 1 + n); }
};

// A list of 100,000 entries, 400 KB: past the size from which the list is kept
// in a mapping of its own outside the sanitizer. Room is reserved for room
// entries; the list holds size.
TKMappedVector<int32_t> LargeList(std::size_t room, std::size_t size) {
    TKMappedVector<int32_t> v;
    v.reserve(room);
    v.resize(size);
    if (v.capacity() < room || v.size() != size) Unfit("the list's room is less than was reserved");
    return v;
}

// A plan of 100 x 100 pixels rendered, then scrolled by a pixel, so that its back
// buffer is a window moved over the store. Returns the buffer's top row.
uchar* ScrolledBackBuffer(TCanvasModel& c) {
    c.Width = c.Height = 100;
    c.WorldSet(0, 100, 100, 0);
    c.DrawLine(10, 10, 90, 90, 0);
    c.Dirty = true;
    c.RenderIfNeeded();
    const uchar* before = c.BackBuffer.constBits();
    c.WorldPanWhole(1, 0);
    c.RenderIfNeeded();
    const uchar* after = c.BackBuffer.constBits();
    if (after != before + 4 && after != before - 4) Unfit("the scroll did not move the window over the store");
    return const_cast<uchar*>(c.BackBuffer.constScanLine(0));
}

struct Mode {
    const char* name;
    std::function<void()> run;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const Mode modes[] = {
        {"control",
         [] {
             void* p = ShapeMemoryAlloc(48);
             Poke(p, 47);
             ShapeMemoryFree(p, 48);
             TVertexList v = ThreeVertices();
             Poke(v.data(), 3 * sizeof(TPointF) - 1);
             TenByteFile f;
             f.Past(0);
             TKMappedVector<int32_t> list = LargeList(100000, 100000);
             Peek(list.data(), 100000 * sizeof(int32_t) - 1);
             TCanvasModel c;
             uchar* top = ScrolledBackBuffer(c);
             for (int y = 0; y < c.Height; ++y)
                 std::memset(top + y * c.BackBuffer.bytesPerLine(), 0, c.Width * 4);
         }},
        // The shape pools.
        {"shape-overflow",
         [] {
             void* p = ShapeMemoryAlloc(48);
             Poke(p, 48);
             ShapeMemoryFree(p, 48);
         }},
        {"shape-use-after-free",
         [] {
             void* p = ShapeMemoryAlloc(48);
             ShapeMemoryFree(p, 48);
             Poke(p, 0);
         }},
        {"shape-freed-with-another-size",
         [] {
             void* p = ShapeMemoryAlloc(48);
             ShapeMemoryFree(p, 32);
         }},
        {"vertex-overflow",
         [] {
             TVertexList v = ThreeVertices();
             Poke(v.data(), 3 * sizeof(TPointF));
         }},
        // A file read whole.
        {"file-2-past-end", [] { TenByteFile().Past(2); }},
        {"file-8-past-end", [] { TenByteFile().Past(8); }},
        // A list in its own mapping: past its memory, and past its size.
        {"list-past-memory",
         [] {
             TKMappedVector<int32_t> list = LargeList(100000, 100000);
             Peek(list.data(), 100000 * sizeof(int32_t));
         }},
        {"list-past-size",
         [] {
             TKMappedVector<int32_t> list = LargeList(150000, 100000);
             Peek(list.data(), 100000 * sizeof(int32_t));
         }},
        // The back buffer's store: one pixel past the right edge of the top row.
        {"store-margin",
         [] {
             TCanvasModel c;
             uchar* top = ScrolledBackBuffer(c);
             Poke(top, std::size_t(c.Width) * 4);
         }},
    };
    const char* wanted = argc > 1 ? argv[1] : "";
    for (const Mode& m : modes)
        if (std::strcmp(m.name, wanted) == 0) {
            m.run();
            return 0;
        }
    std::fprintf(stderr, "usage: %s MODE; the modes:", argv[0]);
    for (const Mode& m : modes) std::fprintf(stderr, " %s", m.name);
    std::fprintf(stderr, "\n");
    return 2;
}
