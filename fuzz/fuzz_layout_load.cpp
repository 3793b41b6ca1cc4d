// Arbitrary bytes as a layout file opened by the operator: the reader's own file
// path (read callback, magic test, the uncompressed fallback, the size counting).
// The first byte chooses replace or merge mode and whether the rest is written as
// it is or as the record text of a compressed layout. What the writer then makes
// of the canvas must survive its own compression and read back, from a file, to
// the same number of shapes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <QString>

#include "FuzzFile.h"
#include "canvas/CanvasModel.h"
#include "formats/LayoutFile.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}

// The shapes the writer keeps (it has no record for the arc class).
int Kept(TCanvasModel& c) {
    int n = 0;
    for (const TKShape* s : c.Shapes())
        if (s && !dynamic_cast<const TKArc*>(s)) ++n;
    return n;
}

std::string Compressed(std::string_view text) {
    std::string out = "QJD1";
    Check(layoutfile::Deflate(text, [&](const char* p, size_t n) {
        out.append(p, n);
        return true;
    }));
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string path = fuzzfile::Write("layout.qjd", (mode & 2) ? Compressed(input) : std::string(input));

    TCanvasModel canvas;
    if ((mode & 1) != 0) canvas.LayerOpen(QStringLiteral("Before"));
    CadLoad(canvas, QString::fromStdString(path), -1, -1, (mode & 1) ? 2 : 0);

    const std::string written = layoutfile::RecordText(canvas, {2026, 1, 15, 9, 30, 5, 45});
    const std::string back = fuzzfile::Write("back.qjd", Compressed(written));
    TCanvasModel again;
    Check(CadLoad(again, QString::fromStdString(back), -1, -1, 0));
    Check(Kept(again) == Kept(canvas));
    return 0;
}
