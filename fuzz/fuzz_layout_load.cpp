// Feeds arbitrary bytes to the layout reader, as plain record text or as a zlib
// stream (the first byte chooses, and replace or merge mode), then checks that
// what the writer makes of the result survives its own compression and reads back
// to the same number of shapes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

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

constexpr int64_t kLimit = 1 << 20;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string text;
    bool cut = false;
    if (mode & 2) {
        const layoutfile::InflateResult r = layoutfile::Inflate(input, text, kLimit);
        if (r == layoutfile::InflateResult::Damaged || r == layoutfile::InflateResult::TooLarge) {
            Check(text.empty());
            return 0;
        }
        Check(static_cast<int64_t>(text.size()) <= kLimit);
        cut = r == layoutfile::InflateResult::Truncated;
    } else {
        text.assign(input);
    }
    TCanvasModel canvas;
    layoutfile::ApplyRecordText(canvas, text, (mode & 1) != 0, cut);

    const std::string written = layoutfile::RecordText(canvas, {2026, 1, 15, 9, 30, 5, 45});
    std::string stream;
    Check(layoutfile::Deflate(written, [&](const char* p, size_t n) {
        stream.append(p, n);
        return true;
    }));
    std::string back;
    Check(layoutfile::Inflate(stream, back, static_cast<int64_t>(written.size())) ==
          layoutfile::InflateResult::Complete);
    Check(back == written);
    TCanvasModel again;
    Check(layoutfile::ApplyRecordText(again, written, false));
    Check(Kept(again) == Kept(canvas));
    return 0;
}
