// The text face of the geodesy routines: the settings dialog hands its fields
// over as number texts, and the results go back as texts. Reading follows the C
// library's conventions in the C locale whatever the user's locale is, so a
// Turkish desktop (decimal comma) reads and writes the same texts.
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "platform/Formats.h"
#include "survey/Geodesy.h"

namespace geodesy {

namespace {

// One C locale object, created on the first call and kept for the rest of the program.
locale_t CLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// The same six characters that isspace accepts in the C locale, tested without depending on any
// locale.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

} // namespace

// strtod_l skips leading white space itself and reports no progress at the first text that is not
// a number. For example, "1 2 x 3" with count 4 fills two values and returns 2.
int ScanNumbers(std::string_view text, double* out, int count) {
    const std::string buf(text); // strtod needs a terminated text
    const char* p = buf.c_str();
    int n = 0;
    while (n < count) {
        char* end = nullptr;
        const double v = strtod_l(p, &end, CLocale());
        if (end == p) break;
        out[n++] = v;
        p = end;
    }
    return n;
}

// 14 digits after the point in scientific form give 15 significant digits, which are then laid out
// by the exponent. For example, 1234.5 becomes "1234.5", 1.2e3 becomes "1200", 0.1 becomes "0.1"
// and 1.5e-7 becomes "1.5E-07".
std::string FormatGeneral15(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    if (v == 0) return "0";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    const std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
    const size_t epos = sci.find('e');
    int exp = 0;
    // std::from_chars does not accept a leading '+', so it is skipped.
    std::from_chars(sci.data() + epos + 1 + (sci[epos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);
    const bool neg = sci[0] == '-';
    std::string digits;
    for (char c : sci.substr(neg ? 1 : 0, epos - (neg ? 1 : 0)))
        if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out;
    if (exp >= -5 && exp < 15) {
        if (exp >= 0) {
            const size_t intDigits = static_cast<size_t>(exp) + 1;
            if (digits.size() <= intDigits)
                out = digits + std::string(intDigits - digits.size(), '0');
            else
                out = digits.substr(0, intDigits) + "." + digits.substr(intDigits);
        } else {
            // Example: exp -3 with digits "25" gives "0.0025".
            out = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
        }
    } else {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += exp < 0 ? "E-" : "E+";
        const int ae = exp < 0 ? -exp : exp;
        // The exponent always has at least two digits.
        if (ae < 10) out += '0';
        out += std::to_string(ae);
    }
    return neg ? "-" + out : out;
}

std::string FormatFixedN(double v, int decimals) { return platform::FormatFixed(v, decimals); }

// The first nine numbers are a, f and the first set; the second nine are a, f and the second set.
// Numbers after the eighteenth are ignored.
std::optional<DatumText> ParseDatumText(std::string_view text) {
    double v[18];
    if (ScanNumbers(text, v, 18) < 18) return std::nullopt;
    return DatumText{Ellipsoid(v[0], v[1]), HelmertParameters{v[2], v[3], v[4], v[5], v[6], v[7], v[8]},
                     Ellipsoid(v[9], v[10]), HelmertParameters{v[11], v[12], v[13], v[14], v[15], v[16], v[17]}};
}

std::optional<TMParameters> ParseProjectionText(std::string_view text) {
    double v[5];
    if (ScanNumbers(text, v, 5) < 5) return std::nullopt;
    return TMParameters{v[0], v[1], v[2], v[3], v[4]};
}

// The two leading words are skipped whatever they hold. Text that ends before the second word
// begins gives nullopt.
std::optional<Ellipsoid> ParseEllipsoidText(std::string_view text) {
    size_t i = 0;
    for (int word = 0; word < 2; ++word) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i == text.size()) return std::nullopt;
        while (i < text.size() && !IsBlank(text[i])) ++i;
    }
    double v[2];
    if (ScanNumbers(text.substr(i), v, 2) < 2) return std::nullopt;
    return Ellipsoid(v[0], v[1]);
}

} // namespace geodesy

using namespace geodesy;

namespace {

std::string JoinTabs(double x, double y, double z) {
    return FormatGeneral15(x) + "\t" + FormatGeneral15(y) + "\t" + FormatGeneral15(z);
}

// nullopt from EcefToGeodetic becomes the empty text.
std::string GeodeticText(const std::optional<Geodetic>& g) {
    if (!g) return "";
    return FormatFixedN(g->lat, 8) + "\t" + FormatFixedN(g->lon, 8) + "\t" + FormatFixedN(g->h, 2);
}

} // namespace

// "r" converts to radians and "d" converts to degrees.
double ConvertAngle(double value, std::string_view unit) {
    if (unit == "r" || unit == "R") return value * kPi / 180;
    if (unit == "d" || unit == "D") return value * 180 / kPi;
    return 0;
}

std::string GeodeticToECEF(double lat, double lon, double h, double a, double f) {
    const Ecef p = GeodeticToEcef(Ellipsoid(a, f), lat, lon, h);
    return JoinTabs(p.x, p.y, p.z);
}

// The first three numbers are the point; the last seven follow the order of HelmertParameters.
std::string HelmertTransform(std::string_view mode, std::string_view values) {
    double v[10];
    if (ScanNumbers(values, v, 10) < 10) return "0";
    const Helmert h(HelmertParameters{v[3], v[4], v[5], v[6], v[7], v[8], v[9]});
    const Ecef in{v[0], v[1], v[2]};
    const Ecef out = mode == "WGS" ? h.Forward(in) : h.Inverse(in);
    return JoinTabs(out.x, out.y, out.z);
}

std::string ECEFToGeodetic(double x, double y, double z, double a, double f) {
    return GeodeticText(EcefToGeodetic(Ellipsoid(a, f), Ecef{x, y, z}));
}

// The mode is consulted only after both texts have parsed. Non-finite coordinates give the empty
// text, not "0".
std::string DatumTransform(std::string_view mode, std::string_view position, std::string_view parameters) {
    double pos[3];
    if (ScanNumbers(position, pos, 3) < 3) return "0";
    const auto d = ParseDatumText(parameters);
    if (!d) return "0";
    const DatumShift shift(d->first, d->firstSet, d->second, d->secondSet);
    const Ecef p = shift.TransformEcef(pos[0], pos[1], pos[2]);
    if (mode == "XYZ") return JoinTabs(p.x, p.y, p.z);
    return GeodeticText(EcefToGeodetic(d->second, p));
}

std::string GeodeticToTM(std::string_view position, std::string_view projection, std::string_view ellipsoid) {
    double pos[2];
    if (ScanNumbers(position, pos, 2) < 2) return "0";
    const auto tm = ParseProjectionText(projection);
    const auto ell = ParseEllipsoidText(ellipsoid);
    if (!tm || !ell) return "0";
    const GridPoint g = TransverseMercator(*ell, *tm).Forward(pos[0], pos[1]);
    return FormatGeneral15(g.easting) + " " + FormatGeneral15(g.northing);
}

// The chain goes through texts, so the local latitude and longitude are reread from
// DatumTransform's 8-decimal output. 1e-8 degree is about a millimetre.
std::string WGSToLocalGrid(std::string_view position, std::string_view datum, std::string_view projection,
                           std::string_view ellipsoid) {
    // The height plays no part in the grid position: the chain runs at height 0.
    double pos[2];
    if (ScanNumbers(position, pos, 2) < 2) return "0";
    // "BLH" is simply a mode other than "XYZ", which asks for geodetic text.
    const std::string local =
        DatumTransform("BLH", FormatGeneral15(pos[0]) + " " + FormatGeneral15(pos[1]) + " 0", datum);
    double ll[2];
    // Both failure texts, "0" and the empty text, give fewer than two numbers and end here.
    if (ScanNumbers(local, ll, 2) < 2) return "0";
    return GeodeticToTM(FormatGeneral15(ll[0]) + " " + FormatGeneral15(ll[1]), projection, ellipsoid);
}

double TMScaleAndConvergence(std::string_view mode, double a, double f, double lat, double lon,
                             double centralMeridian, double referenceLatitude, double scaleFactor,
                             double falseEasting, double falseNorthing) {
    const bool scale = mode == "PtScFac";
    // Unknown modes return before any projection is built.
    if (!scale && mode != "GrdConv") return 0;
    const TransverseMercator tm(Ellipsoid(a, f),
                                TMParameters{centralMeridian, referenceLatitude, scaleFactor, falseEasting, falseNorthing});
    double k, g;
    tm.ScaleAndConvergence(lat, lon, k, g);
    return scale ? k : g;
}
