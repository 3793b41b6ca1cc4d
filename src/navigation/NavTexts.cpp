/*
 * Builds the navigation window's texts from values the caller passes in: the status line,
 * degree-minute-second and grid panel texts, and the geodesy log's blocks. Start and change blocks
 * share one private layout and differ only in their title. AppendGeodesyBlock reads the existing
 * log, adds the header only when the file is missing, and writes the whole file back.
 * FolderAboveFile splits paths on '/' only.
 */
#include "navigation/NavTexts.h"

#include "navigation/GnssLines.h"
#include "navigation/NavGeodesy.h"
#include "platform/Formats.h"
#include "platform/TextFile.h"

#include <cmath>
#include <stdexcept>

namespace navtexts {

std::string StatusLine(int fixQuality, const std::string& speedText, int satellites, double antennaHeight,
                       const std::string& tideText, bool withDepth, double depth) {
    std::string s = gnsslines::FixName(fixQuality) + " | Spd: " + speedText + " kn | SV: " + std::to_string(satellites) +
                    " | Ant: " + platform::FormatFixed(antennaHeight, 2) + " m | Tide: " + tideText + " m";
    // A depth of zero or below is left out even when withDepth is set.
    if (withDepth && depth > 0) s += " | Depth: " + platform::FormatFixed(depth, 2) + " m";
    return s;
}

std::string DmsText(double value, bool latitude) {
    // Rounded once, to the thousandth of a second shown: 59.9996" is the next
    // minute's 0.000", never 60.000".
    const double a = std::fabs(value);
    // A NaN or infinite value prints as 0°0'0.000"; its letter still comes from the sign test
    // below, so NaN gets S or W.
    const long long total = std::isfinite(a) ? std::llround(a * 3600000.0) : 0; // ms of arc
    // Example: 40.5 gives total 145800000 ms, d 40, m 2430 % 60 = 30, ms 0, so the text is
    // 40°30'0.000".
    const long long d = total / 3600000, m = total / 60000 % 60, ms = total % 60000;
    std::string sec = platform::FormatInt(ms / 1000) + ".";
    const std::string frac = platform::FormatInt(ms % 1000);
    // Pads the thousandths to three digits: ms 5007 gives "5." plus "00" plus "7", that is
    // "5.007".
    sec += std::string(3 - frac.size(), '0') + frac;
    std::string t = platform::FormatInt(d) + "\xC2\xB0" + platform::FormatInt(m) + "'" + sec + "\"";
    // The letter follows the unrounded value, so -0.0 shows N or E, while -0.0000001 shows
    // 0°0'0.000"S.
    if (latitude) t += value >= 0 ? "N" : "S";
    else t += value >= 0 ? "E" : "W";
    return t;
}

std::string LatLonPanel(double latitude, double longitude) {
    return DmsText(latitude, true) + ", " + DmsText(longitude, false);
}

std::string GridPanel(double easting, double northing) {
    return "E" + platform::FormatFixed(easting, 2) + ", N" + platform::FormatFixed(northing, 2);
}

std::string GridPanelNotProjected(bool parametersUsable) {
    return parametersUsable ? "Not projected (position outside the projection)"
                            : "Not projected (geodetic parameters not usable)";
}

std::vector<std::string> GeodesyLogHeader(const std::string& date) {
    return {"GEODETIC PARAMETERS LOG - " + date, std::string(40, '='), ""};
}

namespace {

std::vector<std::string> GeodesyBlock(const std::string& title, const GeodesyTexts& t) {
    // Each field contributes its text as it stands in the dialog; only the four use flags and
    // lambert1 are turned into Yes or No.
    auto yn = [](bool v) { return std::string(v ? "Yes" : "No"); };
    return {
        "=== " + title + " ===",
        "",
        "--- ELLIPSOID ---",
        "Semi-Major Axis: " + t.sma.text,
        "Inverse Flattening: " + t.flattening.text,
        "",
        "--- DATUM TRANSFORMATION ---",
        "Name of Datum: " + t.datumName,
        "Use DTP: " + yn(t.useDtp),
        "X/Y/Z Rotation: " + t.rx.text + ", " + t.ry.text + ", " + t.rz.text,
        "X/Y/Z Shift: " + t.sx.text + ", " + t.sy.text + ", " + t.sz.text,
        "Scale PPM: " + t.ppm.text,
        "",
        "--- TRANSVERSE MERCATOR ---",
        "Use TM: " + yn(t.useTm),
        "CM: " + t.cm.text + ", Ref Lat: " + t.rl.text + ", SF: " + t.sf.text,
        "FE: " + t.fe.text + ", FN: " + t.fn.text,
        "",
        "--- LAMBERT CONFORMAL CONIC ---",
        "Use LCC: " + yn(t.useLcc),
        "SP1: " + t.lccSp1.text + ", SP2: " + t.lccSp2.text,
        "CP: " + t.lccCp.text + ", CM: " + t.lccCm.text,
        "FE: " + t.lccFe.text + ", FN: " + t.lccFn.text,
        // The map projects with these two as well, so the log states them.
        "SF: " + t.lccSf.text + ", Lambert 1: " + yn(t.lambert1),
        "",
        std::string(40, '-'),
        "",
    };
}

} // namespace

std::vector<std::string> GeodesyStartBlock(const GeodesyTexts& t, const std::string& time) {
    return GeodesyBlock("SESSION START: " + time, t);
}

std::vector<std::string> GeodesyChangeBlock(const GeodesyTexts& t, const std::string& time) {
    return GeodesyBlock("PROJECTION CHANGE: " + time, t);
}

void AppendGeodesyBlock(const std::string& path, const std::string& date, const std::vector<std::string>& block) {
    std::string bytes;
    std::string why;
    if (!platform::ReadFileBytes(path, bytes, &why, int64_t(1) << 30)) {
        // A log that is there but cannot be taken is never replaced by a new one.
        if (!platform::IsFileMissing(why)) throw std::runtime_error(why);
        // A missing file starts from nothing, with the header's three lines (title, 40 '=' and a
        // blank) each ended by CR LF.
        bytes.clear();
        for (const auto& l : GeodesyLogHeader(date)) bytes += l + "\r\n";
    }
    // Block lines also end in CR LF. The whole file is written again, so each append rewrites all
    // earlier blocks.
    for (const auto& l : block) bytes += l + "\r\n";
    if (!platform::AtomicWriteFile(path, bytes)) throw std::runtime_error("Unable to write to " + path);
}

std::string FolderAboveFile(const std::string& path) {
    // Returns the text up to and including the last '/', or an empty text when there is no '/'.
    auto folderPart = [](const std::string& p) {
        const size_t s = p.find_last_of('/');
        return s == std::string::npos ? std::string() : p.substr(0, s + 1);
    };
    const std::string own = folderPart(path);
    std::string up = own;
    // Dropping the trailing '/' lets the second search find the separator in front of the file's
    // own folder name. A path without any '/' ends as an empty text, and one ending in '/' counts
    // as a file in that folder: "/data/log/" gives "/data/".
    if (!up.empty()) up.pop_back();
    up = folderPart(up);
    return up.empty() ? own : up;
}

} // namespace navtexts
