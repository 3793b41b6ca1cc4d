/*
 * Builds the projections that positions go through from the settings dialog's texts, and projects
 * WGS 84 positions with them. Reader turns each edit's text into a number and keeps the first
 * failure as the reason. ReadDatum yields the ellipsoid and Helmert parameters, and both
 * ReadTransverseMercator and ReadLambert build on them. Build and BuildTransverseMercator first
 * clear everything, then fill tm_, lcc2_, lcc1_ and datum_, and store a reason in why_ and a grid
 * key in key_ for each projection, indexed by NavProjection. choices_ records which projection
 * holds from which tick; Clear leaves one entry at INT64_MIN so that ChosenAt always finds one.
 */
#include "navigation/NavGeodesy.h"

#include "platform/Formats.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

// Degrees to radians: the Lambert parameters and coordinates are passed in radians, and its
// convergence is divided back to degrees.
constexpr double kD2R = M_PI / 180.0;

// Reads the numbers of one projection; the first text that is no number is the
// reason, named as the operator sees its field.
struct Reader {
    // This is the caller's reason string. A fresh Reader is made for the datum and for each
    // projection, so each one records its own first failure.
    std::string& why;
    bool ok = true;
    // Every field is still read after a failure and gives 0, so the caller checks ok once at the
    // end. Only the first bad text sets why, since ok is false from then on. An infinite or NaN
    // value counts as no number.
    double operator()(const GeodesyEdit& e) {
        auto v = platform::ParseDouble(e.text);
        if (!v || !std::isfinite(*v)) {
            if (ok) why = e.name + " = \"" + e.text + "\" is not a number";
            ok = false;
            return 0;
        }
        return *v;
    }
};

// The ellipsoid and the transformation to WGS 84 that all three projections share.
struct LocalDatum {
    geodesy::Ellipsoid ellipsoid;
    geodesy::HelmertParameters toWgs84;
};

std::optional<LocalDatum> ReadDatum(const GeodesyTexts& t, std::string& why) {
    Reader r{why};
    const double a = r(t.sma), f = r(t.flattening);
    geodesy::HelmertParameters h;
    h.ppm = r(t.ppm);
    h.rx = r(t.rx);
    h.ry = r(t.ry);
    h.rz = r(t.rz);
    // The dialog's sx, sy and sz edits give the translations tx, ty and tz.
    h.tx = r(t.sx);
    h.ty = r(t.sy);
    h.tz = r(t.sz);
    if (!r.ok) return std::nullopt;
    // The checks are written as negations so that a NaN fails too. For example, a = 6378137 with f
    // = 1 is rejected, while f = 0 passes this check.
    if (!(a > 0) || !(f >= 0 && f < 1)) {
        why = "the ellipsoid (" + t.sma.name + ", " + t.flattening.name + ") is not usable";
        return std::nullopt;
    }
    return LocalDatum{geodesy::Ellipsoid(a, f), h};
}

std::optional<geodesy::LocalGrid> ReadTransverseMercator(const GeodesyTexts& t, const LocalDatum& d,
                                                         std::string& why) {
    Reader r{why};
    geodesy::TMParameters tm;
    tm.centralMeridian = r(t.cm);
    tm.referenceLatitude = r(t.rl);
    tm.scaleFactor = r(t.sf);
    tm.falseEasting = r(t.fe);
    tm.falseNorthing = r(t.fn);
    // The Transverse Mercator grid is built with the Helmert parameters, so ProjectWith feeds it
    // WGS 84 directly.
    if (!r.ok) return std::nullopt;
    return geodesy::LocalGrid(d.ellipsoid, d.toWgs84, tm);
}

std::optional<geodesy::LambertConformalConic> ReadLambert(const GeodesyTexts& t, const LocalDatum& d, bool one,
                                                          std::string& why) {
    Reader r{why};
    // Angles are typed in degrees and handed over in radians. a and f come from the ellipsoid that
    // ReadDatum has already checked; they are not parsed again.
    const double cp = r(t.lccCp) * kD2R, cm = r(t.lccCm) * kD2R, fe = r(t.lccFe), fn = r(t.lccFn);
    const double a = d.ellipsoid.A(), f = d.ellipsoid.F();
    std::optional<geodesy::LambertConformalConic> lcc;
    // One parallel reads the scale factor, and two parallels read the two standard parallels. The
    // other variant's fields are not read, so a bad text there does not stop this variant.
    if (one) {
        const double sf = r(t.lccSf);
        if (r.ok) lcc = geodesy::LambertConformalConic::OneParallel(a, f, cp, cm, fe, fn, sf);
    } else {
        const double sp1 = r(t.lccSp1) * kD2R, sp2 = r(t.lccSp2) * kD2R;
        if (r.ok) lcc = geodesy::LambertConformalConic::TwoParallels(a, f, cp, cm, sp1, sp2, fe, fn);
    }
    // When the numbers parse but the factory returns nothing, the general reason is set; a parse
    // failure keeps the Reader's more specific one.
    if (r.ok && !lcc) why = "the Lambert conformal conic parameters are not usable";
    return lcc;
}

// The enumerators 0 to 2 index why_ and key_, which hold three entries each.
size_t IndexOf(NavProjection p) { return static_cast<size_t>(p); }

// The fields one projection is built from, as typed, after the projection's name.
std::string KeyOf(const char* name, std::initializer_list<const GeodesyEdit*> fields) {
    // Joins the name and the texts with "|": name "datum" with texts "1" and "2" gives
    // "datum|1|2". Texts are compared as typed, so "500000" and "500000.0" give different keys.
    std::string key = name;
    for (const GeodesyEdit* f : fields) key += "|" + f->text;
    return key;
}

std::string DatumKey(const GeodesyTexts& t) {
    // Every projection's key starts with the datum's, so a change to the ellipsoid or to any
    // Helmert field changes every grid key.
    return KeyOf("datum", {&t.sma, &t.flattening, &t.ppm, &t.rx, &t.ry, &t.rz, &t.sx, &t.sy, &t.sz});
}

std::string TransverseMercatorKey(const GeodesyTexts& t) {
    return DatumKey(t) + KeyOf("|tm", {&t.cm, &t.rl, &t.sf, &t.fe, &t.fn});
}

} // namespace

const char* ProjectionName(NavProjection p) {
    switch (p) {
    case NavProjection::TransverseMercator:
        return "Transverse Mercator";
    case NavProjection::LambertTwoParallels:
        return "Lambert conformal conic, two standard parallels";
    case NavProjection::LambertOneParallel:
        return "Lambert conformal conic, one standard parallel";
    }
    return "";
}

NavProjection ProjectionOf(bool useLcc, bool lambert1) {
    if (!useLcc) return NavProjection::TransverseMercator;
    return lambert1 ? NavProjection::LambertOneParallel : NavProjection::LambertTwoParallels;
}

void TNavGeodesy::Clear() {
    // A single choice, Transverse Mercator from INT64_MIN, so that std::prev in ChosenAt always
    // has an entry to land on.
    choices_.assign(1, {INT64_MIN, NavProjection::TransverseMercator});
    tm_.reset();
    datum_.reset();
    lcc2_.reset();
    lcc1_.reset();
    // Every reason is reset and every key emptied, so GridKey gives an empty text until a
    // projection is built.
    for (std::string& w : why_) w = "no parameters were taken";
    for (std::string& k : key_) k.clear();
    texts_ = GeodesyTexts{};
}

bool TNavGeodesy::Build(const GeodesyTexts& t, std::string* why) {
    // Clearing first also drops the old choice history, so ticks from before this build are
    // projected with the new first choice.
    Clear();
    texts_ = t;
    // Set on the first entry instead of through Choose, so that it holds from the start of time.
    choices_.front().second = ProjectionOf(t.useLcc, t.lambert1);
    std::string datumWhy;
    // Each projection writes its own reason. datumWhy is copied to all three only when the datum
    // itself fails.
    if (const auto d = ReadDatum(t, datumWhy)) {
        tm_ = ReadTransverseMercator(t, *d, why_[IndexOf(NavProjection::TransverseMercator)]);
        lcc2_ = ReadLambert(t, *d, false, why_[IndexOf(NavProjection::LambertTwoParallels)]);
        lcc1_ = ReadLambert(t, *d, true, why_[IndexOf(NavProjection::LambertOneParallel)]);
        // datum_ is used only by the Lambert projections, and Built requires it for them.
        datum_ = geodesy::DatumShift::Wgs84ToLocal(d->ellipsoid, d->toWgs84);
        if (tm_) key_[IndexOf(NavProjection::TransverseMercator)] = TransverseMercatorKey(t);
        if (lcc2_)
            key_[IndexOf(NavProjection::LambertTwoParallels)] =
                DatumKey(t) + KeyOf("|lcc2", {&t.lccSp1, &t.lccSp2, &t.lccCp, &t.lccCm, &t.lccFe, &t.lccFn});
        if (lcc1_)
            key_[IndexOf(NavProjection::LambertOneParallel)] =
                DatumKey(t) + KeyOf("|lcc1", {&t.lccCp, &t.lccCm, &t.lccSf, &t.lccFe, &t.lccFn});
    } else {
        for (std::string& w : why_) w = datumWhy;
    }
    // why is optional; it is written only on failure and left untouched on success.
    if (!Ready() && why) *why = WhyNotReady();
    return Ready();
}

// The Lambert projections and datum_ stay empty, so choosing a Lambert projection later leaves
// Ready false with the reason Clear set.
bool TNavGeodesy::BuildTransverseMercator(const GeodesyTexts& t, std::string* why) {
    Clear();
    texts_ = t;
    // The datum and projection reasons share one string. The projection is read only when the
    // datum succeeded, so at most one reason is written.
    std::string& w = why_[IndexOf(NavProjection::TransverseMercator)];
    if (const auto d = ReadDatum(t, w)) tm_ = ReadTransverseMercator(t, *d, w);
    if (tm_) key_[IndexOf(NavProjection::TransverseMercator)] = TransverseMercatorKey(t);
    if (!Ready() && why) *why = WhyNotReady();
    return Ready();
}

void TNavGeodesy::Choose(NavProjection p, int64_t since) {
    // The clock is monotonic; a choice never reaches back before the last one.
    since = std::max(since, choices_.back().first);
    // Example: with choices [(MIN, TM), (1000, L2)], Choose(L1, 800) raises since to 1000, pops L2
    // and pushes (1000, L1). Choose(TM, 1000) pops L2 and pushes nothing, because TM already
    // holds.
    if (choices_.back().first == since) choices_.pop_back();
    // The empty check covers popping the only entry, which happens when since equals INT64_MIN.
    if (choices_.empty() || choices_.back().second != p) choices_.emplace_back(since, p);
}

NavProjection TNavGeodesy::ChosenAt(int64_t tick) const {
    // upper_bound finds the first choice that starts after the tick. With [(MIN, TM), (1000, L2)],
    // tick 999 gives TM and tick 1000 gives L2.
    auto after = std::upper_bound(choices_.begin(), choices_.end(), tick,
                                  [](int64_t t, const std::pair<int64_t, NavProjection>& c) { return t < c.first; });
    return std::prev(after)->second; // the first choice holds from the start of time
}

bool TNavGeodesy::Built(NavProjection p) const {
    switch (p) {
    case NavProjection::TransverseMercator:
        return tm_.has_value();
    case NavProjection::LambertTwoParallels:
        // The Lambert projections also need datum_, because ProjectWith moves the position to the
        // local datum before projecting it.
        return lcc2_.has_value() && datum_.has_value();
    case NavProjection::LambertOneParallel:
        return lcc1_.has_value() && datum_.has_value();
    }
    return false;
}

const std::string& TNavGeodesy::GridKey() const {
    // A static empty string, so that a reference can be returned while the chosen projection is
    // not built.
    static const std::string kNone;
    return Ready() ? key_[IndexOf(Chosen())] : kNone;
}

// Empty while ready; otherwise the reason stored for the chosen projection.
std::string TNavGeodesy::WhyNotReady() const { return Ready() ? std::string() : why_[IndexOf(Chosen())]; }

std::optional<NavProjected> TNavGeodesy::ProjectWith(NavProjection chosen, double lat, double lon, double h) const {
    // Non-finite input is rejected before any projection code is called.
    if (!Built(chosen) || !std::isfinite(lat) || !std::isfinite(lon) || !std::isfinite(h)) return std::nullopt;
    NavProjected p;
    if (chosen == NavProjection::TransverseMercator) {
        auto g = tm_->FromWgs84(lat, lon);
        if (!g) return std::nullopt;
        p.easting = g->easting;
        p.northing = g->northing;
        p.convergence = tm_->Convergence(lat, lon);
        return p;
    }
    // Built has confirmed that the chosen optional and datum_ hold values, so dereferencing them
    // is defined here.
    const geodesy::LambertConformalConic& lcc = chosen == NavProjection::LambertOneParallel ? *lcc1_ : *lcc2_;
    // The WGS 84 position is first moved to the local datum and then projected in radians. A
    // non-zero return from Forward means the point cannot be projected.
    auto local = datum_->Transform(lat, lon, h);
    if (!local) return std::nullopt;
    double e = 0, n = 0;
    if (lcc.Forward(local->lat * kD2R, local->lon * kD2R, e, n) != 0) return std::nullopt;
    p.easting = e;
    p.northing = n;
    // The same sign as the Transverse Mercator convergence: positive west of
    // the central meridian in the northern hemisphere.
    p.convergence = lcc.Convergence(local->lon * kD2R) / kD2R;
    return p;
}
