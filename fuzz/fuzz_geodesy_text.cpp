// Arbitrary bytes as the geodesy parameter texts of the settings (the datum's 18
// numbers, the projection's five, the ellipsoid's words) and a position, cut at
// line ends: every text routine answers "0", the empty text or the numbers it
// promises.
#include "survey/Geodesy.h"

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

// "0", or exactly n numbers and nothing else.
void CheckAnswer(const std::string& out, int n) {
    if (out == "0") return;
    double v[4];
    Check(geodesy::ScanNumbers(out, v, n) == n);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    std::string_view part[4];
    size_t from = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t nl = i < 3 ? all.find('\n', from) : std::string_view::npos;
        part[i] = all.substr(std::min(from, all.size()), nl == std::string_view::npos ? std::string_view::npos : nl - from);
        from = nl == std::string_view::npos ? all.size() : nl + 1;
    }
    const std::string_view position = part[0], datum = part[1], projection = part[2], ellipsoid = part[3];

    // The settings window's parse of the same texts, as the map tick takes them.
    if (auto d = geodesy::ParseDatumText(datum))
        (void)geodesy::DatumShift(d->first, d->firstSet, d->second, d->secondSet).Transform(41, 29, 0);
    (void)geodesy::ParseProjectionText(projection);
    (void)geodesy::ParseEllipsoidText(ellipsoid);

    CheckAnswer(DatumTransform("XYZ", position, datum), 3);
    const std::string geo = DatumTransform("GEO", position, datum);
    if (!geo.empty()) CheckAnswer(geo, 3);
    CheckAnswer(GeodeticToTM(position, projection, ellipsoid), 2);
    CheckAnswer(WGSToLocalGrid(position, datum, projection, ellipsoid), 2);
    CheckAnswer(HelmertTransform("WGS", position), 3);
    CheckAnswer(HelmertTransform("local", datum), 3);
    return 0;
}
