// The text routines of the datum chain and Transverse Mercator: their number
// texts, their failure results and the worked values the program is known by.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "survey/Geodesy.h"

using namespace geodesy;

namespace {

constexpr const char* kWgsEllipsoid = "6378137.0 0.0033528106647474";
const std::string kZeroDatum =
    "6378137.0  0.0033528106647474  0.0  0.0  0.0  0.0  0.0  0.0  0.0 6378137.0 0.0033528106647474 0 0 0 0 0 0 0";
const std::string kEllipsoidText = "6378137.0 0.0033528106647474 6378137.0 0.0033528106647474";
const std::string kTm30 = "30 0 1 500000 0";

std::vector<double> Numbers(const std::string& text, int count) {
    std::vector<double> v(static_cast<size_t>(count));
    v.resize(static_cast<size_t>(ScanNumbers(text, v.data(), count)));
    return v;
}

} // namespace

TEST(GeodesyText, NumberTextsUsePointAndFifteenDigits) {
    struct Case {
        double v;
        const char* text;
    } const cases[] = {
        {0, "0"},
        {1.5, "1.5"},
        {-2, "-2"},
        {4216183.9021345678, "4216183.90213457"},
        {0.00001, "0.00001"},
        {0.0000123, "0.0000123"},
        {0.000001, "1E-06"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E+15"},
        {100, "100"},
        {0.1 + 0.2, "0.3"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatGeneral15(c.v), c.text) << c.v;
    EXPECT_EQ(FormatFixedN(41.123456785, 8), "41.12345679");
    EXPECT_EQ(FormatFixedN(-0.001, 2), "0.00");
}

TEST(GeodesyText, ScanningStopsAtTheFirstNonNumber) {
    EXPECT_EQ(Numbers(" 1\t2.5  -3e2 ", 5), (std::vector<double>{1, 2.5, -300}));
    EXPECT_EQ(Numbers("41,5 29", 2), (std::vector<double>{41})); // a comma is no separator
    EXPECT_EQ(Numbers("abc 1", 2).size(), 0u);
    EXPECT_EQ(Numbers("", 2).size(), 0u);
    EXPECT_EQ(Numbers("1 2 3", 2).size(), 2u);
}

TEST(GeodesyText, TextsStayWithPointUnderADecimalCommaLocale) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "tr_TR.UTF-8")) GTEST_SKIP() << "tr_TR.UTF-8 locale not installed";
    const std::string r = GeodeticToTM("41 29.5", kTm30, kEllipsoidText);
    const std::string d = DatumTransform("BLH", "40.5 29.25 12.5", kZeroDatum);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(r.substr(0, 10), "457932.331");
    EXPECT_EQ(d, "40.50000000\t29.25000000\t12.50");
}

TEST(GeodesyText, ConvertAngle) {
    EXPECT_DOUBLE_EQ(ConvertAngle(180, "R"), kPi);
    EXPECT_DOUBLE_EQ(ConvertAngle(90, "r"), kPi / 2);
    EXPECT_DOUBLE_EQ(ConvertAngle(kPi, "d"), 180);
    EXPECT_DOUBLE_EQ(ConvertAngle(kPi, "D"), 180);
    EXPECT_EQ(ConvertAngle(180, "deg"), 0);
    EXPECT_EQ(ConvertAngle(180, ""), 0);
}

TEST(GeodesyText, GeodeticToEcefWorkedExample) {
    const std::string s = GeodeticToECEF(41, 29, 0, 6378137.0, 0.0033528106647474);
    const auto v = Numbers(s, 3);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0], 4216183.902, 0.0005);
    EXPECT_NEAR(v[1], 2337068.900, 0.0005);
    EXPECT_NEAR(v[2], 4162423.201, 0.0005);
    EXPECT_EQ(std::count(s.begin(), s.end(), '\t'), 2);
    EXPECT_EQ(s.find(' '), std::string::npos);
}

TEST(GeodesyText, HelmertTransformModesAndShortInput) {
    const std::string xyz = "4216183.902 2337068.9 4162423.201";
    // Zero parameters leave the point as it is, either way.
    EXPECT_EQ(HelmertTransform("WGS", xyz + " 0 0 0 0 0 0 0"), "4216183.902\t2337068.9\t4162423.201");
    EXPECT_EQ(HelmertTransform("Local", xyz + " 0 0 0 0 0 0 0"), "4216183.902\t2337068.9\t4162423.201");
    // Nine numbers are not enough.
    EXPECT_EQ(HelmertTransform("WGS", xyz + " 0 0 0 0 0 0"), "0");
    EXPECT_EQ(HelmertTransform("WGS", ""), "0");

    const std::string set = " 1.05 -1.2 -0.3 0.47 -84.1 -101.8 -129.7";
    const std::string fwd = HelmertTransform("WGS", xyz + set);
    const std::string inv = HelmertTransform("Local", xyz + set);
    EXPECT_NE(fwd, inv);
    // Only "WGS" exactly selects the forward direction.
    EXPECT_EQ(HelmertTransform("wgs", xyz + set), inv);
    // The inverse undoes the forward to within the 15-digit texts.
    const auto back = Numbers(HelmertTransform("Local", fwd + set), 3);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_NEAR(back[0], 4216183.902, 1e-7);
    EXPECT_NEAR(back[1], 2337068.9, 1e-7);
    EXPECT_NEAR(back[2], 4162423.201, 1e-7);
    // Forward by hand: a pure translation and a pure scale.
    EXPECT_EQ(HelmertTransform("WGS", "1 2 3 0 0 0 0 10 20 30"), "11\t22\t33");
    EXPECT_EQ(HelmertTransform("WGS", "1000000 0 0 2 0 0 0 0 0 0"), "1000002\t0\t0");
}

TEST(GeodesyText, HelmertRotationIsCoordinateFrame) {
    // A positive rotation about Z turns the frame, so a point on the X axis moves
    // to negative Y: (x cos g, -x sin g).
    const auto v = Numbers(HelmertTransform("WGS", "6378137 0 0 0 0 0 3600 0 0 0"), 3);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0], 6378137 * std::cos(kPi / 180), 1e-6);
    EXPECT_NEAR(v[1], -6378137 * std::sin(kPi / 180), 1e-6);
    EXPECT_NEAR(v[2], 0, 1e-9);
}

TEST(GeodesyText, EcefToGeodeticLongitudeInEveryQuadrant) {
    const Ellipsoid wgs = Ellipsoid::Wgs84();
    for (double lon : {-179.5, -135.0, -90.0, -45.0, 0.0, 29.0, 90.0, 150.0, 180.0}) {
        for (double lat : {-89.9, -41.0, 0.0, 41.0, 89.9}) {
            const Ecef p = GeodeticToEcef(wgs, lat, lon, 123.25);
            const auto g = EcefToGeodetic(wgs, p);
            ASSERT_TRUE(g);
            EXPECT_NEAR(g->lat, lat, 1e-11);
            EXPECT_NEAR(WrapDegrees(g->lon - lon), 0, 1e-11) << lat << " " << lon;
            EXPECT_NEAR(g->h, 123.25, 1e-6);
        }
    }
    // X exactly 0: east or west by the sign of Y.
    EXPECT_EQ(ECEFToGeodetic(0, -6378137, 0, 6378137.0, 0.0033528106647474), "0.00000000\t-90.00000000\t0.00");
    EXPECT_EQ(ECEFToGeodetic(0, 6378137, 0, 6378137.0, 0.0033528106647474), "0.00000000\t90.00000000\t0.00");
    // Negative X is the far side, not the near side 180 degrees off.
    EXPECT_EQ(ECEFToGeodetic(-6378137, 0, 0, 6378137.0, 0.0033528106647474), "0.00000000\t180.00000000\t0.00");
}

TEST(GeodesyText, EcefToGeodeticHeightsPolesAndHostileInput) {
    const Ellipsoid wgs = Ellipsoid::Wgs84();
    for (double h : {-6000.0, -100.0, 0.0, 2500.0, 35786000.0}) {
        const auto g = EcefToGeodetic(wgs, GeodeticToEcef(wgs, 37.25, -122.5, h));
        ASSERT_TRUE(g);
        EXPECT_NEAR(g->lat, 37.25, 1e-10) << h;
        EXPECT_NEAR(g->h, h, 1e-5) << h;
    }
    // On the polar axis: latitude +-90 and the height over the pole.
    EXPECT_EQ(ECEFToGeodetic(0, 0, 6356852.3142, 6378137.0, 0.0033528106647474), "90.00000000\t0.00000000\t100.00");
    EXPECT_EQ(ECEFToGeodetic(0, 0, -6356752.3142, 6378137.0, 0.0033528106647474), "-90.00000000\t0.00000000\t0.00");
    // Very near the axis the latitude settles as well.
    const auto nearPole = EcefToGeodetic(wgs, GeodeticToEcef(wgs, 89.999999, 10, 50));
    ASSERT_TRUE(nearPole);
    EXPECT_NEAR(nearPole->lat, 89.999999, 1e-11);
    EXPECT_NEAR(nearPole->h, 50, 1e-6);
    // Non-finite coordinates are no position.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ECEFToGeodetic(nan, 1, 1, 6378137.0, 0.0033528106647474), "");
    EXPECT_EQ(ECEFToGeodetic(1, inf, 1, 6378137.0, 0.0033528106647474), "");
    // Points far from the surface still come back (bounded iteration, no hang).
    for (const Ecef& p : {Ecef{1, 1, 1}, Ecef{1e-300, 0, 1e300}, Ecef{1e300, 1e300, -1e300}, Ecef{-3, 0, 0}}) {
        const auto g = EcefToGeodetic(wgs, p);
        ASSERT_TRUE(g);
        EXPECT_TRUE(std::isfinite(g->lat) && std::isfinite(g->lon));
    }
}

TEST(GeodesyText, DatumTransformFieldsAndFailures) {
    // Equal ellipsoids and zero sets give the input back, latitude first, rounded.
    EXPECT_EQ(DatumTransform("BLH", "41.123456789 29.987654321 45.678", kZeroDatum),
              "41.12345679\t29.98765432\t45.68");
    // "XYZ" gives the earth-centred coordinates of the second datum.
    EXPECT_EQ(DatumTransform("XYZ", "41 29 0", kZeroDatum), GeodeticToECEF(41, 29, 0, 6378137.0, 0.0033528106647474));
    // Only "XYZ" exactly: any other mode is geodetic.
    EXPECT_EQ(DatumTransform("xyz", "41 29 0", kZeroDatum), "41.00000000\t29.00000000\t0.00");
    // Too few numbers in the position or in the parameters: "0", never a guess.
    EXPECT_EQ(DatumTransform("BLH", "41 29", kZeroDatum), "0");
    EXPECT_EQ(DatumTransform("BLH", "41 29 abc", kZeroDatum), "0");
    EXPECT_EQ(DatumTransform("BLH", "41 29 0", kZeroDatum.substr(0, kZeroDatum.rfind(' '))), "0");
    EXPECT_EQ(DatumTransform("BLH", "41 29 0", ""), "0");
    // An empty settings field leaves the later parameters unread.
    EXPECT_EQ(DatumTransform("BLH", "41 29 0",
                             "6378137.0  0.0033528106647474  0.0  0.0  0.0  0.0  0.0  0.0  0.0 6378388  1 2 3 4 5 6 7"),
              "0");
}

TEST(GeodesyText, DatumTransformUsesTheSecondSetInverted) {
    // The operator's values describe local -> WGS 84; a WGS 84 point goes to the
    // local datum by the inverse. A pure +100 m X shift therefore moves the local
    // point 100 m towards -X.
    const std::string datum = "6378137.0  0.0033528106647474  0.0  0.0  0.0  0.0  0.0  0.0  0.0 "
                              "6378137.0 0.0033528106647474 0 0 0 0 100 0 0";
    const auto v = Numbers(DatumTransform("XYZ", "0 0 0", datum), 3);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_NEAR(v[0], 6378137.0 - 100, 1e-6);
    EXPECT_NEAR(v[1], 0, 1e-9);
}

TEST(GeodesyText, GeodeticToTmWorkedExampleAndCentralMeridian) {
    const auto v = Numbers(GeodeticToTM("41 29.5", kTm30, kEllipsoidText), 2);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[0], 457932.332, 0.0005);
    EXPECT_NEAR(v[1], 4540693.716, 0.0005);
    EXPECT_EQ(GeodeticToTM("41 29.5", kTm30, kEllipsoidText).find('\t'), std::string::npos);

    // On the central meridian: easting FE exactly, northing FN + k0 (M(phi) - M(phi0)).
    const TransverseMercator tm(Ellipsoid::Wgs84(), TMParameters{30, 36, 0.9996, 500000, 200000});
    const GridPoint onCm = tm.Forward(41, 30);
    EXPECT_EQ(onCm.easting, 500000);
    EXPECT_NEAR(onCm.northing, 200000 + 0.9996 * (tm.MeridianArc(41 * kDegToRad) - tm.MeridianArc(36 * kDegToRad)),
                1e-6);
    EXPECT_DOUBLE_EQ(tm.Forward(36, 30).northing, 200000);
    EXPECT_EQ(tm.Convergence(41, 30), 0);
    EXPECT_EQ(tm.PointScale(41, 30), 0.9996);
    // The meridian arc to 41 degrees on WGS 84 (PROJ: northing at the central meridian).
    EXPECT_NEAR(tm.MeridianArc(41 * kDegToRad), 4540573.291, 0.0015);
}

TEST(GeodesyText, GeodeticToTmShortTextsGiveZero) {
    EXPECT_EQ(GeodeticToTM("41", kTm30, kEllipsoidText), "0");
    EXPECT_EQ(GeodeticToTM("", kTm30, kEllipsoidText), "0");
    EXPECT_EQ(GeodeticToTM("41 29.5", "30 0 1 500000", kEllipsoidText), "0");
    EXPECT_EQ(GeodeticToTM("41 29.5", "30  0 1\t500000   0", kEllipsoidText), GeodeticToTM("41 29.5", kTm30, kEllipsoidText));
    EXPECT_EQ(GeodeticToTM("41 29.5", "30 0 x 500000 0", kEllipsoidText), "0");
    EXPECT_EQ(GeodeticToTM("41 29.5", kTm30, "6378137.0 0.0033528106647474 6378137.0"), "0");
    EXPECT_EQ(GeodeticToTM("41 29.5", kTm30, kWgsEllipsoid), "0");
    EXPECT_EQ(GeodeticToTM("41 29.5", kTm30, ""), "0");
}

TEST(GeodesyText, EllipsoidTextSkipsTheWgsWords) {
    // The two leading words do not enter the projection: only the local a and f.
    const std::string intl = " 6378388 0.0033670033670034";
    EXPECT_EQ(GeodeticToTM("41 29.5", kTm30, "6378137.0 0.0033528106647474" + intl),
              GeodeticToTM("41 29.5", kTm30, "x y" + intl));
    EXPECT_NE(GeodeticToTM("41 29.5", kTm30, "x y" + intl), GeodeticToTM("41 29.5", kTm30, kEllipsoidText));
}

TEST(GeodesyText, LongitudeDifferenceIsWrapped) {
    const TransverseMercator tm(Ellipsoid::Wgs84(), TMParameters{177, 0, 0.9996, 500000, 0});
    const GridPoint a = tm.Forward(-41, -178.5), b = tm.Forward(-41, 181.5), c = tm.Forward(-41, -538.5);
    EXPECT_NEAR(a.easting, b.easting, 1e-6);
    EXPECT_NEAR(a.northing, b.northing, 1e-6);
    EXPECT_NEAR(a.easting, c.easting, 1e-6);
    EXPECT_GT(a.easting, 500000); // east of the meridian across 180
    EXPECT_NEAR(tm.Convergence(-41, -178.5), tm.Convergence(-41, 181.5), 1e-12);
    EXPECT_NEAR(tm.PointScale(-41, -178.5), tm.PointScale(-41, 181.5), 1e-15);
    EXPECT_DOUBLE_EQ(WrapDegrees(-180), 180);
    EXPECT_DOUBLE_EQ(WrapDegrees(540), 180);
    EXPECT_DOUBLE_EQ(WrapDegrees(-190), 170);
    EXPECT_DOUBLE_EQ(WrapRadians(-kPi), kPi);
    EXPECT_DOUBLE_EQ(WrapRadians(3.5), 3.5 - 2 * kPi);
}

TEST(GeodesyText, WgsToLocalGridWithZeroDatumProjectsTheRoundedPosition) {
    EXPECT_EQ(WGSToLocalGrid("41.1234567891 29.5", kZeroDatum, kTm30, kEllipsoidText),
              GeodeticToTM("41.12345679 29.5", kTm30, kEllipsoidText));
    // A height in the position plays no part.
    EXPECT_EQ(WGSToLocalGrid("41 29.5 1500", kZeroDatum, kTm30, kEllipsoidText),
              WGSToLocalGrid("41 29.5", kZeroDatum, kTm30, kEllipsoidText));
    EXPECT_EQ(WGSToLocalGrid("41", kZeroDatum, kTm30, kEllipsoidText), "0");
    EXPECT_EQ(WGSToLocalGrid("41 29.5", "6378137.0 0.0033528106647474", kTm30, kEllipsoidText), "0");
    EXPECT_EQ(WGSToLocalGrid("41 29.5", kZeroDatum, "30 0 1", kEllipsoidText), "0");
}

TEST(GeodesyText, ScaleAndConvergenceWorkedExamples) {
    const double a = 6378137.0, f = 0.0033528106647474;
    EXPECT_NEAR(TMScaleAndConvergence("GrdConv", a, f, 41, 29.5, 30, 0, 1, 500000, 0), 0.3280343, 5e-8);
    EXPECT_NEAR(TMScaleAndConvergence("PtScFac", a, f, 41, 29.5, 30, 0, 1, 500000, 0), 1.0000218, 5e-8);
    EXPECT_NEAR(TMScaleAndConvergence("GrdConv", a, f, 41, 31.5, 30, 0, 1, 500000, 0), -0.9842181, 5e-8);
    EXPECT_NEAR(TMScaleAndConvergence("PtScFac", a, f, 41, 31.5, 30, 0, 1, 500000, 0), 1.0001960, 5e-8);
    // Reference latitude and false origin do not enter.
    EXPECT_EQ(TMScaleAndConvergence("GrdConv", a, f, 41, 29.5, 30, 40, 1, 0, 7e6),
              TMScaleAndConvergence("GrdConv", a, f, 41, 29.5, 30, 0, 1, 500000, 0));
    // The scale factor multiplies the point scale.
    EXPECT_NEAR(TMScaleAndConvergence("PtScFac", a, f, 41, 29.5, 30, 0, 0.9996, 500000, 0), 0.9996 * 1.0000218, 5e-8);
    // The mode is compared exactly.
    EXPECT_EQ(TMScaleAndConvergence("grdconv", a, f, 41, 29.5, 30, 0, 1, 500000, 0), 0);
    EXPECT_EQ(TMScaleAndConvergence("", a, f, 41, 29.5, 30, 0, 1, 500000, 0), 0);
}

TEST(GeodesyText, ConvergenceSignAndGrowth) {
    const TransverseMercator tm(Ellipsoid::Wgs84(), TMParameters{30, 0, 1, 500000, 0});
    // Northern hemisphere: positive west of the meridian, negative east, growing
    // with the distance and the latitude; mirrored in the south.
    EXPECT_GT(tm.Convergence(41, 29), 0);
    EXPECT_LT(tm.Convergence(41, 31), 0);
    EXPECT_GT(tm.Convergence(41, 28), tm.Convergence(41, 29));
    EXPECT_GT(tm.Convergence(60, 29), tm.Convergence(41, 29));
    EXPECT_LT(tm.Convergence(-41, 29), 0);
    EXPECT_NEAR(tm.Convergence(-41, 29), -tm.Convergence(41, 29), 1e-12);
}

TEST(GeodesyText, LocalGridMatchesTheTextChain) {
    // Numeric and text routes agree to the 8-decimal rounding of the text route.
    const std::string datum = "6378137.0  0.0033528106647474  0.0  0.0  0.0  0.0  0.0  0.0  0.0 "
                              "6378388 0.0033670033670034 1.05 -1.2 -0.3 0.47 -84.1 -101.8 -129.7";
    const std::string ell = "6378137.0 0.0033528106647474 6378388 0.0033670033670034";
    const LocalGrid grid(Ellipsoid(6378388, 0.0033670033670034), HelmertParameters{1.05, -1.2, -0.3, 0.47, -84.1, -101.8, -129.7},
                         TMParameters{30, 0, 1, 500000, 0});
    const auto g = grid.FromWgs84(40.98765432, 29.01234567);
    ASSERT_TRUE(g);
    const auto v = Numbers(WGSToLocalGrid("40.98765432 29.01234567", datum, kTm30, ell), 2);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(v[0], g->easting, 0.0006);
    EXPECT_NEAR(v[1], g->northing, 0.0006);
    // The convergence the map shows is taken on the WGS 84 position with the local ellipsoid.
    EXPECT_EQ(grid.Convergence(40.98765432, 29.01234567),
              TMScaleAndConvergence("GrdConv", 6378388, 0.0033670033670034, 40.98765432, 29.01234567, 30, 0, 1, 500000, 0));
    EXPECT_FALSE(grid.FromWgs84(std::numeric_limits<double>::quiet_NaN(), 29));
}
