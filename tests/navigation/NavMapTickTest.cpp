// The map tick and its drawing steps driven through the handlers: what a tick
// does with and without a real position, the projection taken from the settings
// dialog at each start and chosen by its Lambert boxes at each tick, track and
// depth labels.
#include "ShownPixels.h"
#include "NavTestSupport.h"

#include "canvas/DisplaySettings.h"
#include "canvas/TolvexCanvas.h"
#include "navigation/NavGeodesy.h"
#include "navigation/NavStatusBar.h"
#include "navigation/NavTexts.h"
#include "platform/IniFile.h"
#include "receivers/TolvexSerialGPS.h"
#include "survey/Bathymetry.h"

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QCoreApplication>
#include <cmath>
#include <fstream>
#include <sstream>

using namespace navtest;

namespace {

// A fix as the serial-port object reports it: the line first, then its parse.
void Fix(double lat, double lon, int quality = 4) {
    FNav->ZGPS1NewCommand(quality > 0 ? "$GPGGA,093005.00,4058.0000000,N,02900.6000000,E,4,12,0.7,45.4,M,6.9,M,,*6C"
                                      : "$GPGGA,093005.00,,,,,0,00,,,M,,M,,*47");
    FNav->ZGPS1->FixQuality = quality;
    FNav->ZGPS1Position3DChange(lat, lon, 0);
}

int ShapesOn(const char* layer) {
    int id = FNav->fcad->LayerFindByName(QString::fromLatin1(layer));
    return id < 0 ? 0 : static_cast<int>(FNav->fcad->LayerShapeIds(id).size());
}

// The first line of a fixture file that is not a comment, as numbers.
std::vector<double> FixtureRow(const char* name) {
    std::ifstream f(std::string(QUARNEL_FIXTURES) + "/navigation/" + name);
    std::string line;
    while (std::getline(f, line))
        if (!line.empty() && line[0] != '#') {
            std::vector<double> v;
            std::istringstream s(line);
            s.imbue(std::locale::classic());
            double x;
            while (s >> x) v.push_back(x);
            return v;
        }
    return {};
}

} // namespace

class MapTick : public NavWindow {
protected:
    void SetUp() override {
        NavWindow::SetUp();
        FNav->EnsureStandardLayers(FNav->fcad);
        TypeGeodesy();
        FNav->WriteGeodesySessionLog();
    }
    // A fix stays current for two seconds: the ticks here must not depend on how
    // fast the machine runs them.
    platform::FakeClock clock;
    platform::ScopedClock scopedClock{&clock};
};

TEST_F(MapTick, WithoutAFixNothingIsProjectedMovedDrawnOrTracked) {
    const double left = FNav->fcad->WorldLeft;
    Fix(0, 0, 0); // no fix yet
    FNav->tMapTimer();
    FNav->tMapTimer();
    EXPECT_EQ(CurrentEasting, 0);
    EXPECT_EQ(CurrentNorthing, 0);
    EXPECT_EQ(FNav->fcad->WorldLeft, left);
    EXPECT_EQ(ShapesOn("~~Tolvex Vessel"), 0);
    EXPECT_FALSE(TrackStarted);
    EXPECT_EQ(FNav->sStatusBar->PanelText(0), "");
    EXPECT_EQ(GGAOverlayText.rfind("No Fix | ", 0), 0u);

    // A real fix: projected, the view follows, the vessel is drawn, the track starts there.
    Fix(40.96666666666667, 29.01);
    FNav->tMapTimer();
    EXPECT_GT(CurrentEasting, 400000);
    EXPECT_NE(FNav->fcad->WorldLeft, left);
    EXPECT_EQ(ShapesOn("~~Tolvex Vessel"), 5);
    EXPECT_TRUE(TrackStarted);
    EXPECT_EQ(LastTrackEasting, CurrentEasting);
    const double e = CurrentEasting, n = CurrentNorthing;

    // The receiver loses its fix: the stale position is neither tracked nor moved,
    // the status says so, and the vessel stays where it was, drawn grey.
    auto vessel = [&] {
        std::vector<const TKShape*> out;
        for (int id : FNav->fcad->LayerShapeIds(VesselLayerIndex)) out.push_back(FNav->fcad->FindShape(id));
        return out;
    };
    Fix(0, 0, 0);
    for (int i = 0; i < 3; ++i) FNav->tMapTimer();
    EXPECT_EQ(CurrentEasting, e);
    EXPECT_EQ(CurrentNorthing, n);
    EXPECT_EQ(ShapesOn("track_fix") + ShapesOn("track_nofix") + ShapesOn("track_float"), 0);
    EXPECT_EQ(GGAOverlayText.rfind("No Fix | ", 0), 0u);
    EXPECT_EQ(CurrentFixQuality, 0);
    auto stale = vessel();
    ASSERT_EQ(stale.size(), 5u);
    for (const TKShape* s : stale) {
        ASSERT_TRUE(s);
        EXPECT_EQ(s->PenFg, clGray);
    }
    auto* bow = dynamic_cast<const TKLine*>(stale[0]);
    ASSERT_TRUE(bow);
    EXPECT_EQ(bow->X1, e);
    EXPECT_EQ(bow->Y1, n);

    // A fix that stops coming is no longer current two seconds after its GGA.
    Fix(40.96666666666667, 29.01);
    FNav->tMapTimer();
    EXPECT_EQ(GGAOverlayText.rfind("RTK Fix | ", 0), 0u);
    for (const TKShape* s : vessel()) EXPECT_NE(s->PenFg, clGray);
    clock.AdvanceTick(2001);
    FNav->tMapTimer();
    EXPECT_EQ(GGAOverlayText.rfind("No Fix | ", 0), 0u);
    for (const TKShape* s : vessel()) EXPECT_EQ(s->PenFg, clGray);
    // The port goes idle and stops the tick: the plan is told at once.
    Fix(40.96666666666667, 29.01);
    FNav->tMapTimer();
    FNav->ZGPS1Idle();
    EXPECT_EQ(GGAOverlayText.rfind("No Fix | ", 0), 0u);
    for (const TKShape* s : vessel()) EXPECT_EQ(s->PenFg, clGray);
}

TEST_F(MapTick, TrackSegmentsJoinRealFixesOnly) {
    // Track distance 0 in the test (no navigation settings window): a point every tick.
    Fix(40.96666666666667, 29.01);
    FNav->tMapTimer();
    Fix(40.9667, 29.01);
    FNav->tMapTimer();
    int layer = FNav->fcad->LayerFindByName(QStringLiteral("track_fix"));
    auto ids = FNav->fcad->LayerShapeIds(layer);
    ASSERT_EQ(ids.size(), 1u);
    auto* l = dynamic_cast<TKLine*>(FNav->fcad->FindShape(ids[0]));
    ASSERT_TRUE(l);
    EXPECT_GT(l->X2, 400000); // from the first fix, not from grid (0, 0)
    EXPECT_GT(l->Y2, 4000000);
    // Fix quality 3 goes to the float layer, 6 to the no-fix layer.
    FNav->ZGPS1->FixQuality = 3;
    FNav->ZGPS1Position3DChange(40.9668, 29.01, 0);
    FNav->tMapTimer();
    EXPECT_EQ(ShapesOn("track_float"), 1);
    FNav->ZGPS1->FixQuality = 6;
    FNav->ZGPS1Position3DChange(40.9669, 29.01, 0);
    FNav->tMapTimer();
    EXPECT_EQ(ShapesOn("track_nofix"), 1);
}

TEST_F(MapTick, DepthLabelsOnlyWithAFreshSounding) {
    DisplaySettings.ShowDepthLabels = true;
    DisplaySettings.DepthLabelSpacing = 0;
    TrueDepthHi = 7.5; // left over from an earlier run
    Fix(40.96666666666667, 29.01);
    FNav->tMapTimer();
    EXPECT_EQ(static_cast<int>(FNav->fcad->DepthLabels.size()), 0);
    DepthLabelPending = true; // a sounding arrives
    FNav->tMapTimer();
    EXPECT_EQ(static_cast<int>(FNav->fcad->DepthLabels.size()), 1);
    FNav->tMapTimer(); // no new sounding: no new label
    EXPECT_EQ(static_cast<int>(FNav->fcad->DepthLabels.size()), 1);
}

TEST_F(MapTick, TheProjectionIsTheOneTheStartTookFromTheDialog) {
    // The first fix of the run on the Lambert grid (two parallels), against PROJ.
    TypeGeodesy(true);
    FNav->WriteGeodesySessionLog();
    auto row = FixtureRow("first_fix_lcc.txt");
    ASSERT_EQ(row.size(), 4u);
    Fix(row[0], row[1]);
    FNav->tMapTimer();
    EXPECT_NEAR(CurrentEasting, row[2], 0.001);
    EXPECT_NEAR(CurrentNorthing, row[3], 0.001);
    std::string log = testing_support::ReadAll(DayLogFolder + TodayString() + " Geodesy.txt");
    EXPECT_NE(log.rfind("Use LCC: Yes"), std::string::npos);

    // Fields edited without a new start do not reach the map.
    FGPS->eLCCFE->setText("0");
    FNav->tMapTimer();
    EXPECT_NEAR(CurrentEasting, row[2], 0.001);
    // A start with unusable fields is reported, naming the field as the dialog
    // shows it, and projects nothing.
    FGPS->edSMA->setText("abc");
    FNav->WriteGeodesySessionLog();
    EXPECT_FALSE(FNav->Projection().Ready());
    const std::string told = "Geodetic parameters not usable (Semi Major Axis (Ellipsoid) = \"abc\" is not a "
                             "number): positions will not be projected. Fields corrected now take effect when real "
                             "time is started again.";
    EXPECT_NE(MsgText().find(told), std::string::npos) << MsgText();
    EXPECT_NE(EventLog().find("\t" + told), std::string::npos) << EventLog();
    CurrentEasting = CurrentNorthing = 0;
    FNav->tMapTimer();
    EXPECT_EQ(CurrentEasting, 0);
    // The status bar shows the fix and says that it is not projected, rather than
    // the grid position of the last run.
    EXPECT_EQ(FNav->sStatusBar->PanelText(0).toStdString(), navtexts::LatLonPanel(row[0], row[1]));
    EXPECT_EQ(FNav->sStatusBar->PanelText(1).toStdString(), "Not projected (geodetic parameters not usable)");
    // And it says so while the field is corrected: the message said when that counts.
    FGPS->edSMA->setText("6378388");
    FGPS->eLCCFE->setText("500000");
    FNav->tMapTimer();
    EXPECT_EQ(CurrentEasting, 0);
    EXPECT_EQ(FNav->sStatusBar->PanelText(1).toStdString(), "Not projected (geodetic parameters not usable)");
    FNav->WriteGeodesySessionLog();
    FNav->tMapTimer();
    EXPECT_NEAR(CurrentEasting, row[2], 0.001);
    EXPECT_EQ(FNav->sStatusBar->PanelText(1).toStdString(), navtexts::GridPanel(CurrentEasting, CurrentNorthing));
    // Without the dialog nothing else stands in for its fields: the settings file
    // holds usable ones, and still nothing is projected.
    CurrentEasting = CurrentNorthing = 0;
    WriteTestGeodesySettings();
    delete FGPS;
    ASSERT_EQ(FGPS, nullptr);
    FNav->WriteGeodesySessionLog();
    EXPECT_FALSE(FNav->Projection().Ready());
    EXPECT_NE(MsgText().find("(the settings dialog does not exist): positions will not be projected."),
              std::string::npos);
    FNav->tMapTimer();
    EXPECT_EQ(CurrentEasting, 0);
}

TEST_F(MapTick, TheLambertBoxesChooseTheProjectionOfTheNextTick) {
    // Transverse Mercator at the start; the Lambert box ticked during the run
    // projects the next tick with Lambert (PROJ's projection of the same fix).
    const auto lcc = FixtureRow("first_fix_lcc.txt");
    ASSERT_EQ(lcc.size(), 4u);
    TypeGeodesy(false);
    FNav->WriteGeodesySessionLog();
    Fix(lcc[0], lcc[1]);
    FNav->tMapTimer();
    const double tmEasting = CurrentEasting;
    EXPECT_GT(std::fabs(tmEasting - lcc[2]), 1000);
    FGPS->cbUseLCCProjection->setChecked(true);
    FNav->tMapTimer();
    EXPECT_NEAR(CurrentEasting, lcc[2], 0.001);
    EXPECT_NEAR(CurrentNorthing, lcc[3], 0.001);
    FGPS->cbUseLCCProjection->setChecked(false);
    FNav->tMapTimer();
    EXPECT_EQ(CurrentEasting, tmEasting);

    // A form whose fields were not usable at the start is told when it is chosen,
    // once, and nothing is projected while it stays chosen.
    FGPS->eLCCSF->setText("");
    FNav->WriteGeodesySessionLog();
    EXPECT_TRUE(FNav->Projection().Ready());
    FGPS->cbUseLCCProjection->setChecked(true);
    FGPS->cLambert1->setChecked(true);
    CurrentEasting = 0;
    FNav->tMapTimer();
    FNav->tMapTimer();
    EXPECT_EQ(CurrentEasting, 0);
    const std::string told = "Geodetic parameters not usable (Scale Factor (LCC Parameters) = \"\" is not a number)";
    const std::string msg = MsgText();
    ASSERT_NE(msg.find(told), std::string::npos) << msg;
    EXPECT_EQ(msg.find(told, msg.find(told) + 1), std::string::npos) << msg;

    // Each change to a projection that could be built is stated in the geodesy log
    // and the event log (the two changes above, and their start); the change to
    // one that could not is told instead. Back on two parallels, the block is
    // written again.
    const std::string logName = DayLogFolder + TodayString() + " Geodesy.txt";
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    const std::string logBefore = testing_support::ReadAll(logName);
    EXPECT_EQ(count(logBefore, "=== PROJECTION CHANGE: "), 2u);
    EXPECT_EQ(count(logBefore, "=== SESSION START: "), 3u);
    EXPECT_EQ(count(EventLog(), "\tProjection changed to "), 2u) << EventLog();
    FGPS->cLambert1->setChecked(false);
    FNav->tMapTimer();
    EXPECT_NEAR(CurrentEasting, lcc[2], 0.001);
    const std::string log = testing_support::ReadAll(logName);
    ASSERT_EQ(log.rfind(logBefore, 0), 0u);
    const std::string block = log.substr(logBefore.size());
    EXPECT_EQ(block.rfind("=== PROJECTION CHANGE: ", 0), 0u) << block;
    EXPECT_NE(block.find("\r\nUse TM: No\r\n"), std::string::npos) << block;
    EXPECT_NE(block.find("\r\nUse LCC: Yes\r\nSP1: 40, SP2: 42\r\n"), std::string::npos) << block;
    EXPECT_NE(block.find("\r\nSF: , Lambert 1: No\r\n"), std::string::npos) << block;
    EXPECT_EQ(count(EventLog(), "\tProjection changed to "), 3u) << EventLog();
    EXPECT_EQ(count(EventLog(), "\tProjection changed to Lambert conformal conic, two standard parallels; its "
                                "parameters are in the day's geodesy log."),
              2u)
        << EventLog();
    // A tick without a change states nothing more.
    FNav->tMapTimer();
    EXPECT_EQ(testing_support::ReadAll(logName), log);
}

// The block of a change states the numbers the new grid is built from, those of
// the start, not the dialog's fields as they were edited since (which take effect
// at the next start): the same block as the start's, with the boxes as now set.
TEST_F(MapTick, AChangeBlockStatesTheNumbersInForceNotTheFieldsEditedSince) {
    const std::string logName = DayLogFolder + TodayString() + " Geodesy.txt";
    const std::string start = testing_support::ReadAll(logName);
    ASSERT_NE(start.rfind("=== SESSION START: "), std::string::npos);
    const std::string startBlock = start.substr(start.rfind("=== SESSION START: "));
    Fix(40.96666666666667, 29.01);
    FNav->tMapTimer();
    for (const auto& p : kTestGeodesy) {
        auto* edit = FGPS->findChild<QLineEdit*>(QString::fromLatin1(p.edit));
        ASSERT_TRUE(edit) << p.edit;
        edit->setText(QString::fromLatin1(p.text) + "1");
    }
    FGPS->cbUseLCCProjection->setChecked(true);
    FNav->tMapTimer();
    const std::string log = testing_support::ReadAll(logName);
    ASSERT_EQ(log.rfind(start, 0), 0u);
    std::string expected = startBlock;
    auto swap = [&](const std::string& from, const std::string& to) {
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    swap("=== SESSION START: 093005120 ===", "=== PROJECTION CHANGE: 093005120 ===");
    swap("\r\nUse TM: Yes\r\n", "\r\nUse TM: No\r\n");
    swap("\r\nUse LCC: No\r\n", "\r\nUse LCC: Yes\r\n");
    EXPECT_EQ(log.substr(start.size()), expected);
}

// While positions are not projected, the status bar shows each fix's own
// latitude and longitude, never the last one projected, and says why: the
// parameters, or the position that the projection refuses.
TEST_F(MapTick, APositionNotProjectedShowsItsOwnFixAndWhy) {
    auto panel = [](int i) { return FNav->sStatusBar->PanelText(i).toStdString(); };
    // Lambert about 41 south without a datum shift: the north pole lies on the far
    // side of the cone, at infinity.
    TypeGeodesy(true);
    for (QLineEdit* e : {FGPS->edRX, FGPS->edRY, FGPS->edRZ, FGPS->edSX, FGPS->edSY, FGPS->edSZ, FGPS->edPPM})
        e->setText("0");
    FGPS->eLCCSP1->setText("-40");
    FGPS->eLCCSP2->setText("-42");
    FGPS->eLCCCP->setText("-41");
    FNav->WriteGeodesySessionLog();
    ASSERT_TRUE(FNav->Projection().Ready());
    Fix(-40.9, 29.01);
    FNav->tMapTimer();
    EXPECT_EQ(panel(1), navtexts::GridPanel(CurrentEasting, CurrentNorthing));
    for (const double lon : {29.01, 29.02}) {
        Fix(90, lon);
        FNav->tMapTimer();
        EXPECT_EQ(panel(0), navtexts::LatLonPanel(90, lon));
        EXPECT_EQ(panel(1), "Not projected (position outside the projection)");
    }
    // Parameters that give no projection: each fix in turn, and why.
    FGPS->edSMA->setText("abc");
    FNav->WriteGeodesySessionLog();
    for (const double lat : {-40.9, -40.8}) {
        Fix(lat, 29.01);
        FNav->tMapTimer();
        EXPECT_EQ(panel(0), navtexts::LatLonPanel(lat, 29.01));
        EXPECT_EQ(panel(1), "Not projected (geodetic parameters not usable)");
    }
}

TEST_F(MapTick, ATrackNeverJoinsTwoGrids) {
    // Track distance 0 here: a line every tick. Two fixes on Transverse Mercator.
    auto trackLines = [] {
        std::vector<const TKLine*> out;
        for (const char* layer : {"track_fix", "track_float", "track_nofix"}) {
            const int id = FNav->fcad->LayerFindByName(QString::fromLatin1(layer));
            if (id >= 0)
                for (int s : FNav->fcad->LayerShapeIds(id)) out.push_back(dynamic_cast<const TKLine*>(FNav->fcad->FindShape(s)));
        }
        return out;
    };
    Fix(40.96666666666667, 29.01);
    FNav->tMapTimer();
    Fix(40.9667, 29.01);
    FNav->tMapTimer();
    ASSERT_EQ(trackLines().size(), 1u);
    const double e = CurrentEasting, n = CurrentNorthing;
    // Stopped and started again with the same fields: the track goes on from its
    // last point.
    FNav->WriteGeodesySessionLog();
    Fix(40.9668, 29.01);
    FNav->tMapTimer();
    auto lines = trackLines();
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_TRUE(lines[1]);
    EXPECT_EQ(lines[1]->X2, e);
    EXPECT_EQ(lines[1]->Y2, n);
    // Started with another central meridian or datum, with a Lambert box ticked
    // during the run, or started again on Lambert with other standard parallels:
    // the first position on the new grid only begins the track again.
    const struct {
        const char* what;
        QLineEdit* edit; // a field changed before a new start; none: the Lambert box
        const char* text;
    } changes[] = {{"central meridian", FGPS->edCM, "31"},
                   {"datum shift", FGPS->edSX, "-84.2"},
                   {"Lambert box", nullptr, nullptr},
                   {"standard parallel", FGPS->eLCCSP1, "39.5"}};
    double lat = 40.9669;
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        if (c.edit) {
            c.edit->setText(QString::fromLatin1(c.text));
            FNav->WriteGeodesySessionLog();
            ASSERT_TRUE(FNav->Projection().Ready());
        } else {
            FGPS->cbUseLCCProjection->setChecked(true);
        }
        const size_t before = trackLines().size();
        Fix(lat, 29.01);
        FNav->tMapTimer();
        EXPECT_EQ(trackLines().size(), before) << "a line from the last grid";
        Fix(lat += 0.0001, 29.01);
        FNav->tMapTimer();
        lat += 0.0001;
        lines = trackLines();
        ASSERT_EQ(lines.size(), before + 1);
        ASSERT_TRUE(lines.back());
        EXPECT_LT(std::hypot(lines.back()->X2 - lines.back()->X1, lines.back()->Y2 - lines.back()->Y1), 20);
    }
}

TEST_F(MapTick, AnOffsetsTextThatIsNoNumberNeverStopsTheGnssLines) {
    Offsets = new TOffsets(FNav);
    Offsets->OffsetA->setText("0.5");
    Offsets->SV->setText("1500");
    Offsets->OffsetC->setText("2.0");
    Offsets->TideHt->setText("0");
    Offsets->hide();
    FNav->ZGPS1NewCommand("$GPHDT,1.0,T*34");
    EXPECT_EQ(OffsetCCopy, 2.0);
    Offsets->OffsetC->setText("2,5"); // a decimal comma typed by the operator
    for (int i = 0; i < 3; ++i) FNav->ZGPS1NewCommand("$GPGGA,123519,4807.038,N,01131.000,E,4,12,0.9,45.4,M,6.9,M,,*48");
    // Every line was handled: the RTK tide uses the last good offset C.
    EXPECT_NEAR(RtkAntennaHeight, 52.3, 1e-9);
    EXPECT_NEAR(RtkTide, 50.3, 1e-9);
    EXPECT_EQ(OffsetACopy, 0.5);
    // Reported once, in the message window and the event log.
    std::string log = EventLog();
    size_t first = log.find("OffsetC \"2,5\" is not a number; keeping 2.");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(log.find("OffsetC \"2,5\"", first + 1), std::string::npos);
    EXPECT_NE(MsgText().find("OffsetC \"2,5\""), std::string::npos);
    Offsets = nullptr; // goes with the navigation window
}

// A thousand ticks with the view still: each paint draws the vessel and the new
// track segment over the cached plan, and the result is the whole plan's render.
TEST_F(MapTick, TicksDrawOverTheCachedPlanAndMatchAWholeRender) {
    TTolvexCanvas* cad = FNav->fcad;
    cad->Resize(320, 240);
    const bool follow = FollowVesselOn;
    FollowVesselOn = false;
    const double lat0 = 40.96666666666667, lon0 = 29.01;
    Fix(lat0, lon0);
    FNav->tMapTimer();
    const double e = CurrentEasting, n = CurrentNorthing;
    cad->WorldSet(e - 100, n + 500, e + 300, n - 100);
    const int bg = cad->LayerOpen(QStringLiteral("Background"));
    for (int i = 0; i < 200; ++i) cad->DrawLine(e - 90 + i * 2, n - 90, e - 80 + i * 2, n + 400, bg);
    QImage screen(320, 240, QImage::Format_RGB32);
    auto paint = [&] {
        QPainter p(&screen);
        cad->Paint(p);
    };
    paint();
    int renders = cad->RenderCount;
    for (int tick = 1; tick <= 1000; ++tick) {
        FNav->ZGPS1->FixQuality = tick % 100 < 80 ? 4 : 5;
        FNav->ZGPS1Position3DChange(lat0 + tick * 0.000004, lon0 + (tick / 200 % 2 ? 0.00002 : 0), 0);
        FNav->tMapTimer();
        paint();
        if (tick == 2) renders = cad->RenderCount; // the vessel's first redraw takes it off the cache
    }
    EXPECT_EQ(cad->RenderCount, renders);
    EXPECT_GT(ShapesOn("track_fix"), 700);
    EXPECT_GT(ShapesOn("track_float"), 150);
    const QImage ticked = cad->BackBuffer.copy();
    cad->Dirty = true;
    cad->RenderIfNeeded();
    EXPECT_EQ(ticked, cad->BackBuffer);

    // Following the vessel moves the cached plan with the view by whole pixels,
    // the vessel kept within a pixel of the middle; the result is the whole render.
    FollowVesselOn = true;
    renders = cad->RenderCount;
    for (int tick = 1; tick <= 20; ++tick) {
        FNav->ZGPS1Position3DChange(lat0 + (1000 + tick * 8) * 0.000004, lon0 + tick * 0.00001, 0);
        FNav->tMapTimer();
        paint();
        EXPECT_LE(std::abs((cad->WorldLeft + cad->WorldRight) / 2 - CurrentEasting), cad->GetWorldWidth() / 320 / 2 + 1e-6);
        EXPECT_LE(std::abs((cad->WorldTop + cad->WorldBottom) / 2 - CurrentNorthing),
                  cad->GetWorldHeight() / 240 / 2 + 1e-6);
    }
    EXPECT_EQ(cad->RenderCount - renders, 1); // the first tick's jump to the vessel, past the client
    const QImage followed = cad->BackBuffer.copy();
    cad->Dirty = true;
    cad->RenderIfNeeded();
    EXPECT_EQ(followed, cad->BackBuffer);

    // Shown, each tick repaints only the pixels it changed, still or following:
    // the screen must show what a whole render of the same model shows.
    const bool labels = DisplaySettings.ShowDepthLabels;
    DisplaySettings.ShowDepthLabels = true;
    FNav->show();
    auto settle = [] {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    settle();
    for (int tick = 1; tick <= 300; ++tick) {
        FollowVesselOn = tick > 100 && tick <= 150;
        FNav->ZGPS1->FixQuality = tick % 100 < 80 ? 4 : 5;
        FNav->ZGPS1Position3DChange(lat0 + (1100 + tick) * 0.000004, lon0 + (tick / 50 % 2 ? 0.00002 : 0), 0);
        TrueDepthHi = 10 + tick % 13 * 1.7;
        DepthLabelPending = tick % 10 == 0;
        FNav->tMapTimer();
        settle();
    }
    const QImage shown = ShownPixels(cad);
    QImage whole(cad->Width, cad->Height, QImage::Format_RGB32);
    cad->Dirty = true;
    {
        QPainter p(&whole);
        cad->Paint(p);
    }
    EXPECT_GT(cad->DepthLabels.size(), 5u);
    EXPECT_EQ(shown, whole);
    DisplaySettings.ShowDepthLabels = labels;
    FollowVesselOn = follow;
}
