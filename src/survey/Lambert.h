#pragma once
// Lambert conformal conic projection with one or two standard parallels.
// Angles are in radians, lengths in metres, the ellipsoid is a and the
// flattening f.
//
// geodesy::LambertConformalConic is the projection with its parameters fixed at
// construction: build it once from the settings, then project every position
// with it. The plain functions below (SetLambert1Parameters, GeodeticToLambert1,
// ...) keep one process-wide parameter set per form for callers that work with
// the setter/projector pair; call the setter before the first projection.
#include <optional>

namespace geodesy {

class LambertConformalConic {
public:
    // One standard parallel at the origin latitude with a scale factor on it.
    // nullopt for unusable parameters: a <= 0, 1/f outside [250, 350], origin
    // latitude 0 or beyond +-89d59'59", central meridian outside [-pi, 2pi],
    // scale factor outside [0.3, 3].
    static std::optional<LambertConformalConic> OneParallel(double a, double f, double originLat,
                                                            double centralMeridian, double falseEasting,
                                                            double falseNorthing, double scaleFactor);
    // Two standard parallels; the grid origin (easting FE, northing FN) lies at the
    // origin latitude on the central meridian, also when the two parallels are the
    // same. nullopt for unusable parameters: as above for a, f and the central
    // meridian, any latitude beyond +-89d59'59", both parallels 0, or parallels
    // equal and opposite.
    static std::optional<LambertConformalConic> TwoParallels(double a, double f, double originLat,
                                                             double centralMeridian, double parallel1,
                                                             double parallel2, double falseEasting,
                                                             double falseNorthing);

    // Cone constant n.
    double ConeConstant() const { return n_; }

    // Error bits: 0 success, 1 latitude outside [-pi/2, pi/2] or the pole away
    // from the cone's apex, 2 longitude outside [-pi, 2pi]. The outputs are
    // written only on success. The longitude difference is wrapped to (-pi, pi].
    int Forward(double lat, double lon, double& easting, double& northing) const;
    // Error bits: 0 success, 4 easting, 8 northing more than 40000 km from the
    // false origin, 8 also when the latitude does not settle.
    int Inverse(double easting, double northing, double& lat, double& lon) const;

    // Grid convergence in radians with the sign the program adds to a true
    // heading to get the grid heading: -n (lon - central meridian), wrapped.
    double Convergence(double lon) const;

    // The values as given (the central meridian brought into (-pi, pi]).
    double A() const { return a_; }
    double F() const { return f_; }
    double OriginLatitude() const { return originLat_; }
    double CentralMeridian() const { return lambda0_; }
    double FalseEasting() const { return fe_; }
    double FalseNorthing() const { return fn_; }
    double Parallel1() const { return parallel1_; }
    double Parallel2() const { return parallel2_; }
    // The equivalent one-parallel form: its origin latitude, scale factor and
    // false northing. For the one-parallel form these are the given values.
    double EquivalentOriginLatitude() const { return lat0_; }
    double EquivalentScaleFactor() const { return k0_; }
    double EquivalentFalseNorthing() const { return fnEquivalent_; }

private:
    LambertConformalConic() = default;
    double T(double phi) const;
    double M(double phi) const;
    void Prepare(); // derives e, t0, rho0 from a, f, lat0_, k0_, n_

    double a_ = 0, f_ = 0, e_ = 0, halfE_ = 0;
    double originLat_ = 0, lambda0_ = 0, fe_ = 0, fn_ = 0;
    double parallel1_ = 0, parallel2_ = 0;
    double lat0_ = 0, k0_ = 1, fnEquivalent_ = 0;
    double n_ = 0, t0_ = 0, rho0_ = 0;
};

} // namespace geodesy

// ---------------------------------------------------------------------------
// Process-wide parameter sets (GUI thread only). Until the first accepted setter
// call the one-parallel form holds WGS 84, origin latitude 45 deg, central
// meridian 0, no false origin and scale factor 1; the two-parallel form holds
// WGS 84, origin latitude 45 deg, central meridian 0, parallels 40 and 50 deg.

// Returns the cone constant held after the call; rejected parameters leave the
// held set unchanged.
double SetLambert1Parameters(double a, double f, double originLat, double centralMeridian, double falseEasting,
                             double falseNorthing, double scaleFactor);
void GetLambert1Parameters(double& a, double& f, double& originLat, double& centralMeridian, double& falseEasting,
                           double& falseNorthing, double& scaleFactor);
int GeodeticToLambert1(double lat, double lon, double& easting, double& northing);
int Lambert1ToGeodetic(double easting, double northing, double& lat, double& lon);

// Returns the cone constant n; a rejected call leaves the held set unchanged and
// returns the one-parallel form's cone constant. An accepted call also sets the
// one-parallel form to the equivalent one-parallel parameters.
double SetLambert2Parameters(double a, double f, double originLat, double centralMeridian, double parallel1,
                             double parallel2, double falseEasting, double falseNorthing);
void GetLambert2Parameters(double& a, double& f, double& originLat, double& centralMeridian, double& parallel1,
                           double& parallel2, double& falseEasting, double& falseNorthing);
// Projects with the two-parallel set (and, like the setter, puts its one-parallel
// equivalent into the one-parallel form).
int GeodeticToLambert2(double lat, double lon, double& easting, double& northing);
