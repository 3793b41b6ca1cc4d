// The navigation window's plain logic: what it reads from GNSS lines, the texts
// it shows and logs, the vessel symbol, the track step and the position states
// kept for soundings handled late.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "navigation/FixHistory.h"
#include "navigation/GnssLines.h"
#include "navigation/NavGeodesy.h"
#include "navigation/NavNumbers.h"
#include "navigation/NavTexts.h"
#include "navigation/VesselTrack.h"

#include <clocale>
#include <cmath>

using namespace gnsslines;

TEST(GnssLines, ReadDotsUnderEveryLocale) {
    // A locale whose decimal separator is a comma must not change what is read.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale with a null locale returns a string that the next setlocale call may overwrite, so
    // it is copied before the locale is switched and used later to restore it.
    std::string keep = old ? old : "C";
    // Without a locale whose decimal separator is a comma, the test would prove nothing, so it is
    // skipped rather than passed.
    if (!std::setlocale(LC_NUMERIC, "tr_TR.UTF-8")) GTEST_SKIP() << "no Turkish locale";
    auto heading = HdtHeading("$GPHDT,12.5,T*1B");
    auto height = RtkAntennaHeightOf("$GPGGA,093005.00,4058.0,N,02900.6,E,4,12,0.7,45.4,M,6.9,M,1.0,0000*47");
    // Both lines are parsed while the comma locale is active; the old locale goes back before any
    // check, so later tests run under it.
    std::setlocale(LC_NUMERIC, keep.c_str());
    EXPECT_EQ(heading, 12.5);
    // The expected height is the GGA altitude plus the geoid separation: 45.4 + 6.9.
    EXPECT_EQ(height, 45.4 + 6.9);
}

TEST(GnssLines, HeadingAndSpeed) {
    EXPECT_EQ(HdtHeading("$GPHDT,12.5,T*1B"), 12.5);
    // An empty heading field yields no heading at all, unlike an empty speed, which reads as 0.
    EXPECT_EQ(HdtHeading("$GPHDT,,T*1B"), std::nullopt);
    EXPECT_EQ(RmcSpeed("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A"), 22.4);
    // A receiver without a fix sends empty fields: it gives no speed, which is 0.
    EXPECT_EQ(RmcSpeed("$GPRMC,123519,V,,,,,,,230394,,*6A"), 0.0);
    // A sentence cut off before the speed field also reads as 0, not as an error.
    EXPECT_EQ(RmcSpeed("$GPRMC,123519,V"), 0.0);
    EXPECT_EQ(VtgSpeed("$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48"), 5.5);
    EXPECT_EQ(VtgSpeed("$GPVTG,054.7,T,034.4,M,,N,,K*48"), 0.0);
    // A negative speed is no speed at all: the last one stands.
    EXPECT_EQ(RmcSpeed("$GPRMC,123519,A,4807.038,N,01131.000,E,-1.0,084.4,230394,003.1,W"), std::nullopt);
    // The VTG speed is taken from the knots field: "005.5,N" gives 5.5.
    EXPECT_EQ(VtgSpeed("$GPVTG,054.7,T,034.4,M,-1.0,N,,K"), std::nullopt);
}

TEST(GnssLines, RtkAntennaHeight) {
    const char* fixed = "$GPGGA,123519,4807.038,N,01131.000,E,4,12,0.9,45.4,M,6.9,M,,*47";
    auto h = RtkAntennaHeightOf(fixed);
    ASSERT_TRUE(h);
    // The sum 45.4 + 6.9 is not exactly 52.3 in doubles, hence the tolerance.
    EXPECT_NEAR(*h, 52.3, 1e-12);
    // Only quality 4 yields a height; an RTK float (5) with the same numbers gives none.
    EXPECT_EQ(RtkAntennaHeightOf("$GPGGA,123519,4807.038,N,01131.000,E,5,12,0.9,45.4,M,6.9,M,,*47"), std::nullopt);
    // A missing geoid separation leaves the altitude alone, but a missing altitude yields no
    // height at all.
    EXPECT_EQ(RtkAntennaHeightOf("$GPGGA,123519,4807.038,N,01131.000,E,4,12,0.9,45.4,M,,M,,*47"), 45.4);
    EXPECT_EQ(RtkAntennaHeightOf("$GPGGA,123519,4807.038,N,01131.000,E,4,12,0.9,,M,6.9,M,,*47"), std::nullopt);
}

// Only a single digit 0 to 9 is accepted as the quality; overflowing, exponent, non-finite,
// negative, fractional and two-digit texts all read as 0.
TEST(GnssLines, FixQualityIsAWholeNumberZeroToNine) {
    const struct {
        const char* field;
        int quality;
    } cases[] = {
        {"4", 4},          {"9", 9},      {"0", 0},   {"4444400000", 0}, {"1e300", 0}, {"-1e300", 0},
        {"nan", 0},        {"inf", 0},    {"-1", 0},  {"10", 0},         {"4.5", 0},   {"2147483648", 0},
    };
    for (const auto& c : cases) {
        // No checksum is appended, so the scan must not require one.
        const std::string line = std::string("$GPGGA,123519,4807.038,N,01131.000,E,") + c.field + ",12,0.9,45.4,M,6.9,M,,";
        EXPECT_EQ(GgaScan(line).quality, c.quality) << c.field;
        // A rejected quality field must also withhold the height, since it reads as 0 and not 4.
        EXPECT_EQ(RtkAntennaHeightOf(line).has_value(), c.quality == 4) << c.field;
    }
}

// ReportedFix has three answers: Fix, NoFix, and None for sentences that say nothing about a fix.
TEST(GnssLines, WhetherALineReportsAFix) {
    EXPECT_EQ(ReportedFix("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47"), FixReport::Fix);
    EXPECT_EQ(ReportedFix("$GPGGA,123519,,,,,0,00,,,M,,M,,*66"), FixReport::NoFix);
    // Coordinates alone do not make a fix: quality 0 reports NoFix.
    EXPECT_EQ(ReportedFix("$GPGGA,123519,4807.038,N,01131.000,E,0,08,0.9,545.4,M,46.9,M,,*47"), FixReport::NoFix);
    // RMC is read from the GN talker as well; status A is a fix and V is not.
    EXPECT_EQ(ReportedFix("$GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,,*6A"), FixReport::Fix);
    EXPECT_EQ(ReportedFix("$GNRMC,123519,V,,,,,,,230394,,*6A"), FixReport::NoFix);
    EXPECT_EQ(ReportedFix("$GPHDT,12.5,T*1B"), FixReport::None);
    // A text that merely contains "GGA" is not a sentence and reports None.
    EXPECT_EQ(ReportedFix("plain text GGA"), FixReport::None);
}

// Qualities 0 and 1 share red and the no-fix layer; 3 and 6 have no name and show as "Fix:N", yet
// 3 goes to the float layer and 6 to the no-fix layer.
TEST(GnssLines, NamesColoursAndLayersOfFixQualities) {
    const struct {
        int q;
        const char* name;
        TColor colour;
        const char* layer;
    } cases[] = {
        {0, "No Fix", clRed, "track_nofix"},   {1, "GPS", clRed, "track_nofix"},
        {2, "DGPS", clAqua, "track_float"},    {3, "Fix:3", clYellow, "track_float"},
        {4, "RTK Fix", clLime, "track_fix"},   {5, "RTK Float", clYellow, "track_float"},
        {6, "Fix:6", clYellow, "track_nofix"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FixName(c.q), c.name);
        EXPECT_EQ(FixIndicatorColor(c.q), c.colour) << c.q;
        EXPECT_STREQ(TrackLayerName(c.q), c.layer);
    }
    // WithChecksum adds the leading '$' and appends '*' with the two-digit hex checksum of the
    // body.
    EXPECT_EQ(WithChecksum("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
              "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47");
}

TEST(NavTexts, StatusLineAndPositionPanels) {
    EXPECT_EQ(navtexts::StatusLine(4, "5.5", 12, 2.3, "0.30", true, 8.25),
              "RTK Fix | Spd: 5.5 kn | SV: 12 | Ant: 2.30 m | Tide: 0.30 m | Depth: 8.25 m");
    // These three calls show the depth part appearing only when the flag is true and the depth is
    // non-zero.
    EXPECT_EQ(navtexts::StatusLine(3, "0.0", 7, 0, "-", true, 0), "Fix:3 | Spd: 0.0 kn | SV: 7 | Ant: 0.00 m | Tide: - m");
    EXPECT_EQ(navtexts::StatusLine(1, "0.0", 7, 0, "-", false, 3), "GPS | Spd: 0.0 kn | SV: 7 | Ant: 0.00 m | Tide: - m");
    // Values are written as degrees, whole minutes and seconds to three decimals: 40.5 becomes 40
    // degrees 30 minutes.
    EXPECT_EQ(navtexts::LatLonPanel(40.5, 29.5), "40\xC2\xB0" "30'0.000\"N, 29\xC2\xB0" "30'0.000\"E");
    // A negative latitude loses its sign and takes S; zero longitude counts as E.
    EXPECT_EQ(navtexts::LatLonPanel(-12.5, 0), "12\xC2\xB0" "30'0.000\"S, 0\xC2\xB0" "0'0.000\"E");
    // With latitude false, -0.25 gives W and 0.25 * 60 = 15 minutes.
    EXPECT_EQ(navtexts::DmsText(-0.25, false), "0\xC2\xB0" "15'0.000\"W");
    EXPECT_EQ(navtexts::GridPanel(1.5, 2.25), "E1.50, N2.25");
}

// Rounding seconds to three decimals can give 60.000, which must carry into minutes and on into
// degrees.
TEST(NavTexts, SecondsThatRoundToSixtyCarryIntoMinutesAndDegrees) {
    const auto dms = [](double deg, double min, double sec) { return deg + min / 60 + sec / 3600; };
    const struct {
        double value;
        bool latitude;
        const char* text;
    } cases[] = {
        {dms(41, 23, 59.9996), true, "41\xC2\xB0" "24'0.000\"N"},
        {-dms(41, 23, 59.9996), true, "41\xC2\xB0" "24'0.000\"S"},
        {dms(41, 23, 59.9994), true, "41\xC2\xB0" "23'59.999\"N"},
        {dms(36, 59, 59.9996), false, "37\xC2\xB0" "0'0.000\"E"},
        {-dms(36, 59, 59.9996), false, "37\xC2\xB0" "0'0.000\"W"},
        {dms(179, 59, 59.99999), false, "180\xC2\xB0" "0'0.000\"E"},
        {-dms(0, 59, 59.9997), true, "1\xC2\xB0" "0'0.000\"S"},
        {dms(0, 0, 0.0004), true, "0\xC2\xB0" "0'0.000\"N"},
        {dms(12, 0, 9.5), false, "12\xC2\xB0" "0'9.500\"E"},
    };
    // Each failure reports the value that produced it.
    for (const auto& k : cases) EXPECT_EQ(navtexts::DmsText(k.value, k.latitude), k.text) << k.value;
}

TEST(NavTexts, GeodesyLogBlocksAppendToTheDaysFile) {
    testing_support::TempHome home;
    std::string path = home.Path("geo.txt");
    GeodesyTexts texts;
    texts.sma.text = "6378137.0";
    texts.rx.text = "0.1";
    texts.useTm = true;
    // The two calls carry different day strings but write one file; the header names only the
    // first day.
    navtexts::AppendGeodesyBlock(path, "2026-01-15", navtexts::GeodesyStartBlock(texts, "093005120"));
    navtexts::AppendGeodesyBlock(path, "2026-01-16", navtexts::GeodesyStartBlock(texts, "100000000"));
    // Fields left unset print as empty, and only the X rotation of the three was given.
    std::string block1 =
        "=== SESSION START: 093005120 ===\r\n\r\n--- ELLIPSOID ---\r\nSemi-Major Axis: 6378137.0\r\n"
        "Inverse Flattening: \r\n\r\n--- DATUM TRANSFORMATION ---\r\nName of Datum: \r\nUse DTP: No\r\n"
        "X/Y/Z Rotation: 0.1, , \r\nX/Y/Z Shift: , , \r\nScale PPM: \r\n\r\n--- TRANSVERSE MERCATOR ---\r\n"
        "Use TM: Yes\r\nCM: , Ref Lat: , SF: \r\nFE: , FN: \r\n\r\n--- LAMBERT CONFORMAL CONIC ---\r\n"
        "Use LCC: No\r\nSP1: , SP2: \r\nCP: , CM: \r\nFE: , FN: \r\nSF: , Lambert 1: No\r\n\r\n" +
        std::string(40, '-') + "\r\n\r\n";
    std::string block2 = block1;
    // The second block differs from the first only in its session stamp.
    block2.replace(block2.find("093005120"), 9, "100000000");
    // The expected log uses CRLF line ends throughout.
    EXPECT_EQ(testing_support::ReadAll(path),
              "GEODETIC PARAMETERS LOG - 2026-01-15\r\n" + std::string(40, '=') + "\r\n\r\n" + block1 + block2);
}

TEST(VesselTrack, SymbolPointsAlongTheHeading) {
    vesseltrack::ShapeValues v{2, 10, 10, 10, 100};
    auto s = vesseltrack::VesselSymbol(1000, 2000, 0, v);
    ASSERT_EQ(s.lines.size(), 5u);
    auto near = [](const vesseltrack::Segment& a, double x1, double y1, double x2, double y2) {
        return std::fabs(a.x1 - x1) < 1e-9 && std::fabs(a.y1 - y1) < 1e-9 && std::fabs(a.x2 - x2) < 1e-9 &&
               std::fabs(a.y2 - y2) < 1e-9;
    };
    EXPECT_TRUE(near(s.lines[0], 1000, 2000, 1000, 2100));
    EXPECT_TRUE(near(s.lines[1], 1000, 2000, 1010, 2000));
    EXPECT_TRUE(near(s.lines[2], 1000, 2000, 990, 2000));
    // These two lines join the bow tip to the beam ends, closing the arrowhead.
    EXPECT_TRUE(near(s.lines[3], 1000, 2100, 1010, 2000));
    EXPECT_TRUE(near(s.lines[4], 1000, 2100, 990, 2000));
    ASSERT_EQ(s.circles.size(), 2u);
    EXPECT_EQ(s.circles[0].r, 10);
    EXPECT_EQ(s.circles[1].r, 20);
    // Headings turn clockwise from north: at 90 the bow points east, starboard south and port
    // north.
    auto e = vesseltrack::VesselSymbol(0, 0, 90, v);
    EXPECT_TRUE(near(e.lines[0], 0, 0, 100, 0));  // bow east
    EXPECT_TRUE(near(e.lines[1], 0, 0, 0, -10));  // starboard south
    EXPECT_TRUE(near(e.lines[2], 0, 0, 0, 10));   // port north
    v.circles = 0;
    EXPECT_TRUE(vesseltrack::VesselSymbol(0, 0, 0, v).circles.empty());
}

TEST(VesselTrack, PointEveryTrackDistance) {
    vesseltrack::TrackState st;
    int added = 0;
    std::vector<int> at;
    for (int i = 0; i <= 12; ++i) {
        // The position moves 6 m north per call, and a point is due when 20 m have been covered
        // since the last one.
        auto d = vesseltrack::TrackStep(st, 0, 6.0 * i, 20);
        if (d.add) at.push_back(i), ++added;
    }
    // The first call only sets the start; 4 * 6 = 24 m is the first distance past 20, then 48 and
    // 72.
    EXPECT_EQ(at, (std::vector<int>{4, 8, 12})); // 24 m each
    vesseltrack::TrackState still;
    // This call only primes the state; its result is not checked.
    vesseltrack::TrackStep(still, 5, 5, 0);
    EXPECT_TRUE(vesseltrack::TrackStep(still, 5, 5, 0).add); // distance 0: every tick
}

TEST(NavNumbers, BadTextIsReportedOnceAndTheLastGoodValueKept) {
    std::vector<std::string> reports;
    // Each report goes to the callback given here.
    TNavNumbers n([&](const std::string& m) { reports.push_back(m); });
    double v = 0;
    EXPECT_TRUE(n.Real("SV", "1500", v));
    // "15OO" ends in letter O's, not zeros; a failed parse returns false and leaves v as it was.
    EXPECT_FALSE(n.Real("SV", "15OO", v));
    // The same bad text again is not reported a second time.
    EXPECT_FALSE(n.Real("SV", "15OO", v));
    EXPECT_EQ(v, 1500);
    ASSERT_EQ(reports.size(), 1u);
    // The kept value is printed without decimals.
    EXPECT_EQ(reports[0], "SV \"15OO\" is not a number; keeping 1500.");
    EXPECT_FALSE(n.Real("SV", "", v)); // a different bad text is reported again
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_TRUE(n.Real("SV", "1490.5", v));
    // A good value clears the remembered bad text, so the same empty text is reported again.
    EXPECT_FALSE(n.Real("SV", "", v)); // bad again after a good value
    EXPECT_EQ(reports.size(), 3u);
    EXPECT_EQ(v, 1490.5);
}

TEST(FixHistory, TheStateInForceAtATickIsTheLatestBeganByThen) {
    using fixhistory::FixState;
    auto fixAt = [](int64_t tick, double lat) {
        FixState s;
        s.positionValid = true;
        s.fixTick = tick;
        s.latitude = lat;
        return s;
    };
    fixhistory::TFixHistory h;
    // An empty history has no state for any tick.
    EXPECT_EQ(h.At(5000), nullptr);
    h.Record(1000, fixAt(1000, 40.1));
    // Recording an equal state does not start a new entry: ticks up to 1399 still see 40.1.
    h.Record(1200, fixAt(1000, 40.1)); // the same state goes on
    h.Record(1400, FixState{});        // the fix is lost
    h.Record(1600, fixAt(1600, 40.3));
    // A record stamped before the newest state's start counts from that start instead, replacing
    // 40.3 with 40.4 from tick 1600.
    h.Record(1500, fixAt(1600, 40.4)); // out of order: counts from the last state's start
    const struct {
        int64_t tick;
        // lat is a marker for this table, not a real latitude.
        double lat; // 0: no state kept, -1: the state without a fix
        bool current;
    } cases[] = {
        {999, 0, false},     {1000, 40.1, true}, {1399, 40.1, true},  {1400, -1, false},
        {1599, -1, false},   {1600, 40.4, true}, {3600, 40.4, true},  {3601, 40.4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tick);
        const FixState* s = h.At(c.tick);
        if (c.lat == 0) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        // The state without a fix keeps the default latitude of 0.
        EXPECT_EQ(s->latitude, c.lat < 0 ? 0 : c.lat);
        // A state is current while the tick is within 2000 of its fixTick: 3600 - 1600 = 2000
        // holds, 3601 does not; the state without a fix never is.
        EXPECT_EQ(fixhistory::CurrentAt(*s, c.tick, 2000), c.current);
    }
    // A minute on, the states before it go, except the one in force at its start.
    h.Record(1600 + fixhistory::TFixHistory::kKeepMs + 1, fixAt(61601, 40.5));
    // Pruning dropped the no-fix state begun at 1400, so ticks before 1600 have no state.
    EXPECT_EQ(h.At(1500), nullptr);
    ASSERT_NE(h.At(1600), nullptr);
    EXPECT_EQ(h.At(1600)->latitude, 40.4);
}
