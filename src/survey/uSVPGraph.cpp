/*
 * Edits a sound-velocity profile as a plot and a three-column table of depth, SV and hits, both
 * showing the one Points vector. LoadFromStrings parses list lines, drops implausible ones, fits
 * the view and fills the table. The private plot widget passes its paint, mouse and wheel events
 * to the editor's handlers. A press on a point drags its SV, a press elsewhere draws a lasso that
 * selects the points it encloses, and the wheel zooms about the cursor. PointsToGrid copies Points
 * into the table, GridToPoints rebuilds Points from it, and Save & Close rebuilds once more before
 * accepting.
 */
#include "survey/uSVPGraph.h"

#include "platform/Formats.h"
#include "platform/Guard.h"
#include "survey/SvpSteps.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>

TfSVPGraph* fSVPGraph = nullptr;

namespace {

// A sound velocity the plot can place: the file or a cell may hold nan, inf or
// numbers far off any water.
bool Plausible(double sv) { return std::isfinite(sv) && sv > 0 && sv < 10000; }

// The zoomed-out view keeps a few hundred grid lines at most.
constexpr double kMaxSvSpan = 2000, kMaxDepthSpan = 24000, kMinSpan = 5;

// Non-finite values become 0, and the clamp to ±1e9 keeps the cast to int defined however far the
// view is zoomed. The fraction is dropped toward zero, so 12.7 gives 12 and -3.9 gives -3.
int TruncToInt(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::trunc(std::clamp(v, -1e9, 1e9)));
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The plot: paints and hands its mouse to the editor.
class SvpPlot : public QWidget {
public:
    // Mouse tracking delivers move events with no button held, which the hover cursor and the
    // SV/depth readout need. The opaque-paint flag is possible because PaintBox1Paint fills the
    // whole widget white itself.
    explicit SvpPlot(TfSVPGraph* owner) : QWidget(owner), owner_(owner) {
        setObjectName(QStringLiteral("PaintBox1"));
        setMouseTracking(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Painting, like each mouse handler below, runs inside platform::Guarded.
        platform::Guarded([&] { owner_->PaintBox1Paint(p); });
    }
    void mousePressEvent(QMouseEvent* e) override {
        // In Qt 6 position() is a QPointF; toPoint rounds it to the whole pixels the editor works
        // in.
        const QPoint at = e->position().toPoint();
        platform::Guarded([&] { owner_->PaintBox1MouseDown(e->button(), at.x(), at.y()); });
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint at = e->position().toPoint();
        platform::Guarded([&] { owner_->PaintBox1MouseMove(at.x(), at.y()); });
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const QPoint at = e->position().toPoint();
        platform::Guarded([&] { owner_->PaintBox1MouseUp(e->button(), at.x(), at.y()); });
    }
    // Because this override replaces QWidget's default, which would call mousePressEvent, the
    // second press of a double-click starts neither a drag nor a lasso.
    void mouseDoubleClickEvent(QMouseEvent*) override {
        platform::Guarded([&] { owner_->PaintBox1DblClick(); });
    }
    void wheelEvent(QWheelEvent* e) override {
        const QPoint at = e->position().toPoint();
        // Only the vertical wheel component is passed on, and accepting the event keeps it from
        // reaching the dialog.
        platform::Guarded([&] { owner_->FormMouseWheel(e->angleDelta().y(), at.x(), at.y()); });
        // Accepting here stops the event from propagating to the parent widgets.
        e->accept();
    }

private:
    TfSVPGraph* owner_;
};

} // namespace

TfSVPGraph::TfSVPGraph(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fSVPGraph"));
    setWindowTitle(QStringLiteral("SVP Profile Graph - Drag Points or Lasso Select"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The plot takes the splitter's spare width (stretch factor 1); the table panel stays fixed at
    // 195 px.
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    PaintBox1 = new SvpPlot(this);
    Splitter1->addWidget(PaintBox1);
    PanelGrid = new QWidget(this);
    PanelGrid->setObjectName(QStringLiteral("PanelGrid"));
    PanelGrid->setFixedWidth(195);
    auto* gridLayout = new QVBoxLayout(PanelGrid);
    StringGrid1 = new QTableWidget(0, 3, PanelGrid);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("Depth (m)"), QStringLiteral("SV (m/s)"), QStringLiteral("Hits")});
    StringGrid1->verticalHeader()->setVisible(false);
    gridLayout->addWidget(StringGrid1, 1);
    auto* rowButtons = new QHBoxLayout();
    bAddRow = new QPushButton(QStringLiteral("Add Row"), PanelGrid);
    bAddRow->setObjectName(QStringLiteral("bAddRow"));
    bDeleteRow = new QPushButton(QStringLiteral("Delete Row"), PanelGrid);
    bDeleteRow->setObjectName(QStringLiteral("bDeleteRow"));
    rowButtons->addWidget(bAddRow);
    rowButtons->addWidget(bDeleteRow);
    gridLayout->addLayout(rowButtons);
    Splitter1->addWidget(PanelGrid);
    Splitter1->setStretchFactor(0, 1);
    root->addWidget(Splitter1, 1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(50);
    auto* foot = new QHBoxLayout(Panel1);
    Label1 = new QLabel(QStringLiteral("Drag points to edit SV, or draw lasso to select spikes"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    bDeleteSelected = new QPushButton(QStringLiteral("Delete Selected (0)"), Panel1);
    bDeleteSelected->setObjectName(QStringLiteral("bDeleteSelected"));
    bDeleteSelected->setEnabled(false);
    bSaveAndClose = new QPushButton(QStringLiteral("Save && Close"), Panel1);
    bSaveAndClose->setObjectName(QStringLiteral("bSaveAndClose"));
    bCancel = new QPushButton(QStringLiteral("Cancel"), Panel1);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    // A QDialog push button is auto-default by default, so pressing Enter anywhere, for example
    // while typing in a table cell, would click it; these three never react to Enter.
    for (QPushButton* b : {bDeleteSelected, bSaveAndClose, bCancel}) b->setAutoDefault(false);
    foot->addWidget(Label1, 1);
    foot->addWidget(bDeleteSelected);
    foot->addWidget(bSaveAndClose);
    foot->addWidget(bCancel);
    root->addWidget(Panel1);

    connect(bAddRow, &QPushButton::clicked, this, platform::GuardedSlot(this, &TfSVPGraph::bAddRowClick));
    connect(bDeleteRow, &QPushButton::clicked, this, platform::GuardedSlot(this, &TfSVPGraph::bDeleteRowClick));
    connect(bDeleteSelected, &QPushButton::clicked, this, platform::GuardedSlot(this, &TfSVPGraph::bDeleteSelectedClick));
    connect(bSaveAndClose, &QPushButton::clicked, this, platform::GuardedSlot(this, &TfSVPGraph::bSaveAndCloseClick));
    connect(bCancel, &QPushButton::clicked, this, platform::GuardedSlot(this, &TfSVPGraph::bCancelClick));
    // StringGrid1Click counts rows from 1, so table row 0 is passed as 1.
    connect(StringGrid1, &QTableWidget::cellClicked, this,
            [this](int row, int) { platform::Guarded([&] { StringGrid1Click(row + 1); }); });

    resize(900, 550);
    // Only the first editor made becomes fSVPGraph, and the destructor clears that pointer only
    // when it is this one.
    if (!fSVPGraph) fSVPGraph = this;
}

TfSVPGraph::~TfSVPGraph() {
    if (fSVPGraph == this) fSVPGraph = nullptr;
}

int TfSVPGraph::PlotW() const { return PaintBox1->width(); }
int TfSVPGraph::PlotH() const { return PaintBox1->height(); }

void TfSVPGraph::Repaint() { PaintBox1->update(); }

void TfSVPGraph::LoadFromStrings(const std::vector<std::string>& lines) {
    Points.clear();
    SVMin = 1600;
    SVMax = 1300;
    DepthMin = 10000;
    DepthMax = 0;
    for (const std::string& line : lines) {
        const auto l = svp::ReadListLine(line);
        // Lines that do not parse, have an SV outside Plausible or a depth beyond the int range
        // are skipped. A line without a count gets one hit.
        if (!l || !Plausible(l->sv) || l->depth < INT_MIN || l->depth > INT_MAX) continue;
        Points.push_back({static_cast<int>(l->depth), l->sv, l->count.value_or(1), false});
    }
    // AutoScale leaves the bounds set above in place when no line was kept.
    AutoScale();
    PointsToGrid();
    Repaint();
}

void TfSVPGraph::SaveToStrings(std::vector<std::string>& lines) const {
    lines.clear();
    for (const auto& p : Points)
        lines.push_back(std::to_string(p.Depth) + "," + platform::FormatFixed(p.SV, 2) + "," + std::to_string(p.Hits));
}

// The seeds only matter for data outside 1300..1600 m/s and 0..10000 m: a lone 1700 m/s point
// gives svLo 1600 and svHi 1700. SV gets 5% padding on each side of a span of at least 10. For SVs
// 1480..1520 the span is 40, giving 1478..1522. Depth gets no padding, so a single depth gives
// DepthMin equal to DepthMax.
void TfSVPGraph::AutoScale() {
    if (Points.empty()) return;
    double svLo = 1600, svHi = 1300;
    double dLo = 10000, dHi = 0;
    for (const auto& p : Points) {
        svLo = std::min(svLo, p.SV);
        svHi = std::max(svHi, p.SV);
        dLo = std::min(dLo, static_cast<double>(p.Depth));
        dHi = std::max(dHi, static_cast<double>(p.Depth));
    }
    double span = svHi - svLo;
    if (span < 10) span = 10;
    SVMin = svLo - 0.05 * span;
    SVMax = svHi + 0.05 * span;
    DepthMin = dLo;
    DepthMax = dHi;
}

void TfSVPGraph::PointsToGrid() {
    // Resizing drops surplus rows; existing items are reused and missing ones are created.
    StringGrid1->setRowCount(static_cast<int>(Points.size()));
    for (size_t i = 0; i < Points.size(); ++i) {
        const auto& p = Points[i];
        const std::string cells[3] = {std::to_string(p.Depth), platform::FormatFixed(p.SV, 2), std::to_string(p.Hits)};
        for (int c = 0; c < 3; ++c) {
            auto* item = StringGrid1->item(static_cast<int>(i), c);
            if (!item) {
                item = new QTableWidgetItem();
                StringGrid1->setItem(static_cast<int>(i), c, item);
            }
            item->setText(Q(cells[c]));
        }
    }
}

// Rows whose depth or SV does not parse, or whose SV fails Plausible, are left out of Points but
// stay in the table. Blank hits become 1, and every rebuilt point starts unselected. Modified is
// set even when nothing changed.
void TfSVPGraph::GridToPoints() {
    Points.clear();
    auto cell = [this](int r, int c) {
        auto* item = StringGrid1->item(r, c);
        return item ? svp::Trim(item->text().toStdString()) : std::string();
    };
    for (int r = 0; r < StringGrid1->rowCount(); ++r) {
        const auto depth = platform::ParseInt(cell(r, 0));
        const auto sv = platform::ParseDouble(cell(r, 1));
        if (!depth || !sv || !Plausible(*sv)) continue;
        Points.push_back({*depth, *sv, platform::ParseInt(cell(r, 2)).value_or(1), false});
    }
    AutoScale();
    Modified = true;
}

// Linear map of the SV range onto the plot width between the margins. With 1478..1522 on a 900 px
// plot the usable width is 820. SV 1500 lies halfway, so x = 60 + 410 = 470. A zero-width range
// puts every point on the left margin.
int TfSVPGraph::SVToX(double sv) const {
    if (SVMax == SVMin) return MarginLeft;
    return MarginLeft + TruncToInt((sv - SVMin) / (SVMax - SVMin) * (PlotW() - MarginLeft - MarginRight));
}

// Depth grows downward because screen y does; a zero-height range puts every point on the top
// margin.
int TfSVPGraph::DepthToY(double depth) const {
    if (DepthMax == DepthMin) return MarginTop;
    return MarginTop + TruncToInt((depth - DepthMin) / (DepthMax - DepthMin) * (PlotH() - MarginTop - MarginBottom));
}

// Inverse of SVToX. It returns SVMin when the plot is exactly as wide as its margins, to avoid
// dividing by zero.
double TfSVPGraph::XToSV(int x) const {
    const int w = PlotW() - MarginLeft - MarginRight;
    if (w == 0) return SVMin;
    return SVMin + (x - MarginLeft) * (SVMax - SVMin) / w;
}

double TfSVPGraph::YToDepth(int y) const {
    const int h = PlotH() - MarginTop - MarginBottom;
    if (h == 0) return DepthMin;
    return DepthMin + (y - MarginTop) * (DepthMax - DepthMin) / h;
}

// The hit box is 15 by 15 px around each marker. The first matching point in Points order wins
// where markers overlap.
int TfSVPGraph::FindPointAt(int x, int y) const {
    for (size_t i = 0; i < Points.size(); ++i) {
        const int px = SVToX(Points[i].SV), py = DepthToY(Points[i].Depth);
        if (std::abs(px - x) < 8 && std::abs(py - y) < 8) return static_cast<int>(i);
    }
    return -1;
}

// Even-odd ray casting: each lasso edge that spans y and crosses the horizontal ray running right
// from (x, y) flips inside. The span test guarantees yi differs from yj, so the division is safe.
// The 64-bit products cannot overflow, and the integer division truncates the crossing's x.
bool TfSVPGraph::PointInLasso(int x, int y) const {
    if (Lasso.size() < 3) return false;
    bool inside = false;
    const size_t n = Lasso.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const long long xi = Lasso[i].x(), yi = Lasso[i].y(), xj = Lasso[j].x(), yj = Lasso[j].y();
        if ((yi > y) != (yj > y) && x < xi + (xj - xi) * (y - yi) / (yj - yi)) inside = !inside;
    }
    return inside;
}

void TfSVPGraph::SelectInLasso() {
    // The selection is replaced, not added to: points outside the lasso become unselected.
    for (auto& p : Points) p.Selected = PointInLasso(SVToX(p.SV), DepthToY(p.Depth));
}

void TfSVPGraph::PaintBox1MouseDown(Qt::MouseButton button, int x, int y) {
    // Only the left button starts anything. A press on a marker starts dragging it; anywhere else
    // it starts a new lasso at the press position.
    if (button != Qt::LeftButton) return;
    const int i = FindPointAt(x, y);
    if (i >= 0) {
        IsDragging = true;
        DragIndex = i;
        PaintBox1->setCursor(Qt::SizeAllCursor);
        return;
    }
    Lasso.clear();
    Lasso.push_back(QPoint(x, y));
    IsLassoActive = true;
}

void TfSVPGraph::PaintBox1MouseMove(int x, int y) {
    // A drag changes only SV; the depth stays fixed.
    if (IsDragging && DragIndex >= 0 && DragIndex < static_cast<int>(Points.size())) {
        const double sv = XToSV(x);
        // Positions mapping outside 1300..1700 m/s are ignored, so the point stays at its last
        // accepted SV. Each accepted move rewrites the whole table. The view is not refitted until
        // release.
        if (sv >= 1300 && sv <= 1700) {
            Points[static_cast<size_t>(DragIndex)].SV = sv;
            PointsToGrid();
            Modified = true;
            Repaint();
        }
    } else if (IsLassoActive) {
        const QPoint last = Lasso.back();
        // A vertex is added only after moving more than 3 px on either axis, which bounds the
        // lasso's size.
        if (std::abs(x - last.x()) > 3 || std::abs(y - last.y()) > 3) {
            Lasso.push_back(QPoint(x, y));
            Repaint();
        }
    } else {
        PaintBox1->setCursor(FindPointAt(x, y) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // The readout is updated on every move, whether dragging, lassoing or hovering.
    Label1->setText(Q("SV: " + platform::FormatFixed(XToSV(x), 1) + " m/s  Depth: " +
                      platform::FormatFixed(YToDepth(y), 1) + " m  (Drag point to edit SV)"));
}

void TfSVPGraph::PaintBox1MouseUp(Qt::MouseButton button, int, int) {
    if (button != Qt::LeftButton) return;
    if (IsDragging) {
        IsDragging = false;
        DragIndex = -1;
        PaintBox1->setCursor(Qt::ArrowCursor);
        // Refitting on release brings back a point dragged beyond the visible range.
        AutoScale();
        Repaint();
        return;
    }
    if (IsLassoActive) {
        IsLassoActive = false;
        // A click without a drag leaves fewer than three vertices, so the selection is left as it
        // was.
        if (Lasso.size() >= 3) {
            SelectInLasso();
            const auto n = std::count_if(Points.begin(), Points.end(), [](const TSVPPoint& p) { return p.Selected; });
            bDeleteSelected->setText(QStringLiteral("Delete Selected (%1)").arg(n));
            bDeleteSelected->setEnabled(n > 0);
        }
        Repaint();
    }
}

void TfSVPGraph::PaintBox1DblClick() {
    AutoScale();
    Repaint();
}

// A positive delta shrinks both spans by 10%; a negative one grows them by 10%. The size of delta
// does not matter. The value under the cursor keeps its screen position. Viewing 1478..1522 with
// the cursor at 1500 gives fx 0.5, so zooming in gives 1480.2..1519.8. Spans are clamped to
// 5..2000 m/s and 5..24000 m.
void TfSVPGraph::FormMouseWheel(int delta, int x, int y) {
    if (delta == 0) return;
    const double sv0 = XToSV(x), d0 = YToDepth(y);
    const double factor = delta > 0 ? 0.9 : 1.1;
    const double oldSv = SVMax - SVMin, oldDepth = DepthMax - DepthMin;
    const double newSv = std::clamp(oldSv * factor, kMinSpan, kMaxSvSpan);
    const double newDepth = std::clamp(oldDepth * factor, kMinSpan, kMaxDepthSpan);
    // A view without extent (one depth) zooms about its middle.
    const double fx = oldSv > 0 ? (sv0 - SVMin) / oldSv : 0.5;
    const double fy = oldDepth > 0 ? (d0 - DepthMin) / oldDepth : 0.5;
    const double sv = oldSv > 0 ? sv0 : SVMin, d = oldDepth > 0 ? d0 : DepthMin;
    SVMin = sv - fx * newSv;
    SVMax = sv + (1 - fx) * newSv;
    DepthMin = d - fy * newDepth;
    DepthMax = d + (1 - fy) * newDepth;
    Repaint();
}

// Order sets the layering: white background, then grid and axes, then the profile, then the lasso
// on top.
void TfSVPGraph::PaintBox1Paint(QPainter& p) {
    p.fillRect(0, 0, PlotW(), PlotH(), Qt::white);
    DrawAxes(p);
    DrawProfile(p);
    DrawLasso(p);
}

// SV lines fall every 10 m/s from the multiple of 10 at or below SVMin. Depth lines step 100 m
// above a 500 m span, 50 m above 200 m, else 10 m, so a 300 m span gets 50 m lines. AutoScale can
// exceed the wheel's span limits, since Plausible admits SVs up to 10000. The loops are therefore
// skipped only beyond ten times those limits. Only lines inside the plot area are drawn and
// counted.
void TfSVPGraph::DrawAxes(QPainter& p) {
    const int W = PlotW(), H = PlotH();
    const int left = MarginLeft, right = W - MarginRight, top = MarginTop, bottom = H - MarginBottom;
    LastGridLines = 0;
    p.setPen(QPen(QColor(192, 192, 192), 1, Qt::DotLine));
    if (std::isfinite(SVMin) && std::isfinite(SVMax) && SVMax - SVMin <= 10 * kMaxSvSpan)
        for (double v = std::floor(SVMin / 10) * 10; v <= SVMax; v += 10) {
            const int x = SVToX(v);
            if (x < left || x > right) continue;
            p.drawLine(x, top, x, bottom);
            // drawText takes a baseline; adding the ascent puts the top of the label at the
            // intended y.
            p.drawText(x - 15, bottom + 5 + p.fontMetrics().ascent(), QString::number(v, 'f', 0));
            ++LastGridLines;
        }
    const double span = DepthMax - DepthMin;
    const double step = span > 500 ? 100 : span > 200 ? 50 : 10;
    if (std::isfinite(DepthMin) && std::isfinite(DepthMax) && span <= 10 * kMaxDepthSpan)
        for (double d = std::floor(DepthMin / step) * step; d <= DepthMax; d += step) {
            const int y = DepthToY(d);
            if (y < top || y > bottom) continue;
            p.drawLine(left, y, right, y);
            p.drawText(5, y - 6 + p.fontMetrics().ascent(), QString::number(d, 'f', 0) + QStringLiteral("m"));
            ++LastGridLines;
        }
    p.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    p.drawLine(left, top, left, bottom);
    p.drawLine(left, bottom, right, bottom);
    QFont bold = p.font();
    bold.setBold(true);
    p.setFont(bold);
    // The axis caption is bold; the font is set back to non-bold afterwards.
    p.drawText(W / 2 - 30, H - 18 + p.fontMetrics().ascent(), QStringLiteral("SV (m/s)"));
    bold.setBold(false);
    p.setFont(bold);
}

void TfSVPGraph::DrawProfile(QPainter& p) {
    if (Points.empty()) return;
    p.setPen(QPen(QColor(0, 0, 255), 1, Qt::SolidLine));
    // Segments join points in Points order, not in depth order.
    for (size_t i = 1; i < Points.size(); ++i)
        p.drawLine(SVToX(Points[i - 1].SV), DepthToY(Points[i - 1].Depth), SVToX(Points[i].SV),
                   DepthToY(Points[i].Depth));
    for (size_t i = 0; i < Points.size(); ++i) {
        const auto& pt = Points[i];
        QColor fill(0, 0, 255), outline(0, 0, 128); // blue, navy
        // The selected colour wins over the drag colour.
        if (pt.Selected) {
            fill = QColor(255, 0, 0);  // red
            outline = QColor(128, 0, 0); // maroon
        } else if (IsDragging && static_cast<int>(i) == DragIndex) {
            fill = QColor(0, 255, 0);  // lime
            outline = QColor(0, 128, 0); // green
        }
        const int x = SVToX(pt.SV), y = DepthToY(pt.Depth);
        p.setPen(outline);
        p.setBrush(fill);
        p.drawEllipse(QRect(QPoint(x - 4, y - 4), QPoint(x + 4, y + 4)));
    }
    // The brush is cleared so the lasso drawn after this is not filled.
    p.setBrush(Qt::NoBrush);
}

void TfSVPGraph::DrawLasso(QPainter& p) {
    if (Lasso.size() < 2) return;
    p.setPen(QPen(QColor(255, 0, 0), 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    // While the lasso is being drawn it is shown closed, as the area to be selected; after release
    // the open trail stays until the next press or a deletion.
    if (IsLassoActive) p.drawPolygon(Lasso.data(), static_cast<int>(Lasso.size()));
    else p.drawPolyline(Lasso.data(), static_cast<int>(Lasso.size()));
}

void TfSVPGraph::StringGrid1Click(int row) {
    if (row < 1 || row > static_cast<int>(Points.size())) return;
    // Exactly one point ends up selected. The Delete Selected button keeps the count and state
    // from the last lasso.
    for (size_t i = 0; i < Points.size(); ++i) Points[i].Selected = static_cast<int>(i) == row - 1;
    Repaint();
}

void TfSVPGraph::bAddRowClick() {
    // The new row sits one metre below the last point with the same SV and 0 hits. On an empty
    // profile it is 0 m at 1500 m/s.
    const int depth = Points.empty() ? 0 : Points.back().Depth + 1;
    const double sv = Points.empty() ? 1500 : Points.back().SV;
    const int r = StringGrid1->rowCount();
    StringGrid1->setRowCount(r + 1);
    const std::string cells[3] = {std::to_string(depth), platform::FormatFixed(sv, 2), "0"};
    for (int c = 0; c < 3; ++c) StringGrid1->setItem(r, c, new QTableWidgetItem(Q(cells[c])));
    // Points are rebuilt from the table so the new row becomes a point.
    GridToPoints();
    Repaint();
}

void TfSVPGraph::bDeleteRowClick() {
    const int r = StringGrid1->currentRow();
    if (r < 0 || r >= StringGrid1->rowCount()) return;
    // The only remaining data row is never removed.
    if (StringGrid1->rowCount() > 1) StringGrid1->removeRow(r);
    GridToPoints();
    Repaint();
}

void TfSVPGraph::bDeleteSelectedClick() {
    // The survivors keep their order; the lasso and the button are reset, and the table and view
    // are rebuilt from Points.
    std::vector<TSVPPoint> kept;
    for (const auto& p : Points)
        if (!p.Selected) kept.push_back(p);
    Points = std::move(kept);
    Modified = true;
    Lasso.clear();
    bDeleteSelected->setText(QStringLiteral("Delete Selected (0)"));
    bDeleteSelected->setEnabled(false);
    PointsToGrid();
    AutoScale();
    Repaint();
}

void TfSVPGraph::bSaveAndCloseClick() {
    // Table edits are pulled into Points before the dialog closes with Accepted.
    GridToPoints();
    accept();
}

// Closes with Rejected; nothing already changed in Points is undone here.
void TfSVPGraph::bCancelClick() { reject(); }
