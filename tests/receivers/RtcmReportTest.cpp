// The RTCM report: the scan and the sections on str2str's frames checked against
// convbin, CartConvert and a CRC-checked walk; hostile buffers; distance and
// bearing against GeodSolve; the GGA texts, the zone labels; the report window,
// its base line and its file.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "NtripTestSupport.h"
#include "TestSupport.h"
#include "platform/Clock.h"
#include "platform/Formats.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "receivers/RtcmReport.h"
#include "receivers/TolvexNTRIPClient.h"
#include "receivers/uNTRIPSettings.h"
#include "receivers/uRTCMParsing.h"

using namespace ntrip_test;
using testing_support::ReadAll;

namespace {

// Every fixture is looked up under the receivers folder of QUARNEL_FIXTURES, and Fixture reads the
// whole file into one string.
std::string FixturePath(const std::string& name) { return std::string(QUARNEL_FIXTURES) + "/receivers/" + name; }
std::string Fixture(const std::string& name) { return ReadAll(FixturePath(name)); }

// Pieces between two separators are kept, even when empty, so "a\n\nb" gives "a", "", "b". A
// separator at the very end adds no empty last piece, so "a,b," split on "," gives "a", "b". An
// empty text gives no pieces at all.
std::vector<std::string> SplitLines(const std::string& text, const char* end = "\n") {
    std::vector<std::string> out;
    size_t p = 0;
    const size_t w = std::strlen(end);
    while (p < text.size()) {
        size_t e = text.find(end, p);
        if (e == std::string::npos) e = text.size();
        out.push_back(text.substr(p, e - p));
        // For the last piece e is text.size(), so p passes the end and the loop stops.
        p = e + w;
    }
    return out;
}

// Splits on runs of whitespace, so the leading value columns of a RINEX header line come out as
// w[0], w[1] and so on.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// Only an exact, whole-line match counts, so spacing and decimals in the expected strings matter.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The fixed report time, 14:07:09.456. The window fixture also starts its FakeClock here, so the
// dated folders and file names use 2026-03-05.
const platform::DateTime kWhen{2026, 3, 5, 14, 7, 9, 456};
// A vessel at latitude 40.9, longitude 29.2. These are the numbers the window test later passes to
// SetPosition, so both paths print the same distance and bearing lines.
const rtcm_report::Vessel kVessel{true, 40.9, 29.2, 12.3, false};

} // namespace

// The whole report must equal the expected text line by line. Its station, position, count and
// signal lines are then matched against what the independent tools read from the same bytes.
TEST(RtcmReport, Str2strFramesAgreeWithConvbinCartConvertAndACrcWalk) {
    const std::string bytes = Fixture("str2str_report.rtcm3");
    const auto expected = SplitLines(Fixture("report_expected.txt"));
    // Under a locale with a decimal comma as well: the report is the same.
    for (const char* locale : {"C", "tr_TR.UTF-8"}) {
        SCOPED_TRACE(locale);
        // setlocale's returned pointer can be overwritten by the next call, so the old locale name
        // is copied into a string before switching.
        const std::string keep = std::setlocale(LC_NUMERIC, nullptr);
        // If the system lacks this locale, that pass is skipped rather than failed.
        if (!std::setlocale(LC_NUMERIC, locale)) continue;
        // The 180 is the same minute count that ZoneLabel turns into GMT+03:00.
        const auto r = rtcm_report::MakeReport(bytes, kWhen, 180, kVessel);
        // The locale is restored straight after the report, so the assertions and the FormatFixed
        // calls below run under the original locale.
        std::setlocale(LC_NUMERIC, keep.c_str());
        ASSERT_EQ(r.lines.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(r.lines[i], expected[i]) << "line " << i + 1;
    }
    // The fixture has just been shown equal to the report, so checking the tools' values against
    // it checks the report.
    const auto& lines = expected;

    // convbin's RINEX header: marker, receiver, antenna, approximate position.
    const auto header = SplitLines(Fixture("report_convbin_header.txt"));
    for (const auto& h : header) {
        const auto w = Words(h);
        if (h.find("MARKER NAME") != std::string::npos) EXPECT_TRUE(Has(lines, "Station ID: " + w[0]));
        if (h.find("REC # / TYPE / VERS") != std::string::npos) {
            EXPECT_TRUE(Has(lines, "Receiver Serial: " + w[0]));
            EXPECT_TRUE(Has(lines, "Receiver Type: " + w[1]));
            EXPECT_TRUE(Has(lines, "Receiver Firmware: " + w[2]));
        }
        if (h.find("ANT # / TYPE") != std::string::npos) {
            EXPECT_TRUE(Has(lines, "Antenna Serial: " + w[0]));
            EXPECT_TRUE(Has(lines, "Antenna Type: " + w[1]));
        }
        if (h.find("APPROX POSITION XYZ") != std::string::npos) {
            EXPECT_TRUE(Has(lines, "  X: " + w[0] + " m"));
            EXPECT_TRUE(Has(lines, "  Y: " + w[1] + " m"));
            EXPECT_TRUE(Has(lines, "  Z: " + w[2] + " m"));
        }
    }
    // CartConvert -r of that position.
    const auto cart = Words(Fixture("report_cartconvert.txt"));
    // CartConvert -r prints exactly latitude, longitude and height. The report shows them with 8,
    // 8 and 3 decimals.
    ASSERT_EQ(cart.size(), 3u);
    EXPECT_TRUE(Has(lines, "  Latitude:  " + platform::FormatFixed(std::stod(cart[0]), 8) + " deg"));
    EXPECT_TRUE(Has(lines, "  Longitude: " + platform::FormatFixed(std::stod(cart[1]), 8) + " deg"));
    EXPECT_TRUE(Has(lines, "  Altitude:  " + platform::FormatFixed(std::stod(cart[2]), 3) + " m"));
    // The walk's counts, and nothing else counted.
    int total = 0;
    // Each line holds a message type and its count, and must appear as, for example, "  1005 -
    // <name> (x9)". The sum has to match the Total line, so the report counts no type the walk did
    // not count.
    for (const auto& c : SplitLines(Fixture("report_counts.txt"))) {
        const auto w = Words(c);
        const int type = std::stoi(w[0]);
        EXPECT_TRUE(Has(lines, "  " + w[0] + " - " + rtcm::RTCMMessageName(type) + " (x" + w[1] + ")")) << c;
        total += std::stoi(w[1]);
    }
    EXPECT_TRUE(Has(lines, "Total: " + std::to_string(total) + " RTCM messages parsed"));
    EXPECT_TRUE(Has(lines, "GPS: L1 L2 L5"));
    EXPECT_TRUE(Has(lines, "GLONASS: G1 G2"));
}

// Hand-built frames (tests/tools/gen_rtcm_report_set.py, read back by convbin) that
// fill what str2str leaves empty: ITRF year, antenna height, setup ID, a 1008
// after the 1033, and the MSM7 of four systems with SBAS, QZSS and NavIC beside
// them.
TEST(RtcmReport, HandBuiltFramesFillEveryStationAndSignalLine) {
    const std::string bytes = Fixture("handmade_report.rtcm3");
    const auto expected = SplitLines(Fixture("handmade_report_expected.txt"));
    // A default Vessel is passed, so no vessel position goes into this report.
    const auto r = rtcm_report::MakeReport(bytes, kWhen, 180, rtcm_report::Vessel{});
    ASSERT_EQ(r.lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(r.lines[i], expected[i]) << "line " << i + 1;

    // convbin's reading of the same frames.
    std::vector<std::string> systems;
    for (const auto& h : SplitLines(Fixture("handmade_convbin.txt"))) {
        // Blank lines and '#' comment lines in the convbin excerpt are skipped.
        if (h.empty() || h[0] == '#') continue;
        const auto w = Words(h);
        // Every kept line has at least three words, so w[0] to w[2] below are in range.
        ASSERT_GE(w.size(), 3u) << h;
        if (h.find("MARKER NAME") != std::string::npos) EXPECT_TRUE(Has(r.lines, "Station ID: " + w[0]));
        if (h.find("REC # / TYPE / VERS") != std::string::npos) {
            EXPECT_TRUE(Has(r.lines, "Receiver Serial: " + w[0]));
            EXPECT_TRUE(Has(r.lines, "Receiver Type: " + w[1]));
            EXPECT_TRUE(Has(r.lines, "Receiver Firmware: " + w[2]));
        }
        if (h.find("ANT # / TYPE") != std::string::npos) {
            EXPECT_TRUE(Has(r.lines, "Antenna Serial: " + w[0]));
            EXPECT_TRUE(Has(r.lines, "Antenna Type: " + w[1]));
        }
        if (h.find("APPROX POSITION XYZ") != std::string::npos) EXPECT_TRUE(Has(r.lines, "  Y: " + w[1] + " m"));
        if (h.find("ANTENNA: DELTA H/E/N") != std::string::npos)
            EXPECT_TRUE(Has(r.lines, "Antenna Height (ARP to marker): " + w[0] + " m"));
        // The first word of each observation-types line is convbin's one-letter system code.
        if (h.find("SYS / # / OBS TYPES") != std::string::npos) systems.push_back(w[0]);
    }
    // Each system convbin lists must have its line in the report. Systems without signal names are
    // reported by name alone.
    const std::pair<const char*, const char*> lineOf[] = {{"G", "GPS: L1 L2 L5"}, {"R", "GLONASS: G1 G2"},
                                                          {"E", "Galileo: E1 E5"}, {"C", "BeiDou: B1 B2"},
                                                          {"J", "QZSS"},          {"I", "NavIC/IRNSS"}};
    // convbin must list exactly these six systems, no more and no fewer.
    ASSERT_EQ(systems.size(), std::size(lineOf));
    for (const auto& [system, line] : lineOf) {
        EXPECT_NE(std::find(systems.begin(), systems.end(), system), systems.end()) << system;
        EXPECT_TRUE(Has(r.lines, line)) << line;
    }
}

TEST(RtcmReport, StrayPreambleAndABrokenFrameSpoilNothingElse) {
    const std::string clean = Fixture("str2str_report.rtcm3");
    // The undamaged report is the reference for every count and position below.
    const auto good = rtcm_report::MakeReport(clean, kWhen, 180, kVessel);
    // The last 1005 moved far away and one bit of it flipped: decoded, it would
    // move the reported station.
    std::string bytes = clean;
    // The walk steps by the declared length: 3 header bytes, then the payload, then 3 CRC bytes.
    // It keeps the start of the last 1005 it meets.
    size_t last1005 = std::string::npos;
    for (size_t i = 0; i + 6 <= bytes.size();) {
        const auto* d = reinterpret_cast<const uint8_t*>(bytes.data()) + i;
        const size_t len = rtcm::PayloadLength(d) + 6;
        // The message number is read from the payload, which starts after the 3 header bytes.
        if (rtcm::MessageNumber(d + 3) == 1005) last1005 = i;
        i += len;
    }
    ASSERT_NE(last1005, std::string::npos);
    // One bit in the ninth payload byte of that 1005 is flipped, so its CRC no longer matches.
    bytes[last1005 + 3 + 8] = static_cast<char>(bytes[last1005 + 3 + 8] ^ 0x40);
    // A stray preamble whose length bits claim a 1023-byte payload is placed in front. The counts
    // below show the frames behind it are still found.
    bytes.insert(0, std::string("\xD3\x03\xFF", 3));
    const auto r = rtcm_report::MakeReport(bytes, kWhen, 180, kVessel);
    ASSERT_FALSE(r.lines.empty());
    ASSERT_FALSE(good.lines.empty());

    // Only the broken 1005 may be missing from the counts; every other type must keep its count.
    auto counts = good.state.counts;
    counts[1005] -= 1;
    EXPECT_EQ(r.state.counts, counts);
    EXPECT_EQ(r.state.total, good.state.total - 1);
    // The earlier 1005s carry the same position, so an unchanged latitude and X show the damaged
    // frame was not decoded.
    EXPECT_DOUBLE_EQ(r.state.latitude, good.state.latitude);
    EXPECT_DOUBLE_EQ(r.state.x, good.state.x);
    EXPECT_EQ(r.state.skipped, 2) << "the stray start and the broken frame";
    EXPECT_EQ(r.lines.back(), "Skipped: 2 frames failing their CRC check");
    EXPECT_EQ(good.state.skipped, 0);
    // The skipped line is the last line only when something was skipped.
    EXPECT_EQ(good.lines.back(), "Total: 120 RTCM messages parsed") << "no skipped line without skips";
}

// Each bit of one frame flipped in turn (all but the preamble's): a 0xD3 in the
// rest of the damaged frame starts frames that fail as well, and the damage is
// still one frame.
TEST(RtcmReport, OneDamagedFrameIsSkippedOnce) {
    const std::string clean = Fixture("str2str_report.rtcm3");
    // The start offsets of every frame, found by stepping by each declared length.
    std::vector<size_t> starts;
    for (size_t i = 0; i + 6 <= clean.size();) {
        starts.push_back(i);
        i += rtcm::PayloadLength(reinterpret_cast<const uint8_t*>(clean.data()) + i) + 6;
    }
    ASSERT_GT(starts.size(), 3u);
    // Two frames are damaged in turn: the second one, and one from the middle of the stream.
    for (size_t frame : {starts[1], starts[starts.size() / 2]}) {
        const size_t end = frame + rtcm::PayloadLength(reinterpret_cast<const uint8_t*>(clean.data()) + frame) + 6;
        // Bits are counted from the lowest bit of each byte. Starting at 8 spares the preamble
        // byte, but the length bits are flipped too, and even then only one skip may be counted.
        for (size_t bit = 8; bit < (end - frame) * 8; ++bit) {
            std::string bytes = clean;
            bytes[frame + bit / 8] = static_cast<char>(bytes[frame + bit / 8] ^ (1 << (bit % 8)));
            const auto r = rtcm_report::MakeReport(bytes, kWhen, 180, kVessel);
            // ASSERT stops at the first failing bit instead of reporting every later bit.
            ASSERT_EQ(r.state.skipped, 1) << "frame at " << frame << ", bit " << bit;
            EXPECT_EQ(r.lines.back(), "Skipped: 1 frame failing its CRC check");
        }
    }
}

TEST(RtcmReport, ShortAndImplausibleFramesChangeNothing) {
    // The 12-bit message number and a 12-bit station ID of 0x900 are packed in front of the
    // payload. For 1008 this gives 0x3F, 0x09, 0x00, and 0x900 is 2304, the station frame's own
    // ID.
    const auto frame = [](int type, std::string payload) {
        payload.insert(0, std::string{static_cast<char>(type >> 4), static_cast<char>(((type & 15) << 4) | 0x09),
                                      static_cast<char>(0x00)});
        return Frame(payload);
    };
    double x, y, z;
    Wgs84ToEcef(41.0, 29.0, 50.0, x, y, z);
    // This 1006 at 41, 29, 50 m with a 1.5 m antenna height is the good frame each hostile frame
    // follows.
    const std::string station = Frame(StationPayload(1006, 2304, x, y, z, 1.5));
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        // A 1007 of three payload bytes: the station ID only; of two: nothing (it
        // would come from the CRC).
        {"1007 without counter", Frame(std::string("\x3E\xF9\x0A", 3))},
        {"1007 of two bytes", Frame(std::string("\x3E\xF9", 2))},
        {"1008 whose serial runs past the payload",
         frame(1008, std::string("\x03" "ANT" "\x00" "\x09" "SN", 7))},
        {"1033 with a bad counter", frame(1033, std::string("\x28" "\x05" "\x00" "\x03" "RCV", 7))},
        {"1006 far from the earth", Frame(StationPayload(1006, 99, 1.0, 2.0, 3.0, 7.0))},
        {"control bytes in a descriptor", frame(1007, std::string("\x05" "A\r\nB\xE9" "\x00", 7))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rtcm_report::ReportState s;
        std::vector<std::string> warnings;
        const std::string bytes = station + c.bytes;
        rtcm_report::Scan(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), s, warnings);
        // Both frames count as parsed, even when the second one's content is refused.
        EXPECT_EQ(s.total, 2);
        // The hostile frame must not change the latitude or antenna height taken from the station
        // frame.
        EXPECT_NEAR(s.latitude, 41.0, 1e-9);
        EXPECT_NEAR(s.antennaHeight, 1.5, 1e-9);
        if (std::string(c.what) == "1007 without counter") {
            // The three bytes 3E F9 0A hold 1007 and then station ID 0x90A, so the station ID is
            // taken even with no descriptor counter.
            EXPECT_EQ(s.stationId, 0x90A);
        } else if (std::string(c.what) == "1033 with a bad counter") {
            EXPECT_EQ(s.antennaDescriptor, "");
            // The descriptor counter of 0x28 runs past the payload and is refused, so no
            // descriptor is read. The next byte, 5, is read as the setup ID, a serial counter of 0
            // follows, and then "RCV" with its counter of 3.
            EXPECT_EQ(s.setupId, 5) << "the setup ID follows the refused counter";
            EXPECT_EQ(s.antennaSerial, "") << "a counter of 0";
            EXPECT_EQ(s.receiverType, "RCV");
        } else if (std::string(c.what) == "1006 far from the earth") {
            // A position about 3.7 m from the earth's centre gives only this warning. The station
            // ID 2304 from the good frame is kept.
            EXPECT_EQ(warnings, std::vector<std::string>{"  WARNING: ECEF magnitude invalid - parsing may be incorrect!"});
            EXPECT_EQ(s.stationId, 2304);
        } else if (std::string(c.what) == "control bytes in a descriptor") {
            // CR and LF are replaced by '?'. The byte E9 is taken as Latin-1 and stored as the two
            // UTF-8 bytes C3 A9.
            EXPECT_EQ(s.antennaDescriptor, "A??B\xC3\xA9");
        } else if (std::string(c.what) == "1008 whose serial runs past the payload") {
            EXPECT_EQ(s.antennaDescriptor, "ANT");
            // The serial counter of 9 runs past the two bytes left, so the serial stays empty
            // while the descriptor "ANT" is kept.
            EXPECT_EQ(s.antennaSerial, "");
        } else {
            EXPECT_EQ(s.stationId, 2304);
        }
    }
}

TEST(RtcmReport, DistanceAndBearingAgreeWithGeodSolve) {
    int rows = 0;
    // Each row holds station latitude and longitude, vessel latitude and longitude, GeodSolve's
    // distance in metres and its azimuth.
    for (const auto& row : SplitLines(Fixture("distance_table.txt"))) {
        const auto w = Words(row);
        ASSERT_EQ(w.size(), 6u);
        rtcm_report::ReportState s;
        s.positionValid = true;
        s.latitude = std::stod(w[0]);
        s.longitude = std::stod(w[1]);
        const rtcm_report::Vessel v{true, std::stod(w[2]), std::stod(w[3]), 0, false};
        const double d = std::stod(w[4]);
        // GeodSolve gives azimuths from -180 to 180, while the report uses 0 to 360, so -45
        // becomes 315.
        const double bearing = std::fmod(std::stod(w[5]) + 360.0, 360.0);
        SCOPED_TRACE(row);
        // The distance is measured from the vessel to the station and must agree to within a
        // millimetre.
        EXPECT_NEAR(rtcm_report::DistanceMetres(v.latitude, v.longitude, s.latitude, s.longitude), d, 1e-3);
        const auto lines = rtcm_report::SectionLines(s, v);
        // Below 1000 m the distance is shown in metres with one decimal; from 1000 m up it is
        // shown in km with two decimals.
        EXPECT_TRUE(Has(lines, d < 1000 ? "Distance to Base: " + platform::FormatFixed(d, 1) + " m"
                                        : "Distance to Base: " + platform::FormatFixed(d / 1000, 2) + " km"));
        EXPECT_TRUE(Has(lines, "Bearing to Base: " + platform::FormatFixed(bearing, 1) + " deg"));
        // The warning appears only above 35 km, and the note only for more than 20 km up to 35 km.
        // So exactly 35000 m gives the note, not the warning.
        EXPECT_EQ(Has(lines, "WARNING: Distance > 35 km - RTK accuracy may be degraded!"), d > 35000);
        EXPECT_EQ(Has(lines, "NOTE: Distance > 20 km - Consider using closer base station"), d > 20000 && d <= 35000);
        ++rows;
    }
    // The table has nine rows, so an empty or cut fixture fails here.
    EXPECT_EQ(rows, 9);
    // The four cardinal directions on the equator and a meridian.
    const struct {
        double lat1, lon1, lat2, lon2;
        const char* bearing;
    } cardinal[] = {{0, 10, 0, 10.1, "90.0"}, {0, 10, 0, 9.9, "270.0"}, {0, 10, 0.1, 10, "0.0"}, {0.1, 10, 0, 10, "180.0"}};
    for (const auto& c : cardinal) {
        rtcm_report::ReportState s;
        s.positionValid = true;
        s.latitude = c.lat2;
        s.longitude = c.lon2;
        const auto lines = rtcm_report::SectionLines(s, {true, c.lat1, c.lon1, 0, false});
        EXPECT_TRUE(Has(lines, std::string("Bearing to Base: ") + c.bearing + " deg")) << c.bearing;
    }
}

TEST(RtcmReport, GgaTextsAndZoneLabels) {
    // 40.99999999 makes the minutes round up to the next whole degree. Because lon equals lat,
    // -179.99999999 checks the same rounding near the antimeridian.
    for (const double lat : {41.5, -41.5, 40.99999999, -179.99999999}) {
        const double lon = lat;
        // In the GGA sentence, fields 2 to 5 are latitude, N/S, longitude and E/W. The report's
        // GGA lines must match this text exactly.
        const auto fields = SplitLines(BuildGGA(lat, lon, 0, kWhen), ",");
        ASSERT_GE(fields.size(), 6u);
        rtcm_report::ReportState s;
        s.positionValid = true;
        s.latitude = 1;
        const auto lines = rtcm_report::SectionLines(s, {true, lat, lon, 0, false});
        EXPECT_TRUE(Has(lines, "  GGA Lat: " + fields[2] + " " + fields[3])) << lat;
        EXPECT_TRUE(Has(lines, "  GGA Lon: " + fields[4] + " " + fields[5])) << lon;
    }
    // The sign applies to the whole offset, so -30 gives GMT-00:30 even though the hour part is
    // zero.
    const std::pair<int, const char*> zones[] = {{180, "GMT+03:00"}, {-300, "GMT-05:00"}, {-210, "GMT-03:30"},
                                                 {-30, "GMT-00:30"}, {0, "GMT+00:00"},  {345, "GMT+05:45"}};
    for (const auto& [m, label] : zones) EXPECT_EQ(rtcm_report::ZoneLabel(m), label) << m;
    // Without a client position the vessel section says so; without a station
    // position there is none.
    rtcm_report::ReportState s;
    s.positionValid = true;
    // A vessel at 0, 0 counts as no position, so no distance is worked out.
    auto lines = rtcm_report::SectionLines(s, {true, 0, 0, 0, false});
    EXPECT_TRUE(Has(lines, "(Vessel position not available - cannot calculate distance)"));
    s.positionValid = false;
    lines = rtcm_report::SectionLines(s, {true, 41, 29, 0, false});
    // With no valid station position, the vessel section is left out completely.
    EXPECT_FALSE(Has(lines, "VESSEL POSITION (sent to VRS)"));
}

namespace {

// The home, prompt and clock fakes are declared before the scoped objects that install them.
// Members are destroyed in reverse order, so each scope is removed before its fake goes away.
struct ReportWindowFixture : ::testing::Test {
    testing_support::TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scopedPrompt{&prompt};
    platform::FakeClock clock{kWhen};
    platform::ScopedClock scopedClock{&clock};
    // A UTC offset of three hours, which matches the 180 minutes in the expected report.
    void SetUp() override { clock.utcOffsetMs = 3 * 3600 * 1000; }
    void TearDown() override {
        // The report creates or reuses the global window. Deleting it here means each test starts
        // with no window.
        delete fRTCMParsing;
        fRTCMParsing = nullptr;
    }
    // The day's log folder for kWhen. Event lines are written only when this folder exists.
    std::string LogFolder() const { return platform::DataRoot() + "2026-03-05/LOG/"; }
};

// Reads the text of the global window's memo, so a window must already exist.
std::string Memo() { return fRTCMParsing->MemoRTCM->toPlainText().toStdString(); }

} // namespace

TEST_F(ReportWindowFixture, NewStationIsNotedOnceAndTheWatchStaysQuiet) {
    // The folder is made first so that the base station event can be appended.
    ASSERT_TRUE(platform::MakeDirs(LogFolder()));
    const std::string bytes = Fixture("str2str_report.rtcm3");
    TfrmNTRIPSettings w;
    // The update timer is stopped so that it cannot act while the test drives the window.
    w.tmrUpdate->stop();
    // The client gets kVessel's position, so the memo must match the text the first test checked.
    w.Client->SetPosition(40.9, 29.2, 12.3);
    TfrmNTRIPSettings::RTCMReport(&w, bytes);
    ASSERT_NE(fRTCMParsing, nullptr);
    EXPECT_TRUE(fRTCMParsing->isVisible());
    // The memo text has no newline at the end but the fixture does, hence the added "\n".
    EXPECT_EQ(Memo() + "\n", Fixture("report_expected.txt"));
    const std::string line = "Base #2304: 40.98765432, 29.01234567, 45.67m";
    const std::string events = LogFolder() + "2026-03-05 Events.log";
    EXPECT_EQ(CountLogged(w, line), 1);
    // The event time has whole seconds only: 140709000, although the clock reads .456.
    EXPECT_EQ(ReadAll(events), "Auto Event:\t2026-03-05 140709000\tNTRIP Base Station #2304: 40.98765432, 29.01234567, 45.67m\r\n");
    EXPECT_EQ(w.BaseStationID, 2304);

    // A second report, and the live watch on the same frames: nothing new.
    fRTCMParsing->AddLine("stale");
    TfrmNTRIPSettings::RTCMReport(&w, bytes);
    // The stale line must be gone, so the second report clears the memo before writing.
    EXPECT_EQ(Memo() + "\n", Fixture("report_expected.txt")) << "cleared before the first line";
    // One minute is past the ten-second line gate, so any further line would be a real change and
    // not a held one.
    clock.Advance(60000);
    w.ClientDataReceived(w.Client, bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(CountLogged(w, line), 1);
    EXPECT_EQ(SplitLines(ReadAll(events), "\r\n").size(), 1u);

    // The button checks the one copy it takes: an empty buffer is no report.
    fRTCMParsing->hide();
    w.Button1->click();
    EXPECT_TRUE(Logged(w, "No RTCM data to parse"));
    EXPECT_FALSE(fRTCMParsing->isVisible());
}

TEST_F(ReportWindowFixture, SaveAndCloseWritesTheDaysFile) {
    // The window is stored in the global so that TearDown deletes it.
    TfRTCMParsing* r = fRTCMParsing = new TfRTCMParsing(nullptr);
    EXPECT_EQ(r->windowTitle(), "RTCM Message Parser");
    // In Qt's button text, "&&" stands for one shown ampersand.
    EXPECT_EQ(r->btnClose->text(), "Save && Close");
    const std::string file = LogFolder() + "2026-03-05 Tolvex RTCM Parsing.log";

    // An empty report writes nothing and closes.
    r->show();
    r->btnClose->click();
    EXPECT_FALSE(r->isVisible());
    // Saving an empty report makes no folders at all, not even the data root.
    EXPECT_FALSE(platform::DirExists(platform::DataRoot()));

    // The folders are made; CR LF line ends; a second save replaces the first.
    r->show();
    r->AddLine("first report");
    r->AddLine("");
    r->AddLine("second line");
    // 14:07 plus ten hours is 00:07 the next day, so the file goes into that day's folder, not
    // kWhen's.
    clock.Advance(10 * 3600 * 1000);  // saved after midnight: the new day's folder
    r->btnClose->click();
    EXPECT_FALSE(r->isVisible());
    const std::string nextDay = platform::DataRoot() + "2026-03-06/LOG/2026-03-06 Tolvex RTCM Parsing.log";
    // Every line, the empty one included, ends with CR LF.
    EXPECT_EQ(ReadAll(nextDay), "first report\r\n\r\nsecond line\r\n");
    r->ClearReport();
    r->AddLine("again");
    r->btnClose->click();
    // The file is replaced, not appended to.
    EXPECT_EQ(ReadAll(nextDay), "again\r\n");
    EXPECT_FALSE(platform::FileExists(file));
    EXPECT_TRUE(prompt.Texts("error").empty());

    // A folder that cannot be made: one error, the window stays with its text.
    clock.Advance(24 * 3600 * 1000);
    // A regular file stands where the 2026-03-07 day folder would go, so making the folders fails.
    testing_support::WriteAll(platform::DataRoot() + "2026-03-07", "a file where the day folder goes");
    r->show();
    r->btnClose->click();
    ASSERT_EQ(prompt.Texts("error").size(), 1u);
    // After the failure the window stays open and keeps its text, so nothing is lost.
    EXPECT_TRUE(r->isVisible());
    EXPECT_EQ(Memo(), "again");
    r->btnClear->click();
    EXPECT_EQ(Memo(), "");
}
