// The grid convergence the map tick adds to the heading has one sign convention
// whichever projection is chosen: positive west of the central meridian in the
// northern hemisphere.
#include <gtest/gtest.h>

#include "NavTestSupport.h"
#include "navigation/NavGeodesy.h"
#include "navigation/NavLinks.h"

#include <cmath>

namespace {

NavProjected ProjectWith(bool lambert, double lat, double lon) {
    TFGPS dialog;
    FGPS = &dialog;
    navtest::TypeTestGeodesy(dialog, lambert);
    const auto texts = NavLinks::DialogGeodesyTexts();
    FGPS = nullptr;
    TNavGeodesy g;
    std::string why;
    EXPECT_TRUE(texts && g.Build(*texts, &why)) << why;
    EXPECT_EQ(g.Chosen(), lambert ? NavProjection::LambertTwoParallels : NavProjection::TransverseMercator);
    auto p = g.Project(lat, lon, 0);
    EXPECT_TRUE(p.has_value());
    return p.value_or(NavProjected{});
}

} // namespace

TEST(NavConvergence, SameSignUnderTransverseMercatorAndLambert) {
    testing_support::TempHome home;
    // Central meridians: 30 degrees (Transverse Mercator), 29 degrees (Lambert).
    struct Case {
        double lon;
        int sign; // expected sign under both projections
    } cases[] = {{28.2, +1}, {30.8, -1}};
    for (const auto& c : cases) {
        NavProjected tm = ProjectWith(false, 41.0, c.lon);
        NavProjected lcc = ProjectWith(true, 41.0, c.lon);
        EXPECT_EQ(tm.convergence > 0 ? 1 : -1, c.sign) << c.lon << ": " << tm.convergence;
        EXPECT_EQ(lcc.convergence > 0 ? 1 : -1, c.sign) << c.lon << ": " << lcc.convergence;
        // Both near sin(41 deg) x the distance from the central meridian.
        EXPECT_NEAR(std::fabs(tm.convergence), std::sin(41.0 * M_PI / 180) * std::fabs(c.lon - 30), 0.02);
        EXPECT_NEAR(std::fabs(lcc.convergence), std::sin(41.0 * M_PI / 180) * std::fabs(c.lon - 29), 0.02);
    }
}
