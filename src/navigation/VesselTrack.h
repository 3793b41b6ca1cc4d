#pragma once
// The geometry of the vessel symbol and the decisions of the track step, as
// plain functions of the grid position, the heading and the settings.
#include <vector>

namespace vesseltrack {

struct Segment {
    double x1, y1, x2, y2;
};
struct Circle {
    double cx, cy, r;
};

struct ShapeValues {
    int circles = 0;
    double interval = 0;
    double firstRadius = 0;
    double halfWidth = 0;   // arrow half width
    double arrowLength = 0; // to the bow
};

struct Symbol {
    std::vector<Segment> lines; // centre-bow, centre-starboard, centre-port, bow-starboard, bow-port
    std::vector<Circle> circles;
};

// The symbol at (e, n) with the heading in degrees clockwise from grid north.
Symbol VesselSymbol(double e, double n, double headingDeg, const ShapeValues& v);

// The track's memory: the last point and whether there is one.
struct TrackState {
    double lastE = 0, lastN = 0;
    bool started = false;
};

// What one track step does at (e, n) with the threshold distance.
struct TrackDecision {
    bool add = false;    // add a point (or a segment from the last point)
    double fromE = 0, fromN = 0;
};
// Decides and advances the state. A point is added when there is a last point
// and the vessel has moved at least `distance` from it; the first step only
// records its position.
TrackDecision TrackStep(TrackState& state, double e, double n, double distance);

} // namespace vesseltrack
