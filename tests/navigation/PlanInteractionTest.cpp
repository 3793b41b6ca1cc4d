// The navigation window's side of the plan, driven with QTest clicks and keys on
// the offscreen window: drawing tools and the layer their shapes land on,
// clearing tracks, the track selection against shapely's answer, keys, zoom,
// measurement read-outs, compact mode, and the route hand-off to the run lines.
#include "NavTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "canvas/TolvexCanvas.h"
#include "navigation/GnssLines.h"
#include "navigation/NavStatusBar.h"
#include "platform/Clock.h"
#include "receivers/TolvexSerialGPS.h"
#include "navigation/URunlines.h"

using namespace navtest;

namespace {

class Plan : public NavWindow {
protected:
    void SetUp() override {
        NavWindow::SetUp();
        fRunline1 = new TfRunline1(FNav);
        FNav->show();
        QCoreApplication::processEvents();
        c = FNav->fcad;
        // One world unit a pixel, y up: pixel (px, py) is world (px, H - py).
        c->WorldSet(0, c->Height, c->Width, 0);
    }
    QPoint At(double x, double y) const { return QPoint(int(x), int(c->Height - y)); }
    void Click(double x, double y, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseClick(c, b, {}, At(x, y)); }
    std::vector<const TKShape*> OnLayer(const char* name) {
        std::vector<const TKShape*> out;
        const int id = c->LayerFindByName(QString::fromLatin1(name));
        for (const TKShape* s : c->Shapes())
            if (s && id != -1 && s->Layer == id) out.push_back(s);
        return out;
    }
    QString Panel(int i) const { return FNav->sStatusBar->PanelText(i); }
    int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    TTolvexCanvas* c = nullptr;
};

TEST_F(Plan, EveryShapeButtonDrawsOnTheUserLayerWhateverLayerWasCurrent) {
    struct Tool {
        QToolButton* button;
        int action;
        std::vector<QPoint> clicks; // world points, then a right click
    };
    const std::vector<Tool> tools = {
        {FNav->ToolButton7, caPoint, {{20, 20}}},
        {FNav->ToolButton12, caLine, {{20, 20}, {60, 40}}},
        {FNav->ToolButton21, caRectangle, {{20, 20}, {60, 40}}},
        {FNav->ToolButton23, caPolyline, {{20, 20}, {60, 40}, {90, 20}}},
        {FNav->ToolButton27, caEllipse, {{20, 20}, {60, 40}}},
        {FNav->ToolButton28, caPolygon, {{20, 20}, {60, 40}, {90, 20}}},
        {FNav->ToolButton29, caSpline, {{20, 20}, {60, 40}, {90, 20}}},
        {FNav->ToolButton30, caArc, {{20, 20}, {60, 40}, {90, 20}}},
        {FNav->ToolButton31, caCircle, {{20, 20}, {60, 40}}},
    };
    const int vessel = c->LayerFindByName("~~Tolvex Vessel");
    int made = 0;
    for (int round = 0; round < 2; ++round) {
        for (const Tool& t : tools) {
            SCOPED_TRACE(t.action);
            if (round == 0) {
                c->CurrentLayer = vessel; // what the start leaves current
            } else {
                // The first generation opens the run lines' layer, which makes it current.
                const bool first = c->LayerFindByName("Tolvex_Runlines") == -1;
                fRunline1->show();
                fRunline1->SetRoute({{0, 100}, {200, 100}});
                if (first) EXPECT_EQ(c->CurrentLayer, c->LayerFindByName("Tolvex_Runlines"));
                c->CurrentLayer = c->LayerFindByName("Tolvex_Runlines");
                fRunline1->hide();
            }
            t.button->click();
            EXPECT_EQ(c->Action, t.action);
            for (const QPoint& p : t.clicks) Click(p.x(), p.y());
            if (t.action != caPoint) Click(150, 150, Qt::RightButton);
            Click(300, 300); // the press after the right button is swallowed
            ++made;
            // The map tick empties the vessel layer; a regeneration its own layer.
            c->CadClearShapes(vessel);
            if (round == 1) fRunline1->SetRoute({{0, 100}, {200, 100}});
            EXPECT_EQ(int(OnLayer("tolvex_usershape").size()), made);
            EXPECT_EQ(c->Action, caSelect);
        }
    }
    const std::vector<const TKShape*> user = OnLayer("tolvex_usershape");
    ASSERT_EQ(user.size(), 18u);
    EXPECT_EQ(user[5]->Type, stPolygon);
    EXPECT_EQ(user[7]->Type, stArc3P);
    EXPECT_EQ(static_cast<const TKPolyline*>(user[5])->PointCount(), 3);
}

TEST_F(Plan, ClearCommandsAskNameTheirPointsAndEmptyOnlyTheirLayer) {
    const char* layers[] = {"track_fix", "track_float", "track_nofix"};
    for (const char* name : layers)
        for (int i = 0; i < 3; ++i) c->DrawPoint(i, i, c->LayerFindByName(name));
    struct Case {
        QToolButton* button;
        QAction* item;
        const char* layer;
        const char* question;
        const char* line;
    } cases[] = {
        {FNav->tbFixed, FNav->ClearFixedTracks1, "track_fix", "RTK fixed tracking points to be cleared. Continue?",
         "Cleared RTK fixed tracklines"},
        {FNav->tbFloat, FNav->ClearUnfixedTracks1, "track_float",
         "Float/DGPS tracking points to be cleared. Continue?", "Cleared Float/DGPS tracklines"},
        {FNav->tbAuto, nullptr, "track_nofix", "Autonomous/no-fix tracking points to be cleared. Continue?",
         "Cleared Autonomous/no-fix tracklines"},
    };
    int cleared = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.layer);
        prompt.answers = {platform::Answer::No};
        k.button->click();
        EXPECT_EQ(OnLayer(k.layer).size(), 3u);
        ASSERT_FALSE(prompt.log.empty());
        EXPECT_EQ(prompt.log.back().text.toStdString(), k.question);
        EXPECT_EQ(Count(EventLog(), k.line), 0);
        prompt.answers = {platform::Answer::Yes};
        if (k.item)
            k.item->trigger();
        else
            k.button->click();
        ++cleared;
        EXPECT_TRUE(OnLayer(k.layer).empty());
        EXPECT_EQ(c->LiveShapeCount(), 9 - 3 * cleared);
        EXPECT_EQ(Count(EventLog(), k.line), 1);
    }
    // A track layer that is gone clears nothing (not every layer).
    c->DrawPoint(5, 5, c->LayerFindByName("tolvex_usershape"));
    c->ClearShapesAndLayers();
    c->LayerOpen("Default");
    const int other = c->LayerOpen("background");
    c->DrawPoint(1, 1, other);
    prompt.answers = {platform::Answer::Yes, platform::Answer::Yes};
    FNav->tbFixed->click();
    FNav->ToolButton11->click();
    EXPECT_EQ(c->LiveShapeCount(), 1);
    ASSERT_FALSE(prompt.log.empty());
    EXPECT_EQ(prompt.log.back().text, "User added shapes to be deleted! Continue?");
}

// The 1000 track points and the five-vertex polygon of the shapely table.
struct TrackTable {
    std::vector<std::pair<double, double>> points; // in order; layer = index % 3
    std::vector<QPoint> polygon;
    std::set<int> inside; // indexes
};

TrackTable ReadTrackTable() {
    TrackTable t;
    std::ifstream f(std::string(QUARNEL_FIXTURES) + "/navigation/track_selection.txt");
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        if (tag == "V") {
            int x, y;
            in >> x >> y;
            t.polygon.emplace_back(x, y);
        } else if (tag == "T") {
            int index, inside;
            double x, y;
            in >> index >> x >> y >> inside;
            t.points.emplace_back(x, y);
            if (inside) t.inside.insert(index);
        }
    }
    return t;
}

TEST_F(Plan, TrackSelectionByPolygonThenDelete) {
    const TrackTable table = ReadTrackTable();
    ASSERT_EQ(table.points.size(), 1000u);
    ASSERT_EQ(table.polygon.size(), 5u);
    const int layers[] = {c->LayerFindByName("track_fix"), c->LayerFindByName("track_float"),
                          c->LayerFindByName("track_nofix")};
    std::vector<int> ids;
    for (size_t i = 0; i < table.points.size(); ++i)
        ids.push_back(c->DrawPoint(table.points[i].first, table.points[i].second, layers[i % 3]));
    const int shape = c->DrawCircle(200, 150, 5, c->LayerFindByName("tolvex_usershape"));

    FNav->bMouseSelect->click();
    EXPECT_TRUE(ShapeSelectMode);
    FNav->bSelectTracks->click(); // the last one chosen wins
    EXPECT_TRUE(TrackSelectMode);
    EXPECT_FALSE(ShapeSelectMode);
    EXPECT_EQ(Panel(0), "Draw polygon to select tracks (right-click to finish)");
    EXPECT_EQ(FNav->Deletetracksselected1->text(), "Delete tracks selected\tDel");
    EXPECT_TRUE(FNav->Deletetracksselected1->shortcut().isEmpty());
    for (const QPoint& v : table.polygon) Click(v.x(), v.y());
    Click(5, 5, Qt::RightButton);

    std::set<int> expected;
    for (int i : table.inside) expected.insert(ids[i]);
    const std::set<int> selected(c->SelectedIds.begin(), c->SelectedIds.end());
    EXPECT_EQ(selected, expected);
    EXPECT_EQ(c->SelectedShapeCount(), int(expected.size()));
    EXPECT_EQ(Panel(0), QString::number(expected.size()) + " track(s) selected. Press Delete to remove.");
    EXPECT_TRUE(OnLayer("Tolvex_SelectPoly").empty());
    EXPECT_FALSE(TrackSelectMode);
    EXPECT_EQ(c->Action, caSelect);

    FNav->Deletetracksselected1->trigger(); // no handler
    EXPECT_EQ(c->LiveShapeCount(), 1001);
    QTest::keyClick(c, Qt::Key_Delete); // reaches the window's key handling, then stops
    EXPECT_EQ(c->LiveShapeCount(), int(1001 - expected.size()));
    for (int id : expected) EXPECT_EQ(c->FindShape(id), nullptr);
    EXPECT_NE(c->FindShape(shape), nullptr);

    // A polygon of one click is dropped and selects nothing, though the route
    // layer holds a polygon over the remaining points.
    c->DrawPolyline({{0, 0}, {400, 0}, {200, 300}}, c->LayerOpen("Tolvex_Route"), true);
    FNav->bSelectTracks->click();
    Click(10, 10);
    Click(5, 5, Qt::RightButton);
    EXPECT_EQ(c->SelectedShapeCount(), 0);

    // A pending mode survives a drawing that does not end as a polygon.
    FNav->bSelectTracks->click();
    FNav->ToolButton12->click();
    Click(10, 10);
    Click(50, 10);
    Click(5, 5, Qt::RightButton);
    Click(300, 5);
    EXPECT_TRUE(TrackSelectMode);

    // Esc clears a pending mode, the selection and the prompt, and goes on to the
    // canvas, which abandons its drawing.
    c->ShapeSelect(ids[0], false);
    FNav->bSelectTracks->click();
    Click(10, 10);
    Click(50, 10);
    ASSERT_NE(c->PolylineInProgress, nullptr);
    QTest::keyClick(c, Qt::Key_Escape);
    EXPECT_FALSE(TrackSelectMode);
    EXPECT_EQ(c->SelectedShapeCount(), 0);
    EXPECT_EQ(Panel(0), "");
    EXPECT_EQ(c->PolylineInProgress, nullptr);
    EXPECT_FALSE(c->ToolActive);
}

TEST_F(Plan, MapTickRunsThroughADrawingAndTheEndRestartsItOnlyInRealTime) {
    for (uint32_t start : {0u, 1234u}) {
        GnssStartTick = start;
        FNav->tMap->start();
        FNav->ToolButton21->click();
        Click(10, 10);
        EXPECT_TRUE(FNav->tMap->isActive());
        FNav->tMap->stop(); // as the port's idle handler stops it
        Click(50, 40);
        Click(5, 5, Qt::RightButton);
        EXPECT_EQ(FNav->tMap->isActive(), start != 0);
        EXPECT_FALSE(c->KeepAction);
        Click(300, 5);
    }
    FNav->tMap->stop();
    GnssStartTick = 0;
}

TEST_F(Plan, FollowingTheVesselNeverMovesTheViewUnderADrawing) {
    platform::FakeClock clock;
    platform::ScopedClock scopedClock(&clock);
    TypeGeodesy();
    FNav->WriteGeodesySessionLog();
    FNav->EnsureStandardLayers(c);
    ASSERT_TRUE(FollowVesselOn);
    // The vessel moves 1.1 m north at every tick, the tick runs between the clicks.
    int epoch = 0;
    auto tick = [&] {
        FNav->ZGPS1NewCommand(
            gnsslines::WithChecksum("GPGGA,093005.00,4058.0010800,N,02900.6000000,E,4,12,0.7,45.4,M,6.9,M,1.0,0000"));
        FNav->ZGPS1->FixQuality = 4;
        FNav->ZGPS1Position3DChange(40.966684666666666 + epoch++ * 0.00001, 29.01, 45.4);
        FNav->tMapTimer();
        QCoreApplication::processEvents();
    };
    // Following pans by whole pixels: the vessel within half a pixel of the middle.
    auto centredOnVessel = [&] {
        const double half = 0.5 * (c->WorldRight - c->WorldLeft) / std::max(1, c->width()) + 1e-9;
        return std::fabs((c->WorldLeft + c->WorldRight) / 2 - CurrentEasting) <= half &&
               std::fabs((c->WorldTop + c->WorldBottom) / 2 - CurrentNorthing) <= half;
    };
    tick();
    ASSERT_TRUE(centredOnVessel());
    auto world = [&](QPoint p) {
        double x, y;
        c->ScreenToWorld(p.x(), p.y(), x, y);
        return TPointF{x, y};
    };
    // A polyline clicked, a tick after each click, finished as operators do: a
    // double click and a right click on the last pixel.
    FNav->ToolButton23->click();
    const std::vector<QPoint> pixels = {{60, 80}, {220, 90}, {150, 210}};
    std::vector<TPointF> wanted;
    for (const QPoint& p : pixels) {
        wanted.push_back(world(p));
        QTest::mouseClick(c, Qt::LeftButton, {}, p);
        tick();
    }
    QTest::mouseDClick(c, Qt::LeftButton, {}, pixels.back());
    tick();
    QTest::mouseClick(c, Qt::RightButton, {}, pixels.back());
    const auto user = OnLayer("tolvex_usershape");
    ASSERT_EQ(user.size(), 1u);
    const auto* pl = dynamic_cast<const TKPolyline*>(user[0]);
    ASSERT_TRUE(pl);
    ASSERT_EQ(pl->Vertices.size(), wanted.size());
    for (size_t i = 0; i < wanted.size(); ++i) {
        EXPECT_DOUBLE_EQ(pl->Vertices[i].X, wanted[i].X) << i;
        EXPECT_DOUBLE_EQ(pl->Vertices[i].Y, wanted[i].Y) << i;
    }
    // Finished: the next tick follows the vessel again.
    tick();
    EXPECT_TRUE(centredOnVessel());

    // Abandoned with Esc: the same.
    FNav->ToolButton12->click();
    // (The canvas takes the first left click after a right-click finish as a stray one.)
    for (int i = 0; i < 2; ++i) QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(100, 100));
    ASSERT_TRUE(c->FirstPointSet);
    const double left = c->WorldLeft, top = c->WorldTop;
    tick();
    tick();
    EXPECT_EQ(c->WorldLeft, left);
    EXPECT_EQ(c->WorldTop, top);
    QTest::keyClick(c, Qt::Key_Escape);
    tick();
    EXPECT_TRUE(centredOnVessel());
}

TEST_F(Plan, ShapeSelectionOverAllLayers) {
    const int a = c->DrawRectangle(90, 90, 110, 110, c->LayerFindByName("tolvex_usershape"));
    const int b = c->DrawPoint(100, 95, c->LayerFindByName("track_fix"));
    const int beside = c->DrawPoint(300, 95, c->LayerFindByName("track_fix"));
    FNav->bMouseSelect->click();
    for (const QPoint& v : {QPoint(50, 50), QPoint(150, 50), QPoint(150, 150), QPoint(50, 150)}) Click(v.x(), v.y());
    Click(5, 5, Qt::RightButton);
    EXPECT_EQ(c->SelectedIds, (std::vector<int>{a, b}));
    EXPECT_EQ(Panel(0), "2 shape(s) selected. Press Delete to remove.");
    FNav->bDelSelected->click();
    EXPECT_EQ(c->LiveShapeCount(), 1);
    // Three clicks make the smallest lasso.
    FNav->bMouseSelect->click();
    for (const QPoint& v : {QPoint(280, 80), QPoint(320, 80), QPoint(300, 120)}) Click(v.x(), v.y());
    Click(5, 5, Qt::RightButton);
    EXPECT_EQ(c->SelectedIds, (std::vector<int>{beside}));
    EXPECT_EQ(Panel(0), "1 shape(s) selected. Press Delete to remove.");
}

TEST_F(Plan, KeysZoomBearingAndReadOut) {
    for (int i = 1; i <= 4; ++i) {
        QTest::keyClick(c, Qt::Key_F2);
        QTest::keyClick(c, Qt::Key_F3);
        EXPECT_EQ(c->DepthSpeedDisplayMode, i % 4);
        EXPECT_EQ(c->GGAOverlayPosition, i % 4);
    }
    EXPECT_DOUBLE_EQ(PlanBearing(0, 0, 0, 10) * 180 / M_PI, 90); // (start y, x, end y, x): east
    EXPECT_DOUBLE_EQ(PlanBearing(0, 0, -10, 0) * 180 / M_PI, 180);
    EXPECT_DOUBLE_EQ(PlanBearing(0, 0, 0, -10) * 180 / M_PI, 270);
    EXPECT_NEAR(PlanBearing(0, 0, 10, 0), 0, 1e-12);
    EXPECT_NEAR(PlanBearing(5, 5, 5, 5), 0, 1e-12);
    EXPECT_DOUBLE_EQ(PlanDistance(1, 2, 4, 6), 5);

    c->WorldSet(500000, 4500300, 500400, 4500000);
    const double w = c->GetWorldWidth(), cx = (c->WorldLeft + c->WorldRight) / 2,
                 cy = (c->WorldTop + c->WorldBottom) / 2;
    FNav->Zoomin->click();
    FNav->Out1->trigger();
    EXPECT_NEAR(c->GetWorldWidth(), 0.96 * w, 1e-6);
    EXPECT_NEAR((c->WorldLeft + c->WorldRight) / 2, cx, 1e-6);
    EXPECT_NEAR((c->WorldTop + c->WorldBottom) / 2, cy, 1e-6);

    // "." whatever the locale.
    c->WorldSet(500000, 4500000 + c->Height, 500000 + c->Width, 4500000);
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(10, c->Height - 20));
    EXPECT_EQ(Panel(2), "Clicked: E500010.00, N4500020.00");

    // The window's measurement from a right press, beside the canvas's own.
    QTest::mousePress(c, Qt::RightButton, {}, QPoint(100, c->Height - 100));
    EXPECT_TRUE(DistanceMeasuring);
    QMouseEvent move(QEvent::MouseMove, QPointF(130, c->Height - 140), c->mapToGlobal(QPointF(130, c->Height - 140)),
                     Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(c, &move);
    EXPECT_DOUBLE_EQ(c->MeasureDistance, 50);
    EXPECT_NEAR(c->MeasureBearing, std::atan2(30.0, 40.0) * 180 / M_PI, 1e-9);
    QTest::mouseRelease(c, Qt::RightButton, {}, QPoint(130, c->Height - 140));
    QTest::mouseClick(c, Qt::RightButton, {}, QPoint(50, 50)); // the second right press ends the window's
    EXPECT_FALSE(DistanceMeasuring);
    EXPECT_EQ(DistanceStartX, 0);
}

TEST_F(Plan, DoubleClickOnTheStatusBoxTogglesCompactMode) {
    GGAOverlayText = "RTK Fix | Spd: 5.5 kn | SV: 12";
    int l, t, r, b;
    ASSERT_TRUE(c->GGAOverlayRect(l, t, r, b));
    auto dbl = [&](QPoint p) {
        QTest::mousePress(c, Qt::LeftButton, {}, p);
        QTest::mouseRelease(c, Qt::LeftButton, {}, p);
        QTest::mouseDClick(c, Qt::LeftButton, {}, p);
        QTest::mouseRelease(c, Qt::LeftButton, {}, p);
    };
    // A finger's double tap, as the first thing on the shown window.
    // Qt registers the device but leaves it to its maker to delete.
    const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
    QPointingDevice* touch = device.get();
    for (int i = 0; i < 2; ++i) {
        QTest::touchEvent(c, touch).press(0, QPoint(l + 4, t + 4), c);
        QTest::touchEvent(c, touch).release(0, QPoint(l + 4, t + 4), c);
    }
    EXPECT_EQ(c->PressPixel, QPoint(l + 4, t + 4));
    EXPECT_EQ(fRealtime->btHideImageIndex, 1);
    EXPECT_TRUE(FNav->tShape->isHidden());
    dbl(QPoint(l + 3, t + 3));
    EXPECT_EQ(fRealtime->btHideImageIndex, 0);
    EXPECT_FALSE(FNav->tShape->isHidden());
    EXPECT_FALSE(fRealtime->isVisible()); // unlike Esc, which goes through btHide
    dbl(QPoint(r + 20, b + 20)); // outside: nothing
    EXPECT_EQ(fRealtime->btHideImageIndex, 0);
    dbl(QPoint(l + 3, t + 3));
    EXPECT_EQ(fRealtime->btHideImageIndex, 1);
    QTest::keyClick(c, Qt::Key_Escape);
    EXPECT_EQ(fRealtime->btHideImageIndex, 0);
    EXPECT_TRUE(fRealtime->isVisible());
    GGAOverlayText.clear();
}

TEST_F(Plan, RouteHandOffTakesOnlyTheRouteOrThisDrawing) {
    fRunline1->show();
    // An imported line is the newest polyline, and there is no route layer.
    const int background = c->LayerOpen("_dxf_coast");
    c->DrawPolyline({{0, 0}, {50, 50}, {90, 10}}, background, false);
    FNav->ToolButton12->click(); // a line is no route
    Click(10, 10);
    Click(100, 10);
    Click(5, 5, Qt::RightButton);
    Click(300, 5); // swallowed after the right button
    EXPECT_FALSE(fRunline1->HasRoute);
    FNav->ToolButton23->click(); // a polyline this drawing made is one
    Click(10, 100);
    Click(200, 100);
    Click(5, 5, Qt::RightButton);
    Click(300, 5);
    ASSERT_TRUE(fRunline1->HasRoute);
    EXPECT_EQ(fRunline1->Route, (std::vector<runlines::Point>{{10, 100}, {200, 100}}));

    // With the route layer: Draw Route, clicks, right click.
    fRunline1->bDrawRoute->click();
    EXPECT_FALSE(fRunline1->HasRoute);
    EXPECT_EQ(fRunline1->lRouteStatus->text(), "Drawing... (right-click to finish)");
    Click(20, 20);
    Click(120, 20);
    Click(120, 80);
    Click(5, 5, Qt::RightButton);
    EXPECT_EQ(fRunline1->Route, (std::vector<runlines::Point>{{20, 20}, {120, 20}, {120, 80}}));
    EXPECT_EQ(OnLayer("Tolvex_Route").size(), 1u);
    EXPECT_EQ(fRunline1->lRouteStatus->text(), "Route: 3 points");
    EXPECT_FALSE(OnLayer("Tolvex_Runlines").empty());
}

} // namespace
