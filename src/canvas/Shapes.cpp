/*
 * Implements drawing, hit testing, bounding boxes and transforms for the canvas shapes, plus a
 * side table for the rarely set per-shape values. Each Draw builds a TKPixelMap from the world
 * window, stops when the map is invalid, then sets pen and brush on the surface and calls its
 * primitives. HitTest works in world units. Every Translate, Scale and Rotate shown here ends with
 * UpdateExtents, so XMin..YMax follow the coordinates. Extras live in one global map keyed by
 * shape address under a mutex, and the shape's hasExtras_ flag lets lookups skip the lock when no
 * entry was ever made.
 */
#include "canvas/Shapes.h"

#include <QPoint>
#include <QPointF>
#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <cmath>
#include <new>

#include "canvas/DrawSurface.h"
#include "canvas/ShapeMemory.h"

namespace {

// Used only to turn degrees into radians in Rot.
constexpr double kPi = 3.141592653589793;

// ---- Geometry helpers ----

struct Rot {
    // Cosine and sine are computed once, so rotating many vertices with one Rot reuses them.
    explicit Rot(double degrees) {
        const double t = degrees * kPi / 180.0;
        c = std::cos(t);
        s = std::sin(t);
    }
    // Rotates about (cx, cy). With a positive angle, (1, 0) about the origin at 90 degrees goes to
    // about (0, 1).
    void Apply(double& x, double& y, double cx, double cy) const {
        const double dx = x - cx, dy = y - cy;
        x = cx + c * dx - s * dy;
        y = cy + s * dx + c * dy;
    }
    double c, s;
};

// Scales the offset from the centre, and a negative factor mirrors. For example x = 5, cx = 1, sx
// = 2 gives 9.
inline void ScalePt(double& x, double& y, double sx, double sy, double cx, double cy) {
    x = cx + (x - cx) * sx;
    y = cy + (y - cy) * sy;
}

// Distance from (x, y) to the segment, the projection clamped to its ends.
double SegmentDistance(double x, double y, double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    const double l2 = dx * dx + dy * dy;
    // A zero-length segment falls back to the distance to its single point, which avoids dividing
    // by l2 = 0.
    if (l2 == 0) return std::hypot(x - x1, y - y1);
    // t is the projection along the segment. Clamping makes the nearer end count beyond it: for
    // (0,0)-(10,0) and the point (15,3), t = 1.5 becomes 1 and the distance is hypot(5,3), about
    // 5.83.
    double t = ((x - x1) * dx + (y - y1) * dy) / l2;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (x1 + t * dx), y - (y1 + t * dy));
}

inline int Luminance(TColor c) {
    // Integer weighted sum with weights adding to 1000, so white (255,255,255) gives 255 and black
    // gives 0.
    return (299 * platform::ColorRed(c) + 587 * platform::ColorGreen(c) + 114 * platform::ColorBlue(c)) / 1000;
}

// Fractional pixel points of a cubic Bezier, for curves that must be clipped.
void FlattenCubic(std::vector<QPointF>& out, QPointF a, QPointF c1, QPointF c2, QPointF b) {
    auto len = [](QPointF p, QPointF q) { return std::hypot(p.x() - q.x(), p.y() - q.y()); };
    const double poly = len(a, c1) + len(c1, c2) + len(c2, b);
    // About one step per 4 pixels of control polygon, kept within 1..512. A 100-pixel polygon
    // gives 25 steps; a zero-length one still gives 1.
    const int steps = static_cast<int>(std::clamp(std::ceil(poly / 4.0), 1.0, 512.0));
    // The start is pushed only into an empty list. A following segment starts at the previous end,
    // which is already stored, so shared joints are not doubled.
    if (out.empty()) out.push_back(a);
    for (int i = 1; i <= steps; ++i) {
        const double t = double(i) / steps, u = 1 - t;
        // Cubic Bernstein weights. At t = 1 only w3 is nonzero, so the last point is exactly b.
        const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
        out.emplace_back(w0 * a.x() + w1 * c1.x() + w2 * c2.x() + w3 * b.x(),
                         w0 * a.y() + w1 * c1.y() + w2 * c2.y() + w3 * b.y());
    }
}

// Cuts toward zero, not down: -2.7 gives -2.
inline double T(double v) { return std::trunc(v); }

} // namespace

// ---- TKShape ----


// The side table of the rarely used values, keyed by the shape. Shapes may be
// made and freed on a reader's thread, hence the lock.
struct TKShape::Extras {
    QString Notes;
    QString Text;
    // Each default here matches the getter's fallback and the value for which the setter creates
    // no entry.
    TColor BrushBg = 0xFFFFFF;
    int32_t BrushMode = 0;
    int32_t ZOrder = 0;
    // Every label of a drawing has one (its Text).
    static void* operator new(std::size_t size) { return ShapeMemoryAlloc(size); }
    static void operator delete(void* p, std::size_t size) noexcept { ShapeMemoryFree(p, size); }
};

namespace {
// Heap-allocated and never freed, so the lock still exists when shapes are destroyed during static
// destruction.
std::mutex& ExtrasLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
using ExtrasMap = std::unordered_map<const TKShape*, std::unique_ptr<TKShape::Extras>, std::hash<const TKShape*>,
                                     std::equal_to<const TKShape*>,
                                     TShapeAllocator<std::pair<const TKShape* const, std::unique_ptr<TKShape::Extras>>>>;
// Each entry owns its Extras through unique_ptr. The map's nodes come from the shape memory
// through TShapeAllocator.
ExtrasMap& ExtrasTable() {
    // Never destroyed: a shape freed late at exit still finds it.
    static auto* t = new ExtrasMap;
    return *t;
}
} // namespace

// The entry is keyed by address and must be erased. Otherwise a later shape placed at the same
// address would read these values.
TKShape::~TKShape() {
    if (hasExtras_) {
        std::lock_guard<std::mutex> g(ExtrasLock());
        ExtrasTable().erase(this);
    }
}

// Without the flag it returns at once and takes no lock. With it, a lookup that finds nothing
// yields nullptr, so getters fall back to defaults.
const TKShape::Extras* TKShape::ExtrasOf() const {
    if (!hasExtras_) return nullptr;
    std::lock_guard<std::mutex> g(ExtrasLock());
    auto it = ExtrasTable().find(this);
    return it == ExtrasTable().end() ? nullptr : it->second.get();
}

// With no entry and create false, nothing is allocated, so setting a default on a plain shape
// costs nothing. Otherwise operator[] inserts an empty slot, a default Extras fills it, and the
// flag is set.
TKShape::Extras* TKShape::ExtrasFor(bool create) {
    if (!hasExtras_ && !create) return nullptr;
    std::lock_guard<std::mutex> g(ExtrasLock());
    auto& slot = ExtrasTable()[this];
    if (!slot) slot = std::make_unique<Extras>();
    hasExtras_ = true;
    return slot.get();
}

const QString& TKShape::Notes() const {
    // A function-level static, so the returned reference outlives the call when the shape has no
    // entry.
    static const QString empty;
    const Extras* e = ExtrasOf();
    return e ? e->Notes : empty;
}

const QString& TKShape::Text() const {
    static const QString empty;
    const Extras* e = ExtrasOf();
    return e ? e->Text : empty;
}

TColor TKShape::BrushBg() const {
    const Extras* e = ExtrasOf();
    return e ? e->BrushBg : 0xFFFFFF;
}

int32_t TKShape::BrushMode() const {
    const Extras* e = ExtrasOf();
    return e ? e->BrushMode : 0;
}

int32_t TKShape::ZOrder() const {
    const Extras* e = ExtrasOf();
    return e ? e->ZOrder : 0;
}

void TKShape::SetNotes(const QString& s) {
    // An empty string creates no entry. On a shape that already has an entry, it overwrites the
    // stored notes, and the entry stays.
    if (Extras* e = ExtrasFor(!s.isEmpty())) e->Notes = s;
}

void TKShape::SetText(const QString& s) {
    if (Extras* e = ExtrasFor(!s.isEmpty())) e->Text = s;
}

void TKShape::SetBrushBg(TColor v) {
    // White is the default, so only another colour makes an entry; setting white on a shape with
    // an entry stores white there.
    if (Extras* e = ExtrasFor(v != 0xFFFFFF)) e->BrushBg = v;
}

void TKShape::SetBrushMode(int32_t v) {
    if (Extras* e = ExtrasFor(v != 0)) e->BrushMode = v;
}

void TKShape::SetZOrder(int32_t v) {
    if (Extras* e = ExtrasFor(v != 0)) e->ZOrder = v;
}

// The shapes that come from the pools need no more than the pools' alignment.
static_assert(alignof(TKShape::Extras) <= kShapeMemoryAlign && alignof(TKPoint) <= kShapeMemoryAlign &&
              alignof(TKLine) <= kShapeMemoryAlign && alignof(TKCircle) <= kShapeMemoryAlign &&
              alignof(TKRectangle) <= kShapeMemoryAlign && alignof(TKText) <= kShapeMemoryAlign &&
              alignof(TKPolyline) <= kShapeMemoryAlign);

// ---- TKPoint ----

void* TKPoint::operator new(std::size_t size) { return ShapeMemoryAlloc(size); }
// Sized delete hands the pool the object's size. Deleting through TKShape* reaches this through
// the virtual destructor with the real size.
void TKPoint::operator delete(void* p, std::size_t size) noexcept { ShapeMemoryFree(p, size); }

void TKPoint::Draw(TKDrawSurface& surface, double left, double right, double top, double bottom, int clientWidth,
                   int clientHeight) const {
    if (!Visible) return;
    const TKPixelMap m(left, right, top, bottom, clientWidth, clientHeight);
    if (!m.Valid) return;
    const double fx = m.X(X), fy = m.Y(Y);
    // Computed in 64 bits so that PenWidth + 1 cannot overflow. PenWidth 0 gives s = 1, a single
    // pixel.
    const int64_t s = int64_t(PenWidth) + 1;
    // Off-screen margin in pixels: s = 1 gives max(1,2)+2 = 4, and s = 10 gives 12.
    const double reach = std::max<double>(std::abs(double(s)), 2.0) + 2;
    // Written as a negated test so that NaN coordinates also return here.
    if (!(fx > -reach && fx < clientWidth + reach && fy > -reach && fy < clientHeight + reach)) return;
    const int px = SatTrunc(fx), py = SatTrunc(fy);
    const TColor c = OutlineColor();
    if (s == 1) {
        surface.SetPixel(px, py, c);
    } else if (s == 2) {
        surface.FillRect(px, py, px + 2, py + 2, c);
    } else if (s <= 4) {
        const int h = static_cast<int>(s / 2);
        // s = 3 gives h = 1, a 3-pixel square from px-1 to px+2; s = 4 gives h = 2, from px-2 to
        // px+3.
        surface.FillRect(px - h, py - h, px + h + 1, py + h + 1, c);
    } else {
        // Integer halving first: s = 9 gives h = 4, a disc 8 pixels across.
        const double h = double(s / 2);
        surface.SetPen(c, 1, psSolid);
        surface.SetBrush(c, bsSolid);
        surface.EllipseD(px - h, py - h, px + h, py + h);
    }
}

bool TKPoint::HitTest(double x, double y, double tolerance) const {
    const double dx = x - X, dy = y - Y;
    // Compares squared lengths, avoiding a square root. PointSize and PenWidth play no part.
    return dx * dx + dy * dy <= tolerance * tolerance;
}

void TKPoint::UpdateExtents() {
    // A square of half side PointSize in world units, whatever the pen width.
    XMin = X - PointSize;
    XMax = X + PointSize;
    YMin = Y - PointSize;
    YMax = Y + PointSize;
}

void TKPoint::Translate(double dx, double dy) {
    X += dx;
    Y += dy;
    UpdateExtents();
}

void TKPoint::Scale(double sx, double sy, double cx, double cy) {
    ScalePt(X, Y, sx, sy, cx, cy);
    UpdateExtents();
}

void TKPoint::Rotate(double degrees, double cx, double cy) {
    Rot(degrees).Apply(X, Y, cx, cy);
    UpdateExtents();
}

// ---- TKLine ----

void* TKLine::operator new(std::size_t size) { return ShapeMemoryAlloc(size); }
void TKLine::operator delete(void* p, std::size_t size) noexcept { ShapeMemoryFree(p, size); }

void TKLine::Draw(TKDrawSurface& surface, double left, double right, double top, double bottom, int clientWidth,
                  int clientHeight) const {
    if (!Visible) return;
    const TKPixelMap m(left, right, top, bottom, clientWidth, clientHeight);
    if (!m.Valid) return;
    surface.SetPen(OutlineColor(), PenWidth, psSolid);
    // The ends go to LineD as fractional pixels, without truncation.
    surface.LineD(m.X(X1), m.Y(Y1), m.X(X2), m.Y(Y2));
}

bool TKLine::HitTest(double x, double y, double tolerance) const {
    // Tolerance is measured to the nearest point of the segment, so the ends get round caps.
    return SegmentDistance(x, y, X1, Y1, X2, Y2) <= tolerance;
}

// ---- Shapes given by two points ----

void TKTwoPointShape::UpdateExtents() {
    // The two points may be in any order; min and max normalise the box.
    XMin = std::min(X1, X2);
    XMax = std::max(X1, X2);
    YMin = std::min(Y1, Y2);
    YMax = std::max(Y1, Y2);
}

void TKTwoPointShape::Translate(double dx, double dy) {
    X1 += dx;
    Y1 += dy;
    X2 += dx;
    Y2 += dy;
    UpdateExtents();
}

void TKTwoPointShape::Scale(double sx, double sy, double cx, double cy) {
    ScalePt(X1, Y1, sx, sy, cx, cy);
    // A negative factor can swap the corners; the min/max extents still come out right.
    ScalePt(X2, Y2, sx, sy, cx, cy);
    UpdateExtents();
}

void TKLine::Rotate(double degrees, double cx, double cy) {
    const Rot r(degrees);
    // Both ends turn about the centre. Rectangles and ellipses keep their corners instead.
    r.Apply(X1, Y1, cx, cy);
    r.Apply(X2, Y2, cx, cy);
    UpdateExtents();
}

// ---- TKCircle ----

void* TKCircle::operator new(std::size_t size) { return ShapeMemoryAlloc(size); }
void TKCircle::operator delete(void* p, std::size_t size) noexcept { ShapeMemoryFree(p, size); }

void TKCircle::Draw(TKDrawSurface& surface, double left, double right, double top, double bottom, int clientWidth,
                    int clientHeight) const {
    if (!Visible) return;
    const TKPixelMap m(left, right, top, bottom, clientWidth, clientHeight);
    if (!m.Valid) return;
    surface.SetPen(OutlineColor(), PenWidth, psSolid);
    surface.SetBrush(BrushFg, BrushStyle);
    // Centre and radii are cut to whole pixels. Separate x and y radii draw an ellipse when the
    // pixel scales differ: Radius 5 with SX 2.5 gives rx = 12.
    const double px = T(m.X(CX)), py = T(m.Y(CY));
    const double rx = T(Radius * m.SX), ry = T(Radius * m.SY);
    surface.EllipseD(px - rx, py - ry, px + rx, py + ry);
}

bool TKCircle::HitTest(double x, double y, double tolerance) const {
    // A ring test: Radius 10, tolerance 1 and a point 5 from the centre give |5 - 10| = 5, a miss,
    // although the point lies inside the disc.
    return std::abs(std::hypot(x - CX, y - CY) - Radius) <= tolerance;
}

void TKCircle::UpdateExtents() {
    XMin = CX - Radius;
    XMax = CX + Radius;
    YMin = CY - Radius;
    YMax = CY + Radius;
}

void TKCircle::Translate(double dx, double dy) {
    CX += dx;
    CY += dy;
    UpdateExtents();
}

void TKCircle::Scale(double sx, double sy, double cx, double cy) {
    ScalePt(CX, CY, sx, sy, cx, cy);
    // sx = 2, sy = -4 multiply the radius by 3.
    Radius *= (std::abs(sx) + std::abs(sy)) / 2;
    UpdateExtents();
}

void TKCircle::Rotate(double degrees, double cx, double cy) {
    // Only the centre moves; a circle has no orientation.
    Rot(degrees).Apply(CX, CY, cx, cy);
    UpdateExtents();
}

// ---- TKRectangle ----

void* TKRectangle::operator new(std::size_t size) { return ShapeMemoryAlloc(size); }
void TKRectangle::operator delete(void* p, std::size_t size) noexcept { ShapeMemoryFree(p, size); }

void TKRectangle::Draw(TKDrawSurface& surface, double left, double right, double top, double bottom,
                       int clientWidth, int clientHeight) const {
    if (!Visible) return;
    const TKPixelMap m(left, right, top, bottom, clientWidth, clientHeight);
    if (!m.Valid) return;
    const double ax = T(m.X(X1)), bx = T(m.X(X2)), ay = T(m.Y(Y1)), by = T(m.Y(Y2));
    // Normalised after mapping, so a map that flips the y axis still gives l < r and t < b.
    const double l = std::min(ax, bx), r = std::max(ax, bx), t = std::min(ay, by), b = std::max(ay, by);
    // Plain solid boxes take a single fill. A selected one goes through the pen so that
    // OutlineColor's red is used.
    if (PenWidth == 0 && BrushStyle == bsSolid && !Selected && !Rounded) {
        surface.FillRectD(l, t, r, b, BrushFg);
        return;
    }
    surface.SetPen(OutlineColor(), PenWidth, psSolid);
    surface.SetBrush(BrushFg, BrushStyle);
    if (Rounded) {
        // World radius to pixels with the smaller scale: CornerRadius 10, SX 2, SY 3 give 20.
        const int cr = SatTrunc(CornerRadius * std::min(m.SX, m.SY));
        surface.RoundRectD(l, t, r, b, cr, cr);
    } else {
        surface.RectangleD(l, t, r, b);
    }
}

bool TKRectangle::HitTest(double x, double y, double tolerance) const {
    // The whole box, interior included, grown by the tolerance on each side.
    return std::min(X1, X2) - tolerance <= x && x <= std::max(X1, X2) + tolerance &&
           std::min(Y1, Y2) - tolerance <= y && y <= std::max(Y1, Y2) + tolerance;
}

// Arguments are ignored; only the extents are refreshed.
void TKRectangle::Rotate(double, double, double) { UpdateExtents(); }

// ---- TKEllipse ----

void TKEllipse::Draw(TKDrawSurface& surface, double left, double right, double top, double bottom, int clientWidth,
                     int clientHeight) const {
    if (!Visible) return;
    const TKPixelMap m(left, right, top, bottom, clientWidth, clientHeight);
    if (!m.Valid) return;
    surface.SetPen(OutlineColor(), PenWidth, psSolid);
    surface.SetBrush(BrushFg, BrushStyle);
    // The corners go through truncated but not sorted, unlike the rectangle's.
    surface.EllipseD(T(m.X(X1)), T(m.Y(Y1)), T(m.X(X2)), T(m.Y(Y2)));
}

bool TKEllipse::HitTest(double x, double y, double tolerance) const {
    const double cx = (X1 + X2) / 2, cy = (Y1 + Y2) / 2;
    const double a = std::abs(X2 - X1) / 2, b = std::abs(Y2 - Y1) / 2;
    // A zero semi-axis has no outline to test, so it never hits.
    if (a == 0 || b == 0) return false;
    const double u = (x - cx) / a, v = (y - cy) / b;
    // u² + v² is 1 on the outline. Dividing by the smaller semi-axis turns the world tolerance
    // into that measure: a = 10, b = 5, tolerance 1 give a band of ±0.2.
    return std::abs(u * u + v * v - 1) <= tolerance / std::min(a, b);
}

void TKEllipse::Rotate(double, double, double) { UpdateExtents(); }

// ---- TKText ----

void* TKText::operator new(std::size_t size) { return ShapeMemoryAlloc(size); }
void TKText::operator delete(void* p, std::size_t size) noexcept { ShapeMemoryFree(p, size); }

int TKText::DrawSize() const {
    // Height 2.9 cuts to 2 and is raised to 4; Height 100 falls to 72; Height -1 becomes 10.
    int size = Height > 0 ? SatTrunc(Height) : 10;
    return std::clamp(size, 4, 72);
}

void TKText::Draw(TKDrawSurface& surface, double left, double right, double top, double bottom, int clientWidth,
                  int clientHeight) const {
    if (!Visible || Caption.isEmpty()) return;
    const TKPixelMap m(left, right, top, bottom, clientWidth, clientHeight);
    if (!m.Valid) return;
    const double fx = m.X(X), fy = m.Y(Y);
    // Margins of 500 and 100 pixels let an anchor just off screen still draw text that reaches in.
    // The bounds also keep the int casts below within range, and NaN fails the test.
    if (!(fx >= -500 && fx <= clientWidth + 500 && fy >= -100 && fy <= clientHeight + 100)) return;
    const int px = static_cast<int>(fx), py = static_cast<int>(fy);
    // For example, a colour (230,230,230) averages 230; on a white background, luminance 255, it
    // is drawn black.
    TColor c = OutlineColor();
    // A very light text is darkened for readability, but only on a light plan: on a
    // dark one it is the light colour that reads.
    if (!Selected && (platform::ColorRed(c) + platform::ColorGreen(c) + platform::ColorBlue(c)) / 3 > 200 &&
        Luminance(surface.BackColor()) > 128)
        c = clBlack;
    surface.SetFont(FontName, DrawSize(), Bold, Italic);
    surface.SetFontColor(c);
    surface.SetBrush(surface.BackColor(), bsClear);
    // Tenths of a degree: Angle 45 gives 450.
    surface.SetFontOrientation(Angle == 0 ? 0 : SatTrunc(Angle * 10));
    const int tw = surface.TextWidth(Caption), th = surface.TextHeight(Caption);
    // Align 1 with tw 60 shifts by -30. Values other than 1 and 2 act as 0, and Justify follows
    // the same pattern.
    const int hoff = Align == 1 ? -(tw / 2) : Align == 2 ? -tw : 0;
    const int voff = Justify == 1 ? -(th / 2) : Justify == 2 ? -th : 0;
    surface.TextOut(px + hoff, py + voff, Caption);
    // Reset so later text on the same surface is not turned.
    surface.SetFontOrientation(0);
}

bool TKText::HitTest(double x, double y, double tolerance) const {
    const double n = Caption.size();
    // A box scaled by the tolerance, not by the font. Five characters with tolerance 2 span x from
    // X to X + 12, and y from Y - 6 to Y + 2.
    return X <= x && x <= X + 0.8 * n * tolerance + 2 * tolerance && Y - 3 * tolerance <= y && y <= Y + tolerance;
}

void TKText::UpdateExtents() {
    const double h = Height, n = Caption.size();
    XMin = X - h;
    // About 0.6 Height per character plus one Height margin: Height 10 and 4 characters give X -
    // 10 to X + 34.
    XMax = X + n * 0.6 * h + h;
    YMin = Y - h;
    YMax = Y + h;
}

void TKText::Translate(double dx, double dy) {
    X += dx;
    Y += dy;
    UpdateExtents();
}

void TKText::Scale(double sx, double sy, double cx, double cy) {
    ScalePt(X, Y, sx, sy, cx, cy);
    UpdateExtents();
}

void TKText::Rotate(double degrees, double, double) {
    // Angle accumulates without wrapping: 350 plus 20 gives 370, drawn as 3700 tenths. Centre
    // arguments are ignored.
    Angle += degrees;
    UpdateExtents();
}

// ---- TKPolyline ----

void* TKPolyline::operator new(std::size_t size) { return ShapeMemoryAlloc(size); }
void TKPolyline::operator delete(void* p, std::size_t size) noexcept { ShapeMemoryFree(p, size); }

void TKPolyline::AddPoint(double x, double y) {
    // The extents follow each vertex; grown in place, so that building a long
    // polyline vertex by vertex stays linear.
    Vertices.push_back({x, y});
    // The first vertex sets the box outright, so stale extents from an empty list are not kept.
    if (Vertices.size() == 1) {
        XMin = XMax = x;
        YMin = YMax = y;
    } else {
        XMin = std::min(XMin, x);
        XMax = std::max(XMax, x);
        YMin = std::min(YMin, y);
        YMax = std::max(YMax, y);
    }
}

double TKPolyline::GetPointX(int i) const {
    // An index out of range reads as 0.0 rather than failing; SetPoint ignores one.
    return i >= 0 && i < PointCount() ? Vertices[i].X : 0.0;
}

double TKPolyline::GetPointY(int i) const {
    return i >= 0 && i < PointCount() ? Vertices[i].Y : 0.0;
}

void TKPolyline::SetPoint(int i, double x, double y) {
    if (i < 0 || i >= PointCount()) return;
    Vertices[i] = {x, y};
    // A full rescan, since the moved vertex may have been the extreme one.
    UpdateExtents();
}

void TKPolyline::Draw(TKDrawSurface& surface, double left, double right, double top, double bottom,
                      int clientWidth, int clientHeight) const {
    // Fewer than two vertices draw nothing, whatever the type.
    if (!Visible || Vertices.size() < 2) return;
    const TKPixelMap m(left, right, top, bottom, clientWidth, clientHeight);
    if (!m.Valid) return;
    surface.SetPen(OutlineColor(), PenWidth, psSolid);
    surface.SetBrush(BrushFg, BrushStyle);

    // One buffer per thread, reused across draws to avoid a new allocation each time.
    thread_local std::vector<QPointF> fp;
    fp.clear();
    fp.reserve(Vertices.size());
    bool inBand = true;
    for (const TPointF& v : Vertices) {
        fp.emplace_back(m.X(v.X), m.Y(v.Y));
        // Stays true only if every mapped vertex lies in the surface's safe band. That chooses
        // integer Bezier drawing or a flattened fractional polyline.
        inBand = inBand && surface.InSafeBand(fp.back().x(), fp.back().y());
    }
    const int n = static_cast<int>(fp.size());

    // makeSegments receives the points and an emit callback and sends it one cubic per segment.
    // The two branches differ only in how those cubics reach the surface.
    auto curveThrough = [&](auto makeSegments) {
        if (inBand) {
            std::vector<QPoint> p;
            p.reserve(n);
            for (const QPointF& q : fp) p.emplace_back(static_cast<int>(q.x()), static_cast<int>(q.y()));
            std::vector<QPoint> bez;
            makeSegments(p, [&](QPointF a, QPointF c1, QPointF c2, QPointF b) {
                // The start is stored once, and each segment adds three points, so k segments give
                // the 3k + 1 points passed to PolyBezier.
                if (bez.empty()) bez.emplace_back(static_cast<int>(a.x()), static_cast<int>(a.y()));
                bez.emplace_back(static_cast<int>(c1.x()), static_cast<int>(c1.y()));
                bez.emplace_back(static_cast<int>(c2.x()), static_cast<int>(c2.y()));
                bez.emplace_back(static_cast<int>(b.x()), static_cast<int>(b.y()));
            });
            surface.PolyBezier(bez.data(), static_cast<int>(bez.size()));
        } else {
            std::vector<QPointF> flat;
            makeSegments(fp, [&](QPointF a, QPointF c1, QPointF c2, QPointF b) { FlattenCubic(flat, a, c1, c2, b); });
            surface.PolylineD(flat.data(), static_cast<int>(flat.size()));
        }
    };

    if (Type == stSpline) {
        // Catmull-Rom through every vertex (tangents of half the chord to the
        // neighbours), as Bezier segments with control points at one third.
        curveThrough([&](const auto& P, auto emit) {
            using Pt = QPointF;
            // n vertices give n - 1 segments.
            for (int i = 0; i + 1 < n; ++i) {
                const Pt A(P[i]), B(P[i + 1]);
                // At the ends the missing neighbour is mirrored: A = (0,0), B = (3,0) give prev =
                // (-3,0), so the first control is A + (6,0)/6 = (1,0).
                const Pt prev = i == 0 ? A - (B - A) : Pt(P[i - 1]);
                const Pt next = i == n - 2 ? B + (B - A) : Pt(P[i + 2]);
                emit(A, A + (B - prev) * (0.5 / 3), B - (next - A) * (0.5 / 3), B);
            }
        });
        return;
    }
    // An arc type with other than three vertices falls through to straight drawing.
    if (Type == stArc3P && n == 3) {
        // The quadratic curve from the first to the third vertex whose control
        // point is the middle one.
        curveThrough([&](const auto& P, auto emit) {
            using Pt = QPointF;
            const Pt p0(P[0]), p1(P[1]), p2(P[2]);
            // Raises the quadratic to a cubic with controls two thirds toward the middle: (0,0),
            // (3,3), (6,0) give (2,2) and (4,2).
            emit(p0, p0 + (p1 - p0) * (2.0 / 3), p2 + (p1 - p2) * (2.0 / 3), p2);
        });
        return;
    }
    // A closed shape with only two vertices is drawn as an open polyline.
    if (Closed && n > 2)
        surface.PolygonD(fp.data(), n);
    else
        surface.PolylineD(fp.data(), n);
}

bool TKPolyline::HitTest(double x, double y, double tolerance) const {
    for (size_t i = 0; i + 1 < Vertices.size(); ++i) {
        const TPointF& a = Vertices[i];
        const TPointF& b = Vertices[i + 1];
        // Repeated vertices are skipped; one vertex alone never hits.
        if (a.X == b.X && a.Y == b.Y) continue;
        if (SegmentDistance(x, y, a.X, a.Y, b.X, b.Y) <= tolerance) return true;
    }
    return false;
}

void TKPolyline::UpdateExtents() {
    if (Vertices.empty()) return;
    // Starting from the first vertex rather than the old box lets the box shrink.
    XMin = XMax = Vertices[0].X;
    YMin = YMax = Vertices[0].Y;
    for (const TPointF& v : Vertices) {
        XMin = std::min(XMin, v.X);
        XMax = std::max(XMax, v.X);
        YMin = std::min(YMin, v.Y);
        YMax = std::max(YMax, v.Y);
    }
}

void TKPolyline::Translate(double dx, double dy) {
    for (TPointF& v : Vertices) {
        v.X += dx;
        v.Y += dy;
    }
    UpdateExtents();
}

void TKPolyline::Scale(double sx, double sy, double cx, double cy) {
    for (TPointF& v : Vertices) ScalePt(v.X, v.Y, sx, sy, cx, cy);
    UpdateExtents();
}

void TKPolyline::Rotate(double degrees, double cx, double cy) {
    const Rot r(degrees);
    for (TPointF& v : Vertices) r.Apply(v.X, v.Y, cx, cy);
    UpdateExtents();
}

// ---- TKArc ----

void TKArc::Draw(TKDrawSurface& surface, double left, double right, double top, double bottom, int clientWidth,
                 int clientHeight) const {
    if (!Visible) return;
    const TKPixelMap m(left, right, top, bottom, clientWidth, clientHeight);
    if (!m.Valid) return;
    surface.SetPen(OutlineColor(), PenWidth, psSolid);
    // Drawn as two straight pieces meeting at the middle point.
    surface.LineD(m.X(X1), m.Y(Y1), m.X(X2), m.Y(Y2));
    surface.LineD(m.X(X2), m.Y(Y2), m.X(X3), m.Y(Y3));
}

bool TKArc::HitTest(double x, double y, double tolerance) const {
    // Reads the stored extents, so it matches the points only if UpdateExtents ran after their
    // last change.
    return XMin - tolerance <= x && x <= XMax + tolerance && YMin - tolerance <= y && y <= YMax + tolerance;
}

void TKArc::UpdateExtents() {
    XMin = std::min({X1, X2, X3});
    XMax = std::max({X1, X2, X3});
    YMin = std::min({Y1, Y2, Y3});
    YMax = std::max({Y1, Y2, Y3});
}

void TKArc::Translate(double dx, double dy) {
    X1 += dx;
    Y1 += dy;
    X2 += dx;
    Y2 += dy;
    X3 += dx;
    Y3 += dy;
    UpdateExtents();
}

void TKArc::Scale(double sx, double sy, double cx, double cy) {
    ScalePt(X1, Y1, sx, sy, cx, cy);
    ScalePt(X2, Y2, sx, sy, cx, cy);
    ScalePt(X3, Y3, sx, sy, cx, cy);
    UpdateExtents();
}

void TKArc::Rotate(double degrees, double cx, double cy) {
    const Rot r(degrees);
    r.Apply(X1, Y1, cx, cy);
    r.Apply(X2, Y2, cx, cy);
    r.Apply(X3, Y3, cx, cy);
    UpdateExtents();
}

// ---- TKBlock ----

TKBlock::~TKBlock() {
    // Deletes through the virtual destructor, so each shape's own operator delete runs and its
    // Extras entry is erased.
    for (TKShape* s : Shapes) delete s;
}
