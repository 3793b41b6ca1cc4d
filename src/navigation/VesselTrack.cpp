/*
 * Builds the vessel symbol's segments and range rings for a grid position and heading, and
 * advances the track memory that decides when movement adds a track point.
 */
#include "navigation/VesselTrack.h"

#include <cmath>

namespace vesseltrack {

Symbol VesselSymbol(double e, double n, double headingDeg, const ShapeValues& v) {
    // The heading runs clockwise from north, so x takes the sine and y the cosine: 90 degrees
    // points the bow towards +x.
    const double h = headingDeg * M_PI / 180.0;
    auto at = [&](double r, double a, double& x, double& y) {
        x = e + r * std::sin(a);
        y = n + r * std::cos(a);
    };
    double bx, by, sx, sy, px, py;
    at(v.arrowLength, h, bx, by);
    at(v.halfWidth, h + M_PI / 2, sx, sy);
    at(v.halfWidth, h - M_PI / 2, px, py);
    Symbol s;
    s.lines = {{e, n, bx, by}, {e, n, sx, sy}, {e, n, px, py}, {bx, by, sx, sy}, {bx, by, px, py}};
    // Rings widen by the interval: 3 circles, first radius 10 and interval 5 give radii 10, 15 and
    // 20.
    for (int i = 0; i < v.circles; ++i) s.circles.push_back({e, n, v.firstRadius + i * v.interval});
    return s;
}

TrackDecision TrackStep(TrackState& st, double e, double n, double distance) {
    TrackDecision d;
    if (st.started) {
        double dist = std::hypot(e - st.lastE, n - st.lastN);
        // A move of exactly the distance counts.
        if (dist >= distance) {
            d.add = true;
            d.fromE = st.lastE;
            d.fromN = st.lastN;
            // The last point moves only when a point is added, so the distance is measured from
            // the last added point rather than the last step.
            st.lastE = e;
            st.lastN = n;
        }
    } else {
        st.lastE = e;
        st.lastN = n;
    }
    st.started = true;
    return d;
}

} // namespace vesseltrack
