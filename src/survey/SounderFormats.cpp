/*
 * Holds the fixed table of sounder formats and uses it to recognise and scan one line.
 * ScanSounderLine looks the format up by name, requires its markers in the line, and has
 * SafeScanCheck vet the pattern against the format's value count. It then scans with SafeScan and
 * copies the values to the high depth, low depth and battery fields by the format's indices.
 */
#include "survey/SounderFormats.h"

#include "survey/SafeScan.h"

namespace {
using Box = SounderFormat::LowFrequencyBox;
// "OTHER" has no pattern of its own: the operator writes one.
const std::array<SounderFormat, kSounderFormatCount> kFormats = {{
    {"Tolvex SMT", "%*8s,%lf,%lf", "SMT", "", 2, Box::Hide, 0, -1, 1},
    {"NMEA DPT", "%*6s,%lf", "DPT", "", 1, Box::Hide, 0, -1, -1},
    {"NMEA DBT", "%*6s,%*lf,%*1s,%lf", "DBT", "", 1, Box::Hide, 0, -1, -1},
    {"Tolvex XDR HI", "%*8s,%lf", "XDHI", "", 1, Box::Hide, 0, -1, -1},
    {"Tolvex XDR LO", "%*8s,%*lf,%*8s,%lf", "XDHI", "XDLO", 1, Box::Show, -1, 0, -1},
    {"Tolvex XDR H/L", "%*8s,%lf,%*8s,%lf", "XDHI", "XDLO", 2, Box::Show, 0, 1, -1},
    {"ODC HI", "%*42s,%lf", ",B,", "", 1, Box::Hide, 0, -1, -1},
    {"OTHER", "", "", "", 1, Box::Keep, 0, -1, -1},
}};
} // namespace

const std::array<SounderFormat, kSounderFormatCount>& SounderFormats() { return kFormats; }

const SounderFormat* FindSounderFormat(std::string_view name) {
    for (const auto& f : kFormats)
        if (name == f.name) return &f;
    return nullptr;
}

bool SounderLineHasMarkers(const SounderFormat& format, std::string_view line) {
    // Empty markers are skipped, so a format with no marker, such as "OTHER", accepts any line.
    for (std::string_view m : {std::string_view(format.marker1), std::string_view(format.marker2)})
        if (!m.empty() && line.find(m) == std::string_view::npos) return false;
    return true;
}

SounderScan ScanSounderLine(std::string_view formatName, std::string_view pattern, std::string_view line) {
    SounderScan r;
    const SounderFormat* f = FindSounderFormat(formatName);
    // A missing format or marker leaves the result at NotTaken with an empty error.
    if (!f || !SounderLineHasMarkers(*f, line)) return r;
    r.error = SafeScanCheck(pattern, f->valueCount);
    if (!r.error.empty()) {
        r.outcome = SounderScan::Outcome::Refused;
        return r;
    }
    r.outcome = SounderScan::Outcome::Scanned;
    r.count = SafeScan(line, pattern, r.values, f->valueCount);
    r.complete = r.count == f->valueCount;
    // A value is copied only when the format gives it an index and the scan returned more values
    // than that index. With a count of -1 or 0 nothing is copied, and the fields stay 0.
    auto take = [&](int index, double& into) {
        if (index >= 0 && r.count > index) into = r.values[index];
    };
    take(f->highDepthIndex, r.rawHigh);
    take(f->lowDepthIndex, r.rawLow);
    take(f->batteryIndex, r.battery);
    return r;
}
