/*
 * Draws the echogram and runs the waterfall window that shows it. DrawEchogram is the entry: for a
 * visible window it sizes Picture to the window, and echogram::Draw pushes the new depth into the
 * global history, derives the depth range and scale, and paints the whole picture; paintEvent then
 * copies the image. The window reads its data width and interval on each show and writes them back
 * on close, once they were read. Presses inside the window drag it, presses on the edges hand
 * resizing to the window system, and moves without a button set the edge cursors.
 */
#include "navigation/uCanvas.h"

#include "frame/FormPlacement.h"
#include "navigation/NavLinks.h"
#include "navigation/unavigation.h"
#include "platform/Formats.h"
#include "platform/Guard.h"
#include "platform/IniFile.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>

// Zero-initialised, so the trace starts empty: a depth of zero or less counts as no bottom found.
double EchogramDepths[kEchogramMaxColumns] = {};
double EchogramRows[kEchogramMaxColumns] = {};
TfWaterfal* fWaterfal = nullptr;

namespace echogram {

namespace {

// trunc() of a real into the int range, as a pixel coordinate.
int Px(double v) {
    // The negated tests also send NaN to the low bound, and the ±1e9 limits keep the int cast from
    // overflowing. Example: Px(3.9) is 3 and Px(-0.5) is 0, since trunc goes towards zero.
    if (!(v > -1e9)) return -1000000000;
    if (!(v < 1e9)) return 1000000000;
    return static_cast<int>(std::trunc(v));
}

QFont BoldFont(int points) {
    QFont f(QStringLiteral("Tahoma"), points);
    f.setBold(true);
    return f;
}

void TextAt(QPainter& p, int x, int y, const QString& text) {
    // A large rectangle with no clipping anchors the text's top-left corner at (x, y), whatever
    // its length.
    p.drawText(QRect(x, y, 10000, 10000), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

} // namespace

// Example: 0 becomes 1 and 500 becomes 200.
int ClampColumns(int columns) { return std::clamp(columns, 1, kEchogramMaxColumns); }

Range DepthRange(const double* depths, int columns, double defaultTop, double defaultBottom) {
    int count = 0;
    double lo = 0, hi = 0;
    for (int j = 0; j < columns; ++j) {
        const double d = depths[j];
        // Zero, negative and NaN depths are ignored for the range.
        if (!(d > 0)) continue;
        if (count == 0 || d < lo) lo = d;
        if (count == 0 || d > hi) hi = d;
        ++count;
    }
    Range r;
    // Example: depths 10, 11, 12 and 13 give lo 10 and hi 13, and the margin is max(0.3, 0.3) =
    // 0.3. The range is then 9.7 to 13.3, a span of 3.6.
    if (count > 3 && hi > lo) {
        double margin = std::max(0.1 * (hi - lo), 0.3);
        // The top never goes above the water surface: lo 0.2 gives top 0.
        r.top = std::max(lo - margin, 0.0);
        r.bottom = hi + margin;
    } else {
        r.top = defaultTop;
        r.bottom = defaultBottom;
    }
    r.span = r.bottom - r.top;
    // Equal or inverted default depths, or NaN, give a span of 1, so the divisions by the span
    // stay finite.
    if (!(r.span > 0)) r.span = 1;
    return r;
}

Scale ScaleFor(double span) {
    const double raw = span / 4;
    // Example: span 3.6 gives raw 0.9, log10 about -0.046, floor -1, so the magnitude is 0.1 and n
    // is 9. The step is then 10 × 0.1 = 1 and the decimals 0. A span of zero or less makes the
    // step non-finite, which Draw checks.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // The span is a difference of depths and carries their rounding (10.5 - 9.7 is
    // 0.8000000000000007): a step that is a hair over 1, 2, 2.5 or 5 still takes it.
    const double n = raw / magnitude * (1 - 1e-9);
    Scale s;
    s.step = magnitude * (n <= 1 ? 1 : n <= 2 ? 2 : n <= 2.5 ? 2.5 : n <= 5 ? 5 : 10);
    s.decimals = s.step < 0.1 ? 2 : s.step < 1 ? 1 : 0;
    return s;
}

void Push(double* depths, double* rows, int columns, double depth) {
    // Each row moves with its depth, so the pair stays matched until Draw recomputes the rows. The
    // newest depth goes to index columns - 1; columns must be at least 1.
    for (int j = 1; j < columns; ++j) {
        depths[j - 1] = depths[j];
        rows[j - 1] = rows[j];
    }
    depths[columns - 1] = depth;
}

void Draw(QImage& image, double* depths, double* rows, int columns, double depth, double defaultTop,
          double defaultBottom) {
    const int W = image.width(), H = image.height();
    if (W < 1 || H < 1 || columns < 1) return;
    // The history is shifted before the range is derived, so the new depth already counts.
    Push(depths, rows, columns, depth);
    const Range range = DepthRange(depths, columns, defaultTop, defaultBottom);
    for (int j = 0; j < columns; ++j)
        rows[j] = depths[j] > 0 ? std::trunc((depths[j] - range.top) * H / range.span) : 0;

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(0, 0, W, H), QColor(240, 248, 255));
    // Example: W 388 over 50 columns gives 7.76, so column 1 spans Px(7.76) = 7 to Px(15.52) = 15.
    // Each column is at least one pixel wide.
    const double cw = std::max(static_cast<double>(W) / columns, 1.0);

    // Water columns down to the bottom, which gets a red line; a column without a
    // depth (no bottom found) stays empty.
    const QColor water(100, 180, 255);
    for (int j = 0; j < columns; ++j) {
        if (!(depths[j] > 0)) continue;
        const int x0 = Px(j * cw), x1 = Px((j + 1) * cw);
        // Clamped so that a fill never reaches outside the image.
        const int y = std::clamp(Px(rows[j]), 0, H);
        p.fillRect(QRect(x0, 0, x1 - x0, y), water);
        p.setPen(QPen(QColor(255, 0, 0), 3));
        p.drawLine(x0, y, x1, y);
    }
    // The trace joins neighbouring depths; a gap breaks it.
    p.setPen(QPen(Qt::black, 2));
    // (k - 0.5) × cw is the middle of column k - 1, so each stroke joins the centres of two
    // neighbouring columns.
    for (int k = 1; k < columns; ++k)
        if (depths[k - 1] > 0 && depths[k] > 0)
            p.drawLine(Px((k - 0.5) * cw), Px(rows[k - 1]), Px((k + 0.5) * cw), Px(rows[k]));

    // Depth scale.
    p.setPen(QPen(QColor(128, 128, 128), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.setFont(BoldFont(9));
    const Scale scale = ScaleFor(range.span);
    if (std::isfinite(scale.step) && scale.step > 0) {
        // Counted in whole steps so that the labels do not drift.
        const double first = std::ceil(range.top / scale.step);
        for (int k = 0; k < 1000; ++k) {
            const double v = (first + k) * scale.step;
            if (v > range.bottom) break;
            const int y = Px((v - range.top) * H / range.span);
            if (y < 0 || y > H) continue;
            p.setPen(QPen(QColor(128, 128, 128), 1, Qt::DotLine));
            p.drawLine(0, y, W, y);
            p.setPen(Qt::black);
            TextAt(p, 3, y + 2, QString::fromStdString(platform::FormatFixed(v, scale.decimals) + "m"));
        }
    }

    // The current depth: a marker down to its box.
    if (depth > 0) {
        // The current depth's row is the last entry, since Push put the depth there.
        const int yd = Px(rows[columns - 1]);
        // The marker is drawn only when it has room above the box, which starts 26 pixels from the
        // bottom.
        if (yd > 5 && yd < H - 30) {
            p.setPen(QPen(Qt::black, 1));
            p.drawLine(W - 40, yd, W - 40, H - 28);
        }
        p.fillRect(QRect(W - 78, H - 26, 76, 24), QColor(255, 255, 0));
        p.setFont(BoldFont(12));
        p.setPen(Qt::black);
        TextAt(p, W - 75, H - 24, QString::fromStdString(platform::FormatFixed(depth, 1) + "m"));
    }
}

int HitTest(int x, int y, int width, int height) {
    // Example: width 388 makes x ≥ 382 the right edge, so (385, 2) is ZoneTopRight. Corners are
    // tested first, and in a window under 12 pixels wide, where both left and right hold, the left
    // zones win.
    const bool left = x < kEdgeWidth, right = x >= width - kEdgeWidth;
    const bool top = y < kEdgeWidth, bottom = y >= height - kEdgeWidth;
    if (top && left) return ZoneTopLeft;
    if (top && right) return ZoneTopRight;
    if (bottom && left) return ZoneBottomLeft;
    if (bottom && right) return ZoneBottomRight;
    if (left) return ZoneLeft;
    if (right) return ZoneRight;
    if (top) return ZoneTop;
    if (bottom) return ZoneBottom;
    return ZoneNone;
}

} // namespace echogram

TfWaterfal::TfWaterfal(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("fWaterfal"));
    setWindowTitle(QStringLiteral("Acoustic Waterfall"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(388, 147);
    // Mouse tracking lets moves without a pressed button reach FormMouseMove, which sets the edge
    // cursors.
    setMouseTracking(true);
    setAutoFillBackground(true);
}

TfWaterfal::~TfWaterfal() {
    if (fWaterfal == this) fWaterfal = nullptr;
}

// Runs on every show, spontaneous or not. A failure is swallowed; since shown_ is set after the
// reads, a failed read leaves it false and keeps the close from writing.
void TfWaterfal::FormShow() {
    try {
        platform::IniFile ini;
        DataWidth = ini.ReadInteger("ECHOGRAM", "DataWidth", 50);
        Interval = ini.ReadInteger("ECHOGRAM", "Interval", 100);
        shown_ = true;
        // A timer of 0 ms would run without pause: such a value leaves the tick as it is.
        if (FNav && FNav->tEchogram && Interval >= 1) FNav->tEchogram->setInterval(Interval);
        // The window colour changes only when a plan colour is given.
        if (auto c = NavLinks::PlanColor()) {
            QPalette pal = palette();
            pal.setColor(QPalette::Window, platform::ToQColor(*c));
            setPalette(pal);
        }
        LoadFormPlacement(this, true);
    } catch (...) {
    }
}

void TfWaterfal::FormCloseQuery() {
    // Before its first show the window holds no values of its own; writing them
    // would replace the stored ones with the defaults.
    if (!shown_) return;
    {
        platform::IniFile ini;
        // The writes sit in their own scope, so batch ends before the placement is saved.
        platform::IniUpdate batch(ini);
        ini.WriteInteger("ECHOGRAM", "DataWidth", DataWidth);
        ini.WriteInteger("ECHOGRAM", "Interval", Interval);
    }
    SaveFormPlacement(this);
}

void TfWaterfal::FormMouseDown(Qt::MouseButton button, int x, int y) {
    if (button != Qt::LeftButton) return;
    const int zone = echogram::HitTest(x, y, width(), height());
    // A press inside the edge zones starts a drag, remembering the press in window coordinates.
    if (zone == echogram::ZoneNone) {
        Dragging = true;
        DragStartX = x;
        DragStartY = y;
        return;
    }
    Qt::Edges edges;
    switch (zone) {
    case echogram::ZoneTopLeft: edges = Qt::TopEdge | Qt::LeftEdge; break;
    case echogram::ZoneTopRight: edges = Qt::TopEdge | Qt::RightEdge; break;
    case echogram::ZoneBottomLeft: edges = Qt::BottomEdge | Qt::LeftEdge; break;
    case echogram::ZoneBottomRight: edges = Qt::BottomEdge | Qt::RightEdge; break;
    case echogram::ZoneLeft: edges = Qt::LeftEdge; break;
    case echogram::ZoneRight: edges = Qt::RightEdge; break;
    case echogram::ZoneTop: edges = Qt::TopEdge; break;
    // ZoneBottom is the only remaining nonzero zone HitTest returns.
    default: edges = Qt::BottomEdge; break;
    }
    // Resizing is left to the window system; without a native window handle the press does
    // nothing.
    if (QWindow* w = windowHandle()) w->startSystemResize(edges);
}

void TfWaterfal::FormMouseMove(int x, int y) {
    if (Dragging) {
        // x and y are relative to the window, which moves under the pointer, so their offset from
        // the press point is how far the pointer went since the last move.
        move(pos() + QPoint(x - DragStartX, y - DragStartY));
        return;
    }
    switch (echogram::HitTest(x, y, width(), height())) {
    case echogram::ZoneTopLeft:
    case echogram::ZoneBottomRight: setCursor(Qt::SizeFDiagCursor); break;
    case echogram::ZoneTopRight:
    case echogram::ZoneBottomLeft: setCursor(Qt::SizeBDiagCursor); break;
    case echogram::ZoneLeft:
    case echogram::ZoneRight: setCursor(Qt::SizeHorCursor); break;
    case echogram::ZoneTop:
    case echogram::ZoneBottom: setCursor(Qt::SizeVerCursor); break;
    default: setCursor(Qt::ArrowCursor); break;
    }
}

void TfWaterfal::FormMouseUp(Qt::MouseButton button) {
    // Only the end of a drag saves the placement.
    if (button != Qt::LeftButton || !Dragging) return;
    Dragging = false;
    SaveFormPlacement(this);
}

void TfWaterfal::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    platform::Guarded([this] { FormShow(); });
}

void TfWaterfal::closeEvent(QCloseEvent* e) {
    platform::Guarded([this] { FormCloseQuery(); });
    // The close is always accepted, whatever the handler did.
    e->accept();
}

void TfWaterfal::paintEvent(QPaintEvent*) {
    // Before the first DrawEchogram nothing is painted over the filled background.
    if (Picture.isNull()) return;
    QPainter p(this);
    p.drawImage(0, 0, Picture);
}

void TfWaterfal::mousePressEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    platform::Guarded([&] { FormMouseDown(e->button(), pt.x(), pt.y()); });
}

void TfWaterfal::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pt = e->position().toPoint();
    platform::Guarded([&] { FormMouseMove(pt.x(), pt.y()); });
}

void TfWaterfal::mouseReleaseEvent(QMouseEvent* e) {
    platform::Guarded([&] { FormMouseUp(e->button()); });
}

void DrawEchogram(double depth, double defaultTop, double defaultBottom, int columns) {
    TfWaterfal* w = fWaterfal;
    if (!w || !w->isVisible()) return;
    const int W = w->width(), H = w->height();
    if (W < 1 || H < 1) return;
    // The image is replaced only when the window size changed; its new contents do not matter,
    // since Draw fills every pixel.
    if (w->Picture.size() != QSize(W, H)) w->Picture = QImage(W, H, QImage::Format_RGB32);
    // Draw needs a clamped count, since the global arrays hold 200 entries.
    echogram::Draw(w->Picture, EchogramDepths, EchogramRows, echogram::ClampColumns(columns), depth, defaultTop,
                   defaultBottom);
    // Schedules a repaint, which copies Picture to the window.
    w->update();
}
