#include "navigation/NavGeodesy.h"

#include "platform/Formats.h"
#include "platform/IniFile.h"

#include <cmath>

namespace {

const char* kSection = "GEODETIC_PARAMETERS";

struct Reader {
    const platform::IniFile& ini;
    std::string* why;
    bool ok = true;
    double operator()(const char* key) {
        std::string text = ini.ReadString(kSection, key, "");
        auto v = platform::ParseDouble(text);
        if (!v || !std::isfinite(*v)) {
            if (ok && why) *why = std::string(key) + " = \"" + text + "\" is not a number";
            ok = false;
            return 0;
        }
        return *v;
    }
};

} // namespace

void TNavGeodesy::Clear() {
    useLcc_ = false;
    tm_.reset();
    datum_.reset();
    lcc_.reset();
}

bool TNavGeodesy::Load(const platform::IniFile& ini, std::string* why) {
    Clear();
    Reader r{ini, why};
    double a = r("SemiMajorAxis"), f = r("InverseFlattening");
    geodesy::HelmertParameters h;
    h.ppm = r("Scale_PPM");
    h.rx = r("X_Rotation");
    h.ry = r("Y_Rotation");
    h.rz = r("Z_Rotation");
    h.tx = r("X_Shift");
    h.ty = r("Y_Shift");
    h.tz = r("Z_Shift");
    if (!r.ok) return false;
    if (!(a > 0) || !(f >= 0 && f < 1)) {
        if (why) *why = "the ellipsoid (SemiMajorAxis, InverseFlattening) is not usable";
        return false;
    }
    geodesy::Ellipsoid local(a, f);
    useLcc_ = ini.ReadBool(kSection, "cbUseLCCProjection", false);
    if (!useLcc_) {
        geodesy::TMParameters tm;
        tm.centralMeridian = r("Central_Meridian");
        tm.referenceLatitude = r("Reference_Latitude");
        tm.scaleFactor = r("Scale_Factor");
        tm.falseEasting = r("False_Easting");
        tm.falseNorthing = r("False_Northing");
        if (!r.ok) return false;
        tm_.emplace(local, h, tm);
        return true;
    }
    const double d2r = M_PI / 180.0;
    bool one = ini.ReadBool(kSection, "cLambert1", false);
    double cp = r("eLCCCP") * d2r, cm = r("eLCCM"), fe = r("eLCCFE"), fn = r("eLCCFN");
    if (one) {
        double sf = r("eLCCSF");
        if (!r.ok) return false;
        lcc_ = geodesy::LambertConformalConic::OneParallel(a, f, cp, cm * d2r, fe, fn, sf);
    } else {
        double sp1 = r("eLCCSP1") * d2r, sp2 = r("eLCCSP2") * d2r;
        if (!r.ok) return false;
        lcc_ = geodesy::LambertConformalConic::TwoParallels(a, f, cp, cm * d2r, sp1, sp2, fe, fn);
    }
    if (!lcc_) {
        if (why) *why = "the Lambert conformal conic parameters are not usable";
        return false;
    }
    datum_ = geodesy::DatumShift::Wgs84ToLocal(local, h);
    return true;
}

std::optional<NavProjected> TNavGeodesy::Project(double lat, double lon, double h) const {
    if (!std::isfinite(lat) || !std::isfinite(lon) || !std::isfinite(h)) return std::nullopt;
    NavProjected p;
    if (tm_) {
        auto g = tm_->FromWgs84(lat, lon);
        if (!g) return std::nullopt;
        p.easting = g->easting;
        p.northing = g->northing;
        p.convergence = tm_->Convergence(lat, lon);
        return p;
    }
    if (lcc_ && datum_) {
        auto local = datum_->Transform(lat, lon, h);
        if (!local) return std::nullopt;
        const double d2r = M_PI / 180.0;
        double e = 0, n = 0;
        if (lcc_->Forward(local->lat * d2r, local->lon * d2r, e, n) != 0) return std::nullopt;
        p.easting = e;
        p.northing = n;
        // The same sign as the Transverse Mercator convergence: positive west of
        // the central meridian in the northern hemisphere.
        p.convergence = lcc_->Convergence(local->lon * d2r) / d2r;
        return p;
    }
    return std::nullopt;
}
