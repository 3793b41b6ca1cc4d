// Arbitrary bytes as a DXF file onto a plan: the import must neither crash nor
// leave a shape that cannot be drawn, and the text clean-up must take any text.
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzFile.h"
#include "canvas/CanvasModel.h"
#include "formats/DXFImport.h"
#include "formats/DXFText.h"
#include "platform/Prompt.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
bool Within(double v) { return std::isfinite(v) && std::fabs(v) <= 1e15; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platform::ScriptedPrompt prompt;
    platform::SetPrompt(&prompt);
    prompt.log.clear();
    const std::string path =
        fuzzfile::Write("input.dxf", std::string_view(reinterpret_cast<const char*>(data), size));
    TCanvasModel canvas;
    const bool ok = DXFLoad(canvas, QString::fromStdString(path));
    long long count = 0;
    for (const TKShape* s : canvas.Shapes()) {
        if (!s) continue;
        ++count;
        Check(Within(s->XMin) && Within(s->XMax) && Within(s->YMin) && Within(s->YMax));
    }
    Check(count <= kDXFMaxShapes);
    Check(ok == (count > 0));
    Check(prompt.log.size() <= 1);

    // The text clean-up sees the input's first kTextBytes only. Its codes are a few
    // bytes long and it keeps no buffer whose edges a longer text would reach, so
    // what it can get wrong shows in a short text, and work that grows faster than
    // the text still shows at this length as a slow run; a drawing of megabytes
    // then spends its time in the reader rather than in passes over all its bytes.
    constexpr size_t kTextBytes = size_t(64) << 10;
    const std::string_view head(reinterpret_cast<const char*>(data), std::min(size, kTextBytes));
    const QString text = QString::fromUtf8(head.data(), static_cast<qsizetype>(head.size()));
    (void)dxf::StripMTextFormatting(text);
    (void)dxf::StripTextFormatting(text);
    (void)dxf::DecodeUnicodeEscapes(text);
    dxf::TextDecoder decoder("ANSI_1254");
    (void)decoder.Decode(head);
    return 0;
}
