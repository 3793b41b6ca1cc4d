/*
 * Builds a text report from a buffer of raw RTCM bytes. Scan walks the buffer frame by frame and
 * checks each CRC. For every good frame it lets Decode fill station fields and SetFlags mark
 * signals in a ReportState, and it counts frames per message number. SectionLines turns that state
 * and the vessel position into titled sections. MakeReport writes a header first and hands its own
 * line list to Scan, so decode warnings land between the header and the sections. BaseChanged
 * compares the state with a stored base.
 */
#include "receivers/RtcmReport.h"

#include "platform/Formats.h"
#include "receivers/TolvexNTRIPClient.h"
#include "receivers/uRTCMParsing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace rtcm_report {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kEarthRadius = 6371000.0;
const char* const kRule = "================================================";

std::string Fixed(double v, int decimals) {
    std::string s = platform::FormatFixed(v, decimals);
    // A value that rounds to zero prints without a sign.
    if (!s.empty() && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

void Underlined(std::vector<std::string>& out, const std::string& title) {
    out.push_back(title);
    // The dash line has the title's length, so the rule sits exactly under the text.
    out.push_back(std::string(title.size(), '-'));
}

void SetFlags(int type, ReportState& s) {
    // Flags are only ever set, never cleared, so the state gathers every band seen anywhere in the
    // buffer. A 1004 frame, for example, sets gps, gpsL1 and gpsL2.
    auto in = [type](int a, int b) { return type >= a && type <= b; };
    if (in(1001, 1002)) s.gps = s.gpsL1 = true;
    if (in(1003, 1004)) s.gps = s.gpsL1 = s.gpsL2 = true;
    if (in(1071, 1077)) s.gps = s.gpsL1 = s.gpsL2 = s.gpsL5 = true;
    if (in(1009, 1010)) s.glonass = s.gloG1 = true;
    if (in(1011, 1012) || in(1081, 1087)) s.glonass = s.gloG1 = s.gloG2 = true;
    if (in(1091, 1097)) s.galileo = s.galE1 = s.galE5 = true;
    if (in(1121, 1127)) s.beidou = s.bdsB1 = s.bdsB2 = true;
    if (in(1101, 1107)) s.sbas = true;
    if (in(1111, 1117)) s.qzss = true;
    if (in(1131, 1137)) s.navic = true;
}

// The 12 bits after the 12-bit message number: the low nibble of p[1] and all of p[2]. With p[1] =
// 0x3E and p[2] = 0x05 this gives (0xE << 8) | 5 = 3589.
int StationIdOf(const uint8_t* p) { return ((p[1] & 0x0F) << 8) | p[2]; }

// A counted string at p[k]: taken when its counter is 1..31 and it lies within
// the payload; k moves past the counter in any case and past a taken string.
void CountedString(const uint8_t* p, size_t l, size_t& k, std::string& target) {
    if (k >= l) return;
    const size_t c = p[k];
    ++k;
    // With k = 5, p[5] = 3 and l = 10, the text is p[6..8] and k ends at 9. A counter of 0, one of
    // 32 or more, or a string that overruns the payload moves k past the counter only, so the next
    // field is read from the following byte.
    if (c > 0 && c < 32 && k + c <= l) {
        target = ShownText(p + k, c);
        k += c;
    }
}

void Decode(int type, const uint8_t* p, size_t l, ReportState& s, std::vector<std::string>& warnings) {
    if (type == 1005 || type == 1006) {
        rtcm::StationArp a;
        if (!rtcm::DecodeStationArp(p, static_cast<int>(l), a)) return;  // shorter than 19: counted only
        // An implausible position stores nothing at all, not even the station ID; only the warning
        // and the frame count remain.
        if (!rtcm::PlausibleEcef(a.x, a.y, a.z)) {
            warnings.push_back("  WARNING: ECEF magnitude invalid - parsing may be incorrect!");
            return;
        }
        const rtcm::Geodetic g = rtcm::EcefToWgs84(a.x, a.y, a.z);
        s.stationId = a.stationId;
        s.itrfYear = a.itrfYear;
        s.gpsIndicator = a.gps;
        s.glonassIndicator = a.glonass;
        s.galileoIndicator = a.galileo;
        // The stored flag is the inverse of the decoded referenceStation bit.
        s.physicalStation = !a.referenceStation;
        s.x = a.x;
        s.y = a.y;
        s.z = a.z;
        s.latitude = g.latitude;
        s.longitude = g.longitude;
        s.height = g.height;
        s.positionValid = true;
        // Bytes 19 and 20 form a big-endian count in units of 0.0001 m: 0x01, 0x2C gives 300,
        // which is 0.03 m.
        if (type == 1006 && l >= 21) s.antennaHeight = (p[19] * 256 + p[20]) * 0.0001;
        return;
    }
    if (type == 1007 || type == 1008) {
        if (l < 3) return;  // the station ID would come from the CRC
        s.stationId = StationIdOf(p);
        if (l < 4) return;
        const size_t n = p[3];
        if (n > 0 && n < 32 && n + 4 <= l) s.antennaDescriptor = ShownText(p + 4, n);
        // The serial counter is read at p[5 + n], one byte past the end of the descriptor text.
        // Its position follows from n even when the descriptor itself was not taken, and n + 5 < l
        // keeps that byte within the payload.
        if (type == 1008 && n + 5 < l) {
            const size_t m = p[5 + n];
            if (m > 0 && m < 32 && n + 6 + m <= l) s.antennaSerial = ShownText(p + 6 + n, m);
        }
        return;
    }
    if (type == 1033) {
        if (l < 3) return;
        s.stationId = StationIdOf(p);
        size_t k = 3;
        if (k < l) {
            const size_t n = p[3];
            // k moves past the descriptor counter even when the descriptor is rejected, as
            // CountedString does.
            k = 4;
            if (n > 0 && n < 32 && n + 4 <= l) {
                s.antennaDescriptor = ShownText(p + 4, n);
                k = 4 + n;
            }
        }
        // The fields after the descriptor follow in a fixed order: the setup byte, then the
        // antenna serial, receiver type, firmware and receiver serial. Each one starts where the
        // previous one ended.
        if (k < l) s.setupId = p[k++];
        CountedString(p, l, k, s.antennaSerial);
        CountedString(p, l, k, s.receiverType);
        CountedString(p, l, k, s.receiverFirmware);
        CountedString(p, l, k, s.receiverSerial);
    }
}

std::string SignalLine(const char* name, std::initializer_list<std::pair<bool, const char*>> signals) {
    // A word followed by a space is added for each band that is on, so GPS with L1 and L2 builds
    // "GPS: L1 L2 " before TrimCopy.
    std::string line = std::string(name) + ": ";
    for (const auto& [on, word] : signals)
        if (on) line += std::string(word) + " ";
    return platform::TrimCopy(line);
}

} // namespace

std::string ZoneLabel(int m) {
    char buf[32];
    const int a = std::abs(m);
    // The sign comes from m, and hours and minutes from its magnitude: -330 gives "GMT-05:30", 60
    // gives "GMT+01:00" and 0 gives "GMT+00:00".
    std::snprintf(buf, sizeof buf, "GMT%c%02d:%02d", m < 0 ? '-' : '+', a / 60, a % 60);
    return buf;
}

std::string ShownText(const uint8_t* bytes, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        // Control bytes and DEL become '?', so no raw control character reaches the report lines.
        if (b < 0x20 || b == 0x7F) out += '?';
        else if (b < 0x80) out += static_cast<char>(b);
        else {
            // Each byte from 0x80 to 0xFF becomes the two-byte UTF-8 form of the code point with
            // the same value: 0xE9 gives 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

void Scan(const uint8_t* d, size_t n, ReportState& s, std::vector<std::string>& warnings) {
    size_t i = 0;
    // A damaged frame is rescanned byte by byte, and a 0xD3 in its payload starts
    // a frame that fails as well: the damaged stretch up to the next good frame
    // counts once.
    bool inDamage = false;
    // Scanning stops once five or fewer bytes remain.
    while (i + 5 < n) {
        if (d[i] == rtcm::kPreamble) {
            const size_t l = static_cast<size_t>(rtcm::PayloadLength(d + i));
            // A frame that would run past the end of the buffer is neither decoded nor counted as
            // skipped; the scan moves on one byte.
            if (i + l + rtcm::kFrameOverhead <= n) {
                if (rtcm::FrameCrcOk(d + i, l + rtcm::kFrameOverhead)) {
                    // The number of a payload shorter than two bytes runs into the
                    // CRC, which still lies within the frame.
                    const int type = rtcm::MessageNumber(d + i + 3);
                    Decode(type, d + i + 3, l, s, warnings);
                    SetFlags(type, s);
                    ++s.counts[type];
                    ++s.total;
                    i += l + rtcm::kFrameOverhead;
                    inDamage = false;
                    continue;
                }
                // Bytes that are not a preamble leave inDamage unchanged, so noise between two bad
                // frames still counts as one damaged stretch, and only a good frame ends it.
                if (!inDamage) ++s.skipped;
                inDamage = true;
            }
        }
        ++i;
    }
}

double DistanceMetres(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = lat1 * kPi / 180, p2 = lat2 * kPi / 180;
    const double dp = p2 - p1, dl = (lon2 - lon1) * kPi / 180;
    double a = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    // Rounding can push a a little outside 0..1, which would make sqrt(1 - a) NaN. With this
    // radius, one degree of latitude gives about 111195 m.
    a = std::clamp(a, 0.0, 1.0);
    return kEarthRadius * 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

double BearingDegrees(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = lat1 * kPi / 180, p2 = lat2 * kPi / 180;
    const double dl = (lon2 - lon1) * kPi / 180;
    const double t = std::atan2(std::sin(dl) * std::cos(p2), std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl));
    // atan2 yields -180..180 degrees; adding 360 and taking the remainder maps this to 0..360, so
    // due west, -90, becomes 270. Identical points give 0.
    return std::fmod(t * 180 / kPi + 360, 360);
}

std::vector<std::string> SectionLines(const ReportState& s, const Vessel& v) {
    std::vector<std::string> out;
    Underlined(out, "ANTENNA REFERENCE POINT (ARP)");
    if (s.stationId > 0) out.push_back("Station ID: " + std::to_string(s.stationId));
    // itrfYear is an offset from 2000, so 20 prints as 2020.
    if (s.itrfYear > 0) out.push_back("ITRF Realization: " + std::to_string(2000 + s.itrfYear));
    if (s.gpsIndicator || s.glonassIndicator || s.galileoIndicator) {
        std::string systems;
        for (const auto& [on, word] : {std::pair{s.gpsIndicator, "GPS"}, std::pair{s.glonassIndicator, "GLONASS"},
                                       std::pair{s.galileoIndicator, "Galileo"}})
            if (on) systems += (systems.empty() ? "" : " ") + std::string(word);
        out.push_back("Station Systems: " + systems);
    }
    if (s.physicalStation) out.push_back("Reference Station: Physical (not virtual)");
    if (s.positionValid) {
        out.insert(out.end(), {"", "ECEF Coordinates:", "  X: " + Fixed(s.x, 4) + " m", "  Y: " + Fixed(s.y, 4) + " m",
                               "  Z: " + Fixed(s.z, 4) + " m"});
        out.insert(out.end(), {"", "Geographic Coordinates (WGS84):", "  Latitude:  " + Fixed(s.latitude, 8) + " deg",
                               "  Longitude: " + Fixed(s.longitude, 8) + " deg",
                               "  Altitude:  " + Fixed(s.height, 3) + " m"});
    }
    if (s.antennaHeight > 0) out.insert(out.end(), {"", "Antenna Height (ARP to marker): " + Fixed(s.antennaHeight, 4) + " m"});
    if (!s.antennaDescriptor.empty() || !s.antennaSerial.empty()) {
        out.push_back("");
        Underlined(out, "ANTENNA DESCRIPTOR");
        if (!s.antennaDescriptor.empty()) out.push_back("Antenna Type: " + s.antennaDescriptor);
        if (!s.antennaSerial.empty()) out.push_back("Antenna Serial: " + s.antennaSerial);
        if (s.setupId > 0) out.push_back("Setup ID: " + std::to_string(s.setupId));
    }
    if (!s.receiverType.empty() || !s.receiverFirmware.empty() || !s.receiverSerial.empty()) {
        out.push_back("");
        Underlined(out, "RECEIVER & ANTENNA DESCRIPTORS");
        if (!s.receiverType.empty()) out.push_back("Receiver Type: " + s.receiverType);
        if (!s.receiverFirmware.empty()) out.push_back("Receiver Firmware: " + s.receiverFirmware);
        if (!s.receiverSerial.empty()) out.push_back("Receiver Serial: " + s.receiverSerial);
    }
    if (s.gps || s.glonass || s.galileo || s.beidou || s.qzss || s.sbas || s.navic) {
        out.push_back("");
        Underlined(out, "SIGNALS AVAILABLE");
        if (s.gps) out.push_back(SignalLine("GPS", {{s.gpsL1, "L1"}, {s.gpsL2, "L2"}, {s.gpsL5, "L5"}}));
        if (s.glonass) out.push_back(SignalLine("GLONASS", {{s.gloG1, "G1"}, {s.gloG2, "G2"}}));
        if (s.galileo) out.push_back(SignalLine("Galileo", {{s.galE1, "E1"}, {s.galE5, "E5"}}));
        if (s.beidou) out.push_back(SignalLine("BeiDou", {{s.bdsB1, "B1"}, {s.bdsB2, "B2"}}));
        if (s.qzss) out.push_back("QZSS");
        if (s.sbas) out.push_back("SBAS");
        if (s.navic) out.push_back("NavIC/IRNSS");
    }
    // The vessel section needs both a decoded base position and a client, because the distance
    // below is measured to that base.
    if (s.positionValid && v.hasClient) {
        out.push_back("");
        Underlined(out, "VESSEL POSITION (sent to VRS)");
        out.push_back("  Latitude:  " + Fixed(v.latitude, 8) + " deg");
        out.push_back("  Longitude: " + Fixed(v.longitude, 8) + " deg");
        out.push_back("  Altitude:  " + Fixed(v.altitude, 1) + " m");
        out.push_back(std::string("  Manual Position: ") + (v.manual ? "Yes" : "No"));
        // The hemisphere letter comes from the sign, so exactly 0 prints as N or E.
        out.push_back("  GGA Lat: " + DegreesMinutes(v.latitude, 2) + (v.latitude >= 0 ? " N" : " S"));
        out.push_back("  GGA Lon: " + DegreesMinutes(v.longitude, 3) + (v.longitude >= 0 ? " E" : " W"));
        // A vessel at exactly 0, 0 is treated as having no position, and no distance is computed.
        if (v.latitude != 0 || v.longitude != 0) {
            out.push_back("");
            Underlined(out, "DISTANCE TO BASE STATION");
            out.push_back("");
            const double d = DistanceMetres(v.latitude, v.longitude, s.latitude, s.longitude);
            // Distances under 1000 m print in metres, larger ones in kilometres, so 1500 m prints
            // as "1.50 km".
            out.push_back(d < 1000 ? "Distance to Base: " + Fixed(d, 1) + " m"
                                   : "Distance to Base: " + Fixed(d / 1000, 2) + " km");
            out.push_back("Bearing to Base: " + Fixed(BearingDegrees(v.latitude, v.longitude, s.latitude, s.longitude), 1) +
                          " deg");
            // The 35 km test comes first, so 40 km shows only the warning and not the note as
            // well.
            if (d > 35000) out.insert(out.end(), {"", "WARNING: Distance > 35 km - RTK accuracy may be degraded!"});
            else if (d > 20000) out.insert(out.end(), {"", "NOTE: Distance > 20 km - Consider using closer base station"});
        } else {
            out.insert(out.end(), {"", "(Vessel position not available - cannot calculate distance)"});
        }
    }
    out.push_back("");
    Underlined(out, "RTCM MESSAGES RECEIVED");
    for (const auto& [type, count] : s.counts)
        out.push_back("  " + std::to_string(type) + " - " + rtcm::RTCMMessageName(type) + " (x" + std::to_string(count) +
                      ")");
    out.insert(out.end(), {"", kRule, "Total: " + std::to_string(s.total) + " RTCM messages parsed"});
    // The text is singular for exactly one skipped frame, and no line at all appears when none
    // were skipped.
    if (s.skipped == 1) out.push_back("Skipped: 1 frame failing its CRC check");
    else if (s.skipped > 1) out.push_back("Skipped: " + std::to_string(s.skipped) + " frames failing their CRC check");
    return out;
}

Report MakeReport(const std::string& bytes, const platform::DateTime& now, int zoneMinutes, const Vessel& vessel) {
    Report r;
    r.lines = {"Quarnel - RTCM Message Parser v1.0",
               platform::FormatDateTimePattern("yyyy-mm-dd hh:nn:ss", now) + " " + ZoneLabel(zoneMinutes),
               "Buffer size: " + std::to_string(bytes.size()) + " bytes", kRule, ""};
    // Scan appends its warnings straight to r.lines, after the header's rule and blank line and
    // before any section.
    Scan(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), r.state, r.lines);
    const auto sections = SectionLines(r.state, vessel);
    r.lines.insert(r.lines.end(), sections.begin(), sections.end());
    return r;
}

bool BaseChanged(const ReportState& s, int storedId, double storedLatitude, double storedLongitude) {
    // A stored 0, 0 is the window's start value: no base noted yet, whatever the
    // station. Otherwise the watch's rule decides, so both note the same moves.
    return (storedLatitude == 0 && storedLongitude == 0) ||
           rtcm::StationChanged(rtcm::BaseStationMemory{storedId, storedLatitude, storedLongitude}, s.stationId,
                                s.latitude, s.longitude);
}

} // namespace rtcm_report
