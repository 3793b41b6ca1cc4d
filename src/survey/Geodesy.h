#pragma once
// Geodesy of the survey: WGS 84 positions are moved to the local datum by a
// seven-parameter transformation and projected with Transverse Mercator.
//
// Two layers:
//  - namespace geodesy: numeric classes that take and return doubles. Each one
//    precomputes its constants once, so the map tick and the KML importer build
//    them from the settings and then convert every position cheaply.
//  - the text routines (DatumTransform, WGSToLocalGrid, ...) below, which take
//    and return the 8-bit number texts the settings dialog works with. They are
//    thin wrappers over the numeric layer and report failure by "0" or "".
//
// Units: latitudes and longitudes in degrees, heights and coordinates in metres,
// rotations in arc-seconds, scale in parts per million. Ellipsoids are given by
// the semi-major axis and the flattening itself (not its inverse).
//
// Nothing here keeps shared state; every class is immutable after construction
// and may be used from any thread.
#include <optional>
#include <string>
#include <string_view>

namespace geodesy {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kDegToRad = kPi / 180.0;
inline constexpr double kRadToDeg = 180.0 / kPi;

// WGS 84 as the program writes it into its texts.
inline constexpr double kWgs84A = 6378137.0;
inline constexpr double kWgs84F = 0.0033528106647474;

// Brings an angle difference in radians into (-pi, pi].
double WrapRadians(double x);
// Brings an angle difference in degrees into (-180, 180].
double WrapDegrees(double x);

class Ellipsoid {
public:
    Ellipsoid(double a, double f);
    static Ellipsoid Wgs84() { return Ellipsoid(kWgs84A, kWgs84F); }

    double A() const { return a_; }
    double F() const { return f_; }
    double B() const { return b_; }     // semi-minor axis
    double E2() const { return e2_; }   // first eccentricity squared, (2 - f) f
    double Ep2() const { return ep2_; } // second eccentricity squared, e2 / (1 - e2)

private:
    double a_, f_, b_, e2_, ep2_;
};

struct Geodetic {
    double lat = 0; // degrees
    double lon = 0; // degrees
    double h = 0;   // metres above the ellipsoid
};

struct Ecef {
    double x = 0, y = 0, z = 0; // metres
};

struct GridPoint {
    double easting = 0;  // metres
    double northing = 0; // metres
};

// Earth-centred coordinates of a geodetic position.
Ecef GeodeticToEcef(const Ellipsoid& ell, double latDeg, double lonDeg, double h);
// Geodetic position of earth-centred coordinates. The longitude is the full
// atan2 (-180, 180]; points on the polar axis give latitude +-90 and longitude 0.
// nullopt only for non-finite input. The latitude iteration is bounded.
std::optional<Geodetic> EcefToGeodetic(const Ellipsoid& ell, const Ecef& p);

// Seven parameters in the order the texts carry them.
struct HelmertParameters {
    double ppm = 0;                // scale, parts per million
    double rx = 0, ry = 0, rz = 0; // rotations, arc-seconds
    double tx = 0, ty = 0, tz = 0; // translations, metres
};

// Seven-parameter transformation in the coordinate-frame rotation convention with
// the exact rotation matrix R = R3(rz) R2(ry) R1(rx):
//   Forward: X' = T + (1 + ppm 1e-6) R X
//   Inverse: X  = ((1 + ppm 1e-6) R)^-1 (X' - T)
class Helmert {
public:
    explicit Helmert(const HelmertParameters& p);
    Ecef Forward(const Ecef& p) const;
    Ecef Inverse(const Ecef& p) const;

private:
    double m_[3][3];   // S R
    double inv_[3][3]; // (S R)^-1 = R^T / S, R being a rotation
    double t_[3];
};

// The datum chain: geodetic on a first ellipsoid -> ECEF -> first set forward ->
// second set inverted -> geodetic (or ECEF) on the second ellipsoid. The two
// Helmert steps are folded into one affine map at construction.
class DatumShift {
public:
    DatumShift(const Ellipsoid& from, const HelmertParameters& first,
               const Ellipsoid& to, const HelmertParameters& second);
    // The program's case: WGS 84 with the identity as the first half, and the
    // operator's local -> WGS 84 parameters applied inverted as the second.
    static DatumShift Wgs84ToLocal(const Ellipsoid& local, const HelmertParameters& localToWgs84);

    Ecef TransformEcef(double latDeg, double lonDeg, double h) const;
    std::optional<Geodetic> Transform(double latDeg, double lonDeg, double h) const;

    const Ellipsoid& Source() const { return from_; }
    const Ellipsoid& Target() const { return to_; }

private:
    Ellipsoid from_, to_;
    double m_[3][3];
    double c_[3];
};

// Transverse Mercator projection parameters (degrees and metres), in the order of
// the projection text.
struct TMParameters {
    double centralMeridian = 0;
    double referenceLatitude = 0;
    double scaleFactor = 1;
    double falseEasting = 0;
    double falseNorthing = 0;
};

// Ellipsoidal Transverse Mercator series (terms up to the sixth power of the
// longitude difference, meridian arc to e^6). The longitude difference is wrapped
// to (-180, 180].
class TransverseMercator {
public:
    TransverseMercator(const Ellipsoid& ell, const TMParameters& p);

    GridPoint Forward(double latDeg, double lonDeg) const;
    // Grid convergence in degrees with the sign the program displays and adds to a
    // true heading to get the grid heading: positive west of the central meridian
    // in the northern hemisphere.
    double Convergence(double latDeg, double lonDeg) const;
    // Point scale factor.
    double PointScale(double latDeg, double lonDeg) const;
    // Both of the above with one evaluation of the shared terms.
    void ScaleAndConvergence(double latDeg, double lonDeg, double& scale, double& convergenceDeg) const;

    // Meridian arc length from the equator to a latitude in radians.
    double MeridianArc(double latRad) const;

    const Ellipsoid& Ell() const { return ell_; }
    const TMParameters& Parameters() const { return p_; }

private:
    GridPoint ForwardRad(double phi, double sinPhi, double cosPhi, double dLambda) const;
    friend class LocalGrid;

    Ellipsoid ell_;
    TMParameters p_;
    double lambda0_;
    double m0_;
    double mc0_, mc2_, mc4_, mc6_; // meridian arc coefficients (times a)
};

// WGS 84 latitude and longitude to easting and northing on the local grid: the
// datum shift at height 0 followed by Transverse Mercator on the local ellipsoid.
// This is what the map tick and the KML importer convert each position with.
class LocalGrid {
public:
    LocalGrid(const Ellipsoid& local, const HelmertParameters& localToWgs84, const TMParameters& tm);

    // nullopt when the position cannot be transformed (non-finite input).
    std::optional<GridPoint> FromWgs84(double latDeg, double lonDeg) const;
    // Grid convergence in degrees (program sign) at a WGS 84 position, evaluated
    // with the local ellipsoid on the untransformed position, as the map shows it.
    double Convergence(double latDeg, double lonDeg) const { return tm_.Convergence(latDeg, lonDeg); }

    const DatumShift& Datum() const { return datum_; }
    const TransverseMercator& Projection() const { return tm_; }

private:
    DatumShift datum_;
    TransverseMercator tm_;
};

// The settings texts, read the way the text routines read them. nullopt when a
// text does not give all its numbers.
struct DatumText {
    Ellipsoid first;
    HelmertParameters firstSet;
    Ellipsoid second;
    HelmertParameters secondSet;
};
// 18 numbers: a, f and the seven parameters of each half.
std::optional<DatumText> ParseDatumText(std::string_view text);
// Five numbers: central meridian, reference latitude, scale factor, false easting, false northing.
std::optional<TMParameters> ParseProjectionText(std::string_view text);
// Two words skipped (the WGS 84 values the program puts first), then a and f.
std::optional<Ellipsoid> ParseEllipsoidText(std::string_view text);

// Number texts of the geodesy routines: general form (at most 15 significant
// digits, trailing zeros dropped, fixed notation from 1e-5 up to 15 integer
// digits, else scientific) and fixed form with n decimals. Always '.'.
std::string FormatGeneral15(double v);
std::string FormatFixedN(double v, int decimals);

// Reads up to `count` white-space separated numbers from the front of the text
// with the C library's conventions in the C locale, stopping at the first text
// that is not a number. Returns how many were read.
int ScanNumbers(std::string_view text, double* out, int count);

} // namespace geodesy

// ---------------------------------------------------------------------------
// Text routines. Texts are 8-bit, numbers use '.', several numbers are separated
// by white space. None of them keeps any state.

// "r"/"R": degrees -> radians; "d"/"D": radians -> degrees; any other unit: 0.
double ConvertAngle(double value, std::string_view unit);

// X, Y, Z (general form) separated by tabs.
std::string GeodeticToECEF(double lat, double lon, double h, double a, double f);

// Ten numbers: X Y Z s rx ry rz tx ty tz. Mode "WGS" (exactly) applies the set
// forward, any other mode inverted. Result: X', Y', Z' separated by tabs; "0" when
// fewer than ten numbers can be read.
std::string HelmertTransform(std::string_view mode, std::string_view values);

// Latitude (8 decimals), tab, longitude (8 decimals), tab, height (2 decimals);
// the empty text when the coordinates are not finite numbers.
std::string ECEFToGeodetic(double x, double y, double z, double a, double f);

// position: latitude longitude height; parameters: the 18 numbers of the chain.
// Mode "XYZ": ECEF of the second datum (as HelmertTransform writes it); any other
// mode: geodetic text of the second datum (as ECEFToGeodetic writes it). "0" when
// the position does not give three numbers or the parameters do not give 18.
std::string DatumTransform(std::string_view mode, std::string_view position, std::string_view parameters);

// position: latitude longitude on the local datum; projection: the five
// Transverse Mercator numbers; ellipsoid: two skipped words, then a and f.
// Result: easting, one blank, northing (general form); "0" when a text does not
// give its numbers.
std::string GeodeticToTM(std::string_view position, std::string_view projection, std::string_view ellipsoid);

// position: WGS 84 latitude longitude; datum: the 18 numbers; projection and
// ellipsoid as for GeodeticToTM. Result as GeodeticToTM; "0" when the datum chain
// gives no position.
std::string WGSToLocalGrid(std::string_view position, std::string_view datum, std::string_view projection,
                           std::string_view ellipsoid);

// Mode "GrdConv": grid convergence in degrees (positive west of the central
// meridian in the northern hemisphere); mode "PtScFac": point scale factor; any
// other mode: 0. Reference latitude, false easting and false northing do not
// enter the results.
double TMScaleAndConvergence(std::string_view mode, double a, double f, double lat, double lon, double centralMeridian,
                             double referenceLatitude, double scaleFactor, double falseEasting, double falseNorthing);
