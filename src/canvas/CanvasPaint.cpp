// Painting: the back buffer (background, grid, shapes) is rendered only when the
// drawing changed; every paint copies it and draws the live overlays over it.
#include <QFontMetrics>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>

#include "canvas/CanvasModel.h"
#include "canvas/DrawSurface.h"
#include "platform/Formats.h"
#include "platform/Sanitizer.h"

namespace {

constexpr int kRenderCap = 500000;   // shapes drawn per render at most
constexpr int kThinPixels = 3;       // consecutive points closer than this are skipped
constexpr int kTextCell = 60;        // one text per cell of this many pixels
constexpr long long kMaxGridLines = 400; // per axis

// The back buffer is 96 dpi, the resolution MakeFont sizes texts for, so that a
// text drawn into it comes out at the size it measures.
constexpr int kDotsPerMeter96 = 3780;
// The strokes a piece's list keeps room for between scrolls.
constexpr size_t kKeptStrokes = size_t(1) << 16;
// Rows or columns inward of a strip that a move uncovers that the scroll's walk
// lists along with it: lines that enter or leave draw a pixel or two in.
constexpr int kNearPixels = 2;
// Pixels of the back buffer's store past each of its edges: a scroll moves the
// buffer's window over them, and only one that leaves the store moves pixels.
constexpr int kStoreMargin = 64;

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

// Where the dots of a grid line fall: the world's pixel lattice counted at the
// window's edge, so that a window moved by whole pixels moves the dots with it.
int64_t DotPhase(double edge, double pixel) {
    const double a = std::round(edge / pixel);
    return std::isfinite(a) ? static_cast<int64_t>(std::fmod(a, 3.0)) : 0;
}

constexpr int kNoPixel = INT_MIN;
// How far a label's glyphs may spill past the box it fills.
constexpr int kLabelSpill = 4;

// Where the grid puts its lines, axes and labels in one window of w x h client
// pixels, with steps gx and gy: the drawing and a scroll's reckoning of what
// moved with the pixels read them from this one place.
struct GridPlan {
    double l, r, t, b, gx, gy;
    int w, h;
    // The lines by integer index, so that a loop over them always ends and no
    // error accumulates.
    long long kx0, kx1, ky0, ky1;
    GridPlan(double left, double right, double top, double bottom, double stepX, double stepY, int width, int height)
        : l(left), r(right), t(top), b(bottom), gx(stepX), gy(stepY), w(width), h(height),
          kx0(static_cast<long long>(std::floor(left / stepX))), kx1(static_cast<long long>(std::floor(right / stepX))),
          ky0(static_cast<long long>(std::floor(bottom / stepY))), ky1(static_cast<long long>(std::floor(top / stepY))) {}
    // The client column of vertical line k, the row of horizontal line k; kNoPixel
    // where the window draws no such line.
    int Column(long long k) const {
        const double x = k * gx;
        return k < kx0 || k > kx1 || x > r ? kNoPixel : SatTrunc((x - l) * w / (r - l));
    }
    int Row(long long k) const {
        const double y = k * gy;
        return k < ky0 || k > ky1 || y > t ? kNoPixel : SatTrunc((t - y) * h / (t - b));
    }
    int64_t ColumnPhase() const { return DotPhase(-t, (t - b) / h); } // of the dots down a column
    int64_t RowPhase() const { return DotPhase(l, (r - l) / w); }     // of the dots along a row
    // The axes through the origin, drawn when it lies strictly inside the window.
    bool HasAxes() const { return l < 0 && 0 < r && b < 0 && 0 < t; }
    int AxisColumn() const { return HasAxes() ? SatTrunc((0 - l) * w / (r - l)) : kNoPixel; }
    int AxisRow() const { return HasAxes() ? SatTrunc((t - 0) * h / (t - b)) : kNoPixel; }
    // A column's label stands along the bottom edge, a row's along the left one,
    // away from the corners; the box it fills for a text of that size.
    bool ColumnLabeled(int px) const { return px != kNoPixel && px > 4 && px <= w - 50; }
    bool RowLabeled(int py) const { return py != kNoPixel && py > 14 && py <= h - 20; }
    QRect ColumnLabelBox(int px, int textW, int textH) const {
        const int hw = textW / 2;
        return QRect(px - hw - 2, h - textH - 4, 2 * hw + 4, textH + 2);
    }
    static QRect RowLabelBox(int py, int textW, int textH) {
        const int hh = textH / 2;
        return QRect(2, py - hh - 1, textW + 4, 2 * hh + 2);
    }
    static QRect Spilled(const QRect& box) { return box.adjusted(-kLabelSpill, -kLabelSpill, kLabelSpill, kLabelSpill); }
};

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
    if (sized && !Dirty.Whole() && cacheValid_ && ShiftCache() && DrawOverCache()) {
        Dirty = false;
        return false;
    }
    if (!sized) SizeStore(w, h);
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

namespace {

// A back buffer's hold on its store: the store's memory lives while any copy
// of the buffer does.
void ReleaseStore(void* hold) { delete static_cast<std::shared_ptr<uchar[]>*>(hold); }

} // namespace

void TCanvasModel::SizeStore(int w, int h) {
    store_.reset();
    BackBuffer = QImage();
    if (w <= 0 || h <= 0) return;
    storeW_ = w + 2 * kStoreMargin;
    storeH_ = h + 2 * kStoreMargin;
    store_.reset(new (std::nothrow) uchar[size_t(storeW_) * storeH_ * 4]);
    if (!store_) return;
    ViewStore(kStoreMargin, kStoreMargin, w, h);
}

void TCanvasModel::ViewStore(int x, int y, int w, int h) {
    BackBuffer = QImage(StoreAt(x, y), w, h, qsizetype(storeW_) * 4, QImage::Format_RGB32, ReleaseStore,
                        new std::shared_ptr<uchar[]>(store_));
    BackBuffer.setDotsPerMeterX(kDotsPerMeter96);
    BackBuffer.setDotsPerMeterY(kDotsPerMeter96);
    viewX_ = x;
    viewY_ = y;
    if (platform::kAddressSanitizer) {
        // The margin is valid memory but no part of the buffer: under the
        // sanitizer a drawing that strays past the buffer's edge is reported
        // instead of landing there unseen.
        platform::PoisonMemory(store_.get(), size_t(storeW_) * storeH_ * 4);
        for (int i = 0; i < h; ++i) platform::UnpoisonMemory(StoreAt(x, y + i), size_t(w) * 4);
    }
}

void TCanvasModel::MovePixels(int kx, int ky) {
    const int W = BackBuffer.width(), H = BackBuffer.height();
    // The back buffer leaves the store when it was written to while a copy of
    // it was held, and a copy held now keeps its pixels: either way the buffer
    // goes to a new store, and the old one stays with the copies.
    if (!store_ || !BackBuffer.isDetached() || BackBuffer.constBits() != StoreAt(viewX_, viewY_)) {
        const QImage own = BackBuffer;
        SizeStore(W, H);
        if (BackBuffer.isNull()) return;
        for (int y = 0; y < H; ++y) std::memcpy(BackBuffer.scanLine(y), own.constScanLine(y), size_t(W) * 4);
    }
    const int x = viewX_ + kx, y = viewY_ + ky;
    if (x >= 0 && y >= 0 && x + W <= storeW_ && y + H <= storeH_) {
        // The pixels stay; the window moves over them.
        ViewStore(x, y, W, H);
        return;
    }
    // Back to the middle, taking the pixels along: new (x, y) of the window in
    // the middle is old (x + kx, y + ky) of the window where it was.
    const int mx = (storeW_ - W) / 2, my = (storeH_ - H) / 2;
    const int sx = viewX_ + std::max(0, kx), dx = mx + std::max(0, -kx);
    const int sy = viewY_ + std::max(0, ky), dy = my + std::max(0, -ky);
    const int rows = H - std::abs(ky);
    const size_t rowBytes = size_t(W - std::abs(kx)) * 4;
    platform::UnpoisonMemory(store_.get(), size_t(storeW_) * storeH_ * 4); // the pixels land in the margin
    auto row = [&](int i) { std::memmove(StoreAt(dx, dy + i), StoreAt(sx, sy + i), rowBytes); };
    if (dy <= sy)
        for (int i = 0; i < rows; ++i) row(i);
    else
        for (int i = rows; i-- > 0;) row(i);
    ViewStore(mx, my, W, H);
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

namespace {

// The plan's contrast colour for a pen colour, kept for the last one asked:
// a track's segments share one.
class ContrastPen {
public:
    explicit ContrastPen(const TCanvasModel& model) : model_(model), k_(model.GetContrastColor(0)) {}
    TColor Of(TColor c) {
        if (c != c_) {
            c_ = c;
            k_ = model_.GetContrastColor(c);
        }
        return k_;
    }

private:
    const TCanvasModel& model_;
    TColor c_ = 0, k_;
};

// A shape drawn with its pen in colour k for this call only: the stored colour never changes.
void DrawInColour(TKShape* s, TColor k, TKDrawSurface& surface, double L, double R, double T, double B, int W, int H) {
    const TColor c = s->PenFg;
    if (k != c) {
        s->PenFg = k;
        s->Draw(surface, L, R, T, B, W, H);
        s->PenFg = c;
    } else {
        s->Draw(surface, L, R, T, B, W, H);
    }
}

// Calls f(pos, mask) for every position of the picks in order; false when f
// stopped it by returning false. The runs a walk picks lie far apart in memory,
// and reading their shapes is most of its cost: the shapes of the pick
// kPicksAhead on are asked for before they are read, and the list's entries of
// the one twice as far on before those.
constexpr size_t kPicksAhead = 8;
template <class Picks, class F>
bool ForEachPicked(const Picks& picks, TKShape* const* shapes, F f) {
    const size_t n = picks.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + 2 * kPicksAhead < n) __builtin_prefetch(shapes + picks[i + 2 * kPicksAhead].from);
        if (i + kPicksAhead < n)
            for (size_t pos = picks[i + kPicksAhead].from; pos < picks[i + kPicksAhead].to; ++pos) {
                // A shape's fields that the walks read span two cache lines.
                const char* c = reinterpret_cast<const char*>(shapes[pos]);
                __builtin_prefetch(c);
                __builtin_prefetch(c + 64);
            }
        const auto& p = picks[i];
        for (size_t pos = p.from; pos < p.to; ++pos)
            if (!f(pos, p.mask)) return false;
    }
    return true;
}

// Fractional client pixels beyond which a line's pixels are not reckoned.
constexpr double kFarPixel = 1e15;

// The pixel a fractional client coordinate within kFarPixel lies in, as the
// surface's lines put their ends there (SatFloor): a line far outside the
// client is clipped before it is drawn, which keeps its pixels between those of
// its ends.
inline int64_t PixelOf(double v) {
    const int64_t t = static_cast<int64_t>(v);
    return t - (static_cast<double>(t) > v);
}

// The client pixels, inclusive, that the surface's line of pen width `width`
// between the fractional pixels (x1, y1) and (x2, y2) may write: the pixels its
// ends lie in, and the round pen's dot around them, which reaches w / 2 pixels
// left and up and (w - 1) / 2 right and down. False when an end is not finite
// or lies beyond kFarPixel.
struct PixelSpan {
    int64_t l, t, r, b;
};
inline bool LineWrites(double x1, double y1, double x2, double y2, int width, PixelSpan& span) {
    if (!(std::abs(x1) < kFarPixel && std::abs(y1) < kFarPixel && std::abs(x2) < kFarPixel &&
          std::abs(y2) < kFarPixel))
        return false;
    const int w = width < 1000 ? width : 1000;
    const int before = w <= 1 ? 0 : w / 2, after = w <= 1 ? 0 : (w - 1) / 2;
    const bool xs = x1 <= x2, ys = y1 <= y2;
    span = PixelSpan{PixelOf(xs ? x1 : x2) - before, PixelOf(ys ? y1 : y2) - before,
                     PixelOf(xs ? x2 : x1) + after, PixelOf(ys ? y2 : y1) + after};
    return true;
}

// Asks for the memory of `count` items from `at` before it is read, a cache
// line at a time.
template <class T>
void Fetch(const T* at, size_t count) {
    if (count == 0) return;
    const char* c = reinterpret_cast<const char*>(at);
    const size_t bytes = count * sizeof(T);
    for (size_t off = 0; off < bytes; off += 64) __builtin_prefetch(c + off);
    __builtin_prefetch(c + bytes - 1);
}

// Empties a list that a scroll fills again; one that once held a rare flood of
// entries does not keep its room.
template <class T>
void EmptyList(std::vector<T>& list) {
    if (list.capacity() > kKeptStrokes) std::vector<T>().swap(list);
    list.clear();
}

// Rectangles of the client in world units of the window whose left and top
// edges are (left, top) at pw by ph world units a pixel, for the tests of which
// of them a box may touch.
class WorldRects {
public:
    WorldRects(const std::vector<QRect>& rects, double left, double top, double pw, double ph)
        : pixel_(std::max(pw, ph)) {
        boxes_.reserve(rects.size());
        for (const QRect& r : rects)
            boxes_.push_back(Box{left + r.left() * pw, top - (r.top() + r.height()) * ph,
                                 left + (r.left() + r.width()) * pw, top - r.top() * ph});
    }
    // Of the rectangles first + i for the bits i of `among`, those that a pen
    // reaching `reach` pixels past the box [x0, x1] x [y0, y1] may touch.
    uint64_t Meeting(size_t first, uint64_t among, double x0, double y0, double x1, double y1, double reach) const {
        const double m = reach * pixel_;
        uint64_t met = 0;
        for (uint64_t bits = among; bits; bits &= bits - 1) {
            const int i = __builtin_ctzll(bits);
            const Box& q = boxes_[first + i];
            if (!(x1 + m < q.x0 || x0 - m > q.x1 || y1 + m < q.y0 || y0 - m > q.y1)) met |= uint64_t(1) << i;
        }
        return met;
    }

private:
    struct Box {
        double x0, y0, x1, y1;
    };
    std::vector<Box> boxes_;
    double pixel_;
};

} // namespace

template <class BlockTest, class BoxTest>
void TCanvasModel::FindRuns(size_t end, const std::vector<uint32_t>* list, BlockTest block, BoxTest test,
                            std::vector<Pick>& picks) const {
    constexpr size_t kSpansPerBlock = size_t(1) << (kBlockShift - kSpanShift);
    constexpr size_t kRunsPerSpan = size_t(1) << (kSpanShift - kRunShift);
    struct Entered {
        size_t index;
        uint64_t mask;
    };
    std::vector<Entered> blocks, spans;
    const size_t listed = list ? list->size() : blocks_.size();
    for (size_t i = 0; i < listed; ++i) {
        const size_t b = list ? (*list)[i] : i;
        if (b >= blocks_.size() || (b << kBlockShift) >= end) break;
        if (const uint64_t m = block(b, blocks_[b])) {
            blocks.push_back(Entered{b, m});
            const size_t h = b * kSpansPerBlock;
            if (h < spans_.size()) Fetch(&spans_[h], std::min(kSpansPerBlock, spans_.size() - h));
        }
    }
    for (const Entered& e : blocks) {
        for (size_t h = e.index * kSpansPerBlock; h < (e.index + 1) * kSpansPerBlock && h < spans_.size() &&
                                                  (h << kSpanShift) < end;
             ++h) {
            if (const uint64_t m = test(spans_[h], e.mask)) {
                spans.push_back(Entered{h, m});
                const size_t r = h * kRunsPerSpan;
                if (r < runs_.size()) Fetch(&runs_[r], std::min(kRunsPerSpan, runs_.size() - r));
            }
        }
    }
    for (const Entered& e : spans)
        for (size_t r = e.index * kRunsPerSpan; r < (e.index + 1) * kRunsPerSpan && r < runs_.size() &&
                                                (r << kRunShift) < end;
             ++r)
            if (const uint64_t m = test(runs_[r], e.mask))
                picks.push_back(Pick{r << kRunShift, std::min(end, (r + 1) << kRunShift), m});
}

bool TCanvasModel::LeftOut(const TKShape* s, RenderState& st, double L, double T, double p) {
    const int type = s->Type;
    if (type == stPoint && typeid(*s) == typeid(TKPoint)) {
        const auto* pt = static_cast<const TKPoint*>(s);
        const int px = SatFloor((pt->X - L) / p), py = SatFloor((T - pt->Y) / p);
        if (std::abs(int64_t(px) - st.lastX) < kThinPixels && std::abs(int64_t(py) - st.lastY) < kThinPixels)
            return true;
        st.lastX = px;
        st.lastY = py;
        return false;
    }
    if (type != stRectangle && type != stLine && type != stPoint)
        return (s->XMax - s->XMin) < p / 2 && (s->YMax - s->YMin) < p / 2;
    return false;
}

bool TCanvasModel::DrawRange(TKDrawSurface& surface, size_t from, size_t to, RenderState& st,
                             std::vector<uint32_t>* texts, const std::vector<char>& shown) {
    if (st.capped || from >= to) return true;
    const double L = WorldLeft, R = WorldRight, T = WorldTop, B = WorldBottom;
    const int W = Width < 1 ? 1 : Width, H = Height < 1 ? 1 : Height;
    const double p = (R - L) / W;
    const TKPixelMap map(L, R, T, B, W, H);
    if (!map.Valid) return true;
    ContrastPen contrast(*this);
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
            if (s->Type == stText) {
                if (!texts) return false;
                texts->push_back(static_cast<uint32_t>(pos));
                continue;
            }
            if (LeftOut(s, st, L, T, p)) continue;
            if (s->Type == stLine && typeid(*s) == typeid(TKLine)) {
                // What TKLine::Draw does, with the mapping made once: track
                // segments are most of a survey plan.
                const auto* l = static_cast<const TKLine*>(s);
                const TColor k = contrast.Of(s->PenFg);
                surface.SetPen(l->Selected ? clRed : k, l->PenWidth, psSolid);
                surface.LineD(map.X(l->X1), map.Y(l->Y1), map.X(l->X2), map.Y(l->Y2));
            } else {
                DrawInColour(s, contrast.Of(s->PenFg), surface, L, R, T, B, W, H);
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

TCanvasModel::Stroke TCanvasModel::LineStroke(const TKLine* l, size_t pos, const TKPixelMap& map, TColor pen) {
    return Stroke{map.X(l->X1), map.Y(l->Y1), map.X(l->X2), map.Y(l->Y2),
                  l->Selected ? clRed : pen, l->PenWidth, uint32_t(pos), true};
}

bool TCanvasModel::ListPieces(Pieces& pieces, size_t to, const std::vector<char>& shown) {
    const double L = WorldLeft, R = WorldRight, T = WorldTop, B = WorldBottom;
    const int W = Width < 1 ? 1 : Width, H = Height < 1 ? 1 : Height;
    const double p = (R - L) / W;
    const TKPixelMap map(L, R, T, B, W, H);
    std::vector<std::vector<Stroke>>& lists = *pieces.strokes;
    if (lists.size() < pieces.rects.size()) lists.resize(pieces.rects.size());
    for (size_t i = pieces.from; i < pieces.rects.size(); ++i) EmptyList(lists[i]);
    if (!map.Valid) return true;
    ContrastPen contrast(*this);
    RefreshBlocks();
    to = std::min(to, shapes_.size());

    // The pieces in world units, taken 64 at a time: a mask says which of them
    // a block, a span, a run or a shape may touch.
    const WorldRects boxes(pieces.rects, L, T, (R - L) / W, (T - B) / H);
    size_t first = pieces.from;
    // A span or a run that no pen of it can reach into the pieces from is
    // passed over as its shapes would be one by one; one with a point is not,
    // as every point drawn counts in the thinning.
    auto meets = [&](const Run& q, uint64_t among) {
        return q.empty ? 0 : q.unbounded || q.points ? among : boxes.Meeting(first, among, q.x0, q.y0, q.x1, q.y1, q.reach);
    };

    std::vector<Pick> picks;
    for (; first < pieces.rects.size(); first += 64) {
        const size_t count = std::min<size_t>(64, pieces.rects.size() - first);
        const uint64_t all = count == 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
        picks.clear();
        FindRuns(to, pieces.blocks, [&](size_t, const Block& k) -> uint64_t {
            if (k.empty || (!k.unbounded && (k.x1 < L || k.x0 > R || k.y1 < B || k.y0 > T))) return 0;
            return k.unbounded || k.points ? all : boxes.Meeting(first, all, k.x0, k.y0, k.x1, k.y1, k.maxPen + 4);
        }, meets, picks);
        RenderState st; // every walk thins the points as the whole render does
        const bool done = ForEachPicked(picks, shapes_.data(), [&](size_t pos, uint64_t runMask) {
            TKShape* s = shapes_[pos];
            if (!Passes(s, shown, L, R, T, B)) return true;
            const bool point = s->Type == stPoint;
            uint64_t mask = runMask;
            auto meeting = [&] { return boxes.Meeting(first, runMask, s->XMin, s->YMin, s->XMax, s->YMax, PenReach(s)); };
            if (!point && !(mask = meeting())) return true;
            if (s->Type == stText) return false;
            if (LeftOut(s, st, L, T, p)) return true;
            if (point && !(mask = meeting())) return true;
            Stroke e{0, 0, 0, 0, 0, 0, uint32_t(pos), false};
            if (s->Type == stLine && typeid(*s) == typeid(TKLine)) {
                e = LineStroke(static_cast<const TKLine*>(s), pos, map, contrast.Of(s->PenFg));
                // The pieces its pixels meet, counted as the surface will draw
                // it: the test above leaves room for rounding.
                PixelSpan px;
                if (LineWrites(e.x1, e.y1, e.x2, e.y2, e.width, px)) {
                    uint64_t met = 0;
                    for (uint64_t bits = mask; bits; bits &= bits - 1) {
                        const int i = __builtin_ctzll(bits);
                        const QRect& q = pieces.rects[first + i];
                        if (px.l <= q.right() && px.r >= q.left() && px.t <= q.bottom() && px.b >= q.top())
                            met |= uint64_t(1) << i;
                    }
                    mask = met;
                }
            }
            for (; mask; mask &= mask - 1) lists[first + __builtin_ctzll(mask)].push_back(e);
            return true;
        });
        if (!done) return false;
    }
    return true;
}

void TCanvasModel::DrawPieces(TKDrawSurface& surface, const Pieces& pieces) {
    const double L = WorldLeft, R = WorldRight, T = WorldTop, B = WorldBottom;
    const int W = Width < 1 ? 1 : Width, H = Height < 1 ? 1 : Height;
    ContrastPen contrast(*this);
    const std::vector<std::vector<Stroke>>& lists = *pieces.strokes;
    for (size_t i = 0; i < lists.size() && i < pieces.rects.size(); ++i) {
        if (lists[i].empty()) continue;
        surface.SetClip(pieces.rects[i]);
        for (const Stroke& e : lists[i]) {
            if (e.line) {
                surface.SetPen(e.color, e.width, psSolid);
                surface.LineD(e.x1, e.y1, e.x2, e.y2);
            } else {
                TKShape* s = shapes_[e.pos];
                DrawInColour(s, contrast.Of(s->PenFg), surface, L, R, T, B, W, H);
            }
        }
    }
}

template <class F>
void TCanvasModel::ForEachTextIn(size_t from, size_t to, const std::vector<char>& shown, F f) {
    const double L = WorldLeft, R = WorldRight, T = WorldTop, B = WorldBottom;
    RefreshBlocks();
    to = std::min(to, shapes_.size());
    // A block of lines and points holds no text, and one outside the window no
    // text that shows: past the cap a whole render of a survey day would
    // otherwise read every shape it left out.
    for (size_t pos = from; pos < to;) {
        const size_t b = pos >> kBlockShift, end = std::min(to, (b + 1) << kBlockShift);
        if (b < blocks_.size()) {
            const Block& k = blocks_[b];
            if (k.empty || k.plain || (!k.unbounded && (k.x1 < L || k.x0 > R || k.y1 < B || k.y0 > T))) {
                pos = end;
                continue;
            }
        }
        for (; pos < end; ++pos) {
            const TKShape* s = shapes_[pos];
            if (s && s->Type == stText && Passes(s, shown, L, R, T, B) && !f(pos)) return;
        }
    }
}

bool TCanvasModel::RangeHasTexts(size_t from, size_t to, const std::vector<char>& shown) {
    bool any = false;
    ForEachTextIn(from, to, shown, [&](size_t) {
        any = true;
        return false; // one is enough
    });
    return any;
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

namespace {

struct WindowBox {
    double l, r, t, b;
    bool Meets(double x0, double y0, double x1, double y1) const { return !(x1 < l || x0 > r || y1 < b || y0 > t); }
    // Well inside: mapped to pixels of the client on both axes, away from every edge.
    bool Holds(double x0, double y0, double x1, double y1) const { return x0 > l && x1 < r && y0 > b && y1 < t; }
};

} // namespace

bool TCanvasModel::ShiftCache() {
    const ViewKey key = CurrentViewKey();
    if (key == cacheKey_) return true;
    ViewKey moved = key;
    moved.left = cacheKey_.left;
    moved.right = cacheKey_.right;
    moved.top = cacheKey_.top;
    moved.bottom = cacheKey_.bottom;
    if (!(moved == cacheKey_) || BackBuffer.isNull() || !WorldWindowValid()) return false;
    const int W = BackBuffer.width(), H = BackBuffer.height();
    if (W != Width || H != Height) return false;
    const double spanX = cacheKey_.right - cacheKey_.left, spanY = cacheKey_.top - cacheKey_.bottom;
    if (!(spanX > 0) || !(spanY > 0)) return false;
    // The same scale, to well below a pixel across the client.
    if (std::abs(GetWorldWidth() - spanX) > 1e-9 * spanX || std::abs(GetWorldHeight() - spanY) > 1e-9 * spanY)
        return false;
    const double fx = (WorldLeft - cacheKey_.left) * W / spanX, fy = (cacheKey_.top - WorldTop) * H / spanY;
    const double rx = std::round(fx), ry = std::round(fy);
    if (std::abs(fx - rx) > 1e-6 || std::abs(fy - ry) > 1e-6) return false;
    if (std::abs(rx) >= W || std::abs(ry) >= H) return false;
    const int kx = static_cast<int>(rx), ky = static_cast<int>(ry); // the pixels move by (-kx, -ky)
    const QRect client(0, 0, W, H);

    // What a whole render draws differently from the moved pixels.
    QRegion redo;
    if (kx > 0) redo += QRect(W - kx, 0, kx, H);
    if (kx < 0) redo += QRect(0, 0, -kx, H);
    if (ky > 0) redo += QRect(0, H - ky, W, ky);
    if (ky < 0) redo += QRect(0, 0, W, -ky);

    // The grid's lines, dots and axes move with the pixels wherever their pixel
    // in the new window is the moved one; its labels keep to the bottom and the
    // left edge, and move with the pixels only along them. Whatever does not move
    // so is drawn again where the move took it and where it is now.
    double gx, gy;
    if (GridOnTop == 0 && GridSteps(gx, gy)) {
        const GridPlan before(cacheKey_.left, cacheKey_.right, cacheKey_.top, cacheKey_.bottom, gx, gy, W, H);
        const GridPlan after(WorldLeft, WorldRight, WorldTop, WorldBottom, gx, gy, W, H);
        const long long kx0 = std::min(before.kx0, after.kx0), kx1 = std::max(before.kx1, after.kx1);
        const long long ky0 = std::min(before.ky0, after.ky0), ky1 = std::max(before.ky1, after.ky1);
        if (kx1 - kx0 > 17 || ky1 - ky0 > 17) return false;
        // The dots down a column keep their places when the phase moved by ky, and
        // those along a row when it moved by kx.
        auto samePhase = [](int64_t was, int64_t now, int k) { return ((now - was - k) % 3 + 3) % 3 == 0; };
        const bool columnDots = samePhase(before.ColumnPhase(), after.ColumnPhase(), ky);
        const bool rowDots = samePhase(before.RowPhase(), after.RowPhase(), kx);
        // A column or row that moved with the pixels (`moved`, the old pixel moved)
        // or is drawn again at both.
        auto redraw = [&](int moved, int now, bool dots, bool vertical) {
            const int n = vertical ? W : H;
            const bool shownBefore = moved != kNoPixel && moved >= 0 && moved < n;
            const bool shown = now != kNoPixel && now >= 0 && now < n;
            if (dots && shownBefore == shown && (!shown || moved == now)) return;
            for (int at : {moved, now}) {
                if (at == kNoPixel) continue;
                redo += (vertical ? QRect(at - 1, 0, 3, H) : QRect(0, at - 1, W, 3)) & client;
            }
        };
        auto minus = [](int v, int k) { return v == kNoPixel ? kNoPixel : v - k; };
        for (long long k = kx0; k <= kx1; ++k) redraw(minus(before.Column(k), kx), after.Column(k), columnDots, true);
        for (long long k = ky0; k <= ky1; ++k) redraw(minus(before.Row(k), ky), after.Row(k), rowDots, false);
        redraw(minus(before.AxisColumn(), kx), after.AxisColumn(), true, true);
        redraw(minus(before.AxisRow(), ky), after.AxisRow(), true, false);
        // The labels, box by box: those along the bottom move with the pixels when
        // the window moves sideways only, those along the left edge when it moves
        // up or down only.
        const QFontMetrics fm(TKDrawSurface::MakeFont(QStringLiteral("Tahoma"), 8, false, false));
        const int th = fm.height();
        const int decX = gx >= 1 ? 1 : 3, decY = gy >= 1 ? 1 : 3;
        for (long long k = kx0; k <= kx1; ++k) {
            const int was = before.Column(k), now = after.Column(k);
            const bool labeled = before.ColumnLabeled(was), labels = after.ColumnLabeled(now);
            if ((!labeled && !labels) || (ky == 0 && labeled && labels && was - kx == now)) continue;
            const int tw = fm.horizontalAdvance(GridLabel(k * gx, decX));
            if (labeled) redo += GridPlan::Spilled(before.ColumnLabelBox(was, tw, th)).translated(-kx, -ky) & client;
            if (labels) redo += GridPlan::Spilled(after.ColumnLabelBox(now, tw, th)) & client;
        }
        for (long long k = ky0; k <= ky1; ++k) {
            const int was = before.Row(k), now = after.Row(k);
            const bool labeled = before.RowLabeled(was), labels = after.RowLabeled(now);
            if ((!labeled && !labels) || (kx == 0 && labeled && labels && was - ky == now)) continue;
            const int tw = fm.horizontalAdvance(GridLabel(k * gy, decY));
            if (labeled) redo += GridPlan::Spilled(GridPlan::RowLabelBox(was, tw, th)).translated(-kx, -ky) & client;
            if (labels) redo += GridPlan::Spilled(GridPlan::RowLabelBox(now, tw, th)) & client;
        }
    }

    // The shapes of the cached plan that a move changes. A line or a thin open
    // polyline whose pixel vertices all move with the pixels gives the moved
    // pixels exactly, also where it crosses an edge: only its part in the
    // uncovered strips is new. Any other shape that enters or leaves the window, reaches
    // an edge of it in either place, or is drawn by the painter (a hatch or a
    // curve need not move with the pixels) is drawn again over its whole box.
    const WindowBox was{cacheKey_.left, cacheKey_.right, cacheKey_.top, cacheKey_.bottom};
    const WindowBox now{WorldLeft, WorldRight, WorldTop, WorldBottom};
    const bool wasCapped = baseState_.capped;
    const size_t end = wasCapped ? std::min(basePos_, baseState_.stopPos + 1) : basePos_;
    const std::vector<char>& shown = key.layersShown;
    const double sx = W / spanX, sy = H / spanY, half = spanX / W / 2;
    const TKPixelMap mapWas(was.l, was.r, was.t, was.b, W, H), mapNow(now.l, now.r, now.t, now.b, W, H);
    // The pixel of a vertex in the new window is the old one moved by (-kx, -ky),
    // and neither is clipped before it is drawn.
    auto moves = [&](double x, double y) {
        const double ox = mapWas.X(x), oy = mapWas.Y(y), nx = mapNow.X(x), ny = mapNow.Y(y);
        const double band = 1024;
        if (!(std::abs(ox - W / 2.0) <= W / 2.0 + band && std::abs(nx - W / 2.0) <= W / 2.0 + band &&
              std::abs(oy - H / 2.0) <= H / 2.0 + band && std::abs(ny - H / 2.0) <= H / 2.0 + band))
            return false;
        return SatFloor(ox) - SatFloor(nx) == kx && SatFloor(oy) - SatFloor(ny) == ky;
    };
    // Only what the surface draws itself, segment by segment: the painter clips
    // a polygon or a wide polyline at the client's edges, and the pixels of what
    // it clips need not move with the window.
    auto movesWithPixels = [&](const TKShape* s) {
        if (typeid(*s) == typeid(TKLine)) {
            const auto* l = static_cast<const TKLine*>(s);
            return moves(l->X1, l->Y1) && moves(l->X2, l->Y2);
        }
        if (typeid(*s) != typeid(TKPolyline) || (s->Type != stPolyline && s->Type != stPolygon)) return false;
        const auto* pl = static_cast<const TKPolyline*>(s);
        if ((pl->Closed && pl->Vertices.size() > 2) || pl->PenWidth > 1) return false;
        for (const TPointF& v : pl->Vertices)
            if (!moves(v.X, v.Y)) return false;
        return true;
    };
    // The client pixels of a shape in the new window, with room for pens and
    // caps; false when they cannot be bounded.
    auto pixelsOf = [&](const TKShape* s, QRect& box) {
        if (typeid(*s) == typeid(TKLine)) {
            // Where the cached plan has it, moved with the pixels, and where a
            // whole render puts it now: the pixels the surface writes for each.
            const auto* l = static_cast<const TKLine*>(s);
            PixelSpan a, b;
            if (LineWrites(mapWas.X(l->X1), mapWas.Y(l->Y1), mapWas.X(l->X2), mapWas.Y(l->Y2), l->PenWidth, a) &&
                LineWrites(mapNow.X(l->X1), mapNow.Y(l->Y1), mapNow.X(l->X2), mapNow.Y(l->Y2), l->PenWidth, b)) {
                const int64_t x0 = std::max<int64_t>(0, std::min(a.l - kx, b.l));
                const int64_t x1 = std::min<int64_t>(W - 1, std::max(a.r - kx, b.r));
                const int64_t y0 = std::max<int64_t>(0, std::min(a.t - ky, b.t));
                const int64_t y1 = std::min<int64_t>(H - 1, std::max(a.b - ky, b.b));
                box = x0 > x1 || y0 > y1 ? QRect() : QRect(int(x0), int(y0), int(x1 - x0 + 1), int(y1 - y0 + 1));
                return true;
            }
        }
        const bool curved = s->Type == stSpline || s->Type == stArc3P;
        const double m = PenReach(s);
        const double a = (std::min(s->XMin, s->XMax) - now.l) * sx - m, c = (std::max(s->XMin, s->XMax) - now.l) * sx + m;
        const double d = (now.t - std::max(s->YMin, s->YMax)) * sy - m, e = (now.t - std::min(s->YMin, s->YMax)) * sy + m;
        if (curved || !std::isfinite(a) || !std::isfinite(c) || !std::isfinite(d) || !std::isfinite(e)) return false;
        const int l = static_cast<int>(std::clamp(std::floor(a), 0.0, double(W)));
        const int r = static_cast<int>(std::clamp(std::ceil(c) + 1, 0.0, double(W)));
        const int t = static_cast<int>(std::clamp(std::floor(d), 0.0, double(H)));
        const int bt = static_cast<int>(std::clamp(std::ceil(e) + 1, 0.0, double(H)));
        box = l >= r || t >= bt ? QRect() : QRect(l, t, r - l, bt - t);
        return true;
    };
    // The boxes of shapes drawn again, joined while each runs on from the last
    // (a track's segments lie in order along it): a region of one box a shape
    // costs more to build than the drawing it saves.
    QRect pending;
    auto addBox = [&](const QRect& box) {
        const QRect joined = pending | box;
        const long long slack = 4LL * (box.width() + box.height());
        if (pending.isEmpty() || (long long)joined.width() * joined.height() <=
                                     (long long)pending.width() * pending.height() +
                                         (long long)box.width() * box.height() + slack) {
            pending = joined;
            return true;
        }
        redo += pending;
        pending = box;
        return redo.rectCount() <= 256;
    };
    // Whether the first pass counts the shape against the cap when it passes.
    auto counted = [&](const TKShape* s) {
        const int type = s->Type;
        return type == stRectangle || type == stLine || type == stPoint || type == stText ||
               !((s->XMax - s->XMin) < half && (s->YMax - s->YMin) < half);
    };
    // A span or run that is in neither window, or plain and well inside both.
    auto unchanged = [&](const Run& q) {
        return q.empty || (!q.unbounded && ((!was.Meets(q.x0, q.y0, q.x1, q.y1) && !now.Meets(q.x0, q.y0, q.x1, q.y1)) ||
                                            (q.plain && was.Holds(q.x0, q.y0, q.x1, q.y1) && now.Holds(q.x0, q.y0, q.x1, q.y1))));
    };
    // The strips the move uncovers and a few pixels inward of them, where the
    // pieces drawn again lie as a rule. The walk lists what is drawn there while
    // it reads the shapes for its own ends, as reading them is most of the
    // cost; a piece elsewhere gets a walk of its own afterwards, and so does
    // every piece when a point is in view, as the thinning of points takes every
    // point in view in order.
    std::vector<QRect> nearRects;
    if (kx > 0) nearRects.push_back(QRect(W - kx - kNearPixels, 0, kx + kNearPixels, H) & client);
    if (kx < 0) nearRects.push_back(QRect(0, 0, kNearPixels - kx, H) & client);
    if (ky > 0) nearRects.push_back(QRect(0, H - ky - kNearPixels, W, ky + kNearPixels) & client);
    if (ky < 0) nearRects.push_back(QRect(0, 0, W, kNearPixels - ky) & client);
    const double pw = spanX / W, ph = spanY / H;
    const WorldRects nearWorld(nearRects, now.l, now.t, pw, ph);
    const uint64_t nearAll = (uint64_t(1) << nearRects.size()) - 1;
    bool pointsInView = false;
    EmptyList(nearStrokes_);
    ContrastPen contrast(*this);
    RenderState nearState; // no point is listed here: only the size test applies
    // Lists a shape for the strips near the edges (`among` says which it may
    // touch); false when it is a text, which only a whole render lays out.
    auto listNear = [&](const TKShape* s, size_t pos, uint64_t among) {
        if (!Passes(s, shown, now.l, now.r, now.t, now.b) ||
            !nearWorld.Meeting(0, among, s->XMin, s->YMin, s->XMax, s->YMax, PenReach(s)))
            return true;
        if (s->Type == stText) return false;
        if (LeftOut(s, nearState, now.l, now.t, pw)) return true;
        NearStroke n{Stroke{0, 0, 0, 0, 0, 0, uint32_t(pos), false}, 1, 0, 0, 0};
        if (s->Type == stLine && typeid(*s) == typeid(TKLine)) {
            n.e = LineStroke(static_cast<const TKLine*>(s), pos, mapNow, contrast.Of(s->PenFg));
            PixelSpan px;
            if (LineWrites(n.e.x1, n.e.y1, n.e.x2, n.e.y2, n.e.width, px)) {
                auto held = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -(1 << 30), 1 << 30)); };
                n = NearStroke{n.e, held(px.l), held(px.t), held(px.r), held(px.b)};
            }
        }
        nearStrokes_.push_back(n);
        return true;
    };
    RefreshBlocks();
    const size_t blockSize = size_t(1) << kBlockShift;
    // The blocks in view now: the strips are drawn from these alone, as a plan
    // of millions of shapes has tens of thousands of blocks and there are many strips.
    std::vector<uint32_t> inView;
    // The runs the walk reads, found from the boxes alone.
    std::vector<Pick> picks;
    // Shapes drawn now less shapes drawn before, of those the cached plan holds.
    long long entered = 0;
    int edgeReach = 0; // of the pens of the shapes that enter or leave, lines apart
    struct {
        int left = 0, top = 0, right = 0, bottom = 0;
    } edgeDepth; // how far in from each edge the lines that enter or leave write
    // A pick's mask: bit 0 when the walk reads it for its own ends, the bits
    // above it for the near strips it may touch.
    FindRuns(end, nullptr, [&](size_t b, const Block& k) -> uint64_t {
        if (k.empty) return 0;
        uint64_t m = 0;
        if (k.unbounded || now.Meets(k.x0, k.y0, k.x1, k.y1)) {
            inView.push_back(static_cast<uint32_t>(b));
            pointsInView = pointsInView || k.points;
            m = (k.unbounded ? nearAll : nearWorld.Meeting(0, nearAll, k.x0, k.y0, k.x1, k.y1, k.maxPen + 4)) << 1;
        }
        if (k.unbounded || ((was.Meets(k.x0, k.y0, k.x1, k.y1) || now.Meets(k.x0, k.y0, k.x1, k.y1)) &&
                            !(k.plain && was.Holds(k.x0, k.y0, k.x1, k.y1) && now.Holds(k.x0, k.y0, k.x1, k.y1))))
            m |= 1;
        return m;
    }, [&](const Run& q, uint64_t m) -> uint64_t { // the blocks are all seen before the first span
        uint64_t r = (m & 1) && !unchanged(q) ? 1 : 0;
        if ((m >> 1) && !pointsInView && !q.empty)
            r |= (q.unbounded ? m >> 1 : nearWorld.Meeting(0, m >> 1, q.x0, q.y0, q.x1, q.y1, q.reach)) << 1;
        return r;
    }, picks);
    // Room for every shape the near strips may list, taken at once: the first
    // scroll after a whole render would otherwise grow the list step by step,
    // touching fresh pages at every step.
    size_t nearShapes = 0;
    for (const Pick& k : picks) nearShapes += (k.mask >> 1) ? k.to - k.from : 0;
    nearStrokes_.reserve(nearShapes);
    const bool walked = ForEachPicked(picks, shapes_.data(), [&](size_t pos, uint64_t m) {
        const TKShape* s = shapes_[pos];
        if ((m >> 1) && !listNear(s, pos, m >> 1)) return false;
        if (!(m & 1)) return true;
        const bool inWas = Passes(s, shown, was.l, was.r, was.t, was.b);
        const bool inNow = Passes(s, shown, now.l, now.r, now.t, now.b);
        if (!inWas && !inNow) return true;
        // Texts are laid out by cells of the client; a point that enters or
        // leaves changes which later points are thinned.
        if (s->Type == stText) return false;
        if (inWas != inNow) {
            // Culled in one of the windows, its pen still reaches a few
            // pixels past its extents: into the moved pixels along an edge.
            // A line's pixels are known exactly, and lie along the edge it
            // crosses; any other shape's pen reaches as far as PenReach says.
            if (s->Type == stPoint) return false;
            if (counted(s)) entered += inNow ? 1 : -1;
            QRect box;
            if (typeid(*s) != typeid(TKLine) || !pixelsOf(s, box)) {
                edgeReach = std::max(edgeReach, PenReach(s));
            } else if (!box.isEmpty()) {
                // The strip along one edge it touches covers it; the narrowest.
                int* depth = nullptr;
                int need = INT_MAX;
                auto consider = [&](bool touches, int& side, int d) {
                    if (touches && d < need) {
                        depth = &side;
                        need = d;
                    }
                };
                consider(box.left() == 0, edgeDepth.left, box.right() + 1);
                consider(box.top() == 0, edgeDepth.top, box.bottom() + 1);
                consider(box.right() == W - 1, edgeDepth.right, W - box.left());
                consider(box.bottom() == H - 1, edgeDepth.bottom, H - box.top());
                if (depth)
                    *depth = std::max(*depth, need);
                else
                    edgeReach = std::max(edgeReach, PenReach(s));
            }
            return true;
        }
        const bool plain = typeid(*s) == typeid(TKLine) || typeid(*s) == typeid(TKPoint);
        if (plain && was.Holds(s->XMin, s->YMin, s->XMax, s->YMax) && now.Holds(s->XMin, s->YMin, s->XMax, s->YMax))
            return true;
        if (movesWithPixels(s)) return true;
        QRect box;
        return pixelsOf(s, box) && (box.isEmpty() || addBox(box));
    });
    if (!walked) return false;

    if (edgeReach > 0) {
        // Shapes enter over the uncovered strip and leave on the other side; their
        // pens reach edgeReach pixels further in on either.
        const int reach = edgeReach;
        edgeDepth.left = std::max(edgeDepth.left, kx != 0 ? std::max(-kx, 0) + reach : 0);
        edgeDepth.right = std::max(edgeDepth.right, kx != 0 ? std::max(kx, 0) + reach : 0);
        edgeDepth.top = std::max(edgeDepth.top, ky != 0 ? std::max(-ky, 0) + reach : 0);
        edgeDepth.bottom = std::max(edgeDepth.bottom, ky != 0 ? std::max(ky, 0) + reach : 0);
    }
    if (edgeDepth.left > 0) redo += QRect(0, 0, edgeDepth.left, H) & client;
    if (edgeDepth.right > 0) redo += QRect(W - edgeDepth.right, 0, edgeDepth.right, H) & client;
    if (edgeDepth.top > 0) redo += QRect(0, 0, W, edgeDepth.top) & client;
    if (edgeDepth.bottom > 0) redo += QRect(0, H - edgeDepth.bottom, W, edgeDepth.bottom) & client;

    // Under the cap a whole render draws the first kRenderCap shapes in view:
    // shapes that leave let later ones in, shapes that enter push the last ones
    // out. Those pushed out are drawn again over their boxes; those let in are
    // drawn over the moved plan once the strips are done.
    const long long count = baseState_.count + entered;
    size_t stop = baseState_.stopPos;
    const bool capped = count >= kRenderCap;
    if (capped) {
        // The last shape drawn now, walking down from the end past those pushed out.
        long long out = count - kRenderCap;
        bool found = false;
        for (size_t i = inView.size(); i-- > 0 && !found;) {
            const size_t b = inView[i];
            const size_t lo = b * blockSize, hi = std::min(end, (b + 1) * blockSize);
            for (size_t pos = hi; pos-- > lo;) {
                const TKShape* s = shapes_[pos];
                if (!Passes(s, shown, now.l, now.r, now.t, now.b) || !counted(s)) continue;
                // A point's thinning is not known here.
                if (s->Type == stPoint) return false;
                if (out == 0) {
                    stop = pos;
                    found = true;
                    break;
                }
                --out;
                QRect box;
                if (!pixelsOf(s, box)) return false;
                if (!box.isEmpty() && !addBox(box)) return false;
            }
        }
        if (!found) return false;
    }
    redo += pending;
    if (redo.rectCount() > 256) return false;
    long long area = 0;
    for (const QRect& r : redo) area += (long long)r.width() * r.height();
    if (area > (long long)W * H * 2 / 5) return false; // a whole render costs no more

    // What to draw again is listed before the pixels move, which would push the
    // shapes just read out of the caches.
    const size_t drawnEnd = capped ? std::min(basePos_, stop + 1) : end;
    Pieces pieces{std::vector<QRect>(redo.begin(), redo.end()), &inView, &strokeLists_};
    // The pieces inside a near strip first: the walk listed their strokes.
    if (!pointsInView) {
        auto inNear = [&](const QRect& r) {
            return std::any_of(nearRects.begin(), nearRects.end(), [&](const QRect& n) { return n.contains(r); });
        };
        pieces.from = size_t(std::stable_partition(pieces.rects.begin(), pieces.rects.end(), inNear) -
                             pieces.rects.begin());
    }
    std::vector<std::vector<Stroke>>& lists = strokeLists_;
    if (lists.size() < pieces.from) lists.resize(pieces.from);
    for (size_t i = 0; i < pieces.from; ++i) EmptyList(lists[i]);
    if (pieces.from > 0) {
        const WorldRects world(pieces.rects, now.l, now.t, pw, ph);
        for (const NearStroke& n : nearStrokes_) {
            if (n.e.pos >= drawnEnd) break; // pushed out by the cap
            for (size_t first = 0; first < pieces.from; first += 64) {
                const size_t count = std::min<size_t>(64, pieces.from - first);
                uint64_t mask = count == 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
                if (!n.Bounded()) {
                    // Its box, as the listing of a piece of its own would test it.
                    const TKShape* s = shapes_[n.e.pos];
                    mask = world.Meeting(first, mask, s->XMin, s->YMin, s->XMax, s->YMax, PenReach(s));
                }
                for (; mask; mask &= mask - 1) {
                    const size_t i = first + __builtin_ctzll(mask);
                    const QRect& q = pieces.rects[i];
                    if (!n.Bounded() || (n.l <= q.right() && n.r >= q.left() && n.t <= q.bottom() && n.b >= q.top()))
                        lists[i].push_back(n.e);
                }
            }
        }
    }
    if (!ListPieces(pieces, drawnEnd, shown)) return false;

    // Move the pixels: new (x, y) is old (x + kx, y + ky).
    TakeTailOff();
    MovePixels(kx, ky);
    if (BackBuffer.isNull()) return false;
    if (baseState_.lastX != -9999 || baseState_.lastY != -9999) {
        baseState_.lastX -= kx;
        baseState_.lastY -= ky;
    }
    cacheKey_ = key;

    // Render the rest as the whole render does, writing only those pixels.
    QPainter painter(&BackBuffer);
    TKDrawSurface surface(painter, W, H, &BackBuffer, BackColor);
    for (const QRect& r : pieces.rects) {
        surface.SetClip(r);
        surface.FillRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height(), BackColor);
        if (GridOnTop == 0) DrawGridOn(surface);
    }
    DrawPieces(surface, pieces);
    surface.Flush();
    surface.SetClip(client);
    if (capped) {
        baseState_.capped = true;
        baseState_.stopPos = stop;
        baseState_.count = kRenderCap;
    } else {
        baseState_.capped = false;
        baseState_.count = static_cast<int>(count);
        // The shapes the cap kept out before and that a whole render draws now.
        // A text among them is drawn in the text pass: only a whole render lays it out.
        if (wasCapped && !DrawRange(surface, end, basePos_, baseState_, nullptr, shown)) return false;
        surface.Flush();
    }
    changed_ = client;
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
        ForEachTextIn(st.stopPos + 1, n, shown, [&](size_t pos) {
            texts.push_back(static_cast<uint32_t>(pos));
            return true;
        });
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

bool TCanvasModel::GridSteps(double& sx, double& sy) const {
    if (!GridVisible || !WorldWindowValid()) return false;
    const double L = WorldLeft, R = WorldRight, T = WorldTop, B = WorldBottom;
    const double spanX = R - L, spanY = T - B;
    // A window narrower than the doubles can resolve at its position gets no grid.
    const double minX = std::max(1e-9, 1e-9 * std::max(std::abs(L), std::abs(R)));
    const double minY = std::max(1e-9, 1e-9 * std::max(std::abs(B), std::abs(T)));
    if (spanX < minX || spanY < minY) return false;
    if (!GridAutoScale && GridSpacingX > 0 && GridSpacingY > 0 && std::isfinite(GridSpacingX) &&
        std::isfinite(GridSpacingY)) {
        sx = GridSpacingX;
        sy = GridSpacingY;
    } else {
        sx = sy = NiceGridStep(spanX, 4);
    }
    sx = CapGridStep(sx, L, R);
    sy = CapGridStep(sy, B, T);
    return true;
}

void TCanvasModel::DrawGrid() {
    if (BackBuffer.isNull()) return;
    BackBuffer.bits();
    QPainter painter(&BackBuffer);
    TKDrawSurface surface(painter, BackBuffer.width(), BackBuffer.height(), &BackBuffer, BackColor);
    DrawGridOn(surface);
}

void TCanvasModel::DrawGridOn(TKDrawSurface& surface) {
    double gx, gy;
    if (!GridSteps(gx, gy)) return;
    const GridPlan g(WorldLeft, WorldRight, WorldTop, WorldBottom, gx, gy, Width, Height);
    for (long long k = g.kx0; k <= g.kx1; ++k)
        if (const int px = g.Column(k); px != kNoPixel) surface.DottedColumn(px, g.ColumnPhase(), GridColor);
    for (long long k = g.ky0; k <= g.ky1; ++k)
        if (const int py = g.Row(k); py != kNoPixel) surface.DottedRow(py, g.RowPhase(), GridColor);

    // Labels along the bottom and the left edge. A scroll draws the plan again in
    // many small pieces: a label outside the piece is not laid out.
    surface.SetPen(clBlack, 1, psSolid);
    surface.SetFont(QStringLiteral("Tahoma"), 8);
    surface.SetFontColor(clBlack);
    const int decX = gx >= 1 ? 1 : 3, decY = gy >= 1 ? 1 : 3;
    const int th = surface.TextHeight(QString()); // the font's, whatever the text
    auto meets = [&](const QRect& r) {
        const QRect box = GridPlan::Spilled(r);
        return surface.ClipMeets(box.left(), box.top(), box.left() + box.width(), box.top() + box.height());
    };
    auto label = [&](const QRect& box, const QString& text) {
        surface.FillRect(box.left(), box.top(), box.left() + box.width(), box.top() + box.height(), clWhite);
        surface.TextOut(box.left() + 2, box.top() + 1, text);
    };
    for (long long k = g.kx0; k <= g.kx1; ++k) {
        const int px = g.Column(k);
        // All of them stand in the same rows: no text is measured for a piece above them.
        if (!g.ColumnLabeled(px) || !meets(QRect(0, Height - th - 4, Width, th + 2))) continue;
        const QString text = GridLabel(k * gx, decX);
        const QRect box = g.ColumnLabelBox(px, surface.TextWidth(text), th);
        if (meets(box)) label(box, text);
    }
    for (long long k = g.ky0; k <= g.ky1; ++k) {
        const int py = g.Row(k);
        if (!g.RowLabeled(py) || !meets(QRect(0, py - th / 2 - 1, Width, 2 * (th / 2) + 2))) continue;
        const QString text = GridLabel(k * gy, decY);
        const QRect box = GridPlan::RowLabelBox(py, surface.TextWidth(text), th);
        if (meets(box)) label(box, text);
    }

    // Axes through the origin when it lies strictly inside the window.
    if (g.HasAxes()) {
        surface.SetPen(clRed, 1, psSolid);
        const int ox = g.AxisColumn(), oy = g.AxisRow();
        surface.Line(0, oy, Width, oy);
        surface.Line(ox, 0, ox, Height);
    }
    surface.SetBrush(clWhite, bsClear);
}
