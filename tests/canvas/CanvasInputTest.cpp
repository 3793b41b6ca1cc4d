// The canvas's input: Qt mouse, key, wheel and touch events on the offscreen
// control, the drawing tools they drive, the events the owner sees, pan and zoom
// by mouse, and the XOR rubber band in the painted image.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/TolvexCanvas.h"

namespace {

// %g drops trailing zeros, so whole world coordinates print as 290 rather than 290.000000; it
// keeps six significant digits, so longer values come out rounded in the row strings.
std::string Num(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}
std::string Pt(double x, double y) { return Num(x) + "," + Num(y); }

// One shape as the rows spell it: class, id, layer, then its points.
std::string Describe(const TKShape* s) {
    // The common tail after the class name: shape 1 on layer 2 gives "#1 L2".
    const std::string head = "#" + std::to_string(s->Id) + " L" + std::to_string(s->Layer);
    if (auto* r = dynamic_cast<const TKRectangle*>(s)) return "rect" + head + " " + Pt(r->X1, r->Y1) + " " + Pt(r->X2, r->Y2);
    if (auto* l = dynamic_cast<const TKLine*>(s)) return "line" + head + " " + Pt(l->X1, l->Y1) + " " + Pt(l->X2, l->Y2);
    if (auto* e = dynamic_cast<const TKEllipse*>(s))
        return "ellipse" + head + " " + Pt(e->X1, e->Y1) + " " + Pt(e->X2, e->Y2);
    if (auto* c = dynamic_cast<const TKCircle*>(s)) return "circle" + head + " " + Pt(c->CX, c->CY) + " r" + Num(c->Radius);
    if (auto* p = dynamic_cast<const TKPoint*>(s)) return "point" + head + " " + Pt(p->X, p->Y);
    if (auto* pl = dynamic_cast<const TKPolyline*>(s)) {
        // Polylines carry their tool type and a "c" when closed, so a closed type-6 polygon reads
        // "poly6c#1 L1 10,290 50,260 90,280", as in the table rows.
        std::string out = "poly" + std::to_string(pl->Type) + (pl->Closed ? "c" : "") + head;
        for (const TPointF& v : pl->Vertices) out += " " + Pt(v.X, v.Y);
        return out;
    }
    // A class matched by none of the casts still shows, with its id and layer, instead of
    // vanishing from the compared string.
    return "other" + head;
}

std::string Join(const std::vector<std::string>& v) {
    std::string out;
    // Entries are separated by " | " with nothing before the first, so an empty vector gives the
    // empty string that rows expecting no shapes or events compare against.
    for (const std::string& s : v) out += (out.empty() ? "" : " | ") + s;
    return out;
}

// A shown 400 x 300 control whose world window maps pixel (px, py) to world
// (px, 300 - py). The owner's OnDrawBegin moves CurrentLayer from "draw" (1) to
// "other" (2), as the navigation window does, so each row also shows which
// shapes took the layer before that handler ran.
class CanvasInput : public ::testing::Test {
protected:
    // The fixture always has a fresh control; the table tests call Make again for each row,
    // replacing this one.
    void SetUp() override { Make(); }

    void Make() {
        w = std::make_unique<TTolvexCanvas>();
        w->resize(400, 300);
        w->show();
        // Lets the show and resize be handled before the world window is set on the control.
        QCoreApplication::processEvents();
        // Left 0, top 300, right 400, bottom 0 on a 400 x 300 client: one world unit a pixel with
        // y flipped, so pixel (10, 10) is world (10, 290).
        w->WorldSet(0, 300, 400, 0);
        draw = w->LayerOpen("draw");
        other = w->LayerOpen("other");
        // Every row starts on the "draw" layer, so a shape whose layer is taken before OnDrawBegin
        // runs shows L1, and one taken after shows L2.
        w->CurrentLayer = draw;
        events.clear();
        // Records the tool code and world point of each begin, then moves to the other layer;
        // rectangles come out L2 while polygons, arcs and points keep L1.
        w->OnDrawBegin = [this](TCanvasModel*, short t, double x, double y) {
            events.push_back("begin " + std::to_string(t) + " " + Pt(x, y));
            w->CurrentLayer = other;
        };
        w->OnDrawEnd = [this](TCanvasModel*, short t, double x, double y) {
            events.push_back("end " + std::to_string(t) + " " + Pt(x, y));
        };
        // Records button, modifier code, current action and world point; a Ctrl+Alt left click
        // with tool 11 reads "down 1 6 11 10,290", a Shift click "down 1 1 11 ...".
        w->OnWorldMouseDown = [this](TCanvasModel*, short b, short s, short a, double x, double y) {
            events.push_back("down " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(a) + " " +
                             Pt(x, y));
        };
        w->OnDblClick = [this](TTolvexCanvas*) { events.push_back("dbl"); };
    }

    // Null entries in the canvas's shape list are skipped.
    std::string Shapes() {
        std::vector<std::string> out;
        for (const TKShape* s : w->Shapes())
            if (s) out.push_back(Describe(s));
        return Join(out);
    }

    // Built by hand rather than with QTest so that the held buttons can be given; the pan and
    // dynamic zoom tests need the middle or left button held during moves.
    void Move(int x, int y, Qt::MouseButtons held = Qt::NoButton) {
        QMouseEvent e(QEvent::MouseMove, QPointF(x, y), w->mapToGlobal(QPointF(x, y)), Qt::NoButton, held,
                      Qt::NoModifier);
        QApplication::sendEvent(w.get(), &e);
    }

    // Only the angle delta is set, the pixel delta stays empty; Qt counts 120 eighths of a degree
    // as one wheel notch.
    void Wheel(int x, int y, QPoint angle) {
        QWheelEvent e(QPointF(x, y), w->mapToGlobal(QPointF(x, y)), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.get(), &e);
    }

    std::unique_ptr<TTolvexCanvas> w;
    int draw = 0, other = 0;
    std::vector<std::string> events;
};

// What a step does: Click is a press and release, Key a key click, New the canvas's own clearing
// call rather than an input event.
enum class Do { Click, Press, Release, DClick, Key, New };
struct Step {
    Do what;
    int x = 0, y = 0;
    Qt::MouseButton button = Qt::LeftButton;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    Qt::Key key = Qt::Key_unknown;
};
// A left click may carry modifiers; the other helpers always send none.
Step L(int x, int y, Qt::KeyboardModifiers m = Qt::NoModifier) { return {Do::Click, x, y, Qt::LeftButton, m}; }
Step R(int x, int y) { return {Do::Click, x, y, Qt::RightButton}; }
Step PressR(int x, int y) { return {Do::Press, x, y, Qt::RightButton}; }
Step PressL(int x, int y) { return {Do::Press, x, y, Qt::LeftButton}; }
Step ReleaseL(int x, int y) { return {Do::Release, x, y, Qt::LeftButton}; }
Step DClickL(int x, int y) { return {Do::DClick, x, y, Qt::LeftButton}; }
// A key step has no button and no point; only its key is used.
Step Esc() { return {Do::Key, 0, 0, Qt::NoButton, Qt::NoModifier, Qt::Key_Escape}; }
Step New() { return {Do::New}; }

// The expected world window after a row, in WorldSet's order.
struct World {
    double left, top, right, bottom;
};

// One table row: the tool code and KeepAction to start with, the input steps, then the expected
// shapes, events, action and state flags; measuring defaults to false and the world window is
// compared only when given.
struct Row {
    const char* name;
    int action;
    bool keepAction;
    std::vector<Step> steps;
    std::string shapes;
    std::string events;
    int actionAfter;
    bool toolActive, firstPointSet, skipNextLeftClick;
    bool measuring = false;
    std::optional<World> world = std::nullopt;
};

// Pixels and the world points they stand for.
constexpr int Ax = 10, Ay = 10;   // 10,290
// World y is 300 minus pixel y in the fixture's window, e.g. B at pixel (50, 40) is world (50,
// 260).
constexpr int Bx = 50, By = 40;   // 50,260
constexpr int Cx = 90, Cy = 20;   // 90,280
constexpr int Dx = 120, Dy = 60;  // 120,240
constexpr int Ex = 150, Ey = 30;  // 150,270

// Each row drives one tool through clicks, keys or a clear, then checks the shapes made, the
// owner's events in order, and the tool state left behind.
TEST_F(CanvasInput, ToolsTable) {
    const Row rows[] = {
        {"rectangle repeats until the right click; one begin per shape, one end",
         1, false, {L(Ax, Ay), L(Bx, By), L(Cx, Cy), L(Dx, Dy), R(Ex, Ey)},
         "rect#1 L2 10,290 50,260 | rect#2 L2 90,280 120,240",
         "down 1 0 1 10,290 | begin 1 10,290 | down 1 0 1 50,260 | down 1 0 1 90,280 | begin 1 90,280 | "
         "down 1 0 1 120,240 | end 1 150,270",
         0, false, false, true},
        {"rectangle whose corners coincide is not made",
         1, false, {L(Ax, Ay), L(Ax, Ay), R(Ex, Ey)}, "",
         "down 1 0 1 10,290 | begin 1 10,290 | down 1 0 1 10,290 | end 1 150,270", 0, false, false, true},
        {"after the right click the next left press only raises its down event",
         1, true, {L(Ax, Ay), L(Bx, By), R(Ex, Ey), L(Cx, Cy)}, "rect#1 L2 10,290 50,260",
         "down 1 0 1 10,290 | begin 1 10,290 | down 1 0 1 50,260 | end 1 150,270 | down 1 0 1 90,280",
         1, false, false, false},
        {"line chain; a click on the previous point adds nothing",
         3, false, {L(Ax, Ay), L(Bx, By), L(Bx, By), L(Cx, Cy), R(Ex, Ey)},
         "line#1 L2 10,290 50,260 | line#2 L2 50,260 90,280",
         "down 1 0 3 10,290 | begin 3 10,290 | down 1 0 3 50,260 | down 1 0 3 50,260 | down 1 0 3 90,280 | "
         "end 3 150,270",
         0, false, false, true},
        {"polygon of three vertices keeps the layer of its first click",
         6, false, {L(Ax, Ay), L(Bx, By), L(Cx, Cy), R(Ex, Ey)}, "poly6c#1 L1 10,290 50,260 90,280",
         "down 1 0 6 10,290 | begin 6 10,290 | down 1 0 6 50,260 | down 1 0 6 90,280 | end 6 150,270",
         0, false, false, true},
        {"polygon of one vertex is dropped, the end still raised",
         6, false, {L(Ax, Ay), R(Ex, Ey)}, "", "down 1 0 6 10,290 | begin 6 10,290 | end 6 150,270",
         0, false, false, true},
        {"arc: the third click appends it, a fourth starts the next; two clicks and the right button keep two",
         10, false, {L(Ax, Ay), L(Bx, By), L(Cx, Cy), L(Dx, Dy), L(Ex, Ey), R(200, 100)},
         "poly10#1 L1 10,290 50,260 90,280 | poly10#2 L2 120,240 150,270",
         "down 1 0 10 10,290 | begin 10 10,290 | down 1 0 10 50,260 | down 1 0 10 90,280 | "
         "down 1 0 10 120,240 | begin 10 120,240 | down 1 0 10 150,270 | end 10 200,200",
         0, false, false, true},
        {"point without KeepAction: one point, then the select tool",
         17, false, {L(Ax, Ay), L(Bx, By)}, "point#1 L1 10,290",
         "down 1 0 17 10,290 | end 17 10,290 | down 1 0 0 50,260", 0, false, false, false},
        {"point with KeepAction: a point and an end per click",
         17, true, {L(Ax, Ay), L(Bx, By)}, "point#1 L1 10,290 | point#2 L1 50,260",
         "down 1 0 17 10,290 | end 17 10,290 | down 1 0 17 50,260 | end 17 50,260", 17, false, false, false},
        {"Esc abandons a polyline silently and keeps the tool",
         5, false, {L(Ax, Ay), L(Bx, By), Esc()}, "",
         "down 1 0 5 10,290 | begin 5 10,290 | down 1 0 5 50,260", 5, false, false, false},
        {"zoom window grows the box to the client's aspect about its centre; no begin or end",
         -3, false, {L(100, 100), L(200, 120)}, "", "down 1 0 -3 100,200 | down 1 0 -3 200,180",
         0, false, false, false, false, World{100, 227.5, 200, 152.5}},
        {"zoom window ended by the right button raises the end and zooms nothing",
         -3, false, {L(100, 100), R(200, 120)}, "", "down 1 0 -3 100,200 | end -3 200,180",
         0, false, false, true, false, World{0, 300, 400, 0}},
        {"right press outside drawing mode measures from its point",
         0, false, {PressR(Ax, Ay)}, "", "down 2 0 0 10,290", 0, false, false, false, true},
        {"right release ends the measurement", 0, false, {R(Ax, Ay)}, "", "down 2 0 0 10,290", 0, false, false,
         false, false},
        {"tools without click handling raise only the down event, with the modifier codes",
         11, false, {L(Ax, Ay, Qt::ControlModifier | Qt::AltModifier), L(Bx, By, Qt::ShiftModifier)}, "",
         "down 1 6 11 10,290 | down 1 1 11 50,260", 11, false, false, false},
        {"quick double click places two vertices and raises the double click once",
         5, false, {PressL(100, 100), ReleaseL(100, 100), DClickL(102, 100), ReleaseL(102, 100), R(Ex, Ey)},
         "poly5#1 L1 100,200 102,200",
         "down 1 0 5 100,200 | begin 5 100,200 | down 1 0 5 102,200 | dbl | end 5 150,270",
         0, false, false, true},
        {"New during a polyline abandons it; the next one starts the ids again",
         5, false, {L(Ax, Ay), L(Bx, By), New(), R(Ex, Ey), L(Cx, Cy), L(Dx, Dy), R(200, 100)},
         "poly5#1 L2 90,280 120,240",
         "down 1 0 5 10,290 | begin 5 10,290 | down 1 0 5 50,260 | down 2 0 5 150,270 | down 1 0 5 90,280 | "
         "begin 5 90,280 | down 1 0 5 120,240 | end 5 200,200",
         0, false, false, true},
        {"the swallowed left click is the first vertex of the next drawing",
         5, true, {L(Ax, Ay), L(Bx, By), R(Ex, Ey), L(Cx, Cy), L(Dx, Dy), L(200, 100), R(250, 100)},
         "poly5#1 L1 10,290 50,260 | poly5#2 L2 120,240 200,200",
         "down 1 0 5 10,290 | begin 5 10,290 | down 1 0 5 50,260 | end 5 150,270 | down 1 0 5 90,280 | "
         "down 1 0 5 120,240 | begin 5 120,240 | down 1 0 5 200,200 | end 5 250,200",
         5, false, false, true},
        {"circle from centre and rim", 19, false, {L(Ax, Ay), L(50, 10), R(Ex, Ey)}, "circle#1 L2 10,290 r40",
         "down 1 0 19 10,290 | begin 19 10,290 | down 1 0 19 50,290 | end 19 150,270", 0, false, false, true},
        {"ellipse whose corners share a y is not made; the next pair is",
         4, false, {L(Ax, Ay), L(50, 10), L(Bx, By), L(Cx, Cy), R(Ex, Ey)}, "ellipse#1 L2 50,260 90,280",
         "down 1 0 4 10,290 | begin 4 10,290 | down 1 0 4 50,290 | down 1 0 4 50,260 | begin 4 50,260 | "
         "down 1 0 4 90,280 | end 4 150,270",
         0, false, false, true},
    };
    // Rebuilding the control for every row resets ids to 1, the event log, the layer and the world
    // window, so rows do not affect one another.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Make();
        // The tool and KeepAction are set after Make, so they hold from the first step.
        w->Action = row.action;
        w->KeepAction = row.keepAction;
        for (const Step& s : row.steps) {
            const QPoint at(s.x, s.y);
            switch (s.what) {
            case Do::Click: QTest::mouseClick(w.get(), s.button, s.mods, at); break;
            case Do::Press: QTest::mousePress(w.get(), s.button, s.mods, at); break;
            case Do::Release: QTest::mouseRelease(w.get(), s.button, s.mods, at); break;
            case Do::DClick: QTest::mouseDClick(w.get(), s.button, s.mods, at); break;
            case Do::Key: QTest::keyClick(w.get(), s.key); break;
            // Clearing with -1 during a polyline drops the one in progress; the "New" row then
            // expects the next polyline to be #1 again.
            case Do::New: w->CadClearShapes(-1); break;
            }
        }
        EXPECT_EQ(Shapes(), row.shapes);
        EXPECT_EQ(Join(events), row.events);
        EXPECT_EQ(w->Action, row.actionAfter);
        EXPECT_EQ(w->ToolActive, row.toolActive);
        EXPECT_EQ(w->FirstPointSet, row.firstPointSet);
        // After a right click that ends a tool, SkipNextLeftClick stays set; the rows with
        // KeepAction show that the next left click then only raises its down event or becomes the
        // next drawing's first vertex.
        EXPECT_EQ(w->SkipNextLeftClick, row.skipNextLeftClick);
        EXPECT_EQ(w->Measuring, row.measuring);
        // Every row ends with its drawing finished or abandoned, so no polyline may be left in
        // progress.
        EXPECT_EQ(w->PolylineInProgress, nullptr);
        // Worked for the zoom window row: clicks at world (100, 200) and (200, 180) give a box 100
        // wide and 20 high; the 400:300 client needs 75 high, grown about centre y 190, so top
        // 227.5 and bottom 152.5.
        if (row.world) {
            EXPECT_DOUBLE_EQ(w->WorldLeft, row.world->left);
            EXPECT_DOUBLE_EQ(w->WorldTop, row.world->top);
            EXPECT_DOUBLE_EQ(w->WorldRight, row.world->right);
            EXPECT_DOUBLE_EQ(w->WorldBottom, row.world->bottom);
        }
    }
}

// Selection by click with and without Ctrl or Shift, the Delete key behind DeleteKeyEnabled, and
// the select tool after a zoom window.
TEST_F(CanvasInput, SelectToolAndDeleteKey) {
    const int a = w->DrawRectangle(100, 200, 200, 100, draw); // edges at pixels x 100 and 200, y 100 and 200
    const int b = w->DrawLine(300, 250, 350, 250, draw);
    std::vector<std::string> picked;
    w->OnShapeNumberSelected = [&](TCanvasModel*, short type, int id) {
        picked.push_back(std::to_string(type) + ":" + std::to_string(id));
    };
    // Pixel (100, 150) is world (100, 150), on the rectangle's left edge.
    QTest::mouseClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 150));
    EXPECT_EQ(w->SelectedIds, std::vector<int>{a});
    // Pixel (320, 50) is world (320, 250), on line b from x 300 to 350 at y 250; Ctrl adds to the
    // selection.
    QTest::mouseClick(w.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(320, 50));
    QTest::mouseClick(w.get(), Qt::LeftButton, Qt::ShiftModifier, QPoint(100, 150));
    EXPECT_EQ(w->SelectedIds, (std::vector<int>{a, b, a})); // a second time, without a check
    // The reported type codes match the tool codes in the table: 1 for the rectangle, 3 for the
    // line.
    EXPECT_EQ(Join(picked), "1:" + std::to_string(a) + " | 3:" + std::to_string(b) + " | 1:" + std::to_string(a));
    // The selection list holds a twice, yet two distinct shapes are counted.
    EXPECT_EQ(w->SelectedShapeCount(), 2);
    // Clearing Dirty first shows that even a Ctrl click that hits nothing marks the control dirty.
    w->Dirty = false;
    QTest::mouseClick(w.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(30, 30)); // a miss keeps it
    EXPECT_EQ(w->SelectedShapeCount(), 2);
    EXPECT_TRUE(w->Dirty);

    QTest::keyClick(w.get(), Qt::Key_Delete); // not enabled
    EXPECT_EQ(w->LiveShapeCount(), 2);
    w->DeleteKeyEnabled = true;
    // Once enabled, Delete removes both selected shapes and leaves no selection to report.
    QTest::keyClick(w.get(), Qt::Key_Delete);
    EXPECT_EQ(w->LiveShapeCount(), 0);
    EXPECT_FALSE(w->GetShapeSelectNumbers().has_value());

    // World (10, 10) lies under pixel (10, 290).
    const int c = w->DrawPoint(10, 10, draw);
    QTest::mouseClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 290));
    EXPECT_EQ(w->SelectedIds, std::vector<int>{c});
    // A plain click on empty space clears the selection, unlike the Ctrl miss above.
    QTest::mouseClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150)); // a miss clears
    EXPECT_TRUE(w->SelectedIds.empty());
    EXPECT_EQ(w->SelectedShapeCount(), 0);
    // The select tool picks nothing while a zoom window is open.
    w->Action = caZoomWindow;
    // Opens a zoom window with its first corner; the tool is then switched back by assignment.
    QTest::mouseClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    w->Action = caSelect;
    // This click lands on point c, yet the selection is expected to stay empty.
    QTest::mouseClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 290));
    EXPECT_TRUE(w->SelectedIds.empty());
}

// Plain moves report distance and angle from the last left press; a right press adds a measurement
// whose distance and bearing follow the mouse.
TEST_F(CanvasInput, MovesReportAngleFromPressAndBearingOfTheMeasurement) {
    std::vector<double> last;
    w->OnWorldMouseMove = [&](TCanvasModel*, short, double x, double y, double m, double a) { last = {x, y, m, a}; };
    // Pixel (100, 100) is world (100, 200), the origin for the moves that follow.
    QTest::mouseClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100)); // world 100,200
    // World (100, 230) is 30 straight up: distance 30, angle 90, counted counter-clockwise from
    // east.
    Move(100, 70);
    EXPECT_EQ(last, (std::vector<double>{100, 230, 30, 90}));
    // World (100, 160) is 40 straight down: angle -90, so this angle runs from -180 to 180.
    Move(100, 140);
    EXPECT_EQ(last, (std::vector<double>{100, 160, 40, -90}));
    // On the press point itself the angle is 0.
    Move(100, 100);
    EXPECT_EQ(last[3], 0);

    // Pixel (200, 200) is world (200, 100), the measurement's origin.
    QTest::mousePress(w.get(), Qt::RightButton, Qt::NoModifier, QPoint(200, 200)); // world 200,100
    // World (230, 100): 30 east, bearing 90.
    Move(230, 200);
    EXPECT_TRUE(w->Measuring);
    EXPECT_DOUBLE_EQ(w->MeasureDistance, 30);
    EXPECT_DOUBLE_EQ(w->MeasureBearing, 90); // east, clockwise from north
    // World (200, 60) is due south: 180; then world (170, 100) due west gives 270, so bearings
    // stay between 0 and 360.
    Move(200, 240);
    EXPECT_DOUBLE_EQ(w->MeasureBearing, 180);
    Move(170, 200);
    EXPECT_DOUBLE_EQ(w->MeasureBearing, 270);
    ASSERT_EQ(last.size(), 4u);
    // From the left press at world (100, 200) to (170, 100): dx 70, dy -100.
    EXPECT_DOUBLE_EQ(last[2], std::hypot(70.0, 100.0)); // still from the left press
    QTest::mouseRelease(w.get(), Qt::RightButton, Qt::NoModifier, QPoint(170, 200));
    EXPECT_FALSE(w->Measuring);
}

TEST_F(CanvasInput, MiddleDragPansAndKeepsThePointUnderTheMouse) {
    // 1000 world units over 400 pixels and 750 over 300: 2.5 units a pixel both ways.
    w->WorldSet(1000, 1750, 2000, 1000); // 2.5 world units a pixel
    QTest::mousePress(w.get(), Qt::MiddleButton, Qt::NoModifier, QPoint(200, 150));
    EXPECT_TRUE(w->Panning);
    double gx, gy;
    // The world point under the press, which the pan should keep under the mouse.
    w->ScreenToWorld(200, 150, gx, gy);
    // Two moves of two pixels each way leave the world window where it was.
    Move(202, 152, Qt::MiddleButton);
    Move(198, 148, Qt::MiddleButton);
    EXPECT_EQ(w->WorldLeft, 1000);
    EXPECT_EQ(w->WorldTop, 1750);
    // Each larger move pans so that the press's world point stays within one pixel (2.5 units) of
    // the mouse.
    const QPoint path[] = {{203, 150}, {210, 162}, {150, 90}, {151, 93}};
    for (const QPoint& p : path) {
        Move(p.x(), p.y(), Qt::MiddleButton);
        double x, y;
        w->ScreenToWorld(p.x(), p.y(), x, y);
        EXPECT_NEAR(x, gx, 2.5) << p.x();
        EXPECT_NEAR(y, gy, 2.5) << p.y();
    }
    // The drag's reference pixel follows the last move.
    EXPECT_EQ(w->DragPixelX, 151);
    // Panning moves the window without changing its width.
    EXPECT_DOUBLE_EQ(w->WorldRight - w->WorldLeft, 1000);
    QTest::mouseRelease(w.get(), Qt::MiddleButton, Qt::NoModifier, QPoint(151, 93));
    EXPECT_FALSE(w->Panning);
}

// Dynamic zoom scales the world about its centre by one percent a pixel of vertical drag from the
// last reference row.
TEST_F(CanvasInput, DynamicZoomByVerticalDrag) {
    w->Action = caDynamicZoom;
    QTest::mousePress(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    EXPECT_TRUE(w->DynamicZooming);
    // Three pixels up changes nothing, and the reference row stays at the press, so the next move
    // counts 150 to 146.
    Move(250, 147, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(w->GetWorldWidth(), 400);
    Move(250, 146, Qt::LeftButton); // 4 pixels up: factor 0.04 about the centre
    EXPECT_NEAR(w->GetWorldWidth(), 400 * 0.96, 1e-9);
    EXPECT_NEAR((w->WorldLeft + w->WorldRight) / 2, 200, 1e-9);
    EXPECT_NEAR((w->WorldTop + w->WorldBottom) / 2, 150, 1e-9);
    EXPECT_EQ(w->DragPixelY, 146);
    // From 146 to 156 is 10 pixels down: factor 1.1 on the width left by the last step.
    Move(250, 156, Qt::LeftButton); // 10 down: out
    EXPECT_NEAR(w->GetWorldWidth(), 400 * 0.96 * 1.1, 1e-9);
    QTest::mouseRelease(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(250, 156));
    EXPECT_FALSE(w->DynamicZooming);
    // Release ends the drag but keeps the tool.
    EXPECT_EQ(w->Action, caDynamicZoom);
}

TEST_F(CanvasInput, WheelTable) {
    // Each notch zooms in by 0.9 or out by 1.1 at most once a message; pieces are summed to 120
    // before a step, and a piece in the other direction drops the sum (60, then -15, then 90 never
    // reaches 120), while two messages of two notches give 400 x 0.9 x 0.9 = 324.
    struct Case {
        const char* name;
        std::vector<QPoint> deltas; // angle deltas of the messages, x and y
        double span;                // world width afterwards (400 before)
    } cases[] = {
        {"one notch in", {{0, 120}}, 360},
        {"two notches in one message are one step", {{0, 240}}, 360},
        {"one notch out", {{0, -120}}, 440},
        {"no vertical movement", {{0, 0}}, 400},
        {"sideways", {{120, 0}, {-120, 0}}, 400},
        {"seven touchpad pieces are not a notch yet", std::vector<QPoint>(7, QPoint(0, 15)), 400},
        {"eight touchpad pieces", std::vector<QPoint>(8, QPoint(0, 15)), 360},
        {"a piece back starts afresh", {{0, 60}, {0, -15}, {0, 90}}, 400},
        {"two messages of two notches", {{0, 240}, {0, 240}}, 324},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh control per case, so every span starts from 400.
        Make();
        double gx, gy;
        // Pixel (100, 60) is sampled before and after, since the zoom keeps the point under the
        // mouse fixed.
        w->ScreenToWorld(100, 60, gx, gy);
        for (const QPoint& d : k.deltas) Wheel(100, 60, d);
        EXPECT_NEAR(w->GetWorldWidth(), k.span, 1e-9);
        double x, y;
        w->ScreenToWorld(100, 60, x, y); // zoomed about the point under the mouse
        EXPECT_NEAR(x, gx, 1e-9);
        EXPECT_NEAR(y, gy, 1e-9);
    }
}

// ---- Rubber band ----

class RubberBand : public CanvasInput {
protected:
    // The control as painted, on a white and on a black background.
    std::pair<QImage, QImage> Painted() {
        // The band is drawn by XOR, so it shows black on white and white on black; grabbing both
        // backgrounds tells it apart from plain black or white drawing.
        w->SetBackColor(clWhite);
        QImage white = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        w->SetBackColor(clBlack);
        QImage black = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Leaves the control white again for whatever the test paints next.
        w->SetBackColor(clWhite);
        return {white, black};
    }
    // Drops the alpha byte so pixels compare as plain RGB.
    static QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }
    // The band shows as black over white and white over black at each pixel.
    static void ExpectBand(const std::pair<QImage, QImage>& img, int x, int y, bool band) {
        EXPECT_EQ(At(img.first, x, y), band ? 0x000000u : 0xFFFFFFu) << x << "," << y;
        EXPECT_EQ(At(img.second, x, y), band ? 0xFFFFFFu : 0x000000u) << x << "," << y;
    }
};

TEST_F(RubberBand, RectangleOutlineIsXor) {
    w->Action = caRectangle;
    // First corner at pixel (50, 50); the move to (150, 100) stretches the band.
    QTest::mouseClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    Move(150, 100);
    const auto img = Painted();
    ExpectBand(img, 100, 50, true);  // top edge
    ExpectBand(img, 50, 75, true);   // left edge
    ExpectBand(img, 100, 75, false); // no fill
    // Four pixels above the top edge the background is untouched.
    ExpectBand(img, 100, 46, false);
    // The finished rectangle leaves drawing mode armed: no band any more.
    QTest::mouseClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    EXPECT_TRUE(w->ToolActive);
    EXPECT_FALSE(w->FirstPointSet);
    Move(250, 250);
    const QImage painted = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // With no band, the painted control equals its back buffer.
    EXPECT_EQ(painted, w->BackBuffer.convertToFormat(QImage::Format_RGB32));
}

// Three vertices, then the mouse at (50, 150): both tools show the two edges and the segment to
// the mouse, only the polygon the edge back to the first vertex.
TEST_F(RubberBand, PolygonHasItsClosingEdgeAPolylineNot) {
    for (int action : {caPolygon, caPolyline}) {
        SCOPED_TRACE(action);
        Make();
        w->Action = action;
        QTest::mouseClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        QTest::mouseClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 50));
        QTest::mouseClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
        Move(50, 150);
        const auto img = Painted();
        ExpectBand(img, 100, 50, true);   // first edge
        ExpectBand(img, 150, 100, true);  // second
        ExpectBand(img, 100, 150, true);  // on to the mouse
        // The closing edge runs along x 50 from the mouse at (50, 150) to the first vertex at (50,
        // 50).
        ExpectBand(img, 50, 100, action == caPolygon); // back to the first vertex
        ExpectBand(img, 100, 100, false);
    }
}

TEST_F(RubberBand, CircleInItsSquare) {
    // 200 world units over 400 pixels and 150 over 300: two pixels a unit.
    w->WorldSet(0, 150, 200, 0); // two pixels a world unit
    w->Action = caCircle;
    // Pixel (200, 150) is world (100, 75).
    QTest::mouseClick(w.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150)); // centre 100,75
    Move(200, 180); // 30 pixels down: radius 15 world units, 30 pixels
    const auto img = Painted();
    // Searches a 3 x 3 patch for a pixel that is black on white and white on black, so the rim may
    // fall a pixel off the exact point.
    auto bandNear = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (At(img.first, x + dx, y + dy) == 0 && At(img.second, x + dx, y + dy) == 0xFFFFFF) return true;
        return false;
    };
    EXPECT_TRUE(bandNear(170, 150));
    EXPECT_TRUE(bandNear(229, 150));
    EXPECT_TRUE(bandNear(200, 120));
    EXPECT_TRUE(bandNear(200, 179));
    // Four pixels outside the left rim: no band.
    EXPECT_FALSE(bandNear(166, 150));
    EXPECT_FALSE(bandNear(200, 150));
    // Pixel (172, 122) is near the bounding square's corner, well off the circle.
    EXPECT_FALSE(bandNear(172, 122)); // the square's corner lies off the circle
    // Esc: gone.
    QTest::keyClick(w.get(), Qt::Key_Escape);
    const auto after = Painted();
    // After Esc the left rim shows plain background again.
    EXPECT_EQ(At(after.first, 170, 150), 0xFFFFFFu);
}

// ---- Touch ----

TEST_F(CanvasInput, TouchTapIsALeftClickAndAHoldTheRightButton) {
    // Qt registers the device but leaves it to its maker to delete.
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QPointingDevice* touch = device.get();
    // A tap is a press and release of touch point 0 at the same spot.
    auto tap = [&](QPoint p) {
        QTest::touchEvent(w.get(), touch).press(0, p, w.get());
        QTest::touchEvent(w.get(), touch).release(0, p, w.get());
    };
    w->Action = caPolygon;
    tap({Ax, Ay});
    tap({Bx, By});
    // Two taps give two vertices, as two left clicks would.
    EXPECT_EQ(w->PolylineInProgress ? w->PolylineInProgress->PointCount() : 0, 2);
    // A finger that wanders less than the slop is still holding.
    QTest::touchEvent(w.get(), touch).press(0, QPoint(Cx, Cy), w.get());
    QTest::touchEvent(w.get(), touch).move(0, QPoint(Cx + 2, Cy + 3), w.get());
    // Waits up to ten seconds for the hold to fire as the right button, which ends the tool.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->ToolActive; }, 10000));
    QTest::touchEvent(w.get(), touch).release(0, QPoint(Cx + 2, Cy + 3), w.get());
    // The hold closes the polygon with the two tapped vertices.
    EXPECT_EQ(Shapes(), "poly6c#1 L1 10,290 50,260");
    // The end is reported at the hold's press point (90, 280), not where the finger wandered to.
    EXPECT_EQ(Join(events), "down 1 0 6 10,290 | begin 6 10,290 | down 1 0 6 50,260 | end 6 90,280");
    // Without KeepAction the tool falls back to select once the drawing ends.
    EXPECT_EQ(w->Action, caSelect);
    EXPECT_FALSE(w->Measuring);
    tap({200, 250}); // the press after the right button only marks its point
    ASSERT_FALSE(events.empty());
    // Pixel (200, 250) is world (200, 50), raised with the select tool's code 0.
    EXPECT_EQ(events.back(), "down 1 0 0 200,50");
    EXPECT_FALSE(w->SkipNextLeftClick);

    // A drag beyond the slop acts at once as a left press where it began.
    events.clear();
    // The events show this tool as -4.
    w->Action = caDynamicZoom;
    QTest::touchEvent(w.get(), touch).press(0, QPoint(200, 150), w.get());
    // A press alone raises nothing until the finger moves or lifts.
    EXPECT_TRUE(events.empty());
    QTest::touchEvent(w.get(), touch).move(0, QPoint(200, 140), w.get());
    EXPECT_EQ(Join(events), "down 1 0 -4 200,150");
    // The move of 10 pixels up, counted from where the press began, zooms by 0.9: 400 to 360.
    EXPECT_NEAR(w->GetWorldWidth(), 360, 1e-9);
    QTest::touchEvent(w.get(), touch).release(0, QPoint(200, 140), w.get());
    EXPECT_FALSE(w->DynamicZooming);

    // Two taps close together are a double click, as the mouse's; apart they are not.
    events.clear();
    // Back to the fixture's window, so world y is 300 minus pixel y again.
    w->Action = caSelect;
    w->WorldSet(0, 300, 400, 0);
    tap({300, 200});
    // 60 pixels apart: two separate clicks, no double click.
    tap({360, 200});
    EXPECT_EQ(std::count(events.begin(), events.end(), "dbl"), 0);
    // One pixel from the previous tap in each direction: a double click.
    tap({361, 201});
    EXPECT_EQ(Join(events), "down 1 0 0 300,100 | down 1 0 0 360,100 | down 1 0 0 361,99 | dbl");
    EXPECT_EQ(w->PressPixel, QPoint(361, 201));
    // A tap after a double click does not pair with the one before it.
    tap({361, 201}); // a third tap starts afresh
    EXPECT_EQ(std::count(events.begin(), events.end(), "dbl"), 1);
}

} // namespace
