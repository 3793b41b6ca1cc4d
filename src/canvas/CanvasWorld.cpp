// The world window: mapping to client pixels, fitting, zooming, panning, the
// aspect rule on resize, and the background colour with its contrast rule.
#include <algorithm>
#include <cmath>

#include "canvas/CanvasModel.h"
#include "canvas/DrawSurface.h"

namespace {

bool Finite4(double a, double b, double c, double d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// Integer weights per thousand. Example: pure red gives 299 * 255 / 1000 = 76, and white gives
// 255.
int Luminance(TColor c) {
    return (299 * platform::ColorRed(c) + 587 * platform::ColorGreen(c) + 114 * platform::ColorBlue(c)) / 1000;
}

// System colours (top byte set) are compared by the colour they stand for.
TColor Resolved(TColor c) { return (static_cast<uint32_t>(c) & 0xFF000000u) ? platform::ColorToRGB(c) : c; }

} // namespace

// Each span is tested as well, because the difference of two finite values can overflow to
// infinity.
bool TCanvasModel::WorldWindowValid() const {
    if (!Finite4(WorldLeft, WorldRight, WorldTop, WorldBottom)) return false;
    const double sx = WorldRight - WorldLeft, sy = WorldTop - WorldBottom;
    return sx > 0 && sy > 0 && std::isfinite(sx) && std::isfinite(sy);
}

// Screen y grows downward, so WorldTop maps to row 0. Example: a window from 0 to 100 on a client
// 200 pixels wide maps x = 25 to px 50.
bool TCanvasModel::WorldToScreen(double x, double y, int& px, int& py) const {
    if (!WorldWindowValid()) {
        px = py = 0;
        return false;
    }
    px = SatTrunc((x - WorldLeft) * Width / (WorldRight - WorldLeft));
    py = SatTrunc((WorldTop - y) * Height / (WorldTop - WorldBottom));
    return true;
}

// No validity test here; a non-positive client size is treated as 1 pixel.
void TCanvasModel::ScreenToWorld(int px, int py, double& x, double& y) const {
    const int w = Width <= 0 ? 1 : Width, h = Height <= 0 ? 1 : Height;
    x = WorldLeft + px * (WorldRight - WorldLeft) / w;
    y = WorldTop - py * (WorldTop - WorldBottom) / h;
}

int TCanvasModel::WorldToAbsX(double x) const {
    int px = 0, py = 0;
    WorldToScreen(x, 0, px, py);
    return px;
}

int TCanvasModel::WorldToAbsY(double y) const {
    int px = 0, py = 0;
    WorldToScreen(0, y, px, py);
    return py;
}

// Shapes are skipped when invisible, non-finite, beyond 1e15, or with inverted extents. The box
// gets a 5% margin on each side, and then its short dimension is widened to the client's aspect.
void TCanvasModel::WorldExtents() {
    // Nothing to fit keeps the window where it is: jumping to the origin would
    // lose the operator's place on a projected plan far from it.
    auto stay = [this] {
        Dirty = true;
        Invalidate();
    };
    if (live_ == 0) return stay();
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
    bool any = false;
    for (const TKShape* s : shapes_) {
        if (!s || !s->Visible) continue;
        if (!Finite4(s->XMin, s->XMax, s->YMin, s->YMax)) continue;
        if (s->XMin < -1e15 || s->XMax > 1e15 || s->YMin < -1e15 || s->YMax > 1e15) continue;
        if (s->XMin > s->XMax || s->YMin > s->YMax) continue;
        minX = std::min(minX, s->XMin);
        maxX = std::max(maxX, s->XMax);
        minY = std::min(minY, s->YMin);
        maxY = std::max(maxY, s->YMax);
        any = true;
    }
    if (!any) return stay();
    // Both spans must be zero for this case. A vertical line has a zero width but a positive
    // height, so it falls through to the aspect fit below.
    if (minX >= maxX && minY >= maxY) {
        // A single point: centre it and keep the scale (the default one when the
        // window is unusable).
        const bool ok = WorldWindowValid();
        const double w = ok ? GetWorldWidth() : 1000, h = ok ? GetWorldHeight() : 1000;
        WorldLeft = minX - w / 2;
        WorldRight = minX + w / 2;
        WorldBottom = minY - h / 2;
        WorldTop = minY + h / 2;
        return stay();
    }
    const double mx = (maxX - minX) * 0.05, my = (maxY - minY) * 0.05;
    minX -= mx;
    maxX += mx;
    minY -= my;
    maxY += my;
    const double spanX = maxX - minX, spanY = maxY - minY;
    const double a = double(std::max(Width, 1)) / std::max(Height, 1);
    // A flat drawing (one horizontal line) is fitted by its width.
    const double r = spanY <= 0 ? HUGE_VAL : spanX / spanY;
    // Example: a 100 by 50 box on a square client gives r = 2 > a = 1, so the height grows to 100
    // about its centre.
    if (r > a) {
        const double cy = (minY + maxY) / 2, h = spanX / a;
        minY = cy - h / 2;
        maxY = cy + h / 2;
    } else {
        const double cx = (minX + maxX) / 2, w = spanY * a;
        minX = cx - w / 2;
        maxX = cx + w / 2;
    }
    WorldLeft = minX;
    WorldRight = maxX;
    WorldBottom = minY;
    WorldTop = maxY;
    Dirty = true;
    Invalidate();
}

// s = 1 - factor, clamped to between 0.1 and 10. Factor 0.2 leaves 0.8 of the width, -1 doubles
// it, and any factor of 1 or more gives 0.1. The height is derived from the new width and the
// client aspect. rx and ry keep (cx, cy) at the same fraction of the window.
void TCanvasModel::WorldZoom(int, double factor, double cx, double cy) {
    if (!std::isfinite(factor) || !std::isfinite(cx) || !std::isfinite(cy)) return;
    if (!Finite4(WorldLeft, WorldRight, WorldTop, WorldBottom)) return;
    double s = 1 - factor;
    if (s <= 0) s = 0.1;
    if (s > 10) s = 10;
    double w = GetWorldWidth(), h = GetWorldHeight();
    if (!(w > 0) || !std::isfinite(w)) w = 1;
    if (!(h > 0) || !std::isfinite(h)) h = 1;
    const double a = double(std::max(Width, 1)) / std::max(Height, 1);
    const double newW = w * s, newH = newW / a;
    const double rx = (cx - WorldLeft) / w, ry = (cy - WorldBottom) / h;
    WorldLeft = cx - newW * rx;
    WorldRight = cx + (1 - rx) * newW;
    WorldBottom = cy - newH * ry;
    WorldTop = cy + (1 - ry) * newH;
    Dirty = true;
    Invalidate();
}

void TCanvasModel::WorldPan(double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    WorldLeft += dx;
    WorldRight += dx;
    WorldBottom += dy;
    WorldTop += dy;
    // The cached plan is moved with the window where the move allows it.
    Dirty.Soften();
    Invalidate();
}

void TCanvasModel::WorldPanWhole(double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy) || !WorldWindowValid()) return;
    // The move is rounded to whole pixels. Example: 1000 world units across 500 pixels is 2 per
    // pixel, so dx = 5 becomes round(2.5) * 2 = 6.
    const double px = GetWorldWidth() / std::max(Width, 1), py = GetWorldHeight() / std::max(Height, 1);
    WorldPan(std::round(dx / px) * px, std::round(dy / py) * py);
}

void TCanvasModel::WorldSet(double left, double top, double right, double bottom) {
    // The order of the sides is not checked; an inverted window makes WorldWindowValid false.
    if (!Finite4(left, top, right, bottom)) return;
    WorldLeft = left;
    WorldTop = top;
    WorldRight = right;
    WorldBottom = bottom;
    Dirty = true;
    Invalidate();
}

void TCanvasModel::Resize(int width, int height) {
    Width = width;
    Height = height;
    // The centre is kept, and the dimension that is short for the new aspect is widened. A
    // non-positive size is stored without adjusting the window.
    if (width > 0 && height > 0 && Finite4(WorldLeft, WorldRight, WorldTop, WorldBottom)) {
        const double a = double(width) / height;
        const double spanX = WorldRight - WorldLeft, spanY = WorldTop - WorldBottom;
        const double cx = (WorldLeft + WorldRight) / 2, cy = (WorldBottom + WorldTop) / 2;
        // A flat drawing (one horizontal line) is fitted by its width.
    const double r = spanY <= 0 ? HUGE_VAL : spanX / spanY;
        if (r > a) {
            WorldBottom = cy - spanX / a / 2;
            WorldTop = cy + spanX / a / 2;
        } else {
            WorldLeft = cx - spanY * a / 2;
            WorldRight = cx + spanY * a / 2;
        }
    }
    Dirty = true;
}

void TCanvasModel::SetBackColor(TColor c) {
    // Setting the same colour returns before Dirty and the repaint.
    if (c == BackColor) return;
    BackColor = c;
    Dirty = true;
    RepaintNow();
}

// Both colours are dark: white is returned. Both are light: black. Nearly equal: black or white by
// the background's luminance. Otherwise the colour itself. Example: grey 128 on grey 140 differs
// by 36 < 60, and 140 > 128, so black is returned.
TColor TCanvasModel::GetContrastColor(TColor c) const {
    const TColor f = Resolved(c), b = Resolved(BackColor);
    const int lf = Luminance(f), lb = Luminance(b);
    if (lf < 50 && lb < 50) return clWhite;
    if (lf > 200 && lb > 200) return clBlack;
    const int diff = std::abs(platform::ColorRed(f) - platform::ColorRed(b)) +
                     std::abs(platform::ColorGreen(f) - platform::ColorGreen(b)) +
                     std::abs(platform::ColorBlue(f) - platform::ColorBlue(b));
    if (diff < 60) return lb > 128 ? clBlack : clWhite;
    return c;
}
