// The live overlays drawn over the cached plan on every paint: the distance
// measurement, depth and event labels, the depth and speed box and the position
// status box. Their setters only request a paint; none re-renders the buffer.
#include <QPainter>
#include <QPicture>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <optional>

#include "canvas/CanvasModel.h"
#include "canvas/DisplaySettings.h"
#include "canvas/DrawSurface.h"
#include "platform/Formats.h"

namespace {

// Labels are written only near the client.
constexpr double kLabelMarginX = 50, kLabelMarginY = 20;

QString Fixed(double v, int decimals) { return QString::fromStdString(platform::FormatFixed(v, decimals)); }

// Writes each label's text centred on its world position, for the labels near
// the client only; text(label) is formed just for those.
// With `pieces`, nothing is written: each label's box goes there instead, signed
// with its text and `style`. With `only`, the labels whose box misses it are
// left out.
template <class Label, class Text>
void DrawCentredLabels(const TCanvasModel& plan, TKDrawSurface& surface, const std::vector<Label>& labels,
                       Text text, std::vector<TCanvasModel::OverlayPiece>* pieces, size_t style,
                       const QRegion* only) {
    // The world window maps linearly onto the widget, with Y flipped: for WorldLeft 0, WorldRight
    // 100 and Width 500, a label at X 20 lands at fx 100, and one at WorldTop lands at fy 0.
    const double spanX = plan.WorldRight - plan.WorldLeft, spanY = plan.WorldTop - plan.WorldBottom;
    const int w = plan.Width, h = plan.Height;
    const int textHeight = surface.TextHeight(QStringLiteral("0"));
    for (const Label& l : labels) {
        const double fx = (l.X - plan.WorldLeft) * w / spanX, fy = (plan.WorldTop - l.Y) * h / spanY;
        // The comparison is negated so that a NaN or infinite position fails it and the label is
        // skipped. The one-pixel slack only screens out far-off values before truncation; the
        // integer test below settles the exact edge.
        if (!(fx >= -kLabelMarginX - 1 && fx < w + kLabelMarginX + 1 && fy >= -kLabelMarginY - 1 &&
              fy < h + kLabelMarginY + 1))
            continue;
        const int px = SatTrunc(fx), py = SatTrunc(fy);
        // After truncation, a label is kept when its pixel lies within 50 columns and 20 rows of
        // the widget, edges included.
        if (px < -kLabelMarginX || px > w + kLabelMarginX || py < -kLabelMarginY || py > h + kLabelMarginY)
            continue;
        // Text is formed only for labels that passed both bounds tests, so far-off labels cost no
        // formatting or measuring.
        const QString t = text(l);
        const int width = surface.TextWidth(t);
        // The label's top-left is set so its text centres on the pixel: with px 100, py 50, width
        // 30 and textHeight 14, x is 85, y is 43 and the box is 81,39 sized 38 by 22.
        const int x = px - width / 2, y = py - textHeight / 2;
        // Room for glyphs that overhang their advance.
        const QRect box(x - 4, y - 4, width + 8, textHeight + 8);
        // The piece's signature hashes the text seeded by `style`, so the same digits in another
        // font, size, colour or label kind sign differently.
        if (pieces)
            pieces->push_back({box, qHash(t, style)});
        else if (!only || only->intersects(box))
            surface.TextOut(x, y, t);
    }
}

} // namespace

// ---- Setters ----

void TCanvasModel::StartDistanceMeasure(double x, double y) {
    // Both ends start on the same point, so the drawing finds them under two pixels apart and
    // shows nothing until the end moves. The bearing keeps its previous value until the first
    // update.
    Measuring = true;
    MeasureStartX = MeasureEndX = x;
    MeasureStartY = MeasureEndY = y;
    MeasureDistance = 0;
    Invalidate();
}

void TCanvasModel::UpdateDistanceMeasure(double x, double y, double distance, double bearing) {
    // Updates arriving without a started measure are dropped. Distance and bearing are taken as
    // given by the caller, not derived from the points.
    if (!Measuring) return;
    MeasureEndX = x;
    MeasureEndY = y;
    MeasureDistance = distance;
    MeasureBearing = bearing;
    Invalidate();
}

void TCanvasModel::EndDistanceMeasure() {
    // Only hides the measure; the end points and values stay until the next start.
    Measuring = false;
    Invalidate();
}

void TCanvasModel::AddDepthLabel(double x, double y, double depth) {
    // Only the position is checked; the depth is stored as given.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    // A label closer than DepthLabelGap to any existing one is dropped without a repaint; the scan
    // visits every stored label.
    for (const DepthLabel& l : DepthLabels)
        if (std::hypot(x - l.X, y - l.Y) < DepthLabelGap) return;
    DepthLabels.push_back({x, y, depth});
    // Crossing 10000 labels drops the oldest 1000, so the count falls from 10001 to 9001.
    if (DepthLabels.size() > 10000) DepthLabels.erase(DepthLabels.begin(), DepthLabels.begin() + 1000);
    Invalidate();
}

void TCanvasModel::ClearDepthLabels() {
    DepthLabels.clear();
    Invalidate();
}

void TCanvasModel::SetDepthLabelSettings(bool enabled, double spacing, const std::string& fontName, int fontSize,
                                         TColor colour) {
    DepthLabelsEnabled = enabled;
    // The spacing applies only to labels added later; existing labels are not thinned.
    DepthLabelGap = spacing;
    DepthLabelFont = QString::fromStdString(fontName);
    DepthLabelSize = fontSize;
    DepthLabelColor = colour;
    Invalidate();
}

void TCanvasModel::AddEventLabel(double x, double y, int number) {
    // Event labels get no position check, spacing or cap; a non-finite position is skipped when
    // drawn.
    EventLabels.push_back({x, y, number});
    Invalidate();
}

void TCanvasModel::ClearEventLabels() {
    EventLabels.clear();
    Invalidate();
}

void TCanvasModel::SetCurrentDepth(double depth, double secondDepth, bool visible) {
    CurrentDepth = depth;
    CurrentSecondDepth = secondDepth;
    DepthVisible = visible;
    Invalidate();
}

void TCanvasModel::SetCurrentSpeed(double knots, bool visible) {
    CurrentSpeed = knots;
    SpeedVisible = visible;
    Invalidate();
}

void TCanvasModel::ToggleDepthSpeedDisplayMode() {
    // Modes cycle 0 to 3: 0 bottom-left, 1 bottom-right, 2 top-right, 3 top-left.
    DepthSpeedDisplayMode = (DepthSpeedDisplayMode + 1) % 4;
    Invalidate();
}

void TCanvasModel::ToggleGGAOverlayPosition() {
    // Positions cycle 0 to 3 in a different corner order from the depth box: 0 top-left, 1
    // top-right, 2 bottom-right, 3 bottom-left.
    GGAOverlayPosition = (GGAOverlayPosition + 1) % 4;
    Invalidate();
}

// ---- Drawing ----

namespace {

// The overlays other than the labels, in paint order: before the labels the
// first two, after them the rest.
using OverlayDraw = void (TCanvasModel::*)(TKDrawSurface&);
// Each index here also picks the overlay's entry in overlayMemo_, so both must keep the same order
// and length; the static_assert in SignOverlay checks the length.
constexpr OverlayDraw kOverlays[] = {&TCanvasModel::DrawRubberBand, &TCanvasModel::DrawDistanceOverlay,
                                     &TCanvasModel::DrawCurrentDepthOverlay, &TCanvasModel::DrawCurrentSpeedOverlay,
                                     &TCanvasModel::DrawGGAOverlay};
constexpr size_t kOverlaysBeforeLabels = 2;

} // namespace

// Runs overlay i on a surface that records its calls into `calls` instead of painting. `drew` is
// true when the overlay added anything past what SignInto left there, and `complete` reports
// whether the record can be trusted.
TCanvasModel::OverlayCalls TCanvasModel::SignOverlay(size_t i, QPainter& scratch, std::vector<char>& calls) {
    static_assert(std::size(kOverlays) == std::extent_v<decltype(overlayMemo_)>);
    calls.clear();
    TKDrawSurface surface(scratch, Width, Height, nullptr, BackColor);
    surface.SignInto(&calls);
    const size_t header = calls.size();
    (this->*kOverlays[i])(surface);
    // The caller's `calls` holds the fresh record on return; KnownOverlay compares it with the
    // memo.
    return {surface.CallsComplete(), calls.size() > header};
}

// A memo counts only if it was marked known, this signing is complete and the calls match it byte
// for byte. Otherwise null is returned and the caller must draw the overlay.
const TCanvasModel::OverlayMemo* TCanvasModel::KnownOverlay(size_t i, QPainter& scratch, std::vector<char>& calls) {
    const OverlayMemo& memo = overlayMemo_[i];
    if (!memo.known || !SignOverlay(i, scratch, calls).complete || calls != memo.calls) return nullptr;
    return &memo;
}

// Memos are written only by OverlayPieces. An overlay whose calls changed since then gets no memo
// here and is drawn in full.
void TCanvasModel::DrawOverlays(TKDrawSurface& surface, const QRegion* only) {
    // A paint of some pixels leaves out the overlays whose box, known for what
    // they draw now, misses them: Qt would clip all they draw away.
    std::optional<QPicture> scratchPicture; // signing draws nothing on it
    // The scratch painter is made on first need, so a whole-widget paint does no signing.
    std::optional<QPainter> scratch;
    std::vector<char> calls;
    auto draw = [&](size_t i) {
        if (only) {
            if (!scratch) scratch.emplace(&scratchPicture.emplace());
            const OverlayMemo* memo = KnownOverlay(i, *scratch, calls);
            // Skipped only when a memo exists and its box misses the region; an overlay that drew
            // nothing has an empty paint box and is always skipped.
            if (memo && !only->intersects(memo->paintBox)) return;
        }
        (this->*kOverlays[i])(surface);
    };
    for (size_t i = 0; i < kOverlaysBeforeLabels; ++i) draw(i);
    // Labels are never signed; the region test runs per label box in DrawCentredLabels.
    DepthLabelsOverlay(surface, nullptr, only);
    EventLabelsOverlay(surface, nullptr, only);
    for (size_t i = kOverlaysBeforeLabels; i < std::size(kOverlays); ++i) draw(i);
    surface.Flush();
}

void TCanvasModel::DrawDistanceOverlay(TKDrawSurface& surface) {
    if (!Measuring || !WorldWindowValid()) return;
    int sx, sy, ex, ey;
    WorldToScreen(MeasureStartX, MeasureStartY, sx, sy);
    WorldToScreen(MeasureEndX, MeasureEndY, ex, ey);
    // The differences are taken in 64 bits so screen coordinates far apart cannot overflow.
    const int64_t dx = int64_t(ex) - sx, dy = int64_t(ey) - sy;
    const double d2 = double(dx) * dx + double(dy) * dy;
    // Ends under two pixels apart draw nothing: d2 of 3 returns, d2 of 4 draws.
    if (d2 < 4) return;
    const double r = std::trunc(std::sqrt(d2));
    surface.SetPen(clRed, 1, psSolid);
    surface.SetBrush(clRed, bsClear);
    // The range ring centred on the start passes through the end. It needs a truncated radius
    // above 2, so dx 2, dy 1 (d2 5, r 2) gives the dot and line but no ring.
    if (r > 2) surface.EllipseD(sx - r, sy - r, sx + r, sy + r);
    surface.SetBrush(clRed, bsSolid);
    surface.EllipseD(sx - 3.0, sy - 3.0, sx + 3.0, sy + 3.0);
    surface.SetPen(clBlue, 1, psSolid);
    surface.LineD(sx, sy, ex, ey);
    surface.LineD(ex - 8.0, ey, ex + 8.0, ey);
    surface.LineD(ex, ey - 8.0, ex, ey + 8.0);

    surface.SetFont(QStringLiteral("Arial"), 11, true, false);
    const QString t1 = Fixed(MeasureDistance, 2) + QStringLiteral(" m");
    const QString t2 = Fixed(MeasureBearing, 1) + QChar(0x00B0);
    const int w1 = surface.TextWidth(t1), w2 = surface.TextWidth(t2), h = surface.TextHeight(t1);
    const int m = std::max(w1, w2);
    // The label sits 30 pixels above the line's midpoint: start 100,100 and end 300,100 give mx
    // 200, ly 70.
    const int64_t mx = sx + dx / 2, ly = sy + dy / 2 - 30;
    // A label whose anchor lies over 1000 pixels outside the widget is not drawn, which also keeps
    // the int casts below in range.
    if (mx < -1000 || mx > int64_t(Width) + 1000 || ly < -1000 || ly > int64_t(Height) + 1000) return;
    surface.SetBrush(clYellow, bsSolid);
    surface.SetPen(clBlack, 1, psSolid);
    // The yellow box is m/2 plus 8 pixels each side of the midpoint and spans both text lines,
    // from ly-2 to ly+2h+6.
    surface.Rectangle(int(mx - m / 2 - 8), int(ly - 2), int(mx + m / 2 + 8), int(ly + 2 * h + 6));
    surface.SetBrush(clYellow, bsClear);
    surface.SetFontColor(clBlack);
    surface.TextOut(int(mx - w1 / 2), int(ly), t1);
    surface.SetFontColor(clNavy);
    surface.TextOut(int(mx - w2 / 2), int(ly + h + 2), t2);
}

// No pieces list is given, so the labels are written.
void TCanvasModel::DrawDepthLabelsOverlay(TKDrawSurface& surface) { DepthLabelsOverlay(surface, nullptr); }

void TCanvasModel::DrawEventLabelsOverlay(TKDrawSurface& surface) { EventLabelsOverlay(surface, nullptr); }

void TCanvasModel::DepthLabelsOverlay(TKDrawSurface& surface, std::vector<OverlayPiece>* pieces,
                                      const QRegion* only) {
    if (!DepthLabelsEnabled || DepthLabels.empty() || !WorldWindowValid()) return;
    surface.SetFont(DepthLabelFont, DepthLabelSize, false, false);
    // Labels sit on the plan: a colour that would vanish into the background is
    // turned to black or white, as the shapes' colours are.
    const TColor colour = GetContrastColor(DepthLabelColor);
    surface.SetFontColor(colour);
    surface.SetBrush(clWhite, bsClear);
    // The leading 1, against 2 for event labels, keeps depth and event labels with the same text
    // and style from signing alike.
    const size_t style = qHashMulti(1, DepthLabelFont, DepthLabelSize, colour);
    DrawCentredLabels(
        *this, surface, DepthLabels, [](const DepthLabel& l) { return Fixed(l.Depth, 1); }, pieces, style, only);
}

void TCanvasModel::EventLabelsOverlay(TKDrawSurface& surface, std::vector<OverlayPiece>* pieces,
                                      const QRegion* only) {
    // Event labels have no enabled flag; they show whenever any exist.
    if (EventLabels.empty() || !WorldWindowValid()) return;
    surface.SetFont(QStringLiteral("Arial"), DisplaySettings.EventLabelFontSize, true, false);
    const TColor colour = GetContrastColor(DisplaySettings.EventLabelTextColor);
    surface.SetFontColor(colour);
    surface.SetBrush(clWhite, bsClear);
    const size_t style = qHashMulti(2, DisplaySettings.EventLabelFontSize, colour);
    DrawCentredLabels(
        *this, surface, EventLabels, [](const EventLabel& l) { return QString::number(l.Number); }, pieces, style,
        only);
}

// Returns each overlay's box and signature, plus one box per label. This is the only place the
// overlay memos are refreshed, which DrawOverlays relies on.
std::vector<TCanvasModel::OverlayPiece> TCanvasModel::OverlayPieces() {
    std::vector<OverlayPiece> pieces;
    // The overlays other than labels are recorded, not drawn: the recording
    // knows the box they cover and what they draw. Recording shapes every text
    // again, so each overlay is first only signed: when it makes the same calls
    // as at its last recording, that recording's box and signature stand.
    QPicture scratchPicture; // signing and measuring draw nothing on it
    QPainter scratch(&scratchPicture);
    std::vector<char> calls;
    for (size_t i = 0; i < std::size(kOverlays); ++i) {
        OverlayMemo& memo = overlayMemo_[i];
        const OverlayCalls signedNow = SignOverlay(i, scratch, calls);
        // An overlay is re-recorded when its signing is incomplete, it has no memo yet, or its
        // calls differ from the memo's.
        if (!signedNow.complete || !memo.known || calls != memo.calls) {
            QPicture picture;
            {
                QPainter painter(&picture);
                TKDrawSurface surface(painter, Width, Height, nullptr, BackColor);
                (this->*kOverlays[i])(surface);
                surface.Flush();
            }
            const QRect box = picture.boundingRect();
            // Room for antialiased edges and glyphs that overhang their advance.
            memo.box = box.isEmpty() ? QRect() : box.adjusted(-4, -4, 4, 4);
            // A drawing whose picture has no extent is painted everywhere, as
            // it always was.
            memo.paintBox = !memo.box.isEmpty() ? memo.box : signedNow.drew ? QRect(0, 0, Width, Height) : QRect();
            memo.signature = qHashBits(picture.data(), picture.size());
            // An incomplete signing leaves the memo unknown, so the next call records the overlay
            // again.
            memo.known = signedNow.complete;
            // After the swap `calls` holds the old record; the next SignOverlay clears it.
            memo.calls.swap(calls);
        }
        // An overlay with an empty box adds no piece.
        if (!memo.box.isEmpty()) pieces.push_back({memo.box, memo.signature});
    }
    // The labels measured as the paint measures them.
    TKDrawSurface surface(scratch, Width, Height, nullptr, BackColor);
    // Passing `pieces` makes the labels only measured, so nothing is written on the scratch
    // picture.
    DepthLabelsOverlay(surface, &pieces);
    EventLabelsOverlay(surface, &pieces);
    return pieces;
}

TCanvasModel::DepthBoxTexts TCanvasModel::CurrentDepthTexts() const {
    DepthBoxTexts t;
    // A depth of zero or less shows no depth text even when visible.
    if (DepthVisible && CurrentDepth > 0) {
        const QString s = Fixed(CurrentDepth, 2);
        // The last digit moves into the small-font tail: 12.34 becomes main 12.3 and tail 4m.
        t.DepthMain = s.left(s.size() - 1);
        t.DepthTail = s.right(1) + QStringLiteral("m");
    }
    if (SpeedVisible) {
        t.SpeedMain = Fixed(CurrentSpeed, 1);
        t.SpeedTail = QStringLiteral("kn");
    }
    return t;
}

void TCanvasModel::DrawCurrentDepthOverlay(TKDrawSurface& surface) {
    if (!DepthVisible && !SpeedVisible) return;
    const DepthBoxTexts texts = CurrentDepthTexts();
    const QString &dMain = texts.DepthMain, &dTail = texts.DepthTail, &sMain = texts.SpeedMain,
                  &sTail = texts.SpeedTail;
    // Visible flags can still leave both texts empty, as with a visible depth of zero and hidden
    // speed.
    if (dMain.isEmpty() && sMain.isEmpty()) return;
    const int big = DisplaySettings.OverlayFontSize;
    const QString family = QStringLiteral("Arial Black");
    // Each measure sets its own font, since tails use size 10 and mains the configured size; an
    // empty text counts as zero width.
    auto width = [&](const QString& t, int size) {
        if (t.isEmpty()) return 0;
        surface.SetFont(family, size, true, false);
        return surface.TextWidth(t);
    };
    const int w1 = width(dMain, big), w2 = width(dTail, 10), w3 = width(sMain, big), w4 = width(sTail, 10);
    const int total = w1 + w2 + w3 + w4;
    surface.SetFont(family, big, true, false);
    const int h = surface.TextHeight(QStringLiteral("0"));
    int x, y;
    switch (DepthSpeedDisplayMode) {
    // Each corner keeps a 10-pixel margin: Width 800, total 120 and mode 1 give x 680 and y
    // Height-h-10.
    case 1: x = Width - total - 10, y = Height - h - 10; break;
    case 2: x = Width - total - 10, y = 10; break;
    case 3: x = 10, y = 10; break;
    default: x = 10, y = Height - h - 10; break;
    }
    surface.SetBrush(clWhite, bsSolid);
    surface.SetPen(clBlack, 1, psSolid);
    // The rounded box pads the texts by 6 pixels on every side.
    surface.RoundRect(x - 6, y - 6, x + total + 6, y + h + 6, 6, 6);
    surface.SetBrush(clWhite, bsClear);
    // Each text starts where the previous one ended, so depth and speed share one line.
    if (!dMain.isEmpty()) {
        surface.SetFontColor(DisplaySettings.OverlayDepthColor);
        surface.SetFont(family, big, true, false);
        surface.TextOut(x, y, dMain);
        x += w1;
        surface.SetFont(family, 10, true, false);
        surface.TextOut(x, y, dTail);
        x += w2;
    }
    if (!sMain.isEmpty()) {
        surface.SetFontColor(DisplaySettings.OverlaySpeedColor);
        surface.SetFont(family, big, true, false);
        surface.TextOut(x, y, sMain);
        x += w3;
        surface.SetFont(family, 10, true, false);
        surface.TextOut(x, y, sTail);
    }
}

// Text is measured through static calls with no surface, so the box is also known outside a paint
// for hit testing; false means there is no text.
bool TCanvasModel::GGAOverlayRect(int& left, int& top, int& right, int& bottom) const {
    if (GGAOverlayText.empty()) return false;
    const QString family = QStringLiteral("Consolas"), text = QString::fromStdString(GGAOverlayText);
    const int w = TKDrawSurface::TextWidthOf(family, 12, true, false, text);
    const int h = TKDrawSurface::TextHeightOf(family, 12, true, false);
    int x, y;
    switch (GGAOverlayPosition) {
    // Margins are 8 pixels at the sides and top and 10 at the bottom, plus 6 of padding.
    case 1: x = Width - w - 8, y = 8; break;
    case 2: x = Width - w - 8, y = Height - h - 10; break;
    case 3: x = 8, y = Height - h - 10; break;
    default: x = 8, y = 8; break;
    }
    left = x - 6;
    top = y - 6;
    right = x + w + 6;
    bottom = y + h + 6;
    return true;
}

bool TCanvasModel::IsPointInGGAOverlay(int px, int py) const {
    // The box where it is drawn, in whichever corner (at position 0 exactly the
    // pixels 2..w+14 by 2..h+14).
    int l, t, r, b;
    if (!GGAOverlayRect(l, t, r, b)) return false;
    return px >= l && px <= r && py >= t && py <= b;
}

void TCanvasModel::DrawGGAOverlay(TKDrawSurface& surface) {
    int l, t, r, b;
    if (!GGAOverlayRect(l, t, r, b)) return;
    TColor box;
    // Quality 0 and 1 show red, 2 aqua, 4 and 7 lime, any other value yellow.
    switch (CurrentFixQuality) {
    case 0:
    case 1: box = clRed; break;
    case 2: box = clAqua; break;
    case 4:
    case 7: box = clLime; break;
    default: box = clYellow; break;
    }
    surface.SetBrush(box, bsSolid);
    // The pen matches the fill, so the box has no visible border.
    surface.SetPen(box, 1, psSolid);
    surface.RoundRect(l, t, r, b, 6, 6);
    surface.SetBrush(box, bsClear);
    surface.SetFont(QStringLiteral("Consolas"), 12, true, false);
    // Text is white on red and black on the lighter colours.
    surface.SetFontColor(box == clRed ? clWhite : clBlack);
    surface.TextOut(l + 6, t + 6, QString::fromStdString(GGAOverlayText));
}
