/*
 * Implements the numeric geodesy layer: geodetic and earth-centred conversions, the
 * seven-parameter transformation, the folded datum chain and the Transverse Mercator series. Each
 * constructor precomputes what the per-point methods need, so converting a point costs a few
 * multiplications, square roots and sines. A position runs geodetic -> ECEF through
 * GeodeticToEcef, through the single affine map of DatumShift, back to geodetic by a bounded
 * Bowring iteration, and into TransverseMercator::ForwardRad. LocalGrid::FromWgs84 takes that path
 * with the internal radian result, so the latitude's sine and cosine from the iteration feed the
 * projection directly.
 */
#include "survey/Geodesy.h"

#include <cmath>

namespace geodesy {

namespace {

// One arc-second is pi / 648000 radians, about 4.848e-6; Helmert uses it to turn the rotation
// parameters into radians.
constexpr double kArcSecToRad = kPi / (180.0 * 3600.0);

// Latitude iteration: a few passes reach full double precision for any point
// near the earth's surface; the cap keeps hostile input from looping.
constexpr int kMaxLatitudePasses = 10;
// Bound on the summed change of the parametric latitude's sine and cosine between two passes; the
// loop stops once a pass changes them by no more than this.
constexpr double kLatitudeTolerance = 1e-14;

// Keeps the sine and cosine of the latitude beside the angle, so FromWgs84 can hand them to
// ForwardRad without calling sin and cos again.
struct GeodeticRad {
    double phi, sinPhi, cosPhi, lambda, h;
};

// Bowring's iteration on the parametric latitude, carried with sines and cosines
// so that one pass costs two square roots and no trigonometric call. Returns false
// for non-finite input.
bool EcefToGeodeticRad(const Ellipsoid& ell, const Ecef& q, GeodeticRad& out) {
    // Non-finite input is the only failure; EcefToGeodetic turns it into nullopt.
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) return false;
    const double a = ell.A(), b = ell.B(), e2 = ell.E2(), ep2 = ell.Ep2();
    // hypot avoids squaring the coordinates. At this range the height is the whole distance from
    // the centre, because the ellipsoid's size no longer counts.
    if (std::fabs(q.x) > 1e100 || std::fabs(q.y) > 1e100 || std::fabs(q.z) > 1e100) {
        // So far out that squares would overflow and the ellipsoid is a point:
        // the geocentric direction is the geodetic one.
        const double p = std::hypot(q.x, q.y);
        out.phi = std::atan2(q.z, p);
        out.sinPhi = std::sin(out.phi);
        out.cosPhi = std::cos(out.phi);
        out.lambda = std::atan2(q.y, q.x);
        out.h = std::hypot(p, q.z);
        return true;
    }
    // Distance from the polar axis.
    const double p = std::sqrt(q.x * q.x + q.y * q.y);
    // Only an exact zero takes this branch; any p above zero, however small, goes through the
    // iteration.
    if (p == 0) {
        // On the polar axis the longitude is undetermined; 0 is as good as any.
        out.phi = q.z >= 0 ? kPi / 2 : -kPi / 2;
        out.sinPhi = q.z >= 0 ? 1 : -1;
        out.cosPhi = 0;
        out.lambda = 0;
        // On the axis the surface point is the pole, so the height is measured from the semi-minor
        // axis b.
        out.h = std::fabs(q.z) - b;
        return true;
    }
    // Starting guess for the parametric latitude beta: tan beta = z / ((1 - f) p), kept as a unit
    // sine and cosine. A point on the equator (z = 0) starts with sb = 0 and cb = 1.
    const double oneMinusF = 1 - ell.F();
    double sb = q.z, cb = oneMinusF * p;
    double r = std::sqrt(sb * sb + cb * cb);
    sb /= r;
    cb /= r;
    double num = 0, den = 1, sp = 0, cp = 1;
    // Each pass computes tan phi = (z + e'^2 b sin^3 beta) / (p - e^2 a cos^3 beta), then the new
    // beta from tan beta = (1 - f) tan phi. Both are normalised by one square root each.
    for (int pass = 0; pass < kMaxLatitudePasses; ++pass) {
        num = q.z + ep2 * b * sb * sb * sb;
        den = p - e2 * a * cb * cb * cb;
        r = std::sqrt(num * num + den * den);
        sp = num / r;
        cp = den / r;
        double nsb = oneMinusF * sp, ncb = cp;
        const double rb = std::sqrt(nsb * nsb + ncb * ncb);
        nsb /= rb;
        ncb /= rb;
        const double change = std::fabs(nsb - sb) + std::fabs(ncb - cb);
        sb = nsb;
        cb = ncb;
        // Written negated so that a NaN change also ends the loop rather than running to the cap.
        if (!(change > kLatitudeTolerance)) break;
    }
    // phi comes from the last num and den, the same ones sp and cp came from, so the angle and its
    // sine and cosine agree.
    out.phi = std::atan2(num, den);
    out.sinPhi = sp;
    out.cosPhi = cp;
    out.lambda = std::atan2(q.y, q.x);
    // h = p cos phi + z sin phi - a sqrt(1 - e^2 sin^2 phi). This form does not divide by cos phi,
    // so it holds up near the poles as well.
    out.h = p * cp + q.z * sp - a * std::sqrt(1 - e2 * sp * sp);
    return true;
}

// Row-major 3x3 matrix times a column vector.
void Multiply(const double m[3][3], const double v[3], double out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
}

} // namespace

// Values already in range come back unchanged, and non-finite values are returned as they are.
// Otherwise std::remainder gives a result in [-pi, pi] and -pi is folded to pi; for example 3pi/2
// becomes -pi/2.
double WrapRadians(double x) {
    if (x > -kPi && x <= kPi) return x;
    if (!std::isfinite(x)) return x;
    double r = std::remainder(x, 2 * kPi);
    if (r <= -kPi) r += 2 * kPi;
    if (r > kPi) r -= 2 * kPi;
    return r;
}

// Example: remainder(540, 360) rounds 1.5 to the even 2 and gives -180, which the next line folds
// to +180.
double WrapDegrees(double x) {
    if (x > -180.0 && x <= 180.0) return x;
    if (!std::isfinite(x)) return x;
    double r = std::remainder(x, 360.0);
    if (r <= -180.0) r += 360.0;
    return r;
}

// Derived constants are computed once. For WGS 84, e2 = (2 - f) f is about 0.00669438, and ep2 =
// e2 / (1 - e2).
Ellipsoid::Ellipsoid(double a, double f)
    : a_(a), f_(f), b_(a * (1 - f)), e2_((2 - f) * f), ep2_(e2_ / (1 - e2_)) {}

// n is the prime-vertical radius of curvature. The z term uses (1 - e2) n because the normal meets
// the axis below the centre.
Ecef GeodeticToEcef(const Ellipsoid& ell, double latDeg, double lonDeg, double h) {
    const double phi = latDeg * kDegToRad, lambda = lonDeg * kDegToRad;
    const double sp = std::sin(phi), cp = std::cos(phi);
    const double n = ell.A() / std::sqrt(1 - ell.E2() * sp * sp);
    return {(n + h) * cp * std::cos(lambda), (n + h) * cp * std::sin(lambda), ((1 - ell.E2()) * n + h) * sp};
}

// Only the units change here; nullopt arises solely from non-finite input.
std::optional<Geodetic> EcefToGeodetic(const Ellipsoid& ell, const Ecef& p) {
    GeodeticRad g;
    if (!EcefToGeodeticRad(ell, p, g)) return std::nullopt;
    return Geodetic{g.phi * kRadToDeg, g.lambda * kRadToDeg, g.h};
}

// Builds S R and its inverse once, so Forward and Inverse are each a single matrix product.
Helmert::Helmert(const HelmertParameters& p) {
    const double al = p.rx * kArcSecToRad, be = p.ry * kArcSecToRad, ga = p.rz * kArcSecToRad;
    const double sa = std::sin(al), ca = std::cos(al);
    const double sb = std::sin(be), cb = std::cos(be);
    const double sg = std::sin(ga), cg = std::cos(ga);
    const double r[3][3] = {
        {cb * cg, ca * sg + sa * sb * cg, sa * sg - ca * sb * cg},
        {-cb * sg, ca * cg - sa * sb * sg, sa * cg + ca * sb * sg},
        {sb, -sa * cb, ca * cb},
    };
    // Example: ppm 2.5 gives s = 1.0000025.
    const double s = 1 + p.ppm * 0.000001;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            m_[i][j] = s * r[i][j];
            // R is orthogonal, so (S R)^-1 is its transpose divided by s; storing at [j][i]
            // performs the transpose.
            inv_[j][i] = r[i][j] / s;
        }
    t_[0] = p.tx;
    t_[1] = p.ty;
    t_[2] = p.tz;
}

// Scale and rotate first, then translate.
Ecef Helmert::Forward(const Ecef& p) const {
    const double v[3] = {p.x, p.y, p.z};
    double o[3];
    Multiply(m_, v, o);
    return {o[0] + t_[0], o[1] + t_[1], o[2] + t_[2]};
}

// Inverse undoes the steps in reverse order: translation is removed first, then the inverse matrix
// is applied.
Ecef Helmert::Inverse(const Ecef& p) const {
    const double v[3] = {p.x - t_[0], p.y - t_[1], p.z - t_[2]};
    double o[3];
    Multiply(inv_, v, o);
    return {o[0], o[1], o[2]};
}

// Builds the linear part of the chain column by column from the unit vectors, and the constant
// part from the image of the origin. Each point later needs one matrix product and one addition.
DatumShift::DatumShift(const Ellipsoid& from, const HelmertParameters& first, const Ellipsoid& to,
                       const HelmertParameters& second)
    : from_(from), to_(to) {
    // X2 = (S2 R2)^-1 (S1 R1 X1 + T1 - T2): one matrix and one offset for the chain.
    const Helmert h1(first), h2(second);
    // Zero translations make Forward of a unit vector exactly column j of S1 R1, and likewise
    // Inverse gives a column of (S2 R2)^-1.
    const Helmert h1Linear(HelmertParameters{first.ppm, first.rx, first.ry, first.rz, 0, 0, 0});
    const Helmert h2Linear(HelmertParameters{second.ppm, second.rx, second.ry, second.rz, 0, 0, 0});
    double m1[3][3], inv2[3][3];
    const Ecef unit[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int j = 0; j < 3; ++j) {
        const Ecef a = h1Linear.Forward(unit[j]);
        const Ecef b = h2Linear.Inverse(unit[j]);
        m1[0][j] = a.x;
        m1[1][j] = a.y;
        m1[2][j] = a.z;
        inv2[0][j] = b.x;
        inv2[1][j] = b.y;
        inv2[2][j] = b.z;
    }
    // m_ = (S2 R2)^-1 (S1 R1).
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m_[i][j] = inv2[i][0] * m1[0][j] + inv2[i][1] * m1[1][j] + inv2[i][2] * m1[2][j];
    // The whole chain applied to the origin gives the offset, (S2 R2)^-1 (T1 - T2).
    const Ecef c = h2.Inverse(h1.Forward({0, 0, 0}));
    c_[0] = c.x;
    c_[1] = c.y;
    c_[2] = c.z;
}

// A zero first set has scale 1 and the identity rotation, so m_ reduces to (S2 R2)^-1 and c_ to
// -(S2 R2)^-1 T2.
DatumShift DatumShift::Wgs84ToLocal(const Ellipsoid& local, const HelmertParameters& localToWgs84) {
    return DatumShift(Ellipsoid::Wgs84(), HelmertParameters{}, local, localToWgs84);
}

// The point's height enters here on the source ellipsoid; the result is ECEF of the target datum.
Ecef DatumShift::TransformEcef(double latDeg, double lonDeg, double h) const {
    const Ecef p = GeodeticToEcef(from_, latDeg, lonDeg, h);
    const double v[3] = {p.x, p.y, p.z};
    double o[3];
    Multiply(m_, v, o);
    return {o[0] + c_[0], o[1] + c_[1], o[2] + c_[2]};
}

std::optional<Geodetic> DatumShift::Transform(double latDeg, double lonDeg, double h) const {
    return EcefToGeodetic(to_, TransformEcef(latDeg, lonDeg, h));
}

// Meridian arc series coefficients to e^6, each multiplied by a. m0_ is the arc to the reference
// latitude, so northings count from that latitude plus the false northing.
TransverseMercator::TransverseMercator(const Ellipsoid& ell, const TMParameters& p)
    : ell_(ell), p_(p), lambda0_(p.centralMeridian * kDegToRad) {
    const double e2 = ell.E2(), e4 = e2 * e2, e6 = e4 * e2, a = ell.A();
    mc0_ = a * (1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256);
    mc2_ = a * (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024);
    mc4_ = a * (15 * e4 / 256 + 45 * e6 / 1024);
    mc6_ = a * (35 * e6 / 3072);
    m0_ = MeridianArc(p.referenceLatitude * kDegToRad);
}

// Returns 0 at the equator; phi is in radians.
double TransverseMercator::MeridianArc(double phi) const {
    return mc0_ * phi - mc2_ * std::sin(2 * phi) + mc4_ * std::sin(4 * phi) - mc6_ * std::sin(6 * phi);
}

// t = tan phi, cc = eta^2 = e'^2 cos^2 phi, and a1 = delta-lambda cos phi. The easting is odd and
// the northing even in a1, up to a1^6.
GridPoint TransverseMercator::ForwardRad(double phi, double s, double c, double dLambda) const {
    const double e2 = ell_.E2(), ep2 = ell_.Ep2();
    const double t = s / c;
    const double tt = t * t;
    const double cc = ep2 * c * c;
    const double a1 = dLambda * c;
    const double a2 = a1 * a1;
    const double n = ell_.A() / std::sqrt(1 - e2 * s * s);
    // sin 2phi, sin 4phi, sin 6phi from the sine and cosine already at hand.
    const double s2 = 2 * s * c, c2 = (c - s) * (c + s);
    const double s4 = 2 * s2 * c2, c4 = (c2 - s2) * (c2 + s2);
    const double s6 = s4 * c2 + c4 * s2;
    // This is the same expression as MeridianArc, computed without further sine calls.
    const double m = mc0_ * phi - mc2_ * s2 + mc4_ * s4 - mc6_ * s6;
    const double k0 = p_.scaleFactor;
    GridPoint g;
    g.easting = p_.falseEasting +
                k0 * n * a1 * (1 + a2 * ((1 - tt + cc) / 6 + a2 * (5 - 18 * tt + tt * tt + 72 * cc - 58 * ep2) / 120));
    g.northing = p_.falseNorthing +
                 k0 * (m - m0_ +
                       n * t * a2 *
                           (0.5 + a2 * ((5 - tt + 9 * cc + 4 * cc * cc) / 24 +
                                        a2 * (61 - 58 * tt + tt * tt + 600 * cc - 330 * ep2) / 720)));
    return g;
}

// Wrapping keeps the series near the central meridian across the antimeridian. With central
// meridian 179 and longitude -179, -358 degrees becomes +2.
GridPoint TransverseMercator::Forward(double latDeg, double lonDeg) const {
    const double phi = latDeg * kDegToRad;
    const double dl = WrapRadians(lonDeg * kDegToRad - lambda0_);
    return ForwardRad(phi, std::sin(phi), std::cos(phi), dl);
}

// psi is nu/rho. On the central meridian om = 0, so the convergence is 0 and the scale is exactly
// the scale factor. g1 = -om sin phi gives the positive sign west of the meridian in the north.
void TransverseMercator::ScaleAndConvergence(double latDeg, double lonDeg, double& scale,
                                             double& convergenceDeg) const {
    // Redfearn's series.
    const double phi = latDeg * kDegToRad;
    const double s = std::sin(phi), c = std::cos(phi);
    const double e2 = ell_.E2();
    const double w = 1 - e2 * s * s;
    const double psi = w / (1 - e2); // nu / rho
    const double t = s / c, t2 = t * t, t4 = t2 * t2;
    const double om = WrapRadians(lonDeg * kDegToRad - lambda0_);
    const double om2 = om * om;
    const double c2 = c * c, c4 = c2 * c2, c6 = c4 * c2;
    const double psi2 = psi * psi, psi3 = psi2 * psi, psi4 = psi3 * psi;

    const double g1 = -om * s;
    const double g2 = -(om * om2 / 3) * s * c2 * (2 * psi2 - psi);
    const double g3 = -(om * om2 * om2 / 15) * s * c4 *
                      (psi4 * (11 - 24 * t2) - psi3 * (11 - 36 * t2) + 2 * psi2 * (1 - 7 * t2) + psi * t2);
    const double g4 = -(om * om2 * om2 * om2 / 315) * s * c6 * (17 - 26 * t2 + 2 * t4);
    convergenceDeg = (g1 + g2 + g3 + g4) * kRadToDeg;

    const double m1 = (om2 / 2) * psi * c2;
    const double m2 = (om2 * om2 / 24) * c4 * (4 * psi3 * (1 - 6 * t2) + psi2 * (1 + 24 * t2) - 4 * psi * t2);
    const double m3 = (om2 * om2 * om2 / 720) * c6 * (61 - 148 * t2 + 16 * t4);
    const double k0 = p_.scaleFactor;
    scale = k0 + k0 * m1 + k0 * m2 + k0 * m3;
}

// Runs the full series and keeps only the convergence; PointScale below likewise keeps only the
// scale.
double TransverseMercator::Convergence(double latDeg, double lonDeg) const {
    double k, g;
    ScaleAndConvergence(latDeg, lonDeg, k, g);
    return g;
}

double TransverseMercator::PointScale(double latDeg, double lonDeg) const {
    double k, g;
    ScaleAndConvergence(latDeg, lonDeg, k, g);
    return k;
}

// The datum goes from WGS 84 to the local datum, and the projection uses the local ellipsoid, so
// the two must be given the same local ellipsoid.
LocalGrid::LocalGrid(const Ellipsoid& local, const HelmertParameters& localToWgs84, const TMParameters& tm)
    : datum_(DatumShift::Wgs84ToLocal(local, localToWgs84)), tm_(local, tm) {}

// Calls EcefToGeodeticRad directly, rather than Transform, so that the sine and cosine reach
// ForwardRad. The friend access to lambda0_ lets the longitude difference be wrapped in radians.
std::optional<GridPoint> LocalGrid::FromWgs84(double latDeg, double lonDeg) const {
    GeodeticRad g;
    if (!EcefToGeodeticRad(datum_.Target(), datum_.TransformEcef(latDeg, lonDeg, 0), g)) return std::nullopt;
    return tm_.ForwardRad(g.phi, g.sinPhi, g.cosPhi, WrapRadians(g.lambda - tm_.lambda0_));
}

} // namespace geodesy
