/*
 * Reads text files of x, y, z points and turns each point into a depth-coloured shape on a canvas
 * layer. ForEachPoint hands each line of the file, with a UTF-8 byte-order mark removed from the
 * first, to ReadPointLine under one of two sets of rules. XYZLoad gathers the points in three
 * parallel lists and takes the depth range from the data when none is given. It then tests whether
 * the points sit on a regular grid and appends either filled rectangles one grid cell wide or
 * single points, coloured by DepthToColor.
 */
#include "formats/XYZLoad.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>
#include <vector>

#include "canvas/CanvasModel.h"
#include "canvas/Shapes.h"
#include "formats/InputFile.h"
#include "platform/LargePages.h"
#include "platform/VectorState.h"


namespace formats {

// Import rules reject lines under three characters or not starting with a digit or sign, so ".5 1
// 2" is dropped; loader rules skip only empty lines and lines starting with '#' or ';'. Commas and
// tabs count as spaces.
std::optional<XYZPoint> ReadPointLine(std::string_view line, PointLineRules rules) {
    const bool import = rules == PointLineRules::Import;
    if (import) {
        if (line.size() < 3) return std::nullopt;
        const char c = line[0];
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+')) return std::nullopt; // also comments and blanks
    } else if (line.empty() || line[0] == '#' || line[0] == ';') {
        return std::nullopt;
    }
    std::string text(line);
    for (char& ch : text)
        if (ch == ',' || ch == '\t') ch = ' ';
    // The import takes a fourth value as z after a point number; the loader stops at z.
    const int most = import ? 4 : 3;
    double v[4] = {0, 0, 0, 0};
    int n = 0;
    size_t pos = 0;
    while (n < most && ScanReal(text, pos, v[n])) ++n;
    // Fewer than three numbers, or any infinite or NaN value, rejects the line.
    if (n < 3) return std::nullopt;
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return std::nullopt;
    // Four values mean a leading point number: "7,100,200,3.5" gives (100, 200, 3.5).
    if (n == 4) return XYZPoint{v[1], v[2], v[3]};
    return XYZPoint{v[0], v[1], v[2]};
}

long long ForEachPoint(const std::string& path, PointLineRules rules,
                       const std::function<void(const XYZPoint&)>& point, std::string* why) {
    bool first = true;
    return ForEachLine(
        path, kMaxPointLine,
        [&](std::string_view l) {
            // Only the first line can carry the mark; first is captured by reference and cleared
            // after it.
            if (first && l.substr(0, 3) == "\xEF\xBB\xBF") l.remove_prefix(3);
            first = false;
            if (auto p = ReadPointLine(l, rules)) point(*p);
        },
        why, kMaxPointFileBytes);
}

} // namespace formats

// Maps z linearly from zMin..zMax onto 0..1, clamped, along a red, yellow, green, cyan, blue ramp
// with red in the lowest byte. With zMin 0 and zMax 10, z 5 gives t 0.5, which is pure green. An
// empty or inverted range counts as 1 and a NaN position as the red end.
TColor DepthToColor(double z, double zMin, double zMax) {
    double range = zMax - zMin;
    if (!(range > 0)) range = 1;
    double t = (z - zMin) / range;
    if (std::isnan(t)) t = 0;
    t = std::clamp(t, 0.0, 1.0);
    int r = 0, g = 0, b = 0;
    if (t < 0.25) {
        r = 255;
        g = static_cast<int>(255 * t / 0.25);
    } else if (t < 0.5) {
        r = static_cast<int>(255 * (1 - (t - 0.25) / 0.25));
        g = 255;
    } else if (t < 0.75) {
        g = 255;
        b = static_cast<int>(255 * (t - 0.5) / 0.25);
    } else {
        g = static_cast<int>(255 * (1 - (t - 0.75) / 0.25));
        b = 255;
    }
    return static_cast<TColor>(r + 256 * g + 65536 * b);
}

bool XYZLoad(TCanvasModel& canvas, const std::string& path, int layer, double zMin, double zMax, std::string* why) {
    platform::CleanVectorState();
    bool added = false;
    try {
        std::vector<double> xs, ys, zs;
        // Room for the points a file of this size holds at a short line each,
        // made once and in large pages: grown by doubling, the lists were copied
        // and met page by page again at each step. Pages never written cost
        // address space only.
        std::error_code sizeError;
        const auto fileBytes = std::filesystem::file_size(path, sizeError);
        // Reserves only when the size is known and within the point-file limit; 1,600,000 bytes
        // gives 100,001 slots per list.
        if (!sizeError && fileBytes <= static_cast<uintmax_t>(formats::kMaxPointFileBytes)) {
            constexpr size_t kShortLine = 16;
            for (std::vector<double>* v : {&xs, &ys, &zs}) {
                v->reserve(static_cast<size_t>(fileBytes) / kShortLine + 1);
                platform::AdviseLargePages(v->data(), v->capacity() * sizeof(double));
            }
        }
        // Both bounds zero means take the range from the loaded depths.
        const bool autoRange = zMin == 0 && zMax == 0;
        double lo = 1e30, hi = -1e30;
        const long long lines = formats::ForEachPoint(
            path, formats::PointLineRules::CanvasLoader,
            [&](const formats::XYZPoint& p) {
                xs.push_back(p.X);
                ys.push_back(p.Y);
                zs.push_back(p.Z);
                if (autoRange) {
                    if (p.Z < lo) lo = p.Z;
                    if (p.Z > hi) hi = p.Z;
                }
            },
            why);
        // A negative count from ForEachPoint is a read failure.
        if (lines < 0 || xs.empty()) return false;
        if (autoRange) {
            zMin = lo;
            zMax = hi;
        }

        // Grid test on the first points: the smallest spacing on each axis, then
        // how many neighbour distances are whole multiples of it.
        const size_t n = xs.size();
        bool cells = false;
        double sx = 1e30, sy = 1e30;
        // Needs more than ten points; each of the first thousand is paired with its next 49
        // neighbours to find the smallest nonzero spacing per axis.
        if (n > 10) {
            const size_t m = std::min<size_t>(n, 1000);
            for (size_t i = 0; i < m; ++i)
                for (size_t j = i + 1; j < m && j < i + 50; ++j) {
                    const double dx = std::fabs(xs[j] - xs[i]), dy = std::fabs(ys[j] - ys[i]);
                    if (dx > 1e-9 && dx < sx) sx = dx;
                    if (dy > 1e-9 && dy < sy) sy = dy;
                }
            // Both axes must have found a spacing, or the points stay points.
            if (sx > 0 && sx < 1e20 && sy > 0 && sy < 1e20) {
                long long hits = 0, samples = 0;
                auto sample = [&](double d, double s) {
                    if (d <= 1e-9) return;
                    const double r = d / s;
                    ++samples;
                    // A distance counts as a hit when it lies within 0.1 of a whole multiple:
                    // spacing 2 and distance 6 hit, distance 5 misses.
                    if (std::fabs(r - std::floor(r + 0.5)) < 0.1) ++hits;
                };
                // The sample limit is checked only here, so a row of neighbours can take the count
                // a little past 100.
                for (size_t i = 0; i < m && samples < 100; ++i)
                    for (size_t j = i + 1; j < m && j < i + 10; ++j) {
                        sample(std::fabs(xs[j] - xs[i]), sx);
                        sample(std::fabs(ys[j] - ys[i]), sy);
                    }
                // Cells are drawn when at least 80 percent of the sampled distances hit.
                cells = samples > 0 && hits * 100 / samples >= 80;
            }
        }

        canvas.ReserveShapes(n, layer);
        for (size_t k = 0; k < n; ++k) {
            const TColor colour = DepthToColor(zs[k], zMin, zMax);
            TKShape* s;
            if (cells) {
                // The rectangle is centred on the point, one spacing wide and high.
                auto* r = new TKRectangle;
                r->X1 = xs[k] - sx / 2;
                r->Y1 = ys[k] - sy / 2;
                r->X2 = xs[k] + sx / 2;
                r->Y2 = ys[k] + sy / 2;
                r->Z = zs[k];
                r->BrushFg = colour;
                r->BrushStyle = bsSolid;
                s = r;
            } else {
                auto* p = new TKPoint;
                p->X = xs[k];
                p->Y = ys[k];
                p->Z = zs[k];
                p->PointSize = 1;
                s = p;
            }
            s->PenFg = colour;
            s->PenWidth = 0;
            s->Layer = layer;
            s->Id = canvas.NextShapeId++;
            s->UpdateExtents();
            canvas.AppendShape(s);
            added = true;
        }
    } catch (const std::bad_alloc&) {
        // What was added stays; the load counts as failed.
        return false;
    }
    if (!added) return false;
    canvas.Dirty = true;
    canvas.WorldExtents();
    return true;
}
