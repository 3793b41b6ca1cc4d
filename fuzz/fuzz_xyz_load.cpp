// Arbitrary bytes as a point file loaded onto the canvas through its own path:
// the regular-file check, the line splitting with its length bound, the number
// scanning, the grid test and the colouring. A load that adds shapes fits the
// world window to them; every shape is a point or a grid cell at finite
// coordinates on the chosen layer.
#include "FuzzFile.h"
#include "canvas/CanvasModel.h"
#include "canvas/Shapes.h"
#include "formats/XYZLoad.h"

#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t control = data[0];
    const std::string path =
        fuzzfile::Write("points.xyz", std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    TCanvasModel canvas;
    const int layer = canvas.LayerOpen(QStringLiteral("Points"));
    const double zMin = (control & 1) ? 4 : 0, zMax = (control & 1) ? 8 : 0;
    std::string why;
    const bool added = XYZLoad(canvas, path, layer, zMin, zMax, &why);
    Check(why.empty());
    Check(added == !canvas.Shapes().empty());
    for (const TKShape* s : canvas.Shapes()) {
        Check(s != nullptr);
        Check(s->Layer == layer);
        if (const auto* p = dynamic_cast<const TKPoint*>(s)) {
            Check(std::isfinite(p->X) && std::isfinite(p->Y) && std::isfinite(p->Z));
        } else {
            const auto* r = dynamic_cast<const TKRectangle*>(s);
            Check(r != nullptr);
            Check(std::isfinite(r->X1) && std::isfinite(r->Y1) && std::isfinite(r->X2) && std::isfinite(r->Y2));
        }
    }
    return 0;
}
