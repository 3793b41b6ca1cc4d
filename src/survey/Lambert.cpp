/*
 * Implements the Lambert conformal conic projection on an ellipsoid and keeps two process-wide
 * instances behind plain setter and projector functions. The two factories check their inputs and
 * store the given values. The two-parallel factory also reduces its settings to an equivalent
 * one-parallel cone: a latitude, a scale factor and a false northing. Prepare then derives t0 and
 * rho0, which Forward and Inverse both use. The one-parallel and two-parallel states are built on
 * first use. An accepted two-parallel setter, and each successful two-parallel projection, offer
 * the equivalent one-parallel parameters to the one-parallel state, so a later Lambert1 call may
 * use them.
 */
#include "survey/Lambert.h"

#include <cmath>

#include "survey/Geodesy.h"

namespace geodesy {

namespace {

constexpr double kLatitudeBound = 1.5707914786580854; // 89d59'59"
constexpr double kPoleTolerance = 1e-10;
constexpr double kRange = 40000000.0;

// NaN fails every check, so it is refused like any other bad value.
bool EllipsoidUsable(double a, double f) {
    // The negated comparison makes NaN fail. f = 0 gives 1/f = infinity and a negative f gives a
    // negative inverse, so both fall outside [250, 350]. For example, f = 0.0034 gives about 294
    // and passes.
    if (!(a > 0)) return false;
    const double inv = 1 / f;
    return inv >= 250 && inv <= 350;
}
bool LatitudeUsable(double phi) { return phi >= -kLatitudeBound && phi <= kLatitudeBound; }
bool MeridianUsable(double lambda) { return lambda >= -kPi && lambda <= 2 * kPi; }
// Only values above pi are shifted, so 3pi/2 becomes -pi/2 while pi itself stays pi.
// MeridianUsable has already held the input to [-pi, 2pi], so one shift is enough.
double ReduceMeridian(double lambda) { return lambda > kPi ? lambda - 2 * kPi : lambda; }

} // namespace

// t = tan(pi/4 - phi/2) / ((1 - e sin phi)/(1 + e sin phi))^(e/2); it reads e_ and halfE_, so they
// must be set first. It falls to 0 at the north pole and grows without bound toward the south
// pole.
double LambertConformalConic::T(double phi) const {
    const double es = e_ * std::sin(phi);
    return std::tan(kPi / 4 - phi / 2) / std::pow((1 - es) / (1 + es), halfE_);
}

// m = cos phi / sqrt(1 - e^2 sin^2 phi); it is even in phi, so parallels that are equal and
// opposite give equal m.
double LambertConformalConic::M(double phi) const {
    const double es = e_ * std::sin(phi);
    return std::cos(phi) / std::sqrt(1 - es * es);
}

// Must run after n_, lat0_ and k0_ are set, because rho0 scales by k0_ and divides by n_. e_ (from
// e^2 = 2f - f^2) is computed first because T and M read it.
void LambertConformalConic::Prepare() {
    e_ = std::sqrt(2 * f_ - f_ * f_);
    halfE_ = e_ / 2;
    t0_ = T(lat0_);
    rho0_ = a_ * k0_ * M(lat0_) / n_;
}

std::optional<LambertConformalConic> LambertConformalConic::OneParallel(double a, double f, double originLat,
                                                                        double centralMeridian,
                                                                        double falseEasting, double falseNorthing,
                                                                        double scaleFactor) {
    // Origin latitude 0 is refused because n = sin(0) = 0 would be a divisor in Prepare and, as
    // 1/n, in Inverse.
    if (!EllipsoidUsable(a, f) || !LatitudeUsable(originLat) || originLat == 0 || !MeridianUsable(centralMeridian) ||
        !(scaleFactor >= 0.3 && scaleFactor <= 3.0))
        return std::nullopt;
    LambertConformalConic c;
    c.a_ = a;
    c.f_ = f;
    c.originLat_ = c.lat0_ = originLat;
    c.lambda0_ = ReduceMeridian(centralMeridian);
    c.fe_ = falseEasting;
    // With one parallel the cone touches at the origin latitude, so the equivalent false northing
    // equals the given one.
    c.fn_ = c.fnEquivalent_ = falseNorthing;
    c.k0_ = scaleFactor;
    c.parallel1_ = c.parallel2_ = originLat;
    c.n_ = std::sin(originLat);
    c.Prepare();
    return c;
}

std::optional<LambertConformalConic> LambertConformalConic::TwoParallels(double a, double f, double originLat,
                                                                         double centralMeridian, double parallel1,
                                                                         double parallel2, double falseEasting,
                                                                         double falseNorthing) {
    // Both parallels 0 would give n = sin 0 in the equal branch. parallel1 = -parallel2 gives m1 =
    // m2, so log(m1/m2) = 0. Both cases would leave n = 0.
    if (!EllipsoidUsable(a, f) || !LatitudeUsable(originLat) || !LatitudeUsable(parallel1) ||
        !LatitudeUsable(parallel2) || (parallel1 == 0 && parallel2 == 0) || parallel1 == -parallel2 ||
        !MeridianUsable(centralMeridian))
        return std::nullopt;
    LambertConformalConic c;
    c.a_ = a;
    c.f_ = f;
    c.originLat_ = originLat;
    c.lambda0_ = ReduceMeridian(centralMeridian);
    c.parallel1_ = parallel1;
    c.parallel2_ = parallel2;
    c.fe_ = falseEasting;
    c.fn_ = falseNorthing;
    // Set here, ahead of Prepare, because M and T below already read e_ and halfE_.
    c.e_ = std::sqrt(2 * f - f * f);
    c.halfE_ = c.e_ / 2;
    const double m1 = c.M(parallel1), t1 = c.T(parallel1);
    // Parallels closer than kPoleTolerance are treated as one, since both logarithm ratios would
    // otherwise approach 0/0.
    if (std::fabs(parallel1 - parallel2) > kPoleTolerance) {
        const double m2 = c.M(parallel2), t2 = c.T(parallel2);
        // asin(n) is the latitude where this cone would touch as a one-parallel cone. k0 scales
        // that cone so the scale at parallel1 is 1 again.
        c.n_ = std::log(m1 / m2) / std::log(t1 / t2);
        c.lat0_ = std::asin(c.n_);
        c.k0_ = (m1 / c.M(c.lat0_)) * std::pow(c.T(c.lat0_) / t1, c.n_);
    } else {
        // One parallel in the form of two: the cone touches at that parallel, but
        // the grid origin stays at the given origin latitude.
        c.n_ = std::sin(parallel1);
        c.lat0_ = parallel1;
        c.k0_ = 1;
    }
    c.Prepare();
    // Radius of the cone at a latitude is rho0 (t / t0)^n; the false northing of
    // the equivalent form puts the origin latitude at the given false northing.
    const double rhoOrigin = c.rho0_ * std::pow(c.T(originLat) / c.t0_, c.n_);
    // Northing on the central meridian is rho0 - rho + fnEquivalent. Putting rho = rhoOrigin gives
    // rho0 - rhoOrigin + rhoOrigin - rho0 + FN = FN, so the origin latitude lands on the given
    // false northing.
    c.fnEquivalent_ = rhoOrigin - c.rho0_ + falseNorthing;
    return c;
}

int LambertConformalConic::Forward(double lat, double lon, double& easting, double& northing) const {
    int err = 0;
    // The negated comparisons also catch NaN. Both bits can be set together, giving 3 for a bad
    // latitude and a bad longitude.
    if (!(lat >= -kPi / 2 && lat <= kPi / 2)) err |= 1;
    if (!(lon >= -kPi && lon <= 2 * kPi)) err |= 2;
    if (err) return err;
    double rho;
    // At a pole T would reach tan(0) or tan(pi/2), hence the separate branch. On the apex side,
    // where lat and n share a sign, the radius is 0.
    if (std::fabs(std::fabs(lat) - kPi / 2) > kPoleTolerance) {
        rho = rho0_ * std::pow(T(lat) / t0_, n_);
    } else {
        if (lat * n_ <= 0) return 1; // the pole away from the apex is at infinity
        rho = 0;
    }
    // e.g. n = 0.7 and a 10-degree longitude difference open the cone by 7 degrees.
    const double theta = n_ * WrapRadians(lon - lambda0_);
    easting = rho * std::sin(theta) + fe_;
    northing = rho0_ - rho * std::cos(theta) + fnEquivalent_;
    return 0;
}

int LambertConformalConic::Inverse(double easting, double northing, double& lat, double& lon) const {
    int err = 0;
    if (!(easting >= fe_ - kRange && easting <= fe_ + kRange)) err |= 4;
    if (!(northing >= fnEquivalent_ - kRange && northing <= fnEquivalent_ + kRange)) err |= 8;
    // On any error return the outputs are left untouched.
    if (err) return err;
    double dx = easting - fe_;
    double d = rho0_ - (northing - fnEquivalent_);
    double rho = std::sqrt(dx * dx + d * d);
    // For n < 0, rho0 is negative because it divides by n. Flipping rho, dx and d keeps rho/rho0
    // positive and puts the atan2 angle on the right side.
    if (n_ < 0) {
        rho = -rho;
        dx = -dx;
        d = -d;
    }
    // rho 0 is the cone's apex, the pole on n's side; its longitude is taken as the central
    // meridian.
    if (rho == 0) {
        lat = n_ > 0 ? kPi / 2 : -kPi / 2;
        lon = lambda0_;
        return 0;
    }
    const double theta = std::atan2(dx, d) / n_;
    // Inverts rho = rho0 (t / t0)^n.
    const double t = t0_ * std::pow(rho / rho0_, 1 / n_);
    double phi = kPi / 2 - 2 * std::atan(t);
    double previous = 0;
    int passes = 0;
    // Fixed-point refinement of phi from t, starting from the spherical value. previous starts at
    // 0, so a first phi of exactly 0 (t = 1) skips the loop. Passing 30 refinements returns 8
    // without writing lat or lon.
    while (std::fabs(phi - previous) > 4.85e-10) {
        if (passes++ == 30) return 8;
        previous = phi;
        const double es = e_ * std::sin(phi);
        phi = kPi / 2 - 2 * std::atan(t * std::pow((1 - es) / (1 + es), halfE_));
    }
    double lambda = theta + lambda0_;
    if (std::fabs(phi) < 2e-7) phi = 0;
    if (phi > kPi / 2) phi = kPi / 2;
    if (phi < -kPi / 2) phi = -kPi / 2;
    // A longitude past pi is brought back by 2pi, except within 3.5e-6 of pi, where it is snapped
    // to pi. For example, 3.5 becomes 3.5 - 2pi, about -2.78.
    if (lambda > kPi) lambda = lambda - kPi < 3.5e-6 ? kPi : lambda - 2 * kPi;
    if (lambda < -kPi) lambda = std::fabs(lambda + kPi) < 3.5e-6 ? -kPi : lambda + 2 * kPi;
    if (std::fabs(lambda) < 2e-7) lambda = 0;
    if (lambda > kPi) lambda = kPi;
    if (lambda < -kPi) lambda = -kPi;
    lat = phi;
    lon = lambda;
    return 0;
}

// Zero on the central meridian; e.g. n = 0.7 at 10 degrees east of it gives -7 degrees.
double LambertConformalConic::Convergence(double lon) const { return -n_ * WrapRadians(lon - lambda0_); }

} // namespace geodesy

using geodesy::LambertConformalConic;

namespace {

constexpr double kInitialF = 0.0033528106647474805;
constexpr double kDeg = geodesy::kPi / 180;

// The dereference relies on these fixed parameters passing the factory checks.
struct Lambert1State {
    LambertConformalConic proj =
        *LambertConformalConic::OneParallel(geodesy::kWgs84A, kInitialF, 45 * kDeg, 0, 0, 0, 1.0);
};
struct Lambert2State {
    LambertConformalConic proj = *LambertConformalConic::TwoParallels(geodesy::kWgs84A, kInitialF, 45 * kDeg, 0,
                                                                      40 * kDeg, 50 * kDeg, 0, 0);
};

// Function-local statics build each state on first use, so a projector called before any setter
// uses the defaults.
Lambert1State& One() {
    static Lambert1State s;
    return s;
}
Lambert2State& Two() {
    static Lambert2State s;
    return s;
}

// The one-parallel form takes the equivalent of the two-parallel set when that
// equivalent is acceptable to it.
void PassEquivalentToOne(const LambertConformalConic& p) {
    // SetLambert1Parameters refuses the equivalent when it fails the one-parallel checks, such as
    // a scale factor outside [0.3, 3], and the one-parallel state then keeps its previous set.
    // When it is accepted, the one-parallel form reports the equivalent latitude as its origin
    // latitude.
    SetLambert1Parameters(p.A(), p.F(), p.EquivalentOriginLatitude(), p.CentralMeridian(), p.FalseEasting(),
                          p.EquivalentFalseNorthing(), p.EquivalentScaleFactor());
}

} // namespace

double SetLambert1Parameters(double a, double f, double originLat, double centralMeridian, double falseEasting,
                             double falseNorthing, double scaleFactor) {
    // Rejected parameters leave the held projection as it was; the returned cone constant is
    // always that of the set now held.
    if (auto p = LambertConformalConic::OneParallel(a, f, originLat, centralMeridian, falseEasting, falseNorthing,
                                                    scaleFactor))
        One().proj = *p;
    return One().proj.ConeConstant();
}

void GetLambert1Parameters(double& a, double& f, double& originLat, double& centralMeridian, double& falseEasting,
                           double& falseNorthing, double& scaleFactor) {
    const LambertConformalConic& p = One().proj;
    a = p.A();
    f = p.F();
    originLat = p.OriginLatitude();
    centralMeridian = p.CentralMeridian();
    falseEasting = p.FalseEasting();
    falseNorthing = p.FalseNorthing();
    // For a one-parallel set this is the scale factor as given.
    scaleFactor = p.EquivalentScaleFactor();
}

int GeodeticToLambert1(double lat, double lon, double& easting, double& northing) {
    return One().proj.Forward(lat, lon, easting, northing);
}

int Lambert1ToGeodetic(double easting, double northing, double& lat, double& lon) {
    return One().proj.Inverse(easting, northing, lat, lon);
}

double SetLambert2Parameters(double a, double f, double originLat, double centralMeridian, double parallel1,
                             double parallel2, double falseEasting, double falseNorthing) {
    auto p = LambertConformalConic::TwoParallels(a, f, originLat, centralMeridian, parallel1, parallel2,
                                                 falseEasting, falseNorthing);
    if (!p) return One().proj.ConeConstant();
    Two().proj = *p;
    // Two is replaced first, then the equivalent is offered to One, which may refuse it.
    PassEquivalentToOne(*p);
    return p->ConeConstant();
}

void GetLambert2Parameters(double& a, double& f, double& originLat, double& centralMeridian, double& parallel1,
                           double& parallel2, double& falseEasting, double& falseNorthing) {
    const LambertConformalConic& p = Two().proj;
    a = p.A();
    f = p.F();
    originLat = p.OriginLatitude();
    centralMeridian = p.CentralMeridian();
    parallel1 = p.Parallel1();
    parallel2 = p.Parallel2();
    falseEasting = p.FalseEasting();
    falseNorthing = p.FalseNorthing();
}

int GeodeticToLambert2(double lat, double lon, double& easting, double& northing) {
    const LambertConformalConic& p = Two().proj;
    // Temporaries keep the caller's outputs untouched on error.
    double e = 0, n = 0;
    const int err = p.Forward(lat, lon, e, n);
    if (err) return err;
    // Each successful projection re-sends the equivalent. A one-parallel set made with
    // SetLambert1Parameters since the last two-parallel setter is therefore replaced here when it
    // is accepted.
    PassEquivalentToOne(p);
    easting = e;
    northing = n;
    return 0;
}
