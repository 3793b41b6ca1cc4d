// The RTCM 3 side of the NTRIP window: CRC-24Q, 1005/1006 decoding, the chunk
// scan of the base-station watch, the event line, and the message names.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "NtripTestSupport.h"
#include "TestSupport.h"
#include "platform/Clock.h"
#include "platform/DayFolders.h"
#include "platform/Paths.h"
#include "receivers/RtcmReport.h"
#include "receivers/uRTCMParsing.h"

using namespace ntrip_test;

namespace {

std::string Fixture(const std::string& name) {
    return testing_support::ReadAll(std::string(QUARNEL_FIXTURES) + "/receivers/" + name);
}

const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string StationFrameFor(int type, int id, double lat, double lon, double h, bool goodCrc = true) {
    double x, y, z;
    Wgs84ToEcef(lat, lon, h, x, y, z);
    return Frame(StationPayload(type, id, x, y, z, 1.5), goodCrc);
}

} // namespace

TEST(RtcmCrc, KnownValuesAndStr2strFrames) {
    EXPECT_EQ(rtcm::Crc24q(nullptr, 0), 0u);
    // The check value of CRC-24Q for "123456789".
    const std::string digits = "123456789";
    EXPECT_EQ(rtcm::Crc24q(U(digits), digits.size()), 0xCDE703u);

    // Every frame that str2str wrote passes; a flipped bit anywhere fails.
    const std::string d = Fixture("str2str_station.rtcm3");
    ASSERT_GT(d.size(), 1000u);
    size_t i = 0;
    int frames = 0;
    while (i + 3 <= d.size()) {
        ASSERT_EQ(static_cast<uint8_t>(d[i]), 0xD3) << "at " << i;
        const size_t len = rtcm::PayloadLength(U(d) + i) + 6;
        ASSERT_LE(i + len, d.size());
        EXPECT_TRUE(rtcm::FrameCrcOk(U(d) + i, len)) << "frame at " << i;
        std::string bad = d.substr(i, len);
        bad[len / 2] = static_cast<char>(bad[len / 2] ^ 0x10);
        EXPECT_FALSE(rtcm::FrameCrcOk(U(bad), len));
        EXPECT_FALSE(rtcm::FrameCrcOk(U(d) + i, len - 1)) << "a cut frame never passes";
        i += len;
        ++frames;
    }
    EXPECT_EQ(i, d.size());
    EXPECT_EQ(frames, 67);
}

TEST(RtcmStation, Str2strFramesDecodeToTheStationConvbinReads) {
    // convbin (rtklib's independent RTCM decoder) read marker 2304 and the approximate
    // position 4216496.8893 2338430.2290 4161418.3256 from the same bytes.
    const std::string header = Fixture("convbin_header.txt");
    ASSERT_NE(header.find("2304"), std::string::npos);
    ASSERT_NE(header.find("4216496.8893  2338430.2290  4161418.3256"), std::string::npos);

    const std::string d = Fixture("str2str_station.rtcm3");
    const auto found = rtcm::ScanStationFrames(U(d), d.size());
    ASSERT_EQ(found.size(), 18u);  // nine 1005 and nine 1006
    int n1005 = 0, n1006 = 0;
    for (const auto& f : found) {
        (f.arp.messageNumber == 1005 ? n1005 : n1006)++;
        EXPECT_EQ(f.arp.stationId, 2304);
        EXPECT_NEAR(f.arp.x, 4216496.8893, 0.00006);
        EXPECT_NEAR(f.arp.y, 2338430.2290, 0.00006);
        EXPECT_NEAR(f.arp.z, 4161418.3256, 0.00006);
        EXPECT_TRUE(f.arp.gps);
        EXPECT_NEAR(f.position.latitude, 40.98765432, 5e-9);
        EXPECT_NEAR(f.position.longitude, 29.01234567, 5e-9);
        EXPECT_NEAR(f.position.height, 45.67, 0.001);
        EXPECT_EQ(rtcm::StationText(f.arp.stationId, f.position), "2304: 40.98765432, 29.01234567, 45.67m");
    }
    EXPECT_EQ(n1005, 9);
    EXPECT_EQ(n1006, 9);

    // The watch reports the station once, however often it repeats.
    rtcm::BaseStationMemory memory;
    EXPECT_EQ(rtcm::WatchChunk(U(d), d.size(), memory).size(), 1u);
    EXPECT_EQ(memory.BaseStationID, 2304);
    EXPECT_TRUE(rtcm::WatchChunk(U(d), d.size(), memory).empty());
}

TEST(RtcmStation, FieldLayoutAndNegativeCoordinates) {
    // A southern, western point: negative ECEF values exercise the sign extension.
    const std::string p = StationPayload(1006, 4095, -2694892.4607, -4297557.4387, -3854167.3301, 2.3456);
    ASSERT_EQ(p.size(), 21u);
    rtcm::StationArp a;
    ASSERT_TRUE(rtcm::DecodeStationArp(U(p), static_cast<int>(p.size()), a));
    EXPECT_EQ(a.messageNumber, 1006);
    EXPECT_EQ(a.stationId, 4095);
    EXPECT_DOUBLE_EQ(a.x, -2694892.4607);
    EXPECT_DOUBLE_EQ(a.y, -4297557.4387);
    EXPECT_DOUBLE_EQ(a.z, -3854167.3301);
    EXPECT_TRUE(a.hasAntennaHeight);
    EXPECT_NEAR(a.antennaHeight, 2.3456, 1e-9);
    EXPECT_FALSE(rtcm::DecodeStationArp(U(p), 18, a));
}

TEST(RtcmStation, EcefConversionMatchesTheForwardFormula) {
    struct Case {
        double lat, lon, h;
    } cases[] = {{40.98765432, 29.01234567, 45.67}, {-33.5, -70.25, 512.0}, {0, 0, 0}, {89.9, 179.9, -30}};
    for (const auto& c : cases) {
        double x, y, z;
        Wgs84ToEcef(c.lat, c.lon, c.h, x, y, z);
        const auto g = rtcm::EcefToWgs84(x, y, z);
        EXPECT_NEAR(g.latitude, c.lat, 1e-10);
        EXPECT_NEAR(g.longitude, c.lon, 1e-10);
        EXPECT_NEAR(g.height, c.h, 1e-4);
    }
}

TEST(RtcmWatch, ScanRules) {
    const std::string s = StationFrameFor(1005, 100, 41.0, 29.0, 50.0);
    struct Case {
        const char* what;
        std::string chunk;
        size_t stations;
    } cases[] = {
        {"frame ending with the chunk", s, 1},
        {"frame one byte short", s.substr(0, s.size() - 1), 0},
        {"frame after other bytes", std::string("\x01\x02\xD3\x00", 4) + s, 1},
        {"1006 handled like 1005", StationFrameFor(1006, 100, 41.0, 29.0, 50.0), 1},
        {"wrong CRC", StationFrameFor(1005, 100, 41.0, 29.0, 50.0, false), 0},
        {"payload of 18 bytes", Frame(StationPayload(1005, 100, 4.2e6, 2.3e6, 4.1e6).substr(0, 18)), 0},
        {"another message number", Frame(StationPayload(1007, 100, 4.2e6, 2.3e6, 4.1e6)), 0},
        {"chunk of five bytes", s.substr(0, 5), 0},
        {"magnitude 6 000 000 m", Frame(StationPayload(1005, 1, 6000000.0, 0, 0)), 0},
        {"magnitude 7 000 000 m", Frame(StationPayload(1005, 1, 0, 0, 7000000.0)), 0},
        {"magnitude just inside", Frame(StationPayload(1005, 1, 6000000.0001, 0, 0)), 1},
        // A whole valid frame inside another message's payload is still found.
        {"frame inside a payload", Frame(std::string("\x43\x20\x00", 3) + s + std::string(8, '\0')), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rtcm::ScanStationFrames(U(c.chunk), c.chunk.size()).size(), c.stations) << c.what;
    }
}

TEST(RtcmWatch, RandomBytesNeverMakeAStation) {
    // Without the CRC check, random data yields plausible-looking stations every
    // few megabytes; none may reach the event log.
    std::mt19937 rng(12345);
    std::string chunk(4095, '\0');
    rtcm::BaseStationMemory memory;
    int candidates = 0;
    int plausible = 0;  // what a watch without the CRC would have reported
    for (int round = 0; round < 4000; ++round) {
        for (auto& c : chunk) c = static_cast<char>(rng() & 0xFF);
        // Plant preambles with a 1005 header so that the length/type tests pass often.
        for (size_t k = 0; k + 30 < chunk.size(); k += 97) {
            chunk[k] = static_cast<char>(0xD3);
            chunk[k + 1] = 0;
            chunk[k + 2] = 19;
            chunk[k + 3] = static_cast<char>(0x3E);
            chunk[k + 4] = static_cast<char>(0xD0 | (chunk[k + 4] & 0x0F));
            ++candidates;
            rtcm::StationArp a;
            if (rtcm::DecodeStationArp(U(chunk) + k + 3, 19, a) && rtcm::PlausibleEcef(a.x, a.y, a.z))
                ++plausible;
        }
        ASSERT_TRUE(rtcm::WatchChunk(U(chunk), chunk.size(), memory).empty()) << "round " << round;
    }
    EXPECT_GT(candidates, 100000);
    EXPECT_GT(plausible, 100);
    EXPECT_EQ(memory.BaseStationID, 0);
}

TEST(RtcmWatch, ChangeTest) {
    // One rule for the live watch and the report; the report also takes any
    // station while the stored base is still 0, 0.
    const struct {
        rtcm::BaseStationMemory stored;
        int id;
        double lat, lon;
        bool watch, report;
    } rows[] = {
        {{7, 41.0, 29.0}, 7, 41.0, 29.0, false, false},
        {{7, 41.0, 29.0}, 7, 41.0 + 0.000009, 29.0 - 0.000009, false, false},
        {{7, 41.0, 29.0}, 7, 41.0 + 0.000011, 29.0, true, true},
        {{7, 41.0, 29.0}, 7, 41.0, 29.0 - 0.000011, true, true},
        {{7, 41.0, 29.0}, 7, 41.0 + 0.0009, 29.0, true, true},   // about 100 m north
        {{7, 41.0, 29.0}, 7, 41.0, 29.0 + 0.0009, true, true},   // about 75 m east
        {{7, 41.0, 29.0}, 8, 41.0, 29.0, true, true},
        // The very first station counts, unless it is ID 0 at latitude 0, longitude 0.
        {{}, 0, 0.000001, -0.000001, false, true},
        {{}, 2304, 41.0, 29.0, true, true},
        {{2304, 0.0, 0.0}, 2304, 0.0, 0.0, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.stored.BaseStationID << " " << r.stored.BaseLatitude << " "
                                        << r.stored.BaseLongitude << " -> " << r.id << " " << r.lat << " " << r.lon);
        EXPECT_EQ(rtcm::StationChanged(r.stored, r.id, r.lat, r.lon), r.watch);
        rtcm_report::ReportState s;
        s.stationId = r.id;
        s.latitude = r.lat;
        s.longitude = r.lon;
        EXPECT_EQ(rtcm_report::BaseChanged(s, r.stored.BaseStationID, r.stored.BaseLatitude, r.stored.BaseLongitude),
                  r.report);
    }

    // Two frames of one station in a chunk give one report; a moved one a second.
    const std::string chunk = StationFrameFor(1005, 9, 41.0, 29.0, 5) + StationFrameFor(1006, 9, 41.0, 29.0, 5) +
                              StationFrameFor(1005, 9, 41.001, 29.0, 5);
    rtcm::BaseStationMemory memory;
    const auto changes = rtcm::WatchChunk(U(chunk), chunk.size(), memory);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_NEAR(changes[1].position.latitude, 41.001, 1e-8);
    EXPECT_NEAR(memory.BaseLatitude, 41.001, 1e-8);
}

TEST(RtcmWatch, FramesCutBetweenChunksAreFoundOnce) {
    // The caster's own frames, two stations, a frame with a broken CRC, stray
    // preambles (one that claims a long frame, one at the very end).
    const std::string stream = Fixture("str2str_station.rtcm3") + StationFrameFor(1006, 77, -33.5, 151.2, 40) +
                               std::string("\xD3\x03\xFF\x00", 4) + StationFrameFor(1005, 9, 41.0, 29.0, 5) +
                               StationFrameFor(1005, 10, 41.0, 29.0, 5, false) + StationFrameFor(1005, 11, 1, 2, 3) +
                               std::string("\x00\xD3", 2);
    const auto key = [](const std::vector<rtcm::StationFrame>& frames) {
        std::vector<std::pair<int, double>> k;
        for (const auto& f : frames) k.emplace_back(f.arp.stationId, f.position.latitude);
        return k;
    };
    const auto whole = key(rtcm::ScanStationFrames(U(stream), stream.size()));
    ASSERT_GE(whole.size(), 4u);
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
        rtcm::StationFrameStream s;
        auto found = key(s.Feed(U(stream), cut));
        const auto rest = key(s.Feed(U(stream) + cut, stream.size() - cut));
        found.insert(found.end(), rest.begin(), rest.end());
        ASSERT_EQ(found, whole) << "cut at " << cut;
        EXPECT_LE(s.Kept(), rtcm::kMaxKeptTail);
    }
    // Byte by byte: the same, and never more than one frame kept.
    rtcm::StationFrameStream s;
    std::vector<std::pair<int, double>> found;
    for (size_t i = 0; i < stream.size(); ++i) {
        const auto f = key(s.Feed(U(stream) + i, 1));
        found.insert(found.end(), f.begin(), f.end());
        ASSERT_LE(s.Kept(), rtcm::kMaxKeptTail);
    }
    EXPECT_EQ(found, whole);
}

TEST(RtcmWatch, LineGateWritesAtMostOneLinePerTenSeconds) {
    rtcm::StationLineGate gate;
    const rtcm::Geodetic a{40.5, 29.5, 10}, b{41.5, 30.5, 20};
    EXPECT_EQ(gate.Due(0), "") << "nothing changed yet";
    gate.Changed(1, a);
    EXPECT_EQ(gate.Due(1000), "1: 40.50000000, 29.50000000, 10.00m");
    EXPECT_EQ(gate.Due(1001), "");
    gate.Changed(2, b);
    EXPECT_EQ(gate.Due(10999), "");
    gate.Changed(1, a);
    gate.Changed(2, b);
    EXPECT_EQ(gate.Due(11000), "2: 41.50000000, 30.50000000, 20.00m, 2 changes left out");
    gate.Changed(1, a);
    gate.Changed(2, b);
    EXPECT_EQ(gate.Due(21000), "2: 41.50000000, 30.50000000, 20.00m, 1 change left out");
    // After a quiet spell the next change is written at once.
    gate.Changed(1, a);
    EXPECT_EQ(gate.Due(90000), "1: 40.50000000, 29.50000000, 10.00m");
}

// The stream ends while a change is held: its line comes at once, in the form
// Due gives, and only once; it counts as a line for the next 10 s.
TEST(RtcmWatch, LineGateFlushGivesTheHeldLineOnce) {
    rtcm::StationLineGate gate;
    const rtcm::Geodetic a{40.5, 29.5, 10}, b{41.5, 30.5, 20};
    EXPECT_EQ(gate.Flush(0), "") << "nothing held";
    gate.Changed(1, a);
    EXPECT_EQ(gate.Due(1000), "1: 40.50000000, 29.50000000, 10.00m");
    EXPECT_EQ(gate.Flush(1001), "") << "the written line is not held";
    gate.Changed(2, b);
    gate.Changed(1, a);
    EXPECT_EQ(gate.Flush(2000), "1: 40.50000000, 29.50000000, 10.00m, 1 change left out");
    EXPECT_EQ(gate.Flush(2001), "");
    gate.Changed(2, b);
    EXPECT_EQ(gate.Due(11999), "");
    EXPECT_EQ(gate.Due(12000), "2: 41.50000000, 30.50000000, 20.00m") << "no count carried over from the flush";
    EXPECT_EQ(gate.Due(30000), "");
}

TEST(RtcmWatch, EventLineIsAppendedOnlyWhenTodaysLogFolderExists) {
    testing_support::TempHome home;
    platform::FakeClock clock({2026, 3, 5, 14, 7, 9, 456});
    platform::ScopedClock scoped(&clock);
    const std::string folder = platform::DataRoot() + "2026-03-05/LOG/";
    const std::string file = folder + "2026-03-05 Events.log";

    EXPECT_FALSE(rtcm::AppendBaseStationEvent("2304: 40.98765432, 29.01234567, 45.67m"));
    EXPECT_FALSE(platform::DirExists(folder)) << "the folder is never made here";

    ASSERT_TRUE(platform::MakeDirs(folder));
    // The shared automatic event lines leave the last line open; ours starts anew.
    ASSERT_TRUE(AppendAutoEvent("Realtime STARTED", file));
    ASSERT_TRUE(rtcm::AppendBaseStationEvent("2304: 40.98765432, 29.01234567, 45.67m"));
    clock.Advance(1000);
    ASSERT_TRUE(rtcm::AppendBaseStationEvent("7: 1.00000000, 2.00000000, 3.00m"));
    EXPECT_EQ(testing_support::ReadAll(file),
              "\r\nAuto Event:\t2026-03-05 140709456\tRealtime STARTED\r\n"
              "Auto Event:\t2026-03-05 140709000\tNTRIP Base Station #2304: 40.98765432, 29.01234567, 45.67m\r\n"
              "Auto Event:\t2026-03-05 140710000\tNTRIP Base Station #7: 1.00000000, 2.00000000, 3.00m\r\n");
}

TEST(RtcmNames, Table) {
    const std::pair<int, const char*> cases[] = {
        {1001, "GPS L1 Observations"},
        {1005, "Station ARP (Antenna Reference Point)"},
        {1008, "Antenna Descriptor & Serial"},
        {1033, "Receiver & Antenna Descriptors"},
        {1230, "GLONASS Code-Phase Biases"},
        {4072, "u-blox Proprietary"},
        {4073, "u-blox Proprietary"},
        {1071, "GPS MSM1"},
        {1074, "GPS MSM4"},
        {1077, "GPS MSM7 (Full GPS)"},
        {1087, "GLONASS MSM7 (Full GLONASS)"},
        {1097, "Galileo MSM7 (Full Galileo)"},
        {1127, "BeiDou MSM7 (Full BeiDou)"},
        {1107, "SBAS MSM7"},
        {1117, "QZSS MSM7"},
        {1137, "NavIC MSM7"},
        {1135, "NavIC MSM5"},
        {1070, "Unknown"},
        {1080, "Unknown"},
        {1138, "Unknown"},
        {1229, "Unknown"},
        {1014, "Unknown"},
        {0, "Unknown"},
        {-1005, "Unknown"},
    };
    for (const auto& [type, name] : cases) EXPECT_EQ(rtcm::RTCMMessageName(type), name) << type;
    int named = 0;
    for (int t = -10; t <= 5000; ++t) named += rtcm::RTCMMessageName(t) != "Unknown";
    EXPECT_EQ(named, 72);
}
