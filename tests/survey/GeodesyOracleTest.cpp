// The geodesy routines against PROJ: the tables under tests/fixtures/survey were
// produced by cct and proj (tests/tools/make_geodesy_fixtures.sh) for realistic parameter
// sets and point grids; see that script for the pipelines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "GeodesyFixture.h"
#include "survey/Geodesy.h"
#include "survey/Lambert.h"

using namespace geodesy;
using geodesy_fixture::LoadAll;
using geodesy_fixture::Table;

namespace {

// About 111,319.5 m per degree on the equator; it turns metre tolerances into degrees for both
// latitude and scaled longitude.
constexpr double kMetresPerDegree = 6378137.0 * kDegToRad; // close enough to turn tolerances into angles

// Datum parameters: a and f, then the seven Helmert numbers at indexes 2 to 8. at() throws on a
// short vector, so a malformed fixture fails the test rather than reading past the end.
Ellipsoid EllipsoidOf(const std::vector<double>& v) { return Ellipsoid(v.at(0), v.at(1)); }
HelmertParameters SetOf(const std::vector<double>& v) {
    return HelmertParameters{v.at(2), v.at(3), v.at(4), v.at(5), v.at(6), v.at(7), v.at(8)};
}
TMParameters TmOf(const std::vector<double>& v) { return TMParameters{v.at(0), v.at(1), v.at(2), v.at(3), v.at(4)}; }

// Uses the program's own number formatter, so text inputs and expected text match what the program
// writes.
std::string Num(double v) { return FormatGeneral15(v); }

// The 18-number datum text the settings dialog builds: WGS 84 with the identity,
// then the local ellipsoid with the operator's seven parameters.
std::string DatumTextOf(const std::vector<double>& d) {
    // The source datum is WGS 84 with seven zeros; the nine local numbers follow, making 18.
    std::string s = "6378137.0  0.0033528106647474  0.0  0.0  0.0  0.0  0.0  0.0  0.0 ";
    for (size_t i = 0; i < 9; ++i) s += (i ? " " : "") + Num(d.at(i));
    return s;
}
std::string ProjectionTextOf(const std::vector<double>& p) {
    std::string s;
    for (size_t i = 0; i < 5; ++i) s += (i ? " " : "") + Num(p.at(i));
    return s;
}
std::string EllipsoidTextOf(const std::vector<double>& d) {
    return "6378137.0 0.0033528106647474 " + Num(d.at(0)) + " " + Num(d.at(1));
}

// Horizontal distance in metres between two nearby positions (degrees).
double Horizontal(double lat1, double lon1, double lat2, double lon2) {
    // A local flat approximation, enough for the millimetre distances compared here: latitude
    // difference times metres per degree, longitude difference wrapped across ±180° and scaled by
    // cos(lat1).
    const double dn = (lat1 - lat2) * kMetresPerDegree;
    const double de = WrapDegrees(lon1 - lon2) * kMetresPerDegree * std::cos(lat1 * kDegToRad);
    return std::hypot(dn, de);
}

} // namespace

TEST(GeodesyOracle, SevenParameterDatumShiftAgreesWithProjUnderAMillimetre) {
    // Each row holds 8 numbers: WGS 84 latitude, longitude and height; PROJ's local latitude,
    // longitude and height at 3 to 5; PROJ's grid easting and northing at 6 and 7.
    const auto tables = LoadAll("datum_");
    ASSERT_GE(tables.size(), 5u);
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        const auto& d = t.Param("datum");
        ASSERT_EQ(d.size(), 9u);
        const DatumShift shift = DatumShift::Wgs84ToLocal(EllipsoidOf(d), SetOf(d));
        const std::string datumText = DatumTextOf(d);
        ASSERT_GT(t.rows.size(), 100u);
        double worst = 0;
        for (const auto& r : t.rows) {
            ASSERT_EQ(r.size(), 8u);
            const auto g = shift.Transform(r[0], r[1], r[2]);
            ASSERT_TRUE(g);
            const double horizontal = Horizontal(g->lat, g->lon, r[3], r[4]);
            const double err = std::hypot(horizontal, g->h - r[5]);
            worst = std::max(worst, err);
            EXPECT_LT(err, 0.001) << r[0] << " " << r[1] << " " << r[2];

            // The text chain gives the same position in its 8/8/2-decimal form.
            const std::string text = DatumTransform("BLH", Num(r[0]) + " " + Num(r[1]) + " " + Num(r[2]), datumText);
            double v[3];
            ASSERT_EQ(ScanNumbers(text, v, 3), 3) << text;
            // The bound is half a unit of the 8th decimal, 1e-9 of slack, and the 1 mm object
            // tolerance in degrees; longitude is scaled by cos(latitude) first.
            EXPECT_LE(std::fabs(v[0] - r[3]), 0.5e-8 + 1e-9 + 0.001 / kMetresPerDegree) << text;
            EXPECT_LE(std::fabs(WrapDegrees(v[1] - r[4])) * std::cos(r[3] * kDegToRad),
                      0.5e-8 + 1e-9 + 0.001 / kMetresPerDegree)
                << text;
            // Height is printed with two decimals: half a unit (5 mm) plus the 1 mm tolerance.
            EXPECT_LE(std::fabs(v[2] - r[5]), 0.005 + 0.001) << text;
        }
        // Printed so the actual margin to PROJ shows in the test log.
        std::printf("[ datum %s ] worst 3D difference to PROJ: %.3g m\n", t.name.c_str(), worst);
    }
}

TEST(GeodesyOracle, WgsToLocalGridAgreesWithProj) {
    for (const Table& t : LoadAll("datum_")) {
        SCOPED_TRACE(t.name);
        const auto& d = t.Param("datum");
        const auto& p = t.Param("tm");
        ASSERT_EQ(p.size(), 5u);
        // Chains the datum shift into the transverse Mercator, WGS 84 in, local grid out.
        const LocalGrid grid(EllipsoidOf(d), SetOf(d), TmOf(p));
        const std::string datumText = DatumTextOf(d), projText = ProjectionTextOf(p), ellText = EllipsoidTextOf(d);
        double worst = 0;
        for (const auto& r : t.rows) {
            const auto g = grid.FromWgs84(r[0], r[1]);
            ASSERT_TRUE(g);
            const double err = std::max(std::fabs(g->easting - r[6]), std::fabs(g->northing - r[7]));
            worst = std::max(worst, err);
            EXPECT_LT(err, 0.0015) << r[0] << " " << r[1];

            // The text routine passes the local position through its 8-decimal
            // form, which moves it by up to 0.56 mm north and east.
            const std::string text = WGSToLocalGrid(Num(r[0]) + " " + Num(r[1]), datumText, projText, ellText);
            double en[2];
            ASSERT_EQ(ScanNumbers(text, en, 2), 2) << text;
            // The text result is compared with the object's, not with PROJ. Half a unit of the 8th
            // decimal is about 0.56 mm in each direction; √2 × 0.557 ≈ 0.79 mm fits under 0.8 mm,
            // scaled by p[2] with 0.1% slack.
            EXPECT_LT(std::hypot(en[0] - g->easting, en[1] - g->northing), 0.0008 * p[2] * 1.001) << text;
        }
        std::printf("[ grid %s ] worst easting/northing difference to PROJ: %.3g m\n", t.name.c_str(), worst);
    }
}

TEST(GeodesyOracle, TransverseMercatorAgreesWithProjWithin3Point5Degrees) {
    const auto tables = LoadAll("tm_");
    ASSERT_GE(tables.size(), 3u);
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        const auto& e = t.Param("ellipsoid");
        const auto& p = t.Param("tm");
        const TransverseMercator tm(EllipsoidOf(e), TmOf(p));
        const std::string projText = ProjectionTextOf(p);
        const std::string ellText = "6378137.0 0.0033528106647474 " + Num(e.at(0)) + " " + Num(e.at(1));
        double worst = 0;
        for (const auto& r : t.rows) {
            ASSERT_EQ(r.size(), 4u);
            // Only points within 3.5° of the central meridian p[0] and 80° of the equator are
            // tested.
            ASSERT_LE(std::fabs(r[1] - p[0]), 3.5 + 1e-9);
            ASSERT_LE(std::fabs(r[0]), 80.0);
            const GridPoint g = tm.Forward(r[0], r[1]);
            const double err = std::max(std::fabs(g.easting - r[2]), std::fabs(g.northing - r[3]));
            worst = std::max(worst, err);
            EXPECT_LT(err, 0.0015) << r[0] << " " << r[1];
            const std::string text = GeodeticToTM(Num(r[0]) + " " + Num(r[1]), projText, ellText);
            // Exact text equality: the text routine must produce the same doubles as the object.
            EXPECT_EQ(text, Num(g.easting) + " " + Num(g.northing));
        }
        std::printf("[ tm %s ] worst difference to PROJ: %.3g m\n", t.name.c_str(), worst);
    }
}

TEST(GeodesyOracle, GridConvergenceAndPointScaleAgreeWithProj) {
    const auto tables = LoadAll("tmscale_");
    ASSERT_GE(tables.size(), 3u);
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        const auto& e = t.Param("ellipsoid");
        const auto& p = t.Param("tm");
        const TransverseMercator tm(EllipsoidOf(e), TmOf(p));
        double worstConv = 0, worstScale = 0;
        ASSERT_GT(t.rows.size(), 100u);
        for (const auto& r : t.rows) {
            ASSERT_EQ(r.size(), 4u);
            double k, conv;
            tm.ScaleAndConvergence(r[0], r[1], k, conv);
            // PROJ counts the convergence the other way round.
            const double convErr = std::fabs(conv + r[3]);
            const double scaleErr = std::fabs(k - r[2]);
            worstConv = std::max(worstConv, convErr);
            worstScale = std::max(worstScale, scaleErr);
            // PROJ prints both to 8 decimals; 0.001 arc-seconds and 2e-8 are well
            // below anything the map could show.
            EXPECT_LT(convErr, 0.001 / 3600) << r[0] << " " << r[1];
            EXPECT_LT(scaleErr, 2e-8) << r[0] << " " << r[1];
            // The text-keyed routine must return the object's convergence and scale exactly.
            EXPECT_DOUBLE_EQ(TMScaleAndConvergence("GrdConv", e[0], e[1], r[0], r[1], p[0], p[1], p[2], p[3], p[4]),
                             conv);
            EXPECT_DOUBLE_EQ(TMScaleAndConvergence("PtScFac", e[0], e[1], r[0], r[1], p[0], p[1], p[2], p[3], p[4]), k);
        }
        std::printf("[ tmscale %s ] worst convergence difference %.3g deg, scale %.3g\n", t.name.c_str(), worstConv,
                    worstScale);
    }
}

TEST(GeodesyOracle, LambertBothFormsBothHemispheresAgreeWithProj) {
    const auto tables = LoadAll("lcc_");
    ASSERT_GE(tables.size(), 7u);
    int one = 0, two = 0, south = 0, equal = 0;
    for (const Table& t : tables) {
        SCOPED_TRACE(t.name);
        std::optional<LambertConformalConic> lcc;
        // A table carries either an "lcc1" set (7 numbers) or an "lcc2" set (8); fixture angles
        // are in degrees.
        const bool isOne = !t.Param("lcc1").empty();
        if (isOne) {
            const auto& v = t.Param("lcc1"); // a f lat0 lon0 fe fn k0
            lcc = LambertConformalConic::OneParallel(v[0], v[1], v[2] * kDegToRad, v[3] * kDegToRad, v[4], v[5], v[6]);
            ASSERT_TRUE(lcc);
            // The process-wide set is loaded too, so the global functions below can be compared
            // with the object exactly.
            SetLambert1Parameters(v[0], v[1], v[2] * kDegToRad, v[3] * kDegToRad, v[4], v[5], v[6]);
            ++one;
            south += v[2] < 0;
        } else {
            const auto& v = t.Param("lcc2"); // a f lat0 lon0 lat1 lat2 fe fn
            ASSERT_EQ(v.size(), 8u);
            lcc = LambertConformalConic::TwoParallels(v[0], v[1], v[2] * kDegToRad, v[3] * kDegToRad,
                                                      v[4] * kDegToRad, v[5] * kDegToRad, v[6], v[7]);
            ASSERT_TRUE(lcc);
            SetLambert2Parameters(v[0], v[1], v[2] * kDegToRad, v[3] * kDegToRad, v[4] * kDegToRad, v[5] * kDegToRad,
                                  v[6], v[7]);
            ++two;
            // A two-parallel table counts as southern by its first parallel; equal parallels count
            // only when the origin is off them.
            south += v[4] < 0;
            equal += v[4] == v[5] && v[2] != v[4];
        }
        double worst = 0, worstInverse = 0;
        for (const auto& r : t.rows) {
            ASSERT_EQ(r.size(), 4u);
            const double lat = r[0] * kDegToRad, lon = r[1] * kDegToRad;
            double e = 0, n = 0;
            ASSERT_EQ(lcc->Forward(lat, lon, e, n), 0);
            const double err = std::max(std::fabs(e - r[2]), std::fabs(n - r[3]));
            worst = std::max(worst, err);
            EXPECT_LT(err, 0.0001) << r[0] << " " << r[1];

            // The process-wide functions give the same numbers.
            double me = 0, mn = 0;
            // Exact equality: both routes must give identical doubles.
            ASSERT_EQ(isOne ? GeodeticToLambert1(lat, lon, me, mn) : GeodeticToLambert2(lat, lon, me, mn), 0);
            EXPECT_EQ(me, e);
            EXPECT_EQ(mn, n);

            double blat = 0, blon = 0;
            ASSERT_EQ(lcc->Inverse(r[2], r[3], blat, blon), 0);
            worstInverse = std::max(worstInverse, Horizontal(blat * kRadToDeg, blon * kRadToDeg, r[0], r[1]));
        }
        // The inverse is checked against PROJ's input positions, with 1 mm of horizontal error
        // allowed.
        EXPECT_LT(worstInverse, 0.001);
        std::printf("[ lcc %s ] worst difference to PROJ: %.3g m, inverse %.3g m\n", t.name.c_str(), worst,
                    worstInverse);
    }
    // The counts make sure the fixtures cover both forms, the southern hemisphere and equal
    // parallels off the origin.
    EXPECT_GE(one, 3);
    EXPECT_GE(two, 4);
    EXPECT_GE(south, 3);
    EXPECT_GE(equal, 2);
}
