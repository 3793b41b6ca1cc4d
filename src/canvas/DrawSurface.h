#pragma once
// The drawing surface the shapes and overlays draw on: a thin layer over QPainter
// with the shapes' rectangle convention (right and bottom edges excluded), pen,
// brush and font state set per call, and colours kept as TColor
// (0x00BBGGRR) until the one conversion helper turns them into QColor.
//
// When the surface draws into the back buffer image it writes single pixels,
// solid fills and solid lines straight into the image, so a render of a million
// shapes does not pay QPainter's per-call cost for each. Coordinates far
// outside the client are clipped in double precision before anything reaches the
// painter, whose fixed-point rasteriser overflows a few million pixels out.
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "canvas/CanvasTypes.h"

// Mapping of world coordinates to client pixels for one world window. Valid only
// for a window with finite, positive spans on a client of positive size: an
// empty, inverted or non-finite window never reaches a division or a conversion.
struct TKPixelMap {
    TKPixelMap(double left, double right, double top, double bottom, int clientWidth, int clientHeight);
    bool Valid = false;
    double Left = 0, Top = 0;
    double SX = 1, SY = 1; // pixels per world unit
    double X(double x) const { return (x - Left) * SX; }
    double Y(double y) const { return (Top - y) * SY; }
};

// Truncation toward zero that saturates at the int range instead of overflowing;
// NaN gives 0.
int SatTrunc(double v);
// The pixel a coordinate lies in, saturating as SatTrunc does; NaN gives 0.
// Lines put their vertices there: a vertex just above or left of the client
// then keeps its pixel when the view moves by whole pixels, as every other
// vertex does.
// A render takes four for each line it draws. The floor stays with doubles
// until the last step: adding and taking away 1.5 * 2^52 rounds to the nearest
// whole number, exactly, anywhere within the int range, and a whole number
// above v is one too many. Lines known to lie in the surface's safe band skip
// the range tests as well. Truncating, converting back and comparing, with the
// range tests, made a whole render of a survey day about 15 % slower.
inline int FloorInIntRange(double v) { // v in [INT_MIN, INT_MAX]
    constexpr double kRound = 6755399441055744.0;
    const double nearest = (v + kRound) - kRound;
    return static_cast<int>(nearest) - (nearest > v);
}
inline int SatFloor(double v) {
    if (v > -2147483648.0 && v < 2147483647.0) return FloorInIntRange(v);
    return v >= 2147483647.0 ? INT_MAX : v <= -2147483648.0 ? INT_MIN : 0;
}

class TKDrawSurface {
public:
    // Draws through the painter; when image is the painter's device, single pixels,
    // solid fills and thin lines go straight into it.
    TKDrawSurface(QPainter& painter, int width, int height, QImage* image = nullptr, TColor backColor = clWhite);
    ~TKDrawSurface();
    TKDrawSurface(const TKDrawSurface&) = delete;
    TKDrawSurface& operator=(const TKDrawSurface&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    TColor BackColor() const { return backColor_; }
    QPainter& Painter();

    // Pen: colour, width in pixels (0 draws one pixel wide), style code (psClear: none).
    void SetPen(TColor color, int width = 1, int style = psSolid);
    void SetPenColor(TColor color);
    // Brush: colour and style code (bsSolid, bsClear, hatches).
    void SetBrush(TColor color, uint8_t style);
    // Font: family (a Windows font name from a layout file falls back to a font of
    // the same metrics that is installed here), point size, style bits, colour and
    // orientation in tenths of a degree.
    void SetFont(const QString& family, int pointSize, bool bold = false, bool italic = false);
    void SetFontColor(TColor color) {
        if (Signed('c', color)) return;
        fontColor_ = color;
    }
    void SetFontOrientation(int tenths) {
        if (Signed('o', tenths)) return;
        fontOrientation_ = tenths;
    }

    // Primitives in client pixels; rectangles exclude their right and bottom edges.
    void SetPixel(int x, int y, TColor color);
    void FillRect(int l, int t, int r, int b, TColor color); // no outline
    void Rectangle(int l, int t, int r, int b);              // pen outline, brush fill
    void RoundRect(int l, int t, int r, int b, int ew, int eh);
    void Ellipse(int l, int t, int r, int b);
    void Line(int x1, int y1, int x2, int y2);
    // A dotted line one pixel wide along column x or row y of the whole client:
    // every third pixel, those whose index plus `phase` divides by three. The
    // caller counts the phase from the world, so that a plan moved by whole
    // pixels keeps its dots where a drawing of the moved window puts them.
    void DottedColumn(int x, int64_t phase, TColor color);
    void DottedRow(int y, int64_t phase, TColor color);
    void Polyline(const QPoint* pts, int n);
    void Polygon(const QPoint* pts, int n);
    void PolyBezier(const QPoint* pts, int n); // 1 + 3k points
    void TextOut(int x, int y, const QString& text);
    // The measures of a text in the current font. A text's advance is kept per
    // font and text for the thread (shaping a text costs far more than looking it
    // up), so an overlay measured on every paint shapes each of its texts once.
    int TextWidth(const QString& text);
    int TextHeight(const QString& text);
    // The same measures for a font named as SetFont names it, without a surface.
    static int TextWidthOf(const QString& family, int pointSize, bool bold, bool italic, const QString& text);
    static int TextHeightOf(const QString& family, int pointSize, bool bold, bool italic);
    struct FontMeasures; // what is known of one font's texts (DrawSurface.cpp)

    // Primitives in fractional client pixels that may lie far outside the client:
    // inside the safe band they go to whole pixels (lines and polylines by
    // SatFloor, the others toward zero) exactly as the integer primitives expect,
    // beyond it they are clipped in double precision first.
    bool InSafeBand(double x, double y) const {
        return x >= -margin_ && x <= width_ + margin_ && y >= -margin_ && y <= height_ + margin_;
    }
    void LineD(double x1, double y1, double x2, double y2);
    void PolylineD(const QPointF* pts, int n); // open
    void PolygonD(const QPointF* pts, int n);  // filled with the brush
    void EllipseD(double l, double t, double r, double b);
    void RectangleD(double l, double t, double r, double b);
    void RoundRectD(double l, double t, double r, double b, int ew, int eh);
    void FillRectD(double l, double t, double r, double b, TColor color);

    // Draws what is still batched; called before the painter is used directly.
    void Flush();
    // Writes only the pixels inside the rectangle, while everything is still laid
    // out for the whole client: a part drawn this way is, pixel for pixel, that
    // part of the whole drawing.
    void SetClip(const QRect& r);
    // Whether the pixels [l, r) x [t, b) meet the clip: what lies wholly outside
    // it need not be laid out at all.
    bool ClipMeets(int l, int t, int r, int b) const { return l < clipR_ && r > clipL_ && t < clipB_ && b > clipT_; }

    // The font a layout file or an overlay names, resolved to one that is installed.
    static QFont MakeFont(const QString& family, int pointSize, bool bold, bool italic);

    // From now on the surface draws nothing: every call that would change what it
    // draws is written to `calls` instead, with its arguments, after the client's
    // size and background colour. Two drawings that write the same calls draw the
    // same pixels, so a caller that keeps the calls of a drawing knows when it
    // must draw (or record) it again. The measures still work: a drawing that
    // lays itself out by its texts' widths writes the coordinates it would draw at.
    void SignInto(std::vector<char>* calls);
    // False once the painter itself was asked for while signing: what is drawn
    // through it directly is not in the calls.
    bool CallsComplete() const { return callsComplete_; }

private:
    // Whether the call is signed instead of drawn; the writing is kept out of
    // line, as a render makes a million calls that are not signed.
    template <class... A>
    bool Signed(char op, const A&... args) {
        if (__builtin_expect(calls_ == nullptr, 1)) return false;
        Sign(op, args...);
        return true;
    }
    template <class... A>
    [[gnu::noinline, gnu::cold]] void Sign(char op, const A&... args) {
        calls_->push_back(op);
        (Put(args), ...);
    }
    template <class T>
    void Put(const T& v) {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>); // no padding to write
        PutBytes(&v, sizeof v);
    }
    struct Raw {
        const void* p;
        size_t n;
    };
    void Put(const Raw& r) {
        Put(r.n);
        PutBytes(r.p, r.n);
    }
    void Put(const QString& s) {
        Put(s.size());
        PutBytes(s.utf16(), size_t(s.size()) * sizeof(char16_t));
    }
    void PutBytes(const void* p, size_t n) {
        const size_t at = calls_->size();
        calls_->resize(at + n);
        if (n) std::memcpy(calls_->data() + at, p, n);
    }
    std::vector<char>* calls_ = nullptr;
    bool callsComplete_ = true;
    // Line's drawing, for the callers that signed their own call.
    void DrawLineOf(int x1, int y1, int x2, int y2);

    void ApplyPen();
    void ApplyBrush();
    void ApplyFont();
    void FlushLines();
    void AddLine(int x1, int y1, int x2, int y2);
    void ThinLine(int x1, int y1, int x2, int y2, uint32_t argb);
    void WideLine(int x1, int y1, int x2, int y2, uint32_t argb);
    struct DotRow {
        int dy, left, right;
    };
    int dotWidth_ = 0;
    std::vector<DotRow> dotRows_; // the round pen's dot for dotWidth_
    struct WideMemo {
        bool valid = false;
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        uint32_t argb = 0;
        int width = 0;
    } lastWide_; // the last wide line, while nothing else has been drawn
    void EllipseAsPolygon(double l, double t, double r, double b);
    void Dotted(bool column, int at, int64_t phase, TColor color);
    double margin_ = 1024;

    QPainter& painter_;
    QImage* image_;
    uchar* bits_ = nullptr;
    qsizetype stride_ = 0;
    int width_, height_;
    int clipL_ = 0, clipT_ = 0, clipR_ = 0, clipB_ = 0; // pixels written: [clipL_, clipR_) x [clipT_, clipB_)
    TColor backColor_;

    TColor penColor_ = 0;
    uint32_t penArgb_ = 0xFF000000u; // penColor_ as the image's pixel
    int penWidth_ = 1;
    int penStyle_ = psSolid;
    bool penApplied_ = false;
    TColor brushColor_ = clWhite;
    uint8_t brushStyle_ = bsClear;
    bool brushApplied_ = false;

    QString fontFamily_;
    int fontSize_ = 10;
    bool fontBold_ = false, fontItalic_ = false;
    bool fontApplied_ = false;
    QFont font_;
    bool fontMade_ = true;                // font_ is the font SetFont named
    std::optional<QFontMetrics> metrics_; // of font_, made once per font change
    const QFontMetrics& Metrics();        // of the font SetFont named, made when first needed
    std::shared_ptr<FontMeasures> measures_; // of the font SetFont named, for the thread
    TColor fontColor_ = 0;
    int fontOrientation_ = 0;

    std::vector<QLine> lines_;
};
