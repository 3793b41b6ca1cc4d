/*
 * A GDI-style drawing surface over a QPainter, with pen, brush and font held as plain state and
 * handed to the painter only when a drawing needs them (the Apply* methods). When the constructor
 * receives a 32-bit QImage, solid pixels, fills, thin lines and wide solid lines are written
 * straight into its bits; other drawing goes through the painter. Dashed and other painter lines
 * are queued in lines_ and drawn in one batch, so every other drawing call first runs FlushLines
 * to keep the drawing order. Each public call is first passed to Signed, and returns at once when
 * Signed reports true. The double-coordinate variants clip or clamp before converting to int. Text
 * measures are cached per thread and per font.
 */
#include "canvas/DrawSurface.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainterPath>
#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/Colors.h"

// Pixels per world unit on each axis, with top above bottom. Example: left 0, right 200 and a 400
// pixel wide client give SX = 2. Any non-finite or non-positive span, or an empty client, returns
// before Valid is set.
TKPixelMap::TKPixelMap(double left, double right, double top, double bottom, int clientWidth, int clientHeight) {
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) || !std::isfinite(bottom)) return;
    const double spanX = right - left, spanY = top - bottom;
    if (!(spanX > 0) || !(spanY > 0) || !std::isfinite(spanX) || !std::isfinite(spanY)) return;
    if (clientWidth <= 0 || clientHeight <= 0) return;
    SX = clientWidth / spanX;
    SY = clientHeight / spanY;
    if (!std::isfinite(SX) || !std::isfinite(SY)) return;
    Left = left;
    Top = top;
    Valid = true;
}

// Truncates toward zero and saturates instead of overflowing. Examples: -3.7 gives -3, 3e9 gives
// INT_MAX, NaN gives 0.
int SatTrunc(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    return static_cast<int>(v);
}

namespace {

// Alpha is forced to opaque, so pixels written straight into an ARGB32 image never come out
// transparent.
uint32_t ToArgb(TColor c) { return platform::ToQColor(c).rgba() | 0xFF000000u; }

// Any value not listed here becomes NoBrush, which draws no fill.
Qt::BrushStyle QtBrushStyle(uint8_t s) {
    switch (s) {
    case bsSolid: return Qt::SolidPattern;
    case bsHorizontal: return Qt::HorPattern;
    case bsVertical: return Qt::VerPattern;
    case bsFDiagonal: return Qt::FDiagPattern;
    case bsBDiagonal: return Qt::BDiagPattern;
    case bsCross: return Qt::CrossPattern;
    case bsDiagCross: return Qt::DiagCrossPattern;
    default: return Qt::NoBrush;
    }
}

// Any value not listed here, psSolid included, becomes a solid line.
Qt::PenStyle QtPenStyle(int s) {
    switch (s) {
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    case psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

// Liang-Barsky clip of a segment to the box; false when nothing is left.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2, double xmin, double ymin, double xmax,
                 double ymax) {
    // A non-finite end would turn every t below into NaN, so the segment is dropped outright.
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return false;
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    // One (p, q) pair per box edge: left, right, ymin, ymax. t0 is the latest entering parameter
    // and t1 the earliest leaving one. Example: (-10,5)-(10,5) against x 0..20 gives p = -20 and q
    // = -10 on the left edge, so t = 0.5 and the start moves to x = 0.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - xmin, xmax - x1, y1 - ymin, ymax - y1};
    for (int i = 0; i < 4; ++i) {
        // A segment parallel to this edge lies wholly outside it when q is negative.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
        } else {
            const double t = q[i] / p[i];
            if (p[i] < 0) {
                if (t > t1) return false;
                if (t > t0) t0 = t;
            } else {
                if (t < t0) return false;
                if (t < t1) t1 = t;
            }
        }
    }
    // Both new ends are computed from the old start before either is written back, because x1 and
    // y1 are overwritten.
    const double nx1 = x1 + t0 * dx, ny1 = y1 + t0 * dy;
    const double nx2 = x1 + t1 * dx, ny2 = y1 + t1 * dy;
    x1 = nx1;
    y1 = ny1;
    x2 = nx2;
    y2 = ny2;
    return true;
}

// Sutherland-Hodgman clip of a closed polygon to the box.
std::vector<QPointF> ClipPolygon(const QPointF* pts, int n, double xmin, double ymin, double xmax, double ymax) {
    // One pass per box edge, each feeding the next. The loop stops early once nothing is left. The
    // result may hold fewer than three points, so callers check its size.
    std::vector<QPointF> in(pts, pts + n), out;
    for (int edge = 0; edge < 4 && !in.empty(); ++edge) {
        out.clear();
        auto inside = [&](const QPointF& p) {
            switch (edge) {
            case 0: return p.x() >= xmin;
            case 1: return p.x() <= xmax;
            case 2: return p.y() >= ymin;
            default: return p.y() <= ymax;
            }
        };
        // Called only when one end is inside the edge and the other is outside, so the divisor is
        // never zero.
        auto cross = [&](const QPointF& a, const QPointF& b) {
            double t;
            switch (edge) {
            case 0: t = (xmin - a.x()) / (b.x() - a.x()); break;
            case 1: t = (xmax - a.x()) / (b.x() - a.x()); break;
            case 2: t = (ymin - a.y()) / (b.y() - a.y()); break;
            default: t = (ymax - a.y()) / (b.y() - a.y()); break;
            }
            return QPointF(a.x() + t * (b.x() - a.x()), a.y() + t * (b.y() - a.y()));
        };
        const size_t m = in.size();
        for (size_t i = 0; i < m; ++i) {
            const QPointF& cur = in[i];
            // For i = 0 the previous vertex is the last one, which closes the polygon.
            const QPointF& prev = in[(i + m - 1) % m];
            const bool ci = inside(cur), pi = inside(prev);
            if (ci) {
                if (!pi) out.push_back(cross(prev, cur));
                out.push_back(cur);
            } else if (pi) {
                out.push_back(cross(prev, cur));
            }
        }
        in.swap(out);
    }
    return in;
}

bool AllFinite(const QPointF* pts, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(pts[i].x()) || !std::isfinite(pts[i].y())) return false;
    return true;
}

} // namespace

// Direct pixel access is taken only for 32-bit formats. Width and height are cut to the image's
// own size, so direct writes stay inside it. The clip starts as the whole surface.
TKDrawSurface::TKDrawSurface(QPainter& painter, int width, int height, QImage* image, TColor backColor)
    : painter_(painter), image_(image), width_(width), height_(height), backColor_(backColor) {
    if (image_ && !image_->isNull() &&
        (image_->format() == QImage::Format_RGB32 || image_->format() == QImage::Format_ARGB32 ||
         image_->format() == QImage::Format_ARGB32_Premultiplied)) {
        bits_ = image_->bits();
        stride_ = image_->bytesPerLine();
        width_ = std::min(width_, image_->width());
        height_ = std::min(height_, image_->height());
    }
    clipR_ = width_;
    clipB_ = height_;
    // Antialiasing is off, so painter output has hard edges like the pixels written directly.
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setBackgroundMode(Qt::TransparentMode);
}

// Lines still queued are drawn before the surface goes away.
TKDrawSurface::~TKDrawSurface() { Flush(); }

// A caller drawing on the painter directly is not recorded, so an open signature is marked
// incomplete. Queued lines go out first to keep the order. The applied flags are cleared because
// the caller may change the painter's pen, brush or font.
QPainter& TKDrawSurface::Painter() {
    if (calls_) callsComplete_ = false;
    Flush();
    penApplied_ = brushApplied_ = fontApplied_ = false;
    return painter_;
}

void TKDrawSurface::Flush() { FlushLines(); }

void TKDrawSurface::SetClip(const QRect& r) {
    // While signing the clip still steers what a drawing lays out (ClipMeets).
    const bool signing = Signed('k', r.left(), r.top(), r.width(), r.height());
    // Queued lines are drawn under the clip they were added under.
    FlushLines();
    // The clip is cut to the surface. Example: (-10,-10, 60x60) on 100x100 gives the clip 0..50 on
    // both axes.
    const QRect c = r & QRect(0, 0, width_, height_);
    clipL_ = c.left();
    clipT_ = c.top();
    clipR_ = c.left() + c.width();
    clipB_ = c.top() + c.height();
    if (!signing) painter_.setClipRect(c);
}

void TKDrawSurface::SetPen(TColor color, int width, int style) {
    // A pen set again as it is changes nothing drawn: a signature need not show
    // it, and a render sets the pen for every line.
    if (color != penColor_ || width != penWidth_ || style != penStyle_) {
        // Queued lines are drawn with the current pen, so they go out before it changes.
        if (!calls_) FlushLines();
        Signed('p', color, width, style);
        penColor_ = color;
        // Cached for the direct pixel paths, which write the colour without a QPen.
        penArgb_ = ToArgb(color);
        penWidth_ = width;
        penStyle_ = style;
        penApplied_ = false;
    }
}

void TKDrawSurface::SetPenColor(TColor color) { SetPen(color, penWidth_, penStyle_); }

void TKDrawSurface::SetBrush(TColor color, uint8_t style) {
    // The brush is only stored here. ApplyBrush hands it to the painter when a fill needs it.
    if (Signed('b', color, style)) return;
    if (color != brushColor_ || style != brushStyle_) {
        brushColor_ = color;
        brushStyle_ = style;
        brushApplied_ = false;
    }
}

// The measures of one font, as SetFont names it, for one thread: the font's
// height and the advance of each text measured in it so far. A few hundred
// fonts and a few thousand texts each at most: past that a table starts again.
struct TKDrawSurface::FontMeasures {
    // -1 means the height has not been measured yet.
    int height = -1;
    QHash<QString, int> widths;
};

namespace {

constexpr qsizetype kMaxMeasuredFonts = 256, kMaxMeasuredTexts = 4096;

std::shared_ptr<TKDrawSurface::FontMeasures> MeasuresOf(const QString& family, int pointSize, bool bold,
                                                        bool italic) {
    // Per thread, so surfaces on different threads never share a table.
    thread_local QHash<QString, std::shared_ptr<TKDrawSurface::FontMeasures>> fonts;
    // Family, point size, bold and italic joined with a separator character, so two fonts
    // differing only in style get distinct keys.
    const QString key = family + QChar(u'\x1f') + QString::number(pointSize) + QChar(bold ? u'b' : u'-') +
                        QChar(italic ? u'i' : u'-');
    auto it = fonts.find(key);
    if (it != fonts.end()) return *it;
    // Clearing drops only the table's own references. A surface that already holds a FontMeasures
    // keeps using it.
    if (fonts.size() >= kMaxMeasuredFonts) fonts.clear(); // a surface keeps the table it holds
    return *fonts.insert(key, std::make_shared<TKDrawSurface::FontMeasures>());
}

// A text's advance measured and kept; the caller looked for it first.
int MeasuredWidth(TKDrawSurface::FontMeasures& m, const QFontMetrics& metrics, const QString& text) {
    // A full table is emptied whole, then the text is measured and stored.
    if (m.widths.size() >= kMaxMeasuredTexts) m.widths.clear();
    const int w = metrics.horizontalAdvance(text);
    m.widths.insert(text, w);
    return w;
}

} // namespace

void TKDrawSurface::SetFont(const QString& family, int pointSize, bool bold, bool italic) {
    // The result of Signed is ignored, so font state and measures stay current while signing and
    // text widths can still be measured.
    Signed('f', family, pointSize, bold, italic); // the measures follow the font while signing too
    // The first call always resets, because measures_ starts empty.
    if (!measures_ || family != fontFamily_ || pointSize != fontSize_ || bold != fontBold_ ||
        italic != fontItalic_) {
        fontFamily_ = family;
        fontSize_ = pointSize;
        fontBold_ = bold;
        fontItalic_ = italic;
        // The font itself is made when something is written or measured anew: a
        // drawing that switches fonts to measure texts it measured before, or is
        // only signed, never needs it.
        measures_ = MeasuresOf(family, pointSize, bold, italic);
        metrics_.reset();
        fontMade_ = false;
        fontApplied_ = false;
    }
}

// The font, then its metrics, are built on first need. A new font drops the old metrics, because
// they belong to the previous font.
const QFontMetrics& TKDrawSurface::Metrics() {
    if (!fontMade_) {
        font_ = MakeFont(fontFamily_, fontSize_, fontBold_, fontItalic_);
        metrics_.reset();
        fontMade_ = true;
    }
    if (!metrics_) metrics_.emplace(font_);
    return *metrics_;
}

// Measures without a surface, through the same per-thread cache as TextWidth, so both give the
// same number for the same font and text.
int TKDrawSurface::TextWidthOf(const QString& family, int pointSize, bool bold, bool italic, const QString& text) {
    const std::shared_ptr<FontMeasures> m = MeasuresOf(family, pointSize, bold, italic);
    const auto it = m->widths.constFind(text);
    if (it != m->widths.cend()) return *it;
    return MeasuredWidth(*m, QFontMetrics(MakeFont(family, pointSize, bold, italic)), text);
}

int TKDrawSurface::TextHeightOf(const QString& family, int pointSize, bool bold, bool italic) {
    const std::shared_ptr<FontMeasures> m = MeasuresOf(family, pointSize, bold, italic);
    if (m->height < 0) m->height = QFontMetrics(MakeFont(family, pointSize, bold, italic)).height();
    return m->height;
}

// Queued lines go out before recording starts. A null pointer ends signing. A new signature starts
// complete and opens with the surface size and background colour.
void TKDrawSurface::SignInto(std::vector<char>* calls) {
    FlushLines();
    calls_ = calls;
    callsComplete_ = true;
    if (calls_) Signed('s', width_, height_, backColor_);
}

QFont TKDrawSurface::MakeFont(const QString& family, int pointSize, bool bold, bool italic) {
    QFont f;
    QStringList families{family};
    const QString up = family.toUpper();
    bool mono = false;
    int weight = bold ? QFont::Bold : QFont::Normal;
    // The named family comes first and the listed families follow as fallbacks, for systems that
    // lack it.
    if (up == QLatin1String("ARIAL")) {
        families << QStringLiteral("Liberation Sans") << QStringLiteral("DejaVu Sans");
    } else if (up == QLatin1String("ARIAL BLACK")) {
        families << QStringLiteral("DejaVu Sans") << QStringLiteral("Liberation Sans");
        weight = QFont::Black;
    } else if (up == QLatin1String("TAHOMA") || up == QLatin1String("VERDANA")) {
        families << QStringLiteral("DejaVu Sans") << QStringLiteral("Liberation Sans");
    } else if (up == QLatin1String("COURIER NEW") || up == QLatin1String("CONSOLAS")) {
        families << QStringLiteral("DejaVu Sans Mono") << QStringLiteral("Liberation Mono");
        mono = true;
    } else if (up == QLatin1String("TIMES NEW ROMAN")) {
        families << QStringLiteral("Liberation Serif") << QStringLiteral("DejaVu Serif");
    }
    f.setFamilies(families);
    if (mono) f.setStyleHint(QFont::Monospace);
    // Point sizes at a fixed 96 dpi, the resolution the texts of layout files are
    // sized for, in pixels, so a text measures the same on the back buffer, on the
    // screen and in a hit test, whatever the screen's own resolution.
    const int px = std::max(1, static_cast<int>(std::lround(std::clamp(pointSize, 1, 2000) * 96.0 / 72.0)));
    f.setPixelSize(px);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(italic);
    return f;
}

void TKDrawSurface::ApplyPen() {
    if (penApplied_) return;
    // psClear draws no outline at all.
    if (penStyle_ == psClear) {
        painter_.setPen(Qt::NoPen);
    } else {
        QPen pen(platform::ToQColor(penColor_));
        // Width is clamped to 1..1000, the same bound the culling code uses as its margin.
        pen.setWidth(std::clamp(penWidth_, 1, 1000));
        pen.setStyle(QtPenStyle(penStyle_));
        // Wide pens get round caps and joins, like the round dot WideLine stamps.
        pen.setCapStyle(penWidth_ > 1 ? Qt::RoundCap : Qt::SquareCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter_.setPen(pen);
    }
    penApplied_ = true;
}

void TKDrawSurface::ApplyBrush() {
    if (brushApplied_) return;
    const Qt::BrushStyle st = QtBrushStyle(brushStyle_);
    if (st == Qt::NoBrush)
        painter_.setBrush(Qt::NoBrush);
    else
        painter_.setBrush(QBrush(platform::ToQColor(brushColor_), st));
    brushApplied_ = true;
}

void TKDrawSurface::ApplyFont() {
    if (fontApplied_) return;
    // Metrics() builds font_ when it is not current.
    Metrics(); // makes the font
    painter_.setFont(font_);
    fontApplied_ = true;
}

void TKDrawSurface::SetPixel(int x, int y, TColor color) {
    if (Signed('x', x, y, color)) return;
    // Right and bottom edges of the clip are exclusive.
    if (x < clipL_ || y < clipT_ || x >= clipR_ || y >= clipB_) return;
    FlushLines();
    if (bits_) {
        // Row y starts y * stride_ bytes into the image, and each pixel is one 32-bit word.
        reinterpret_cast<uint32_t*>(bits_ + y * stride_)[x] = ToArgb(color);
    } else {
        painter_.fillRect(QRect(x, y, 1, 1), platform::ToQColor(color));
    }
}

namespace {
// The first index at or after `from` whose sum with `phase` divides by three.
int64_t FirstDot(int64_t from, int64_t phase) {
    // The double modulo keeps the remainder in 0..2 for negative sums. Example: from 5, phase 2: 7
    // % 3 = 1, so the result is 7, and 7 + 2 = 9 divides by three.
    const int64_t r = ((from + phase) % 3 + 3) % 3;
    return r == 0 ? from : from + 3 - r;
}
} // namespace

// A vertical dotted line at column x. The dots are placed by absolute index and phase, so any clip
// shows the same dots.
void TKDrawSurface::DottedColumn(int x, int64_t phase, TColor color) {
    if (Signed('|', x, phase, color)) return;
    Dotted(true, x, phase, color);
}
void TKDrawSurface::DottedRow(int y, int64_t phase, TColor color) {
    if (Signed('-', y, phase, color)) return;
    Dotted(false, y, phase, color);
}

// Draws every third pixel of the clip's span along the line. A line whose position lies outside
// the clip draws nothing.
void TKDrawSurface::Dotted(bool column, int at, int64_t phase, TColor color) {
    const int lo = column ? clipT_ : clipL_, hi = column ? clipB_ : clipR_;
    if (at < (column ? clipL_ : clipT_) || at >= (column ? clipR_ : clipB_)) return;
    FlushLines();
    const uint32_t argb = ToArgb(color);
    for (int64_t i = FirstDot(lo, phase); i < hi; i += 3) {
        const int x = column ? at : static_cast<int>(i), y = column ? static_cast<int>(i) : at;
        if (bits_)
            reinterpret_cast<uint32_t*>(bits_ + y * stride_)[x] = argb;
        else
            SetPixel(x, y, color);
    }
}

void TKDrawSurface::FillRect(int l, int t, int r, int b, TColor color) {
    if (Signed('F', l, t, r, b, color)) return;
    // Corners may come in either order. Right and bottom are exclusive after normalising.
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    // Clamping to the clip. Example: l = -5, r = 10 with clip 0..100 fills columns 0..9.
    l = std::max(l, clipL_);
    t = std::max(t, clipT_);
    r = std::min(r, clipR_);
    b = std::min(b, clipB_);
    if (l >= r || t >= b) return;
    FlushLines();
    if (bits_) {
        const uint32_t argb = ToArgb(color);
        for (int y = t; y < b; ++y) std::fill_n(reinterpret_cast<uint32_t*>(bits_ + y * stride_) + l, r - l, argb);
    } else {
        painter_.fillRect(QRect(l, t, r - l, b - t), platform::ToQColor(color));
    }
}

void TKDrawSurface::Rectangle(int l, int t, int r, int b) {
    if (Signed('R', l, t, r, b)) return;
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    FlushLines();
    // With no pen, only a brush fill of the full box is drawn.
    if (penStyle_ == psClear) {
        if (QtBrushStyle(brushStyle_) != Qt::NoBrush) {
            ApplyBrush();
            painter_.fillRect(QRect(l, t, r - l, b - t), painter_.brush());
        }
        return;
    }
    ApplyPen();
    ApplyBrush();
    // The outline box is one pixel smaller, so a one-pixel outline ends at r-1 and b-1, the same
    // exclusive edges as FillRect. Example: l 0, r 10 outlines columns 0..9.
    painter_.drawRect(QRect(l, t, std::max(0, r - l - 1), std::max(0, b - t - 1)));
}

void TKDrawSurface::RoundRect(int l, int t, int r, int b, int ew, int eh) {
    if (Signed('Q', l, t, r, b, ew, eh)) return;
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    FlushLines();
    ApplyPen();
    ApplyBrush();
    // ew and eh are full corner ellipse sizes and are halved into radii.
    painter_.drawRoundedRect(QRect(l, t, std::max(0, r - l - 1), std::max(0, b - t - 1)), ew / 2.0, eh / 2.0,
                             Qt::AbsoluteSize);
}

void TKDrawSurface::Ellipse(int l, int t, int r, int b) {
    if (Signed('E', l, t, r, b)) return;
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    FlushLines();
    ApplyPen();
    ApplyBrush();
    painter_.drawEllipse(QRect(l, t, std::max(0, r - l - 1), std::max(0, b - t - 1)));
}

void TKDrawSurface::Line(int x1, int y1, int x2, int y2) {
    if (Signed('L', x1, y1, x2, y2)) return;
    DrawLineOf(x1, y1, x2, y2);
}

// Lines drawn with the pen only, after Signed, shared by Line, LineD and Polyline.
void TKDrawSurface::DrawLineOf(int x1, int y1, int x2, int y2) {
    if (penStyle_ == psClear) return;
    // Both ends on the same side outside the client: nothing of it shows.
    const int m = std::clamp(penWidth_, 1, 1000);
    // A line with both ends more than a pen width past the same side of the surface is skipped.
    if ((x1 < -m && x2 < -m) || (y1 < -m && y2 < -m) || (x1 > width_ + m && x2 > width_ + m) ||
        (y1 > height_ + m && y2 > height_ + m))
        return;
    if (bits_ && penStyle_ == psSolid) {
        if (penWidth_ <= 1) {
            FlushLines();
            ThinLine(x1, y1, x2, y2, penArgb_);
        } else {
            // Wide lines flush only when something is queued: FlushLines also forgets lastWide_,
            // which would defeat the repeat check in WideLine.
            if (!lines_.empty()) FlushLines();
            WideLine(x1, y1, x2, y2, penArgb_);
        }
        return;
    }
    // Dashed pens, and surfaces without direct pixels, go through the painter in one batch.
    AddLine(x1, y1, x2, y2);
}

// A line wider than one pixel straight into the image: the round pen's dot,
// stamped at every pixel of the one pixel wide line. Each segment gives the same
// pixels whatever was drawn before it, so a plan drawn in parts matches the plan
// drawn in one go; and no outline is built for the many short track segments.
void TKDrawSurface::WideLine(int x1, int y1, int x2, int y2, uint32_t argb) {
    // Width is clamped to at least 2, because one-pixel solid lines take ThinLine.
    const int w = std::clamp(penWidth_, 2, 1000);
    if (w != dotWidth_) {
        // The dot: the pixels whose centres lie within half the width of the
        // pen's centre, as offsets per row.
        dotWidth_ = w;
        dotRows_.clear();
        // Odd widths centre the dot on a pixel, even ones between pixels. Example: w = 4 gives o =
        // 0.5 and r2 = 4, and row dy = -2 spans dx -1..0. For w = 3 every row spans -1..1, a 3x3
        // square.
        const double r2 = w * w / 4.0, o = w % 2 ? 0.0 : 0.5;
        const int lo = -(w / 2), hi = (w - 1) / 2;
        for (int dy = lo; dy <= hi; ++dy) {
            int left = 1, right = 0;
            for (int dx = lo; dx <= hi; ++dx) {
                const double fx = dx + o, fy = dy + o;
                if (fx * fx + fy * fy <= r2 + 1e-9) {
                    if (left > right) left = dx;
                    right = dx;
                }
            }
            if (left <= right) dotRows_.push_back({dy, left, right});
        }
    }
    // The same segment again with nothing drawn since, or a segment within one
    // pixel at an end of it (a track of sub-pixel segments seen from afar),
    // changes no pixel: the dots at both ends were stamped.
    if (lastWide_.valid && lastWide_.argb == argb && lastWide_.width == w) {
        if (lastWide_.x1 == x1 && lastWide_.y1 == y1 && lastWide_.x2 == x2 && lastWide_.y2 == y2) return;
        if (x1 == x2 && y1 == y2 &&
            ((x1 == lastWide_.x2 && y1 == lastWide_.y2) || (x1 == lastWide_.x1 && y1 == lastWide_.y1)))
            return;
    }
    // Remembered until the next flush or draw elsewhere, which forgets it.
    lastWide_ = {true, x1, y1, x2, y2, argb, w};
    // The dots of a run of pixels on one row, [xa, xb] at y, as one span per dot row.
    auto stampRun = [&](int64_t xa, int64_t xb, int64_t y) {
        if (xa > xb) std::swap(xa, xb);
        for (const DotRow& r : dotRows_) {
            const int64_t yy = y + r.dy;
            if (yy < clipT_ || yy >= clipB_) continue;
            // int64 keeps the sums from overflowing for far-off lines. Each span is cut to the
            // clip, right edge inclusive after the -1.
            const int64_t l = std::max<int64_t>(xa + r.left, clipL_), rr = std::min<int64_t>(xb + r.right, clipR_ - 1);
            if (l > rr) continue;
            std::fill(reinterpret_cast<uint32_t*>(bits_ + yy * stride_) + l,
                      reinterpret_cast<uint32_t*>(bits_ + yy * stride_) + rr + 1, argb);
        }
    };
    const int64_t reach = w;
    // Only pixels within one pen width of the surface are stamped. The walk still steps through
    // every pixel of the line.
    auto near = [&](int64_t x, int64_t y) {
        return x >= -reach && y >= -reach && x < width_ + reach && y < height_ + reach;
    };
    // Bresenham's walk. Pixels on the same row are gathered into runs, so a run becomes one span
    // per dot row instead of one dot per pixel.
    const int64_t dx = std::abs(int64_t(x2) - x1), dy = -std::abs(int64_t(y2) - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int64_t err = dx + dy;
    int64_t x = x1, y = y1;
    int64_t runStart = x;
    bool runOpen = near(x, y);
    for (;;) {
        if (x == x2 && y == y2) break;
        const int64_t e2 = 2 * err;
        int64_t nx = x, ny = y;
        if (e2 >= dy) {
            err += dy;
            nx += sx;
        }
        if (e2 <= dx) {
            err += dx;
            ny += sy;
        }
        const bool nearNext = near(nx, ny);
        // A run closes when the walk changes row, or when it leaves the near zone.
        if (ny != y || !nearNext) { // the run on this row ends at x
            if (runOpen) stampRun(runStart, x, y);
            runStart = nx;
            runOpen = nearNext;
        } else if (!runOpen) {
            runStart = nx;
            runOpen = true;
        }
        x = nx;
        y = ny;
    }
    // The last run, which holds the end pixel, is stamped after the loop.
    if (runOpen) stampRun(runStart, x, y);
}

void TKDrawSurface::AddLine(int x1, int y1, int x2, int y2) {
    // An exact repeat of the last queued line is dropped.
    if (!lines_.empty()) {
        const QLine& last = lines_.back();
        if (last.x1() == x1 && last.y1() == y1 && last.x2() == x2 && last.y2() == y2) return;
    }
    lines_.emplace_back(x1, y1, x2, y2);
    // At 4096 queued lines the batch is drawn, which bounds the queue.
    if (lines_.size() >= 4096) FlushLines();
}

void TKDrawSurface::FlushLines() {
    // Clearing lastWide_ here makes WideLine stamp again after any other drawing.
    lastWide_.valid = false; // something else may be drawn over it now
    if (lines_.empty()) return;
    // The batch is drawn with the pen current now, so callers flush before the pen changes.
    ApplyPen();
    painter_.drawLines(lines_.data(), static_cast<int>(lines_.size()));
    lines_.clear();
}

// One pixel wide line straight into the image, both ends included.
void TKDrawSurface::ThinLine(int x1, int y1, int x2, int y2, uint32_t argb) {
    // int64 error terms keep distant ends from overflowing. Each pixel is checked against the
    // clip, and both ends are drawn.
    const int64_t dx = std::abs(int64_t(x2) - x1), dy = -std::abs(int64_t(y2) - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int64_t err = dx + dy;
    int64_t x = x1, y = y1;
    for (;;) {
        if (x >= clipL_ && y >= clipT_ && x < clipR_ && y < clipB_)
            reinterpret_cast<uint32_t*>(bits_ + y * stride_)[x] = argb;
        if (x == x2 && y == y2) break;
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void TKDrawSurface::Polyline(const QPoint* pts, int n) {
    // The point array's raw bytes are what gets recorded. A negative count records nothing.
    if (Signed('P', Raw{pts, sizeof(QPoint) * size_t(std::max(n, 0))})) return;
    if (n < 2 || penStyle_ == psClear) return;
    // A thin solid line on the image goes segment by segment through the direct path. Shared
    // vertices are then written twice with the same colour.
    if (bits_ && penWidth_ <= 1 && penStyle_ == psSolid) {
        for (int i = 0; i + 1 < n; ++i) DrawLineOf(pts[i].x(), pts[i].y(), pts[i + 1].x(), pts[i + 1].y());
        return;
    }
    FlushLines();
    ApplyPen();
    painter_.drawPolyline(pts, n);
}

void TKDrawSurface::Polygon(const QPoint* pts, int n) {
    if (Signed('G', Raw{pts, sizeof(QPoint) * size_t(std::max(n, 0))})) return;
    if (n < 2) return;
    FlushLines();
    ApplyPen();
    ApplyBrush();
    painter_.drawPolygon(pts, n);
}

void TKDrawSurface::PolyBezier(const QPoint* pts, int n) {
    if (Signed('B', Raw{pts, sizeof(QPoint) * size_t(std::max(n, 0))})) return;
    // One start point and groups of three. Points left over after the last full group are ignored;
    // n = 6 draws one curve and drops two points.
    if (n < 4) return;
    FlushLines();
    ApplyPen();
    QPainterPath path(pts[0]);
    for (int i = 1; i + 2 < n; i += 3) path.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
    // A bezier path is never filled. brushApplied_ is cleared so the next fill sets the brush
    // again.
    painter_.setBrush(Qt::NoBrush);
    brushApplied_ = false;
    painter_.drawPath(path);
}

void TKDrawSurface::TextOut(int x, int y, const QString& text) {
    if (Signed('T', x, y, text)) return;
    if (text.isEmpty()) return;
    FlushLines();
    ApplyFont();
    // Text takes fontColor_, not the pen colour, so the pen must be applied again afterwards.
    painter_.setPen(platform::ToQColor(fontColor_));
    penApplied_ = false;
    const int ascent = Metrics().ascent();
    if (fontOrientation_ == 0) {
        // y is the top of the text, and the baseline lies one ascent below it.
        painter_.drawText(x, y + ascent, text);
    } else {
        painter_.save();
        painter_.translate(x, y);
        // The orientation is in tenths of a degree, counter-clockwise. Qt's rotate turns clockwise
        // with y pointing down, hence the minus sign. Example: 900 runs the text upward.
        painter_.rotate(-fontOrientation_ / 10.0);
        painter_.drawText(0, ascent, text);
        painter_.restore();
    }
}

int TKDrawSurface::TextWidth(const QString& text) {
    // Before any SetFont there is no cache to use, so the width is measured every time.
    if (!measures_) return Metrics().horizontalAdvance(text);
    const auto it = measures_->widths.constFind(text);
    if (it != measures_->widths.cend()) return *it;
    return MeasuredWidth(*measures_, Metrics(), text);
}

// The text is not used: the height depends on the font alone.
int TKDrawSurface::TextHeight(const QString&) {
    if (!measures_) return Metrics().height();
    if (measures_->height < 0) measures_->height = Metrics().height();
    return measures_->height;
}

// ---- Fractional coordinates, clipped in double precision ----

void TKDrawSurface::LineD(double x1, double y1, double x2, double y2) {
    if (Signed('l', x1, y1, x2, y2)) return;
    // When both ends lie in the band, floors are taken with no clipping.
    if (InSafeBand(x1, y1) && InSafeBand(x2, y2)) { // the band lies well within the int range
        DrawLineOf(FloorInIntRange(x1), FloorInIntRange(y1), FloorInIntRange(x2), FloorInIntRange(y2));
        return;
    }
    // Otherwise the segment is clipped to the surface grown by margin_ on each side. The ends then
    // lie near the surface before they become ints.
    if (!ClipSegment(x1, y1, x2, y2, -margin_, -margin_, width_ + margin_, height_ + margin_)) return;
    DrawLineOf(SatFloor(x1), SatFloor(y1), SatFloor(x2), SatFloor(y2));
}

void TKDrawSurface::PolylineD(const QPointF* pts, int n) {
    if (Signed('p', Raw{pts, sizeof(QPointF) * size_t(std::max(n, 0))})) return;
    if (n < 2) return;
    bool inBand = true;
    // One point outside the band sends the whole polyline to the per-segment path.
    for (int i = 0; i < n && inBand; ++i) inBand = InSafeBand(pts[i].x(), pts[i].y());
    std::vector<QPoint> run;
    run.reserve(inBand ? n : 16);
    if (inBand) {
        for (int i = 0; i < n; ++i) run.emplace_back(FloorInIntRange(pts[i].x()), FloorInIntRange(pts[i].y()));
        Polyline(run.data(), n);
        return;
    }
    // Clip segment by segment; consecutive visible pieces stay one polyline.
    bool open = false;
    for (int i = 0; i + 1 < n; ++i) {
        double x1 = pts[i].x(), y1 = pts[i].y(), x2 = pts[i + 1].x(), y2 = pts[i + 1].y();
        // Taken before ClipSegment overwrites x1 and y1. A start outside the band becomes a new
        // clipped point, so a new run begins there.
        const bool startKept = InSafeBand(x1, y1);
        if (!ClipSegment(x1, y1, x2, y2, -margin_, -margin_, width_ + margin_, height_ + margin_)) {
            // A segment clipped away completely ends the open run.
            if (open) Polyline(run.data(), static_cast<int>(run.size()));
            run.clear();
            open = false;
            continue;
        }
        if (!open || !startKept) {
            if (open) Polyline(run.data(), static_cast<int>(run.size()));
            run.clear();
            run.emplace_back(SatFloor(x1), SatFloor(y1));
            open = true;
        }
        run.emplace_back(SatFloor(x2), SatFloor(y2));
        // An end outside the band was moved by the clip, so the run stops there. Example: A in, B
        // far out, C in gives the runs A-B' and B''-C.
        if (!InSafeBand(pts[i + 1].x(), pts[i + 1].y())) {
            Polyline(run.data(), static_cast<int>(run.size()));
            run.clear();
            open = false;
        }
    }
    if (open) Polyline(run.data(), static_cast<int>(run.size()));
}

void TKDrawSurface::PolygonD(const QPointF* pts, int n) {
    if (Signed('g', Raw{pts, sizeof(QPointF) * size_t(std::max(n, 0))})) return;
    // One non-finite vertex drops the whole polygon.
    if (n < 2 || !AllFinite(pts, n)) return;
    bool inBand = true;
    for (int i = 0; i < n && inBand; ++i) inBand = InSafeBand(pts[i].x(), pts[i].y());
    std::vector<QPoint> ip;
    if (inBand) {
        ip.reserve(n);
        for (int i = 0; i < n; ++i) ip.emplace_back(SatTrunc(pts[i].x()), SatTrunc(pts[i].y()));
    } else {
        const std::vector<QPointF> c = ClipPolygon(pts, n, -margin_, -margin_, width_ + margin_, height_ + margin_);
        // Fewer than three clipped vertices leave nothing to fill.
        if (c.size() < 3) return;
        ip.reserve(c.size());
        for (const QPointF& p : c) ip.emplace_back(SatTrunc(p.x()), SatTrunc(p.y()));
    }
    Polygon(ip.data(), static_cast<int>(ip.size()));
}

void TKDrawSurface::EllipseAsPolygon(double l, double t, double r, double b) {
    const double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::abs(r - l) / 2, ry = std::abs(b - t) / 2;
    const double rmax = std::max(rx, ry);
    // The vertex count grows with the square root of the larger radius, within 64..65536. Example:
    // radius 10000 gives 4.5 * 100 = 450.
    const int n = static_cast<int>(std::clamp(std::ceil(4.5 * std::sqrt(rmax)), 64.0, 65536.0));
    std::vector<QPointF> pts;
    pts.reserve(n + 1);
    // n + 1 points, with the last one equal to the first, so an outline drawn as a polyline
    // closes. The polygon is given n points and closes itself.
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * M_PI * i / n;
        pts.emplace_back(cx + rx * std::cos(a), cy + ry * std::sin(a));
    }
    if (QtBrushStyle(brushStyle_) == Qt::NoBrush)
        PolylineD(pts.data(), static_cast<int>(pts.size()));
    else
        PolygonD(pts.data(), n);
}

void TKDrawSurface::EllipseD(double l, double t, double r, double b) {
    if (Signed('e', l, t, r, b)) return;
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(r) || !std::isfinite(b)) return;
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    const double m = std::clamp(penWidth_, 1, 1000);
    // An ellipse lying wholly more than a pen width past one side is skipped.
    if (r < -m || b < -m || l > width_ + m || t > height_ + m) return;
    if (InSafeBand(l, t) && InSafeBand(r, b)) {
        Ellipse(SatTrunc(l), SatTrunc(t), SatTrunc(r), SatTrunc(b));
        return;
    }
    // A ring that encloses the whole client shows nothing of its outline and,
    // filled, only its fill.
    const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
    // Each corner of the surface, grown by the pen width, is tested against the ellipse's
    // equation. All four strictly inside means the whole surface lies inside this convex shape.
    // Example: centre 0,0 with radii 1e6 over 100x100 gives u near 1e-4.
    if (rx > 0 && ry > 0) {
        bool allInside = true;
        const double corners[4][2] = {{-m, -m}, {width_ + m, -m}, {-m, height_ + m}, {width_ + m, height_ + m}};
        for (const auto& c : corners) {
            const double u = (c[0] - cx) / rx, v = (c[1] - cy) / ry;
            if (u * u + v * v >= 1) allInside = false;
        }
        if (allInside) {
            if (QtBrushStyle(brushStyle_) != Qt::NoBrush) {
                FlushLines();
                ApplyBrush();
                // Filled: the whole surface takes the brush.
                painter_.fillRect(QRect(0, 0, width_, height_), painter_.brush());
            }
            return;
        }
    }
    EllipseAsPolygon(l, t, r, b);
}

void TKDrawSurface::RectangleD(double l, double t, double r, double b) {
    if (Signed('r', l, t, r, b)) return;
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(r) || !std::isfinite(b)) return;
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    const double m = std::clamp(penWidth_, 1, 1000);
    if (r < -m || b < -m || l > width_ + m || t > height_ + m) return;
    // Coordinates are clamped to the surface grown by margin_. An edge moved this way lies outside
    // the surface, so the visible part does not change, and the ints stay small.
    auto cx = [&](double v) { return SatTrunc(std::clamp(v, -margin_, width_ + margin_)); };
    auto cy = [&](double v) { return SatTrunc(std::clamp(v, -margin_, height_ + margin_)); };
    Rectangle(cx(l), cy(t), cx(r), cy(b));
}

void TKDrawSurface::RoundRectD(double l, double t, double r, double b, int ew, int eh) {
    if (Signed('q', l, t, r, b, ew, eh)) return;
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(r) || !std::isfinite(b)) return;
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    const double m = std::clamp(penWidth_, 1, 1000);
    if (r < -m || b < -m || l > width_ + m || t > height_ + m) return;
    auto cx = [&](double v) { return SatTrunc(std::clamp(v, -margin_, width_ + margin_)); };
    auto cy = [&](double v) { return SatTrunc(std::clamp(v, -margin_, height_ + margin_)); };
    // The corner sizes are bounded to 0..100000 before they are halved into radii.
    RoundRect(cx(l), cy(t), cx(r), cy(b), std::clamp(ew, 0, 100000), std::clamp(eh, 0, 100000));
}

void TKDrawSurface::FillRectD(double l, double t, double r, double b, TColor color) {
    if (Signed('h', l, t, r, b, color)) return;
    if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(r) || !std::isfinite(b)) return;
    // Clamped to one pixel beyond the surface. FillRect then clamps to the clip.
    auto cx = [&](double v) { return SatTrunc(std::clamp(v, -1.0, width_ + 1.0)); };
    auto cy = [&](double v) { return SatTrunc(std::clamp(v, -1.0, height_ + 1.0)); };
    FillRect(cx(l), cy(t), cx(r), cy(b), color);
}
