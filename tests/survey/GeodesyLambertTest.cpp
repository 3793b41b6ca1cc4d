// Lambert conformal conic: worked values, parameter checks, range errors, poles,
// the origin with equal standard parallels, and the process-wide parameter sets.
// Agreement with PROJ over point grids is in GeodesyOracleTest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "survey/Geodesy.h"
#include "survey/Lambert.h"

using geodesy::kPi;
using geodesy::LambertConformalConic;

namespace {

// The WGS 84 ellipsoid used by most cases here; InitialStateHolds expects the same semi-major axis
// and flattening as the initial one-parallel set.
constexpr double kA = 6378137.0;
constexpr double kF = 1 / 298.257223563;
// The projection functions take and return angles in radians, so every degree value is scaled by
// kDeg, e.g. 41 * kDeg ≈ 0.71558.
constexpr double kDeg = kPi / 180;

// Distance from the cone's apex to the origin for the one-parallel form with n = sin(lat0):
// a·k0·m0/n, where m0 = cos(lat0)/sqrt(1 − e²sin²(lat0)). The tests use it to place the pole at
// the false northing plus this radius. A negative lat0 gives a negative result, so the southern
// case passes 41 degrees and negates.
double Rho0(double a, double f, double lat0, double k0) {
    const double e2 = 2 * f - f * f;
    const double s = std::sin(lat0);
    return a * k0 * std::cos(lat0) / std::sqrt(1 - e2 * s * s) / s;
}

// The process-wide sets as they stand before any setter call.
bool InitialStateHolds() {
    // Runs only in the death-test child, so the values read are those the process starts with.
    double a, f, lat0, lon0, fe, fn, k;
    GetLambert1Parameters(a, f, lat0, lon0, fe, fn, k);
    // Exact comparisons: the initial set must hold these doubles bit for bit.
    bool ok = a == 6378137.0 && f == 0.0033528106647474805 && lat0 == 0.7853981633974483 && lon0 == 0 && fe == 0 &&
              fn == 0 && k == 1.0;
    double p1, p2;
    // This getter puts the two parallels before fe and fn; only the origin latitude and the
    // parallels are checked from this set.
    GetLambert2Parameters(a, f, lat0, lon0, p1, p2, fe, fn);
    ok = ok && lat0 == 0.7853981633974483 && p1 == 0.6981317007977318 && p2 == 0.8726646259971648;
    // The origin projects to the false origin.
    double e = 1, n = 1;
    // The outputs start at 1 so that a call that writes nothing fails the near-zero checks.
    return ok && GeodeticToLambert1(45 * kDeg, 0, e, n) == 0 && std::fabs(e) < 1e-9 && std::fabs(n) < 1e-6;
}

} // namespace

// The one-parallel setter returns the cone constant, here sin(41°) ≈ 0.656059. A point half a
// degree west of the central meridian lands west of the false easting and, on the cone's curved
// parallel, slightly north of the origin (120.4 m).
TEST(GeodesyLambert, OneParallelWorkedExample) {
    EXPECT_NEAR(SetLambert1Parameters(kA, kF, 41 * kDeg, 30 * kDeg, 500000, 0, 1), 0.656059029, 5e-10);
    double e = 0, n = 0;
    ASSERT_EQ(GeodeticToLambert1(41 * kDeg, 29.5 * kDeg, e, n), 0);
    EXPECT_NEAR(e, 457932.637, 0.0005);
    EXPECT_NEAR(n, 120.422, 0.0005);

    // Exact equality: the object and the process-wide function must give the same doubles for the
    // same parameters.
    const auto lcc = LambertConformalConic::OneParallel(kA, kF, 41 * kDeg, 30 * kDeg, 500000, 0, 1);
    ASSERT_TRUE(lcc);
    double ce = 0, cn = 0;
    ASSERT_EQ(lcc->Forward(41 * kDeg, 29.5 * kDeg, ce, cn), 0);
    EXPECT_EQ(ce, e);
    EXPECT_EQ(cn, n);
}

// The returned cone constant 0.656093 lies between sin 40° and sin 42°. The northing is about 222
// km because the origin at 39° is two degrees south of the point.
TEST(GeodesyLambert, TwoParallelWorkedExample) {
    EXPECT_NEAR(SetLambert2Parameters(kA, kF, 39 * kDeg, 30 * kDeg, 40 * kDeg, 42 * kDeg, 500000, 0), 0.656092852,
                5e-10);
    double e = 0, n = 0;
    ASSERT_EQ(GeodeticToLambert2(41 * kDeg, 29.5 * kDeg, e, n), 0);
    EXPECT_NEAR(e, 457939.020, 0.0005);
    EXPECT_NEAR(n, 222200.782, 0.0005);

    const auto lcc = LambertConformalConic::TwoParallels(kA, kF, 39 * kDeg, 30 * kDeg, 40 * kDeg, 42 * kDeg, 500000, 0);
    ASSERT_TRUE(lcc);
    // The equivalent one-parallel form: the latitude where its cone would touch, a scale factor
    // below 1 there, and that latitude's northing in this grid (about 2.0026° north of the 39°
    // origin).
    EXPECT_NEAR(lcc->EquivalentOriginLatitude() / kDeg, 41.0025678, 5e-8);
    EXPECT_NEAR(lcc->EquivalentScaleFactor(), 0.999848274, 5e-10);
    EXPECT_NEAR(lcc->EquivalentFalseNorthing(), 222365.496, 0.0005);
    // The one-parallel form now holds the equivalent and projects the same.
    double a, f, lat0, lon0, fe, fn, k0;
    // Setting the two-parallel set also overwrites the one-parallel set, so any later caller of
    // the one-parallel functions must set its own parameters first.
    GetLambert1Parameters(a, f, lat0, lon0, fe, fn, k0);
    EXPECT_EQ(lat0, lcc->EquivalentOriginLatitude());
    EXPECT_EQ(k0, lcc->EquivalentScaleFactor());
    EXPECT_EQ(fn, lcc->EquivalentFalseNorthing());
    double e1 = 0, n1 = 0;
    ASSERT_EQ(GeodeticToLambert1(41 * kDeg, 29.5 * kDeg, e1, n1), 0);
    // Not exact: the two routes reach the same point through different arithmetic.
    EXPECT_NEAR(e1, e, 1e-6);
    EXPECT_NEAR(n1, n, 1e-6);
}

// The threadsafe style re-runs the test binary for just this test, so the child sees the
// process-wide sets before any setter in this binary has run.
TEST(GeodesyLambert, InitialParameterSetsBeforeAnySetter) {
    // A fresh process, so no other test has set the process-wide parameters.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if every check passes; the empty pattern accepts any error
    // output.
    EXPECT_EXIT(std::exit(InitialStateHolds() ? 0 : 1), ::testing::ExitedWithCode(0), "");
    // The derived values of that initial two-parallel set.
    const auto two = LambertConformalConic::TwoParallels(6378137.0, 0.0033528106647474805, 45 * kDeg, 0, 40 * kDeg,
                                                         50 * kDeg, 0, 0);
    ASSERT_TRUE(two);
    EXPECT_NEAR(two->EquivalentOriginLatitude(), 0.78669154042193, 1e-13);
    EXPECT_NEAR(two->EquivalentScaleFactor(), 0.99620424745181, 1e-13);
    EXPECT_NEAR(two->EquivalentFalseNorthing(), 8204.2214438468, 1e-6);
}

TEST(GeodesyLambert, RejectedParametersKeepThePreviousOnes) {
    // Every rejected call below must return exactly this cone constant and leave the set as it is.
    const double n0 = SetLambert1Parameters(kA, kF, 41 * kDeg, 30 * kDeg, 500000, 0, 1);
    struct Case {
        const char* why;
        double a, f, lat0, lon0, k;
    } const bad[] = {
        {"inverse flattening 200", kA, 1 / 200.0, 20 * kDeg, 0, 1},
        {"inverse flattening 351", kA, 1 / 351.0, 20 * kDeg, 0, 1},
        {"zero flattening", kA, 0, 20 * kDeg, 0, 1},
        {"a not positive", 0, kF, 20 * kDeg, 0, 1},
        {"a not a number", std::numeric_limits<double>::quiet_NaN(), kF, 20 * kDeg, 0, 1},
        {"origin on the equator", kA, kF, 0, 0, 1},
        {"origin beyond 89d59'59\"", kA, kF, 1.5707915, 0, 1},
        {"central meridian below -pi", kA, kF, 20 * kDeg, -3.2, 1},
        {"central meridian above 2 pi", kA, kF, 20 * kDeg, 6.3, 1},
        {"scale factor 0.2", kA, kF, 20 * kDeg, 0, 0.2},
        {"scale factor 3.1", kA, kF, 20 * kDeg, 0, 3.1},
    };
    // False easting 1 and northing 2 differ from the accepted set's, so a wrongly accepted call
    // would show in the checks after the loop.
    for (const auto& c : bad) {
        EXPECT_EQ(SetLambert1Parameters(c.a, c.f, c.lat0, c.lon0, 1, 2, c.k), n0) << c.why;
        EXPECT_FALSE(LambertConformalConic::OneParallel(c.a, c.f, c.lat0, c.lon0, 1, 2, c.k)) << c.why;
    }
    double a, f, lat0, lon0, fe, fn, k;
    GetLambert1Parameters(a, f, lat0, lon0, fe, fn, k);
    EXPECT_EQ(lat0, 41 * kDeg);
    EXPECT_EQ(fe, 500000);

    // Two parallels: an origin on the equator is fine, both parallels 0 or equal
    // and opposite are not; a rejected call answers the one-parallel n.
    EXPECT_TRUE(LambertConformalConic::TwoParallels(kA, kF, 0, 0, 10 * kDeg, 20 * kDeg, 0, 0));
    // Both parallels on the equator would give a zero cone constant; equal and opposite parallels
    // likewise.
    EXPECT_FALSE(LambertConformalConic::TwoParallels(kA, kF, 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(LambertConformalConic::TwoParallels(kA, kF, 0, 0, 30 * kDeg, -30 * kDeg, 0, 0));
    // 1.6 rad is past the pole (π/2 ≈ 1.5708).
    EXPECT_FALSE(LambertConformalConic::TwoParallels(kA, kF, 0, 0, 30 * kDeg, 1.6, 0, 0));
    // Still n0: nothing has been accepted since it was set.
    EXPECT_EQ(SetLambert2Parameters(kA, kF, 0, 0, 30 * kDeg, -30 * kDeg, 0, 0), n0);
}

TEST(GeodesyLambert, CentralMeridianAndLongitudeBeyondPi) {
    SetLambert1Parameters(kA, kF, 41 * kDeg, 4.0, 0, 0, 1);
    double a, f, lat0, lon0, fe, fn, k;
    GetLambert1Parameters(a, f, lat0, lon0, fe, fn, k);
    // 4.0 rad is stored wrapped into range, as about −2.283.
    EXPECT_DOUBLE_EQ(lon0, 4.0 - 2 * kPi);

    // 3.5 rad is accepted and means 3.5 - 2 pi.
    const auto lcc = LambertConformalConic::OneParallel(kA, kF, 41 * kDeg, 3.0, 0, 0, 1);
    ASSERT_TRUE(lcc);
    double e1, n1, e2, n2;
    ASSERT_EQ(lcc->Forward(0.7, 3.5, e1, n1), 0);
    ASSERT_EQ(lcc->Forward(0.7, 3.5 - 2 * kPi, e2, n2), 0);
    EXPECT_NEAR(e1, e2, 1e-6);
    EXPECT_NEAR(n1, n2, 1e-6);
    // The meridian at 3.0 rad is about 171.9°; 3.5 rad lies 0.5 rad east of it, across 180°.
    EXPECT_GT(e1, 0); // east of the meridian at 3.0 rad, across 180 degrees
}

TEST(GeodesyLambert, OutOfRangePositionsLeaveTheOutputs) {
    const auto lcc = LambertConformalConic::OneParallel(kA, kF, 41 * kDeg, 30 * kDeg, 500000, 0, 1);
    ASSERT_TRUE(lcc);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double lat, lon;
        int err;
    } const cases[] = {{1.6, 0.5, 1}, {-1.6, 0.5, 1}, {0.7, -3.2, 2}, {0.7, 6.3, 2}, {2, 7, 3}, {nan, 0.5, 1}, {0.7, nan, 2}};
    for (const auto& c : cases) {
        // Sentinels: a rejected position must leave both outputs untouched.
        double e = -1, n = -2;
        EXPECT_EQ(lcc->Forward(c.lat, c.lon, e, n), c.err) << c.lat << " " << c.lon;
        EXPECT_EQ(e, -1);
        EXPECT_EQ(n, -2);
    }
    // Range errors of the two-parallel projector change nothing either.
    SetLambert2Parameters(kA, kF, 39 * kDeg, 30 * kDeg, 40 * kDeg, 42 * kDeg, 500000, 0);
    double e = -1, n = -2;
    // Both latitude and longitude are out of range, so 1 | 2.
    EXPECT_EQ(GeodeticToLambert2(1.6, 6.3, e, n), 3);
    EXPECT_EQ(e, -1);
    EXPECT_EQ(n, -2);
}

TEST(GeodesyLambert, Poles) {
    const auto north = LambertConformalConic::OneParallel(kA, kF, 41 * kDeg, 30 * kDeg, 500000, 100, 1);
    ASSERT_TRUE(north);
    double e = 0, n = 0;
    // The north pole is the apex of a northern cone: on the central meridian's easting at any
    // longitude, one apex radius above the origin.
    ASSERT_EQ(north->Forward(kPi / 2, 0.3, e, n), 0);
    EXPECT_EQ(e, 500000);
    EXPECT_NEAR(n, Rho0(kA, kF, 41 * kDeg, 1) + 100, 1e-6);
    e = n = -1;
    // e keeps its sentinel, so the failed call wrote nothing.
    EXPECT_EQ(north->Forward(-kPi / 2, 0.3, e, n), 1); // the pole away from the apex
    EXPECT_EQ(e, -1);

    const auto south = LambertConformalConic::OneParallel(kA, kF, -41 * kDeg, 30 * kDeg, 500000, 100, 1);
    ASSERT_TRUE(south);
    EXPECT_EQ(south->Forward(kPi / 2, 0.3, e, n), 1);
    ASSERT_EQ(south->Forward(-kPi / 2, 0.3, e, n), 0);
    // For a southern cone the apex is the south pole, the same radius below the false northing.
    EXPECT_NEAR(n, -Rho0(kA, kF, 41 * kDeg, 1) + 100, 1e-6);
}

TEST(GeodesyLambert, OriginLatitudeGivesTheFalseOriginAlsoWithEqualParallels) {
    struct Case {
        const char* what;
        double lat0, p1, p2;
    } const cases[] = {
        {"two parallels north", 39, 40, 42},
        {"two parallels south", -32, -28, -36},
        {"equal parallels north, origin below", 39, 41, 41},
        {"equal parallels north, origin above", 44, 41, 41},
        {"equal parallels south", -20, -25, -25},
        {"equal parallels at the origin", 41, 41, 41},
    };
    // Each origin latitude must land on the false origin, including equal parallels whose origin
    // is off that parallel.
    for (const auto& c : cases) {
        const auto lcc = LambertConformalConic::TwoParallels(kA, kF, c.lat0 * kDeg, 30 * kDeg, c.p1 * kDeg,
                                                             c.p2 * kDeg, 500000, 100000);
        ASSERT_TRUE(lcc) << c.what;
        double e = 0, n = 0;
        ASSERT_EQ(lcc->Forward(c.lat0 * kDeg, 30 * kDeg, e, n), 0) << c.what;
        EXPECT_NEAR(e, 500000, 1e-6) << c.what;
        EXPECT_NEAR(n, 100000, 1e-6) << c.what;
    }
    // Equal parallels are one-parallel Lambert at that parallel, only shifted in
    // northing so that the origin latitude lands on the false northing.
    const auto equal = LambertConformalConic::TwoParallels(kA, kF, 39 * kDeg, 30 * kDeg, 41 * kDeg, 41 * kDeg, 0, 0);
    const auto one = LambertConformalConic::OneParallel(kA, kF, 41 * kDeg, 30 * kDeg, 0, 0, 1);
    ASSERT_TRUE(equal && one);
    // Same cone: with equal parallels the cone constant is that of the one-parallel form.
    EXPECT_EQ(equal->ConeConstant(), one->ConeConstant());
    double e1, n1, e2, n2, eo, no;
    equal->Forward(43 * kDeg, 31 * kDeg, e1, n1);
    one->Forward(43 * kDeg, 31 * kDeg, e2, n2);
    one->Forward(39 * kDeg, 30 * kDeg, eo, no);
    EXPECT_NEAR(e1, e2, 1e-6);
    // The one-parallel form has its origin at 41°; subtracting the northing of 39° there (about
    // −222 km) moves the origin to 39°, so n1 ≈ n2 + 222 km.
    EXPECT_NEAR(n1, n2 - no, 1e-6);
}

TEST(GeodesyLambert, ConvergenceHasTheDisplayedSign) {
    const auto lcc = LambertConformalConic::OneParallel(kA, kF, 41 * kDeg, 30 * kDeg, 500000, 0, 1);
    ASSERT_TRUE(lcc);
    // PROJ gives -0.32802951 deg at 29.5 deg; the program shows the opposite sign,
    // like its Transverse Mercator convergence (positive west of the meridian).
    EXPECT_NEAR(lcc->Convergence(29.5 * kDeg) / kDeg, 0.32802951, 5e-9);
    EXPECT_LT(lcc->Convergence(31 * kDeg), 0);
    const geodesy::TransverseMercator tm(geodesy::Ellipsoid(kA, kF), geodesy::TMParameters{30, 0, 1, 500000, 0});
    // The TM convergence takes degrees rather than radians; a positive product means both give the
    // same sign west of the meridian.
    EXPECT_GT(lcc->Convergence(29.5 * kDeg) * tm.Convergence(41, 29.5), 0);
    // Wrapped across 180 degrees.
    const auto far = LambertConformalConic::OneParallel(kA, kF, 41 * kDeg, 179 * kDeg, 0, 0, 1);
    ASSERT_TRUE(far);
    // From 179° to −179° is 2° east after wrapping, so the convergence is −n·2°.
    EXPECT_NEAR(far->Convergence(-179 * kDeg), -far->ConeConstant() * 2 * kDeg, 1e-12);
}

TEST(GeodesyLambert, InverseWindowAndPoles) {
    SetLambert1Parameters(kA, kF, 41 * kDeg, 30 * kDeg, 500000, 200000, 1);
    double lat = 7, lon = 8;
    // Inverse error codes: 4 for an easting offset beyond 40,000,000 m, 8 for the northing, 12 for
    // both. Here −4e7 is 40.5e6 m west and 5e7 is 49.8e6 m north.
    EXPECT_EQ(Lambert1ToGeodetic(500000 + 40000001, 200000, lat, lon), 4);
    EXPECT_EQ(Lambert1ToGeodetic(500000, 200000 - 40000001, lat, lon), 8);
    EXPECT_EQ(Lambert1ToGeodetic(-4e7, 5e7, lat, lon), 12);
    EXPECT_EQ(lat, 7);
    EXPECT_EQ(lon, 8);
    // The apex is the pole.
    ASSERT_EQ(Lambert1ToGeodetic(500000, 200000 + Rho0(kA, kF, 41 * kDeg, 1), lat, lon), 0);
    EXPECT_EQ(lat, kPi / 2);
    EXPECT_EQ(lon, 30 * kDeg);
    // Forward and back.
    double e, n;
    ASSERT_EQ(GeodeticToLambert1(43.25 * kDeg, 27.5 * kDeg, e, n), 0);
    ASSERT_EQ(Lambert1ToGeodetic(e, n, lat, lon), 0);
    EXPECT_NEAR(lat, 43.25 * kDeg, 1e-10);
    EXPECT_NEAR(lon, 27.5 * kDeg, 1e-12);
}
