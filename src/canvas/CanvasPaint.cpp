// Painting: the back buffer (background, grid, shapes) is rendered only when the
// drawing changed; every paint copies it and draws the live overlays over it.
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>

#include "canvas/CanvasModel.h"
#include "canvas/DrawSurface.h"
#include "platform/Formats.h"

namespace {

constexpr int kRenderCap = 500000;   // shapes drawn per render at most
constexpr int kThinPixels = 3;       // consecutive points closer than this are skipped
constexpr int kTextCell = 60;        // one text per cell of this many pixels
constexpr long long kMaxGridLines = 400; // per axis

// The back buffer is 96 dpi, the resolution MakeFont sizes texts for, so that a
// text drawn into it comes out at the size it measures.
constexpr int kDotsPerMeter96 = 3780;

// A grid step that gives at most kMaxGridLines lines over [lo, hi]: the given step
// or a 2-5-10 multiple of it.
double CapGridStep(double step, double lo, double hi) {
    for (int guard = 0; guard < 64; ++guard) {
        const double n = std::floor(hi / step) - std::floor(lo / step) + 1;
        if (n <= kMaxGridLines) return step;
        const double factor = n / kMaxGridLines;
        const double m = std::pow(10.0, std::floor(std::log10(factor)));
        const double f = factor / m;
        step *= (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10) * m;
    }
    return step;
}

// "0.#" or "0.###": the value rounded to that many decimals, without trailing zeros.
QString GridLabel(double v, int decimals) {
    std::string s = platform::FormatFixed(v, decimals);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    return QString::fromStdString(s);
}

} // namespace

double TCanvasModel::NiceGridStep(double span, int parts) {
    if (!(span > 0) || parts <= 0 || !std::isfinite(span)) return 1;
    const double raw = span / parts;
    const double m = std::pow(10.0, std::floor(std::log10(raw)));
    const double f = raw / m;
    if (f < 1.5) return m;
    if (f < 3.5) return 2 * m;
    if (f < 7.5) return 5 * m;
    return 10 * m;
}

void TCanvasModel::Refresh() {
    Dirty = true;
    Invalidate();
}

void TCanvasModel::RequestPaint() {
    Dirty.Soften();
    Invalidate();
}

bool TCanvasModel::RenderIfNeeded() {
    const int w = std::max(Width, 0), h = std::max(Height, 0);
    const bool sized = !BackBuffer.isNull() && BackBuffer.width() == w && BackBuffer.height() == h;
    if (!Dirty && sized) return false;
    if (sized && !Dirty.Whole() && cacheValid_ && DrawOverCache()) {
        Dirty = false;
        return false;
    }
    if (!sized) {
        BackBuffer = w > 0 && h > 0 ? QImage(w, h, QImage::Format_RGB32) : QImage();
        BackBuffer.setDotsPerMeterX(kDotsPerMeter96);
        BackBuffer.setDotsPerMeterY(kDotsPerMeter96);
    }
    ++RenderCount;
    changed_ = QRect(0, 0, w, h);
    cacheValid_ = false;
    tailDrawn_ = false;
    if (!BackBuffer.isNull()) {
        BackBuffer.fill(platform::ToQColor(BackColor));
        if (GridOnTop == 0) DrawGrid();
        DrawAllShapes();
        if (GridOnTop == 1) DrawGrid();
    }
    Dirty = false;
    return true;
}

void TCanvasModel::Paint(QPainter& painter) {
    RenderIfNeeded();
    if (!BackBuffer.isNull()) painter.drawImage(0, 0, BackBuffer);
    TKDrawSurface surface(painter, Width, Height, nullptr, BackColor);
    DrawOverlays(surface);
}

QRect TCanvasModel::TakeChangedPixels() {
    const QRect r = changed_;
    changed_ = QRect();
    return r;
}

void TCanvasModel::DrawAllShapes() {
    if (BackBuffer.isNull()) return;
    BackBuffer.bits(); // detach before the painter starts
    QPainter painter(&BackBuffer);
    TKDrawSurface surface(painter, BackBuffer.width(), BackBuffer.height(), &BackBuffer, BackColor);
    DrawShapePasses(surface);
}

std::vector<char> TCanvasModel::LayersShown() const {
    const size_t nbits = NextLayerId >= 0 ? size_t(NextLayerId) + 1 : 1;
    std::vector<char> shown(nbits, 0);
    for (const TKLayer* l : layers_)
        if (l->Visible && l->Id >= 0 && size_t(l->Id) < nbits) shown[l->Id] = 1;
    return shown;
}

TCanvasModel::ViewKey TCanvasModel::CurrentViewKey() const {
    return ViewKey{WorldLeft,     WorldRight,   WorldTop,     WorldBottom, Width,     Height,    BackColor,
                   GridVisible,   GridAutoScale, GridSpacingX, GridSpacingY, GridColor, GridOnTop, LayersShown()};
}

namespace {

// The first pass's test of whether a shape is drawn at all.
inline bool Passes(const TKShape* s, const std::vector<char>& shown, double L, double R, double T, double B) {
    if (!s || !s->Visible) return false;
    const int layer = s->Layer;
    if (layer < 0 || size_t(layer) >= shown.size() || !shown[layer]) return false;
    return !(s->XMax < L || s->XMin > R || s->YMax < B || s->YMin > T);
}

} // namespace

bool TCanvasModel::DrawRange(TKDrawSurface& surface, size_t from, size_t to, RenderState& st,
                             std::vector<uint32_t>* texts, const std::vector<char>& shown) {
    if (st.capped || from >= to) return true;
    const double L = WorldLeft, R = WorldRight, T = WorldTop, B = WorldBottom;
    const int W = Width < 1 ? 1 : Width, H = Height < 1 ? 1 : Height;
    const double p = (R - L) / W, half = p / 2;

    TColor lastC = 0, lastK = GetContrastColor(0);
    auto drawWithContrast = [&](TKShape* s) {
        const TColor c = s->PenFg;
        if (c != lastC) {
            lastC = c;
            lastK = GetContrastColor(c);
        }
        if (lastK != c) {
            s->PenFg = lastK; // for this call only: the stored colour never changes
            s->Draw(surface, L, R, T, B, W, H);
            s->PenFg = c;
        } else {
            s->Draw(surface, L, R, T, B, W, H);
        }
    };

    const TKPixelMap map(L, R, T, B, W, H);
    if (!map.Valid) return true;
    RefreshBlocks();
    const size_t blockSize = size_t(1) << kBlockShift;
    to = std::min(to, shapes_.size());
    for (size_t b = from >> kBlockShift; b < blocks_.size() && b * blockSize < to; ++b) {
        const Block& k = blocks_[b];
        if (k.empty || (!k.unbounded && (k.x1 < L || k.x0 > R || k.y1 < B || k.y0 > T))) continue;
        const size_t lo = std::max(from, b * blockSize), hi = std::min(to, (b + 1) * blockSize);
        for (size_t pos = lo; pos < hi; ++pos) {
            TKShape* s = shapes_[pos];
            if (!Passes(s, shown, L, R, T, B)) continue;
            const int type = s->Type;
            if (type == stText) {
                if (!texts) return false;
                texts->push_back(static_cast<uint32_t>(pos));
                continue;
            }
            if (type == stPoint && typeid(*s) == typeid(TKPoint)) {
                const auto* pt = static_cast<const TKPoint*>(s);
                const int px = SatTrunc((pt->X - L) / p), py = SatTrunc((T - pt->Y) / p);
                if (std::abs(int64_t(px) - st.lastX) < kThinPixels && std::abs(int64_t(py) - st.lastY) < kThinPixels)
                    continue;
                st.lastX = px;
                st.lastY = py;
            } else if (type != stRectangle && type != stLine && type != stPoint) {
                if ((s->XMax - s->XMin) < half && (s->YMax - s->YMin) < half) continue; // below a pixel
            }
            if (type == stLine && typeid(*s) == typeid(TKLine)) {
                // What TKLine::Draw does, with the mapping made once: track
                // segments are most of a survey plan.
                const auto* l = static_cast<const TKLine*>(s);
                const TColor c = s->PenFg;
                if (c != lastC) {
                    lastC = c;
                    lastK = GetContrastColor(c);
                }
                surface.SetPen(l->Selected ? clRed : lastK, l->PenWidth, psSolid);
                surface.LineD(map.X(l->X1), map.Y(l->Y1), map.X(l->X2), map.Y(l->Y2));
            } else {
                drawWithContrast(s);
            }
            if (++st.count >= kRenderCap) {
                st.capped = true;
                st.stopPos = pos;
                return true;
            }
        }
    }
    return true;
}

bool TCanvasModel::RangeHasTexts(size_t from, size_t to, const std::vector<char>& shown) const {
    to = std::min(to, shapes_.size());
    for (size_t pos = from; pos < to; ++pos) {
        const TKShape* s = shapes_[pos];
        if (s && s->Type == stText && Passes(s, shown, WorldLeft, WorldRight, WorldTop, WorldBottom)) return true;
    }
    return false;
}

bool TCanvasModel::LayerRedrawnOnTop(int layer) const {
    if (!volatileLayers_.count(layer)) return false;
    auto it = layerShapes_.find(layer);
    return it == layerShapes_.end() || it->second.live <= kVolatileLayerShapes;
}

size_t TCanvasModel::TailStart() const {
    const size_t n = shapes_.size();
    size_t start = n;
    if (volatileLayers_.empty()) return n;
    const size_t lo = n > kMaxTail ? n - kMaxTail : 0;
    for (size_t p = n; p-- > lo;) {
        const TKShape* s = shapes_[p];
        if (s && LayerRedrawnOnTop(s->Layer)) start = p;
    }
    return start;
}

QRect TCanvasModel::PixelBox(size_t from, size_t to, const std::vector<char>& shown) const {
    const double L = WorldLeft, R = WorldRight, T = WorldTop, B = WorldBottom;
    const int W = BackBuffer.width(), H = BackBuffer.height();
    const double sx = Width / (R - L), sy = Height / (T - B);
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    to = std::min(to, shapes_.size());
    for (size_t pos = from; pos < to; ++pos) {
        const TKShape* s = shapes_[pos];
        if (!Passes(s, shown, L, R, T, B)) continue;
        const bool curved = s->Type == stSpline || s->Type == stArc3P;
        const double m = std::clamp(s->PenWidth, 1, 1000) + 4;
        const double a = (std::min(s->XMin, s->XMax) - L) * sx - m, b = (std::max(s->XMin, s->XMax) - L) * sx + m;
        const double c = (T - std::max(s->YMin, s->YMax)) * sy - m, d = (T - std::min(s->YMin, s->YMax)) * sy + m;
        if (curved || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d))
            return QRect(0, 0, W, H);
        x0 = std::min(x0, a);
        x1 = std::max(x1, b);
        y0 = std::min(y0, c);
        y1 = std::max(y1, d);
    }
    const int l = static_cast<int>(std::clamp(std::floor(x0), 0.0, double(W)));
    const int r = static_cast<int>(std::clamp(std::ceil(x1) + 1, 0.0, double(W)));
    const int t = static_cast<int>(std::clamp(std::floor(y0), 0.0, double(H)));
    const int b = static_cast<int>(std::clamp(std::ceil(y1) + 1, 0.0, double(H)));
    if (l >= r || t >= b) return QRect(); // nothing of it in view
    return QRect(l, t, r - l, b - t);
}

void TCanvasModel::DrawTail(TKDrawSurface& surface, size_t from, const std::vector<char>& shown) {
    tailDrawn_ = false;
    const size_t n = shapes_.size();
    if (from >= n || baseState_.capped) return;
    // The box of client pixels the tail may touch is kept to take it off again.
    const QRect box = PixelBox(from, n, shown);
    if (box.isEmpty()) return;
    surface.Flush();
    tailSave_ = BackBuffer.copy(box);
    tailX_ = box.x();
    tailY_ = box.y();
    tailDrawn_ = true;
    RenderState st = baseState_;
    DrawRange(surface, from, n, st, nullptr, shown);
    surface.Flush();
}

void TCanvasModel::TakeTailOff() {
    if (!tailDrawn_) return;
    tailDrawn_ = false;
    const int w = tailSave_.width(), h = tailSave_.height();
    if (tailX_ + w > BackBuffer.width() || tailY_ + h > BackBuffer.height()) return;
    for (int y = 0; y < h; ++y)
        std::memcpy(BackBuffer.scanLine(tailY_ + y) + size_t(tailX_) * 4, tailSave_.constScanLine(y), size_t(w) * 4);
}

bool TCanvasModel::DrawOverCache() {
    const size_t n = shapes_.size();
    if (basePos_ > n || !WorldWindowValid()) return false;
    const ViewKey key = CurrentViewKey();
    if (!(key == cacheKey_)) return false;
    if (RangeHasTexts(basePos_, n, key.layersShown)) return false;
    if (tailDrawn_) changed_ |= QRect(tailX_, tailY_, tailSave_.width(), tailSave_.height());
    if (!baseState_.capped) changed_ |= PixelBox(basePos_, n, key.layersShown);
    TakeTailOff();
    const size_t top = std::max(basePos_, TailStart());
    BackBuffer.bits();
    QPainter painter(&BackBuffer);
    TKDrawSurface surface(painter, BackBuffer.width(), BackBuffer.height(), &BackBuffer, BackColor);
    RenderState st = baseState_;
    DrawRange(surface, basePos_, top, st, nullptr, key.layersShown); // nothing once the cap is reached
    baseState_ = st;
    basePos_ = top;
    DrawTail(surface, top, key.layersShown);
    return true;
}

void TCanvasModel::DrawShapePasses(TKDrawSurface& surface) {
    cacheValid_ = false;
    tailDrawn_ = false;
    if (!WorldWindowValid()) return;
    const std::vector<char> shown = LayersShown();
    const double L = WorldLeft, T = WorldTop;
    const int W = Width < 1 ? 1 : Width, H = Height < 1 ? 1 : Height;
    const double p = (WorldRight - L) / W;
    const size_t n = shapes_.size();

    // The shapes below the top stretch make the cached plan; the top stretch is
    // drawn over it so that it can be taken off again. Texts go above every other
    // shape and a grid on top above all of them: with either, later shapes cannot
    // be drawn over the cache, and the plan is drawn in one go.
    const bool gridOver = GridVisible && GridOnTop == 1;
    const size_t top = gridOver ? n : TailStart();
    std::vector<uint32_t> texts;
    RenderState st;
    DrawRange(surface, 0, top, st, &texts, shown);
    const bool textsAbove = RangeHasTexts(st.capped ? st.stopPos + 1 : top, n, shown);
    if (texts.empty() && !textsAbove && !gridOver) {
        basePos_ = top;
        baseState_ = st;
        cacheKey_ = CurrentViewKey();
        cacheValid_ = true;
        DrawTail(surface, top, shown);
        return;
    }
    DrawRange(surface, top, n, st, &texts, shown);
    if (st.capped) { // the texts past the point where the first pass stopped
        std::vector<uint32_t> kept;
        for (uint32_t pos : texts)
            if (pos < st.stopPos) kept.push_back(pos);
        texts.swap(kept);
        for (size_t pos = st.stopPos + 1; pos < n; ++pos)
            if (shapes_[pos] && shapes_[pos]->Type == stText && Passes(shapes_[pos], shown, L, WorldRight, T, WorldBottom))
                texts.push_back(static_cast<uint32_t>(pos));
    }

    // Texts last, above every other shape, one per 60-pixel cell. The counter is
    // tested after each drawn shape, as in the first pass.
    if (texts.empty()) return;
    const int cols = W / kTextCell + 2, rows = H / kTextCell + 2;
    std::vector<char> taken(size_t(cols) * rows, 0);
    TColor lastC = 0, lastK = GetContrastColor(0);
    for (uint32_t pos : texts) {
        auto* t = dynamic_cast<TKText*>(shapes_[pos]);
        if (!t) continue;
        const int px = SatTrunc((t->X - L) / p), py = SatTrunc((T - t->Y) / p);
        const int col = std::clamp(px / kTextCell, 0, cols - 1), row = std::clamp(py / kTextCell, 0, rows - 1);
        char& cell = taken[size_t(row) * cols + col];
        if (cell) continue;
        cell = 1;
        const TColor c = t->PenFg;
        if (c != lastC) {
            lastC = c;
            lastK = GetContrastColor(c);
        }
        t->PenFg = lastK; // for this call only: the stored colour never changes
        t->Draw(surface, L, WorldRight, T, WorldBottom, W, H);
        t->PenFg = c;
        if (++st.count >= kRenderCap) break;
    }
}

void TCanvasModel::DrawGrid() {
    if (!GridVisible || BackBuffer.isNull() || !WorldWindowValid()) return;
    const double L = WorldLeft, R = WorldRight, T = WorldTop, B = WorldBottom;
    const double spanX = R - L, spanY = T - B;
    // A window narrower than the doubles can resolve at its position gets no grid.
    const double minX = std::max(1e-9, 1e-9 * std::max(std::abs(L), std::abs(R)));
    const double minY = std::max(1e-9, 1e-9 * std::max(std::abs(B), std::abs(T)));
    if (spanX < minX || spanY < minY) return;
    double sx, sy;
    if (!GridAutoScale && GridSpacingX > 0 && GridSpacingY > 0 && std::isfinite(GridSpacingX) &&
        std::isfinite(GridSpacingY)) {
        sx = GridSpacingX;
        sy = GridSpacingY;
    } else {
        sx = sy = NiceGridStep(spanX, 4);
    }
    sx = CapGridStep(sx, L, R);
    sy = CapGridStep(sy, B, T);

    BackBuffer.bits();
    QPainter painter(&BackBuffer);
    TKDrawSurface surface(painter, BackBuffer.width(), BackBuffer.height(), &BackBuffer, BackColor);
    auto pxX = [&](double x) { return (x - L) * Width / spanX; };
    auto pxY = [&](double y) { return (T - y) * Height / spanY; };

    // Lines by integer index, so the loop always ends and no error accumulates.
    const long long kx0 = static_cast<long long>(std::floor(L / sx)), kx1 = static_cast<long long>(std::floor(R / sx));
    const long long ky0 = static_cast<long long>(std::floor(B / sy)), ky1 = static_cast<long long>(std::floor(T / sy));
    surface.SetPen(GridColor, 1, psDot);
    for (long long k = kx0; k <= kx1; ++k) {
        const double x = k * sx;
        if (x > R) break;
        surface.LineD(pxX(x), pxY(T), pxX(x), pxY(B));
    }
    for (long long k = ky0; k <= ky1; ++k) {
        const double y = k * sy;
        if (y > T) break;
        surface.LineD(pxX(L), pxY(y), pxX(R), pxY(y));
    }

    // Labels along the bottom and the left edge.
    surface.SetPen(clBlack, 1, psSolid);
    surface.SetFont(QStringLiteral("Tahoma"), 8);
    surface.SetFontColor(clBlack);
    const int decX = sx >= 1 ? 1 : 3, decY = sy >= 1 ? 1 : 3;
    for (long long k = kx0; k <= kx1; ++k) {
        const double x = k * sx;
        if (x > R) break;
        const int px = SatTrunc(pxX(x));
        if (px > 4 && px <= Width - 50) {
            const QString t = GridLabel(x, decX);
            const int w = surface.TextWidth(t), h = surface.TextHeight(t), hw = w / 2;
            surface.FillRect(px - hw - 2, Height - h - 4, px + hw + 2, Height - 2, clWhite);
            surface.TextOut(px - hw, Height - h - 3, t);
        }
    }
    for (long long k = ky0; k <= ky1; ++k) {
        const double y = k * sy;
        if (y > T) break;
        const int py = SatTrunc(pxY(y));
        if (py > 14 && py <= Height - 20) {
            const QString t = GridLabel(y, decY);
            const int w = surface.TextWidth(t), h = surface.TextHeight(t), hh = h / 2;
            surface.FillRect(2, py - hh - 1, w + 6, py + hh + 1, clWhite);
            surface.TextOut(4, py - hh, t);
        }
    }

    // Axes through the origin when it lies strictly inside the window.
    if (L < 0 && 0 < R && B < 0 && 0 < T) {
        surface.SetPen(clRed, 1, psSolid);
        const int ox = SatTrunc(pxX(0)), oy = SatTrunc(pxY(0));
        surface.Line(0, oy, Width, oy);
        surface.Line(ox, 0, ox, Height);
    }
    surface.SetBrush(clWhite, bsClear);
}
