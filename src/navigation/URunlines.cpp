/*
 * Runs the run-line window and holds the geometry it draws with. The constructor builds the
 * widgets, reads the stored settings through FormCreate, and only then connects the edits and
 * radio buttons, so that each later change regenerates while a route is held. The route arrives
 * through SetRoute; Route, HasRoute and RunlineLayerIndex are the state every handler shares.
 * GenerateRunlines finds or opens the "Tolvex_Runlines" layer, clears it, asks Perpendicular or
 * Parallel for the lines, and draws the route and the lines there. Settings are written to the
 * RUNLINE section only by bGenerateClick.
 */
#include "navigation/URunlines.h"

#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>

#include "canvas/TolvexCanvas.h"
#include "frame/FormPlacement.h"
#include "navigation/unavigation.h"
#include "platform/DayFolders.h"
#include "platform/Formats.h"
#include "platform/Guard.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"

// The one run-line window; the destructor resets this only when it still points at that window.
TfRunline1* fRunline1 = nullptr;

namespace runlines {

namespace {

// Below this length a segment counts as having no direction. Perpendicular skips segments shorter
// than it, while LeftNormal needs strictly more.
constexpr double kMinSegment = 0.001;

// The unit normal to the left of the segment's direction; (0, 0) for a segment
// too short to have a direction.
Point LeftNormal(const Point& p, const Point& q) {
    // Rotating the direction (dx, dy) by a quarter turn to the left gives (-dy, dx). Example: p
    // (0, 0), q (0, 10) gives length 10 and the normal (-1, 0), which points west of a northward
    // segment.
    const double dx = q.first - p.first, dy = q.second - p.second;
    const double len = std::sqrt(dx * dx + dy * dy);
    // Written as a negated test so that a NaN length also gives (0, 0).
    if (!(len > kMinSegment)) return {0, 0};
    return {-dy / len, dx / len};
}

} // namespace

// out is emptied first, so a false result always leaves it empty. Example: a 25-long segment with
// spacing 10 gets lines at 0, 10 and 20, and 30 ends the loop. A 20-long segment also gets one at
// 20, and the next segment's line at 0 lies on the same vertex.
bool Perpendicular(const std::vector<Point>& route, double spacing, double length, size_t maxLines,
                   std::vector<Line>& out) {
    out.clear();
    for (size_t i = 0; i + 1 < route.size(); ++i) {
        const Point& p = route[i];
        const Point& q = route[i + 1];
        const double dx = q.first - p.first, dy = q.second - p.second;
        const double len = std::sqrt(dx * dx + dy * dy);
        // The negated test also skips a segment whose length is NaN.
        if (!(len >= kMinSegment)) continue;
        const double nx = -dy / len, ny = dx / len;
        // Adding the spacing (rather than k times it) decides whether a line falls
        // on the segment's end; a spacing lost against d stops at the cap.
        for (double d = 0; d <= len; d += spacing) {
            // The cap is checked before each push, so exactly maxLines lines are allowed; only an
            // attempt at one more clears the result.
            if (out.size() >= maxLines) {
                out.clear();
                return false;
            }
            // The point at distance d along the segment: p plus the direction scaled by d / len.
            const double cx = p.first + dx * d / len, cy = p.second + dy * d / len;
            // Each line runs from the left side to the right side of the route, length on each
            // side of the centre.
            out.push_back({{cx + nx * length, cy + ny * length}, {cx - nx * length, cy - ny * length}});
        }
    }
    return true;
}

// Example: length 100 and spacing 30 give k = 3, so the offsets are 30, 60 and 90 and out holds
// six lines, ordered left 30, right 30, left 60 and so on.
bool Parallel(const std::vector<Point>& route, double spacing, double length, size_t maxLines,
              std::vector<Line>& out) {
    out.clear();
    const size_t n = route.size();
    // A route of fewer than two points has no segments: no lines, and this is not a failure.
    if (n < 2) return true;
    const double k = std::trunc(length / spacing);
    // A length shorter than the spacing, or a NaN ratio, yields no lines.
    if (!(k >= 1)) return true;
    // Each k makes two lines, so k above maxLines / 2 would exceed the cap. The check comes before
    // the int cast, so count is at most maxLines / 2.
    if (k > double(maxLines) / 2) return false;
    const int count = static_cast<int>(k);

    std::vector<Point> normal(n);
    // The end vertices take the normal of their only segment.
    normal[0] = LeftNormal(route[0], route[1]);
    normal[n - 1] = LeftNormal(route[n - 2], route[n - 1]);
    for (size_t i = 1; i + 1 < n; ++i) {
        // Example: (0,0) to (10,0) to (10,10) gives a = (0, 1) and b = (-1, 0). Their mean (-0.5,
        // 0.5) has length 0.707 and normalises to (-0.707, 0.707). A zero-length neighbour
        // contributes (0, 0), so the mean is half of the other normal and normalises back to it.
        const Point a = LeftNormal(route[i - 1], route[i]), b = LeftNormal(route[i], route[i + 1]);
        Point m{(a.first + b.first) / 2, (a.second + b.second) / 2};
        const double len = std::sqrt(m.first * m.first + m.second * m.second);
        // When the two normals cancel (the route turns back on itself) the mean stays near zero,
        // and the offset lines meet at that vertex.
        if (len > kMinSegment) m = {m.first / len, m.second / len};
        normal[i] = m;
    }
    out.reserve(size_t(2) * count);
    for (int j = 1; j <= count; ++j) {
        const double o = j * spacing;
        Line left, right;
        left.reserve(n);
        right.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            // The left line moves along the normal and the right one against it, by the same
            // offset o.
            left.emplace_back(route[i].first + normal[i].first * o, route[i].second + normal[i].second * o);
            right.emplace_back(route[i].first - normal[i].first * o, route[i].second - normal[i].second * o);
        }
        out.push_back(std::move(left));
        out.push_back(std::move(right));
    }
    return true;
}

// Example: "abc", "0", "-5" and "inf" all give the fallback, while "12.5" gives 12.5.
double SizeOrDefault(const std::string& text, double fallback) {
    const std::optional<double> v = platform::ParseDouble(text);
    if (!v || !std::isfinite(*v) || *v <= 0) return fallback;
    return *v;
}

} // namespace runlines

namespace {

// The status text doubles as a flag: GenerateRunlines compares the label with it to decide whether
// to put the route text back.
const char* const kTooMany = "Too many lines: raise the spacing";

QString RouteText(size_t n) { return QStringLiteral("Route: %1 points").arg(n); }

} // namespace

// A tool window kept on top, with a fixed size, so its layout never stretches.
TfRunline1::TfRunline1(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("fRunline1"));
    setWindowTitle(QStringLiteral("Runline Generator"));
    setFixedSize(320, 280);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(4);
    // Returns the box so that it can be handed straight to a layout constructor, which installs
    // that layout on the box.
    auto group = [&](QGroupBox*& box, const char* name, const char* caption) {
        box = new QGroupBox(QString::fromLatin1(caption), this);
        box->setObjectName(QString::fromLatin1(name));
        root->addWidget(box);
        return box;
    };
    auto button = [](QWidget* owner, QPushButton*& b, const char* name, const char* caption) {
        b = new QPushButton(QString::fromLatin1(caption), owner);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };

    auto* step1 = new QHBoxLayout(group(gStep1, "gStep1", "Step 1: Draw Route"));
    lRouteStatus = new QLabel(QStringLiteral("No route drawn"), gStep1);
    lRouteStatus->setObjectName(QStringLiteral("lRouteStatus"));
    step1->addWidget(lRouteStatus, 1);
    step1->addWidget(button(gStep1, bDrawRoute, "bDrawRoute", "Draw Route"));

    // A grid with the captions in row 0 and the edits in row 1: spacing in column 0, length in
    // column 1.
    auto* step2 = new QGridLayout(group(gStep2, "gStep2", "Step 2: Spacing (meters)"));
    auto edit = [&](QLineEdit*& e, QLabel*& l, const char* name, const char* labelName, const char* caption,
                    const char* text, int column) {
        l = new QLabel(QString::fromLatin1(caption), gStep2);
        l->setObjectName(QString::fromLatin1(labelName));
        e = new QLineEdit(QString::fromLatin1(text), gStep2);
        e->setObjectName(QString::fromLatin1(name));
        step2->addWidget(l, 0, column);
        step2->addWidget(e, 1, column);
    };
    // The initial texts "10" and "100" match the defaults FormCreate reads with and the fallbacks
    // GenerateRunlines parses with.
    edit(eSpacing, lSpacing, "eSpacing", "eSpacingLabel", "Spacing", "10", 0);
    edit(eLength, lLength, "eLength", "eLengthLabel", "Length", "100", 1);

    auto* step3 = new QHBoxLayout(group(gStep3, "gStep3", "Step 3: Line Type"));
    rbPerpendicular = new QRadioButton(QStringLiteral("Perpendicular"), gStep3);
    rbPerpendicular->setObjectName(QStringLiteral("rbPerpendicular"));
    rbPerpendicular->setChecked(true);
    // Both radio buttons share the group box as parent, so Qt's auto-exclusive radio buttons keep
    // exactly one checked.
    rbParallel = new QRadioButton(QStringLiteral("Parallel"), gStep3);
    rbParallel->setObjectName(QStringLiteral("rbParallel"));
    step3->addWidget(rbPerpendicular);
    step3->addWidget(rbParallel);

    auto* actions = new QHBoxLayout(group(gActions, "gActions", "Actions"));
    actions->addWidget(button(gActions, bGenerate, "bGenerate", "Generate"));
    QFont bold = bGenerate->font();
    bold.setBold(true);
    bGenerate->setFont(bold);
    bGenerate->setStyleSheet(QStringLiteral("color: rgb(0, 128, 0);"));
    actions->addWidget(button(gActions, bClear, "bClear", "Clear"));
    actions->addWidget(button(gActions, bClose, "bClose", "Close"));

    connect(bDrawRoute, &QPushButton::clicked, this, [this] { platform::Guarded([&] { bDrawRouteClick(); }); });
    connect(bGenerate, &QPushButton::clicked, this, [this] { platform::Guarded([&] { bGenerateClick(); }); });
    connect(bClear, &QPushButton::clicked, this, [this] { platform::Guarded([&] { bClearClick(); }); });
    // Closing only hides the window; the drawn lines and the held route stay.
    connect(bClose, &QPushButton::clicked, this, &QWidget::close);

    // Also resets HasRoute and the status, so a new window starts with no route.
    FormCreate();
    // Connected after the settings are read: with no route yet they would do nothing.
    connect(eSpacing, &QLineEdit::textChanged, this, [this] { platform::Guarded([&] { eSpacingChange(); }); });
    connect(eLength, &QLineEdit::textChanged, this, [this] { platform::Guarded([&] { eLengthChange(); }); });
    // A switch emits toggled for both buttons, once off and once on; reacting only to "on"
    // regenerates once per switch.
    connect(rbPerpendicular, &QRadioButton::toggled, this, [this](bool on) {
        if (on) platform::Guarded([&] { rbPerpendicularClick(); });
    });
    connect(rbParallel, &QRadioButton::toggled, this, [this](bool on) {
        if (on) platform::Guarded([&] { rbParallelClick(); });
    });
}

TfRunline1::~TfRunline1() {
    if (fRunline1 == this) fRunline1 = nullptr;
}

// Null when neither a canvas was given nor the navigation window has one; every caller checks.
TTolvexCanvas* TfRunline1::Canvas() const {
    if (canvas_) return canvas_;
    return FNav ? FNav->fcad : nullptr;
}

void TfRunline1::SetStatus(const QString& text, int r, int g, int b) {
    lRouteStatus->setText(text);
    lRouteStatus->setStyleSheet(QStringLiteral("color: rgb(%1, %2, %3);").arg(r).arg(g).arg(b));
}

// Both radio buttons are set explicitly, so the stored flag wins over the constructor's default
// check. Route itself is not emptied here.
void TfRunline1::FormCreate() {
    platform::IniFile ini;
    eSpacing->setText(QString::fromStdString(ini.ReadString("RUNLINE", "Spacing", "10")));
    eLength->setText(QString::fromStdString(ini.ReadString("RUNLINE", "Length", "100")));
    const bool perpendicular = ini.ReadBool("RUNLINE", "Perpendicular", true);
    rbPerpendicular->setChecked(perpendicular);
    rbParallel->setChecked(!perpendicular);
    HasRoute = false;
    SetStatus(QStringLiteral("No route drawn"), 128, 128, 128);
}

void TfRunline1::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Only shows the application asks for restore the placement; spontaneous ones from the window
    // system (such as a restore from minimised) leave the window where it is.
    if (!e->spontaneous()) platform::Guarded([&] { FormShow(); });
}

void TfRunline1::FormShow() { LoadFormPlacement(this, false); }

void TfRunline1::ClearRunlineLayer() {
    // -1 means this window has drawn no run lines yet, so there is nothing to clear.
    if (RunlineLayerIndex == -1) return;
    TTolvexCanvas* c = Canvas();
    if (!c) return;
    // The id is looked up again: a layout read numbers the layers anew, and the
    // old id may now belong to a track layer.
    RunlineLayerIndex = c->LayerFindByName(QStringLiteral("Tolvex_Runlines"));
    if (RunlineLayerIndex == -1) return;
    // Only the shapes go; the layer stays for the next generation.
    c->CadClearShapes(RunlineLayerIndex);
    c->Invalidate();
}

// Empties the old run lines and the route, then puts the canvas into polyline drawing on
// "Tolvex_Route". That layer is emptied if it exists and opened if not. The window holds no route
// again until SetRoute is called with points.
void TfRunline1::bDrawRouteClick() {
    ClearRunlineLayer();
    Route.clear();
    HasRoute = false;
    TTolvexCanvas* c = Canvas();
    if (!c) return;
    int route = c->LayerFindByName(QStringLiteral("Tolvex_Route"));
    if (route != -1)
        c->CadClearShapes(route);
    else
        route = c->LayerOpen(QStringLiteral("Tolvex_Route"));
    c->CurrentLayer = route;
    c->Action = caPolyline;
    c->KeepAction = false;
    SetStatus(QStringLiteral("Drawing... (right-click to finish)"), 0, 0, 255);
    c->Invalidate();
}

void TfRunline1::SetRoute(const std::vector<runlines::Point>& points) {
    Route = points;
    // Fewer than two points are still stored, but HasRoute stays false, so edits and radio changes
    // do not regenerate.
    HasRoute = Route.size() >= 2;
    if (!HasRoute) {
        SetStatus(QStringLiteral("Need at least 2 points"), 255, 0, 0);
        return;
    }
    SetStatus(RouteText(Route.size()), 0, 128, 0);
    GenerateRunlines();
}

// Each of the four change handlers regenerates only while a route is held; without one the edit
// simply keeps its text.
void TfRunline1::eSpacingChange() {
    if (HasRoute) GenerateRunlines();
}
void TfRunline1::eLengthChange() {
    if (HasRoute) GenerateRunlines();
}
void TfRunline1::rbPerpendicularClick() {
    if (HasRoute) GenerateRunlines();
}
void TfRunline1::rbParallelClick() {
    if (HasRoute) GenerateRunlines();
}

// The only place the settings are written. Typed changes regenerate at once but are stored only
// here, and as raw text, so an unparsable entry comes back on the next start and falls back to its
// default when used.
void TfRunline1::bGenerateClick() {
    if (!HasRoute) {
        platform::GetPrompt().Message(QStringLiteral("Please draw a route first."));
        return;
    }
    GenerateRunlines();
    platform::IniFile ini;
    platform::IniUpdate batch(ini);
    ini.WriteString("RUNLINE", "Spacing", eSpacing->text().toStdString());
    ini.WriteString("RUNLINE", "Length", eLength->text().toStdString());
    ini.WriteBool("RUNLINE", "Perpendicular", rbPerpendicular->isChecked());
}

// Only the run-line layer is emptied; the polyline on "Tolvex_Route" stays drawn.
void TfRunline1::bClearClick() {
    ClearRunlineLayer();
    Route.clear();
    HasRoute = false;
    SetStatus(QStringLiteral("No route drawn"), 128, 128, 128);
}

void TfRunline1::GenerateRunlines() {
    if (Route.size() < 2) return;
    TTolvexCanvas* c = Canvas();
    if (!c) return;
    const std::string spacingText = eSpacing->text().toStdString(), lengthText = eLength->text().toStdString();
    // The event log gets the texts as typed, before parsing, so an entry of "abc" is logged even
    // though 10 is used.
    AppendAutoEvent("Runlines generated - Spacing: " + spacingText + ", Length: " + lengthText, DayEventLogFile());
    const double spacing = runlines::SizeOrDefault(spacingText, 10.0);
    const double length = runlines::SizeOrDefault(lengthText, 100.0);

    // Looked up on every generation, for the same reason ClearRunlineLayer looks it up again.
    RunlineLayerIndex = c->LayerFindByName(QStringLiteral("Tolvex_Runlines"));
    if (RunlineLayerIndex == -1) RunlineLayerIndex = c->LayerOpen(QStringLiteral("Tolvex_Runlines"));
    // Clearing first makes each generation replace the last instead of adding to it.
    c->CadClearShapes(RunlineLayerIndex);

    std::vector<runlines::Line> lines;
    const bool drawn = rbPerpendicular->isChecked()
                           ? runlines::Perpendicular(Route, spacing, length, runlines::kMaxLines, lines)
                           : runlines::Parallel(Route, spacing, length, runlines::kMaxLines, lines);
    // The layer is already cleared, so after a refusal the plan shows no run lines and no route on
    // this layer until a valid setting regenerates.
    if (!drawn) {
        SetStatus(QString::fromLatin1(kTooMany), 255, 0, 0);
        c->Invalidate();
        return;
    }
    // Puts the route text back only over the refusal message, so any other status stays.
    if (lRouteStatus->text() == QLatin1String(kTooMany)) SetStatus(RouteText(Route.size()), 0, 128, 0);
    // The route is drawn on the run-line layer too, so it is cleared and redrawn with the lines.
    c->DrawPolyline(Route, RunlineLayerIndex, false);
    for (const runlines::Line& line : lines) c->DrawPolyline(line, RunlineLayerIndex, false);
    c->Invalidate();
}
