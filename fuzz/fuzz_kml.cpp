// Arbitrary bytes as a KML file (byte-order marks and line ends included) and as
// lines of a sounding file: the scanner must find only what is there, and every
// point it keeps must be a finite position on the globe.
#include "formats/InputFile.h"
#include "formats/Tolvexkmzloader.h"
#include "formats/XYZLoad.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text = TTolvexKMZLoader::DecodeKMLText(bytes);
    TTolvexKMZLoader k;
    int calls = 0;
    k.OnConvertCoordinate = [&](double* x, double* y, double lat, double lon) {
        ++calls;
        *x = lon == 1 ? NAN : lon;
        *y = lat;
    };
    const bool ok = k.ParseKML(text);
    Check(ok == !k.Placemarks.empty());
    Check(ok || !k.LastError.empty());
    int points = 0;
    for (const TKMLPlacemark& pm : k.Placemarks) {
        Check(!pm.Geometries.empty());
        for (const TKMLGeometry& g : pm.Geometries) {
            Check(!g.Points.empty());
            for (const TKMLPoint& p : g.Points) {
                ++points;
                Check(std::isfinite(p.Latitude) && std::fabs(p.Latitude) <= 90);
                Check(std::isfinite(p.Longitude) && std::fabs(p.Longitude) <= 180);
                Check(p.Latitude != 0 || p.Longitude != 0);
                Check(std::isfinite(p.Altitude) && std::isfinite(p.X) && std::isfinite(p.Y));
            }
        }
    }
    Check(calls == points);

    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        if (auto p = formats::ReadPointLine(bytes.substr(start, end - start)))
            Check(std::isfinite(p->X) && std::isfinite(p->Y) && std::isfinite(p->Z));
        start = end + 1;
    }
    return 0;
}
