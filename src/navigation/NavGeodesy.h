#pragma once
// The datum and projection that positions are projected with: the map tick, the
// rows of the day's files, the event marks and the status bar through one object
// that real time builds at its start, and the KML/KMZ import through one it
// builds for each import. Both are built from the texts of the settings dialog's
// edits as the operator sees them, saved or not, and from nothing else: the
// settings file is never read here.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "survey/Geodesy.h"
#include "survey/Lambert.h"

// One edit of the settings dialog: its text as typed and its name as the operator
// sees it beside the edit ("Semi Major Axis (Ellipsoid)").
struct GeodesyEdit {
    std::string text;
    std::string name;
};

// The settings dialog's datum and projection fields. The geodesy log states them
// and the projections are built from them.
struct GeodesyTexts {
    // Ellipsoid (a, and the flattening itself) and the seven parameters that take
    // the local datum to WGS 84.
    GeodesyEdit sma, flattening, ppm, rx, ry, rz, sx, sy, sz;
    // Transverse Mercator.
    GeodesyEdit cm, rl, sf, fe, fn;
    // Lambert conformal conic.
    GeodesyEdit lccSp1, lccSp2, lccSf, lccCp, lccCm, lccFe, lccFn;
    std::string datumName;
    bool useDtp = false, useTm = false, useLcc = false, lambert1 = false;
};

// Which projection positions go through; the settings dialog's two Lambert boxes
// choose it.
enum class NavProjection { TransverseMercator, LambertTwoParallels, LambertOneParallel };
NavProjection ProjectionOf(bool useLcc, bool lambert1);
// How the event log names a projection: "Transverse Mercator", "Lambert conformal
// conic, two standard parallels", "Lambert conformal conic, one standard parallel".
const char* ProjectionName(NavProjection p);

struct NavProjected {
    double easting = 0, northing = 0;
    double convergence = 0; // degrees, added to a true heading to get the grid heading
};

class TNavGeodesy {
public:
    TNavGeodesy() { Clear(); }
    // Builds every projection the texts give (Transverse Mercator, and Lambert with
    // two parallels and with one), so that a change of the Lambert boxes during a
    // run finds its projection ready, and chooses the one the texts' boxes name.
    // Returns whether that one was built; otherwise *why names the first field
    // whose text is not a usable number, or the parameters that cannot be used,
    // and positions are not projected until a usable projection is chosen.
    bool Build(const GeodesyTexts& t, std::string* why);
    // Builds the Transverse Mercator projection with the seven-parameter
    // transformation alone (the Lambert fields and the boxes are not read) and
    // chooses it. False with the reason, as Build.
    bool BuildTransverseMercator(const GeodesyTexts& t, std::string* why);
    void Clear();

    // Chooses the projection that positions of the monotonic tick `since` (ms) and
    // later go through. A position of an earlier time keeps the projection chosen
    // then: a sounding handled after the change, but stamped before it, belongs on
    // the grid that was in force when it was measured.
    void Choose(NavProjection p, int64_t since);
    // The latest choice, and the one in force at a tick.
    NavProjection Chosen() const { return choices_.back().second; }
    NavProjection ChosenAt(int64_t tick) const;
    // Whether the chosen projection was built; otherwise why not, as Build says it.
    bool Ready() const { return Built(Chosen()); }
    std::string WhyNotReady() const;
    // The fields the projections were last built from (empty ones after Clear).
    const GeodesyTexts& Texts() const { return texts_; }
    // Names the grid the chosen projection puts positions on: the same text for the
    // same projection built from the same fields, another for any other grid;
    // empty while the chosen projection is not built. Positions of two grids must
    // never be joined (a track line from one to the other is thousands of
    // kilometres long, or centimetres off where two grids lie close).
    const std::string& GridKey() const;

    // WGS 84 latitude, longitude (degrees) and height (m) to the grid of the chosen
    // projection; nullopt when it was not built or the position cannot be projected.
    std::optional<NavProjected> Project(double lat, double lon, double h) const {
        return ProjectWith(Chosen(), lat, lon, h);
    }
    // The same with the projection in force at the monotonic tick.
    std::optional<NavProjected> ProjectAt(double lat, double lon, double h, int64_t tick) const {
        return ProjectWith(ChosenAt(tick), lat, lon, h);
    }

private:
    bool Built(NavProjection p) const;
    std::optional<NavProjected> ProjectWith(NavProjection p, double lat, double lon, double h) const;
    // Each choice since the projections were built, with the tick it holds from,
    // oldest first; the first holds from the start of time.
    std::vector<std::pair<int64_t, NavProjection>> choices_;
    GeodesyTexts texts_;
    std::optional<geodesy::LocalGrid> tm_;
    std::optional<geodesy::DatumShift> datum_;
    std::optional<geodesy::LambertConformalConic> lcc2_, lcc1_;
    // Why each projection was not built, and the grid each one projects onto, by
    // NavProjection.
    std::string why_[3];
    std::string key_[3];
};
