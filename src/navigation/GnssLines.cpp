#include "navigation/GnssLines.h"

#include "platform/Formats.h"
#include "survey/SafeScan.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace gnsslines {

namespace {

// The comma-separated fields of a sentence, the checksum cut off.
std::vector<std::string_view> Fields(std::string_view line) {
    size_t star = line.find('*');
    if (star != std::string_view::npos) line = line.substr(0, star);
    std::vector<std::string_view> f;
    size_t start = 0;
    for (;;) {
        size_t c = line.find(',', start);
        f.push_back(line.substr(start, c == std::string_view::npos ? std::string_view::npos : c - start));
        if (c == std::string_view::npos) break;
        start = c + 1;
    }
    return f;
}

bool IsSentence(std::string_view line, std::string_view type) {
    return line.size() >= 6 && line[0] == '$' && line.substr(3, 3) == type;
}

} // namespace

std::optional<double> HdtHeading(std::string_view line) {
    double v[1];
    if (SafeScan(line, "%*7s %lf", v, 1) >= 1) return v[0];
    return std::nullopt;
}

namespace {
// A speed field's value: 0 when the field is empty or no number, nullopt when negative.
std::optional<double> SpeedValue(std::string_view field) {
    auto v = platform::ParseDouble(std::string(field));
    if (!v || !std::isfinite(*v)) return 0.0;
    if (*v < 0) return std::nullopt;
    return *v;
}
} // namespace

std::optional<double> RmcSpeed(std::string_view line) {
    if (!IsSentence(line, "RMC")) return std::nullopt;
    auto f = Fields(line);
    return SpeedValue(f.size() > 7 ? f[7] : std::string_view());
}

std::optional<double> VtgSpeed(std::string_view line) {
    if (!IsSentence(line, "VTG")) return std::nullopt;
    // The knots are the field before the unit letter "N", wherever the course
    // fields (often the magnetic one is empty) leave it.
    auto f = Fields(line);
    for (size_t i = 1; i + 1 < f.size(); ++i)
        if (f[i + 1] == "N") return SpeedValue(f[i]);
    return SpeedValue({});
}

GgaHeights GgaScan(std::string_view line) {
    // The fix quality is a whole number; read as a real it gives the same value.
    double v[4] = {0, 0, 0, 0};
    GgaHeights g;
    int n = SafeScan(line, "%*6s,%lf,%*lf,%*1s,%*lf,%*1s,%lf,%*d,%*lf,%lf,%*1s,%lf", v, 4);
    g.assigned = n < 0 ? 0 : n;
    // A quality that is not a whole number 0 to 9 ("4444400000", "1e300", "4.5")
    // says no fix; converting it unchecked would be undefined.
    if (g.assigned >= 2) g.quality = v[1] >= 0 && v[1] <= 9 && v[1] == std::floor(v[1]) ? static_cast<int>(v[1]) : 0;
    if (g.assigned >= 3) g.altitude = v[2];
    if (g.assigned >= 4) g.separation = v[3];
    return g;
}

std::optional<double> RtkAntennaHeightOf(std::string_view line) {
    GgaHeights g = GgaScan(line);
    if (g.assigned >= 2 && g.quality == 4) {
        if (g.assigned == 4) return g.altitude + g.separation;
        if (g.assigned == 3) return g.altitude;
    }
    return std::nullopt;
}

FixReport ReportedFix(std::string_view line) {
    if (IsSentence(line, "GGA")) {
        auto f = Fields(line);
        if (f.size() < 7) return FixReport::NoFix;
        bool position = !f[2].empty() && !f[4].empty();
        bool fix = !f[6].empty() && f[6] != "0";
        return position && fix ? FixReport::Fix : FixReport::NoFix;
    }
    if (IsSentence(line, "RMC")) {
        auto f = Fields(line);
        if (f.size() < 7) return FixReport::NoFix;
        bool position = !f[3].empty() && !f[5].empty();
        return position && f[2] == "A" ? FixReport::Fix : FixReport::NoFix;
    }
    return FixReport::None;
}

TColor FixIndicatorColor(int quality) {
    switch (quality) {
    case 0:
    case 1:
        return clRed;
    case 2:
        return clAqua;
    case 4:
        return clLime;
    default:
        return clYellow;
    }
}

std::string FixName(int quality) {
    switch (quality) {
    case 0:
        return "No Fix";
    case 1:
        return "GPS";
    case 2:
        return "DGPS";
    case 4:
        return "RTK Fix";
    case 5:
        return "RTK Float";
    default:
        return "Fix:" + std::to_string(quality);
    }
}

const char* TrackLayerName(int quality) {
    if (quality == 4) return "track_fix";
    if (quality == 5 || quality == 2 || quality == 3) return "track_float";
    return "track_nofix";
}

int NmeaChecksum(std::string_view s) {
    size_t i = !s.empty() && s[0] == '$' ? 1 : 0;
    int x = 0;
    for (; i < s.size() && s[i] != '*'; ++i) x ^= static_cast<unsigned char>(s[i]);
    return x;
}

std::string WithChecksum(std::string_view body) {
    std::string s = "$";
    s += body;
    char buf[8];
    std::snprintf(buf, sizeof buf, "*%02X", NmeaChecksum(s));
    return s + buf;
}

} // namespace gnsslines
