// Arbitrary bytes as a KML or KMZ file opened by the operator, through the
// loader's own file path: the regular-file check, the archive's unpacking into
// the temporary folder, the text decoding (byte-order marks, line ends), the
// scanner and the conversion of every coordinate to the local grid. The first
// byte chooses a ".kml" file, a ".kmz" file of the bytes as they are, or a ".kmz"
// archive built here with the bytes as its drawing beside a picture. Every point
// kept must be a finite position on the globe, converted once. The same bytes as
// lines of a sounding file keep only finite points.
#include "FuzzFile.h"
#include "formats/Tolvexkmzloader.h"
#include "formats/XYZLoad.h"
#include "survey/Geodesy.h"

#include <zip.h>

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

// An archive of doc.kml (the bytes) and a picture, written to path.
void WriteArchive(const std::string& path, std::string_view kml) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    Check(z != nullptr);
    zip_source_t* doc = zip_source_buffer(z, kml.data(), kml.size(), 0);
    zip_source_t* png = zip_source_buffer(z, "\x89PNG", 4, 0);
    Check(doc && png);
    Check(zip_file_add(z, "images/a.png", png, ZIP_FL_OVERWRITE) >= 0);
    Check(zip_file_add(z, "doc.kml", doc, ZIP_FL_OVERWRITE) >= 0);
    Check(zip_close(z) == 0);
}

const geodesy::LocalGrid& Grid() {
    // The datum and projection of the tests: ED50-like shift, TM on 30 degrees east.
    static const geodesy::LocalGrid grid(geodesy::Ellipsoid(6378388, 1 / 297.0),
                                         geodesy::HelmertParameters{1.05, -1.2, -0.3, 0.47, -84.1, -101.8, -129.7},
                                         geodesy::TMParameters{30, 0, 0.9996, 500000, 0});
    return grid;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0] % 3;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string path;
    if (mode == 0) path = fuzzfile::Write("drawing.kml", bytes);
    else if (mode == 1) path = fuzzfile::Write("drawing.kmz", bytes);
    else {
        path = fuzzfile::Folder() + "/built.kmz";
        WriteArchive(path, bytes);
    }

    TTolvexKMZLoader k;
    int calls = 0;
    k.OnConvertCoordinate = [&](double* x, double* y, double lat, double lon) {
        ++calls;
        if (auto p = Grid().FromWgs84(lat, lon)) {
            *x = p->easting;
            *y = p->northing;
        }
    };
    const bool ok = k.LoadFromFile(path);
    Check(ok == !k.Placemarks.empty());
    Check(ok || !k.LastError.empty());
    Check(ok || k.LastWarning.empty()); // a warning only stands beside placemarks
    Check(k.TempFolder.empty());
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
        for (const formats::PointLineRules rules : {formats::PointLineRules::Import, formats::PointLineRules::CanvasLoader})
            if (auto p = formats::ReadPointLine(bytes.substr(start, end - start), rules))
                Check(std::isfinite(p->X) && std::isfinite(p->Y) && std::isfinite(p->Z));
        start = end + 1;
    }
    return 0;
}
