// The navigation window's real-time start and stop, its GNSS handlers, and the
// message, battery and real-time data windows, with pseudo-terminals as ports.
#include "NavTestSupport.h"
#include "ProgramWindows.h"

#include "canvas/TolvexCanvas.h"
#include "navigation/GnssLines.h"
#include "navigation/NavLinks.h"
#include "navigation/NavStatusBar.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "receivers/TolvexSerialGPS.h"
#include "survey/unavset.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <functional>
#include <cstring>
#include <unistd.h>

using namespace navtest;
using gnsslines::WithChecksum;

TEST(Joystick, AxisCommands) {
    EXPECT_EQ(FormatAxisCommand('A', 2), "<A+002>\n");
    EXPECT_EQ(FormatAxisCommand('B', -15), "<B-015>\n");
    EXPECT_EQ(FormatAxisCommand('A', 1000), "<A+1000>\n");
    EXPECT_EQ(FormatAxisCommand('A', -5), "<A-005>\n");
    EXPECT_EQ(FormatAxisCommand('B', 0), "<B+000>\n");
}

using MessageWindow = NavWindow;

TEST_F(MessageWindow, ShowsWithAMessageHidesAfterItsTimeAndAClickEmptiesIt) {
    EXPECT_EQ(FMsg->Timer1->interval(), 4000);
    FMsg->Post("first");
    EXPECT_TRUE(FMsg->isVisible());
    FMsg->Post("second");
    EXPECT_TRUE(WaitFor([] { return !FMsg->isVisible(); }, 30000));
    EXPECT_FALSE(FMsg->Timer1->isActive());
    FMsg->Post("third");
    EXPECT_EQ(MsgText(), "first\nsecond\nthird");
    FMsg->MsgClick();
    EXPECT_FALSE(FMsg->isVisible());
    EXPECT_EQ(MsgText(), "");
    FMsg->Post("quiet", false);
    EXPECT_FALSE(FMsg->isVisible());
}

using RealtimeWindow = NavWindow;

TEST_F(RealtimeWindow, LowFrequencyBoxAndLogFolder) {
    fRealtime->SetClientHeight(289);
    fRealtime->DepthFrameLo->hide();
    fRealtime->HideLowFrequencyDepth();
    EXPECT_EQ(fRealtime->ClientHeight(), 289);
    fRealtime->ShowLowFrequencyDepth();
    EXPECT_FALSE(fRealtime->DepthFrameLo->isHidden());
    EXPECT_EQ(fRealtime->ClientHeight(), 387);
    fRealtime->SetClientHeight(300);
    fRealtime->ShowLowFrequencyDepth(); // already shown: nothing changes
    EXPECT_EQ(fRealtime->ClientHeight(), 300);
    fRealtime->HideLowFrequencyDepth();
    EXPECT_EQ(fRealtime->ClientHeight(), 289);
    for (auto* l : {fRealtime->Fixed, fRealtime->Speed, fRealtime->SatelliteLabel, fRealtime->LAntennaH,
                    fRealtime->LTideHt, fRealtime->lDepthHi})
        EXPECT_EQ(l->text(), "---");

    EXPECT_EQ(TfRealtime::LogFolderToOpen("", "/h/QJD/2026-01-15/LOG/"), "/h/QJD/2026-01-15/");
    EXPECT_EQ(TfRealtime::LogFolderToOpen("/d/LOG/2026 QZY_GNSS_V3.log", "/h/x/LOG/"), "/d/");
    EXPECT_EQ(TfRealtime::LogFolderToOpen("/a.log", "/h/"), "/");
}

TEST_F(RealtimeWindow, CompactModeStoresTheNavigationSettingsAsTheirCloseDoes) {
    Navset = new TNavset(FNav);
    Navset->show();
    fRealtime->show();
    // The operator types a shallow alarm of 5 m and a track distance of 50 m.
    for (auto [edit, text] : {std::pair{Navset->edDepthAlert1, "5"}, {Navset->TrackDistance, "50"}}) {
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    fRealtime->btHide->click();
    EXPECT_EQ(fRealtime->btHideImageIndex, 1);
    EXPECT_FALSE(Navset->isVisible());
    platform::IniFile ini;
    EXPECT_EQ(ini.ReadString("NAVIGATION_SETTINGS", "edDepthAlert", ""), "5");
    EXPECT_EQ(ini.ReadString("NAVIGATION_SETTINGS", "TrackDistance", ""), "50");
    // Back from compact mode the window reads the settings again: what was typed.
    fRealtime->btHide->click();
    EXPECT_EQ(fRealtime->btHideImageIndex, 0);
    EXPECT_TRUE(Navset->isVisible());
    EXPECT_EQ(Navset->edDepthAlert1->text(), "5");
    EXPECT_EQ(Navset->TrackDistance->text(), "50");
    EXPECT_EQ(NavLinks::DepthAlarmText().value_or(""), "5"); // what the sounder's shallow alarm reads
}

using RealtimeStart = NavWindow;

TEST_F(RealtimeStart, AGnssPortThatCannotBeOpenedIsReportedAndRealTimeStaysStopped) {
    MapPort(7, home.Path("no-such-device"));
    FNav->ZGPS1->Port = 7;
    FNav->Realtime->click(); // the operator presses the button: it goes down
    EXPECT_EQ(RealtimeRunning, 0);
    EXPECT_FALSE(FNav->Realtime->isChecked());
    EXPECT_EQ(FNav->Realtime->text(), "Start");
    EXPECT_EQ(GnssStartTick, 0u);
    EXPECT_TRUE(FMsg->isVisible());
    EXPECT_NE(MsgText().find("Cannot open GPS port COM7"), std::string::npos);
    std::string log = EventLog();
    EXPECT_NE(log.find("Cannot open GPS port COM7"), std::string::npos);
    EXPECT_EQ(log.find("Realtime STARTED"), std::string::npos);
}

TEST_F(RealtimeStart, StartAndStopWithTheReceiverOnAPseudoTerminal) {
    Pty gnss;
    // The receiver on COM7 in the settings dialog, the sounder off, and the test's
    // datum typed there.
    WriteSurveySettings(gnss.Path(), home.Path("no-sounder"), "5");
    TypeGeodesy();
    FGPS->SensorEnabled->setChecked(false);
    FNav->Realtime->click();
    ASSERT_EQ(RealtimeRunning, 1);
    EXPECT_TRUE(FNav->ZGPS1->Connected);
    EXPECT_TRUE(FNav->Realtime->isChecked());
    EXPECT_EQ(FNav->Realtime->text(), "Stop");
    EXPECT_NE(GnssStartTick, 0u);
    EXPECT_FALSE(FMsg->isVisible()); // the connect message is only noted
    EXPECT_NE(MsgText().find("Connected to GPS on COM7"), std::string::npos);
    EXPECT_NE(EventLog().find("Realtime STARTED"), std::string::npos);
    std::string geo = testing_support::ReadAll(DayLogFolder + TodayString() + " Geodesy.txt");
    EXPECT_EQ(geo.rfind("GEODETIC PARAMETERS LOG - " + TodayString() + "\r\n", 0), 0u);
    EXPECT_NE(geo.find("=== SESSION START: "), std::string::npos);

    // The map tick waits for the first line; a receiver without a fix gives no position.
    EXPECT_FALSE(FNav->tMap->isActive());
    gnss.Send(WithChecksum("GPGGA,093005.00,,,,,0,00,99.9,,M,,M,,") + "\r\n");
    ASSERT_TRUE(WaitFor([] { return FNav->tMap->isActive(); }));
    EXPECT_EQ(TfRealtime::BoxColor(fRealtime->GPSGroupBox), clLime);
    ASSERT_TRUE(WaitFor([] { return !GGAOverlayText.empty(); }));
    EXPECT_EQ(GGAOverlayText.rfind("No Fix | Spd: 0.0 kn | SV: 0", 0), 0u) << GGAOverlayText;
    EXPECT_FALSE(PositionValid);
    EXPECT_EQ(FNav->sStatusBar->PanelText(0), "");
    EXPECT_EQ(CurrentEasting, 0);

    FNav->Realtime->click();
    EXPECT_EQ(RealtimeRunning, 0);
    EXPECT_FALSE(FNav->ZGPS1->Connected);
    EXPECT_FALSE(FNav->tMap->isActive());
    EXPECT_FALSE(FNav->Realtime->isChecked());
    EXPECT_EQ(FNav->Realtime->text(), "Start");
    EXPECT_EQ(GnssStartTick, 0u);
    EXPECT_NE(MsgText().find("Disconnected from GPS on COM7"), std::string::npos);
    EXPECT_NE(EventLog().find("Realtime STOPPED"), std::string::npos);
}

// An event on a fix without a grid position gives the heading of its source over
// true north, and only a heading that source gave in this run: the gyro's from an
// HDT line since the start, the course over ground from an RMC or VTG line since
// the port opened. The clock stands still, so the fix stays current however slow
// the machine.
using RealtimeRestart = NavWindowWithClock;

TEST_F(RealtimeRestart, AnEventTakesOnlyAHeadingItsSourceGaveInThisRun) {
    Pty gnss;
    WriteSurveySettings(gnss.Path(), home.Path("no-sounder"), "5");
    TypeGeodesy();
    FGPS->SensorEnabled->setChecked(false);
    FGPS->edCM->setText(""); // no grid position: the event line gives the source's heading
    const std::string fix =
        WithChecksum("GPGGA,093005.00,4058.0000000,N,02900.6000000,E,4,12,0.7,45.4,M,6.9,M,,") + "\r\n";
    auto start = [&] {
        FNav->Realtime->click();
        ASSERT_EQ(RealtimeRunning, 1);
        gnss.Send(fix);
        ASSERT_TRUE(WaitFor([] { return FNav->FixCurrent(); }));
    };
    auto stop = [&] {
        FNav->Realtime->click();
        ASSERT_EQ(RealtimeRunning, 0);
    };
    auto send = [&](const std::string& body, const std::function<bool()>& handled) {
        gnss.Send(WithChecksum(body) + "\r\n");
        ASSERT_TRUE(WaitFor(handled)) << body;
    };
    auto eventHeading = [&] {
        FNav->btEventAdd->click();
        const std::string log = EventLog();
        const size_t at = log.rfind(",Heading:");
        return at == std::string::npos ? std::string("no event") : log.substr(at + 9);
    };

    FGPS->GyroEnabled->setChecked(true);
    start();
    EXPECT_EQ(eventHeading(), "") << "the gyro before its first HDT line";
    send("GPHDT,77.0,T", [] { return GyroHeading == 77.0; });
    EXPECT_EQ(eventHeading(), "77.00");
    stop();
    start();
    EXPECT_EQ(eventHeading(), "") << "the gyro's heading of the last run";
    FGPS->GyroEnabled->setChecked(false);
    EXPECT_EQ(eventHeading(), "") << "the course before any RMC or VTG line";
    send("GPVTG,7.8,T,,M,5.0,N,9.3,K", [] { return FNav->ZGPS1->CourseKnown; });
    EXPECT_EQ(eventHeading(), "7.80");
    stop();
    start();
    EXPECT_EQ(eventHeading(), "") << "the course of the last run";
    stop();
}

TEST_F(RealtimeStart, PadCommandsGoThroughTheGnssPort) {
    Pty gnss;
    MapPort(7, gnss.Path());
    FNav->ZGPS1->Port = 7;
    fJoystick->bUp->click(); // port closed: nothing is sent or reported
    EXPECT_EQ(MsgText(), "");
    FNav->ZGPS1->Open();
    ASSERT_TRUE(FNav->ZGPS1->Connected);
    JoystickAxisA = JoystickAxisB = 1;
    fJoystick->bUp->click();
    fJoystick->bRight->click();
    fJoystick->BitBtn5->click();
    std::string sent;
    WaitFor([&] {
        sent += gnss.Received();
        return sent.size() >= 40;
    });
    EXPECT_EQ(sent, "<A+002>\n<B+002>\n<B+002>\n<A+000>\n<B+000>\n");
    EXPECT_EQ(JoystickAxisA, 1);
    EXPECT_EQ(JoystickAxisB, 1);
    EXPECT_NE(EventLog().find("Command sent to device: <A+002>"), std::string::npos);
    FNav->ZGPS1->Close();
}

TEST_F(RealtimeStart, ARawLogThatCannotBeWrittenIsToldOnceByTheMainWindow) {
    for (TTolvexSerialGPS* port : {FNav->ZGPS1, FNav->ZSENSOR}) {
        SCOPED_TRACE(port->objectName().toStdString());
        prompt.log.clear();
        Pty device;
        MapPort(7, device.Path());
        const std::string dir = home.Path("raw-" + port->objectName().toStdString());
        ASSERT_TRUE(platform::MakeDirs(dir));
        port->Port = 7;
        port->PollInterval = 5;
        port->LogEnabled = true;
        port->LogFileName = dir + "/raw.log";
        port->Open();
        ASSERT_TRUE(port->Connected);
        device.Send("one\r\n");
        ASSERT_TRUE(WaitFor([&] { return testing_support::ReadAll(port->LogFileName) == "one\r\n"; }));
        // The stick with the log folder is pulled while lines keep coming.
        ASSERT_EQ(std::remove(port->LogFileName.c_str()), 0);
        ASSERT_EQ(::rmdir(dir.c_str()), 0);
        device.Send("two\r\nthree\r\n");
        EXPECT_TRUE(WaitFor([&] { return !prompt.Texts("error").empty(); }));
        device.Send("four\r\n");
        QTest::qWait(100);
        EXPECT_EQ(prompt.Texts("error"), std::vector<QString>{QString::fromStdString("Unable to write to " + port->LogFileName)});
        port->Close();
    }
}

using GnssLineHandling = NavWindow;

TEST_F(GnssLineHandling, ValuesFromEachLine) {
    FNav->ZGPS1NewCommand("$GPHDT,12.5,T*03");
    EXPECT_EQ(GyroHeading, 12.5);
    FNav->ZGPS1NewCommand("$GPHDT,,T*1B");
    EXPECT_EQ(GyroHeading, 12.5);
    FNav->ZGPS1NewCommand("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A");
    EXPECT_EQ(SpeedKnots, 22.4);
    FNav->ZGPS1NewCommand("$GPRMC,123519,V,,,,,,,230394,,*33");
    EXPECT_EQ(SpeedKnots, 0) << "a receiver without a fix gives no speed";
    OffsetCCopy = 2.0;
    FNav->ZGPS1NewCommand("$GPGGA,123519,4807.038,N,01131.000,E,4,12,0.9,45.4,M,6.9,M,,*48");
    EXPECT_NEAR(RtkAntennaHeight, 52.3, 1e-12);
    FNav->ZGPS1SpeedChange(13.52);
    EXPECT_EQ(fRealtime->Speed->text(), "7.3");
    // Not started: no line turns the map tick on.
    EXPECT_FALSE(FNav->tMap->isActive());
}

TEST_F(GnssLineHandling, IdleZeroesThePositionAndReports) {
    CurrentLatitude = 41;
    CurrentLongitude = 29;
    CurrentHeight = 5;
    PositionValid = true;
    FNav->ZGPS1Idle();
    EXPECT_EQ(CurrentLatitude, 0);
    EXPECT_EQ(CurrentLongitude, 0);
    EXPECT_EQ(CurrentHeight, 5);
    EXPECT_FALSE(PositionValid);
    EXPECT_TRUE(FMsg->isVisible());
    EXPECT_EQ(TfRealtime::BoxColor(fRealtime->GPSGroupBox), clRed);
    EXPECT_NE(EventLog().find("\tGPS is idle!"), std::string::npos);
}

TEST_F(GnssLineHandling, APositionCountsOnlyWithAFix) {
    FNav->ZGPS1NewCommand("$GPGGA,123519,,,,,0,00,,,M,,M,,*6B");
    FNav->ZGPS1Position3DChange(0, 0, 0);
    EXPECT_FALSE(PositionValid);
    FNav->ZGPS1NewCommand("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47");
    FNav->ZGPS1Position3DChange(48.1173, 11.5166, 545.4);
    EXPECT_TRUE(PositionValid);
    FNav->ZGPS1NewCommand("$GPGGA,123520,,,,,0,00,,,M,,M,,*61");
    EXPECT_FALSE(PositionValid); // the receiver lost its fix: the last position is stale
}

TEST_F(GnssLineHandling, ALineWithAWrongChecksumChangesNothing) {
    const std::string good[] = {
        gnsslines::WithChecksum("GPHDT,12.5,T"),
        gnsslines::WithChecksum("GPRMC,123519,A,4807.038,N,01131.000,E,5.2,084.4,230394,003.1,W"),
        gnsslines::WithChecksum("GPGGA,123519,4807.038,N,01131.000,E,4,12,0.9,45.4,M,6.9,M,,"),
    };
    for (const auto& l : good) FNav->ZGPS1NewCommand(l);
    FNav->ZGPS1Position3DChange(48.1173, 11.5166, 45.4);
    ASSERT_TRUE(PositionValid);
    const double tide = RtkTide;
    // Each good line with one character garbled on the way and its checksum kept.
    const struct {
        const char* from;
        const char* to;
        int line;
    } garbles[] = {
        {"12.5", "72.5", 0},         // heading
        {",5.2,", ",9.2,", 1},       // speed
        {",A,", ",V,", 1},           // status: no fix
        {"45.4,M", "95.4,M", 2},     // altitude, and with it the RTK tide
        {",4,12,", ",0,12,", 2},     // quality: no fix
    };
    for (const auto& g : garbles) {
        std::string bad = good[g.line];
        bad.replace(bad.find(g.from), std::strlen(g.from), g.to);
        FNav->ZGPS1NewCommand(bad);
        EXPECT_EQ(GyroHeading, 12.5) << bad;
        EXPECT_EQ(SpeedKnots, 5.2) << bad;
        EXPECT_NEAR(RtkAntennaHeight, 52.3, 1e-12) << bad;
        EXPECT_EQ(RtkTide, tide) << bad;
        EXPECT_TRUE(PositionValid) << bad;
    }
    // A line without a checksum is taken as it stands.
    FNav->ZGPS1NewCommand("$GPHDT,33.0,T");
    EXPECT_EQ(GyroHeading, 33.0);
}

TEST_F(GnssLineHandling, SpeedFromRealReceiverLines) {
    // Lines as receivers send them; each speed is the one a person reads off the
    // line, whatever the other fields hold. A line whose speed field is empty (a
    // receiver without a fix) gives 0: the plan's speed overlay, which the next
    // tick sets, must not go on showing a speed the receiver no longer gives.
    const struct {
        const char* line;
        double knots;
    } lines[] = { // without "$" and checksum
        {"GPVTG,054.7,T,034.4,M,005.5,N,010.2,K", 5.5},
        {"GPVTG,180.0,T,,M,5.05,N,9.36,K,D", 5.05},        // no magnetic course, mode field
        {"GNVTG,,T,,M,0.021,N,0.039,K,A", 0.021},          // no course at all
        {"GPVTG,,,,,,,,,N", 0},                            // no speed
        {"GNRMC,093005.00,A,4058.00000,N,02900.60000,E,4.98,,150126,,,D", 4.98}, // empty course
        {"GPRMC,093005.20,A,4058.00108,N,02900.60000,E,5.5,359.9,150126,5.3,E,R", 5.5},
        {"GNRMC,093006.00,V,,,,,,,150126,,,N", 0},         // no fix, no speed
        {"GPRMC,093005.20,A,4058.00108,N,02900.60000,E,5.12,359.9,150126,5.3,E,R", 5.12},
        {"GPRMC,093005,A,4058.0,N,02900.6,E,,,150126,,", 0},
        {"GPVTG,054.7,T,034.4,M,005.5,N,010.2,K", 5.5},
        {"GPVTG,054.7,T,034.4,M,,N,,K,N", 0},              // no knots
    };
    for (const auto& l : lines) {
        FNav->ZGPS1NewCommand(gnsslines::WithChecksum(l.line));
        EXPECT_EQ(SpeedKnots, l.knots) << l.line;
        FNav->tMapTimer();
        EXPECT_EQ(FNav->fcad->CurrentSpeed, l.knots) << l.line;
    }
}

TEST_F(GnssLineHandling, APositionIsCurrentForTwoSecondsAfterItsGga) {
    platform::FakeClock clock;
    platform::ScopedClock scoped(&clock);
    const std::string gga =
        gnsslines::WithChecksum("GPGGA,093005.00,4058.0000000,N,02900.6000000,E,4,12,0.7,45.4,M,6.9,M,1.0,0000");
    FNav->ZGPS1NewCommand(gga);
    FNav->ZGPS1Position3DChange(40.96666666666667, 29.01, 45.4);
    EXPECT_TRUE(FNav->FixCurrent());
    // RMC lines with a fix do not renew it: the fix is the GGA's.
    clock.AdvanceTick(1500);
    FNav->ZGPS1NewCommand(gnsslines::WithChecksum("GPRMC,093006.50,A,4058.0000000,N,02900.6000000,E,0.0,,150126,,,R"));
    clock.AdvanceTick(500);
    EXPECT_TRUE(FNav->FixCurrent());
    clock.AdvanceTick(1);
    EXPECT_FALSE(FNav->FixCurrent());
    FNav->ZGPS1NewCommand(gga);
    EXPECT_TRUE(FNav->FixCurrent());
    // A GGA with a wrong checksum is dropped by the port object: it renews nothing.
    clock.AdvanceTick(1900);
    FNav->ZGPS1NewCommand(gga.substr(0, gga.size() - 2) + "00");
    clock.AdvanceTick(200);
    EXPECT_FALSE(FNav->FixCurrent());
    // Nor does one whose position is on no map (the port object refuses it).
    FNav->ZGPS1NewCommand(gga);
    clock.AdvanceTick(1900);
    FNav->ZGPS1NewCommand(
        gnsslines::WithChecksum("GPGGA,093009.00,9958.0000000,N,02900.6000000,E,4,12,0.7,45.4,M,6.9,M,1.0,0000"));
    clock.AdvanceTick(200);
    EXPECT_FALSE(FNav->FixCurrent());
}

using LifeCycle = NavWindow;

TEST_F(LifeCycle, FirstShowRestoresTheViewAndCloseStoresIt) {
    {
        platform::IniFile ini;
        ini.WriteFloat("CANVAS", "PlanWorldLeft", 100);
        ini.WriteFloat("CANVAS", "PlanWorldRight", 600);
        ini.WriteFloat("CANVAS", "PlanWorldTop", 900);
        ini.WriteFloat("CANVAS", "PlanWorldBottom", 400);
        ini.WriteInteger("CANVAS", "GGAOverlayPosition", 2);
        ini.WriteInteger("SCREENSHOT", "Interval", 0);
    }
    EXPECT_EQ(FNav->Realtime->text(), "Start"); // as created
    FNav->FormShow();
    EXPECT_EQ(FNav->windowTitle(), "Quarnel - ");
    EXPECT_EQ(FNav->fcad->WorldLeft, 100);
    EXPECT_EQ(FNav->fcad->WorldTop, 900);
    EXPECT_EQ(FNav->fcad->GGAOverlayPosition, 2);
    EXPECT_FALSE(FNav->tScreenshot->isActive());
    // All eight standard layers, with their ids.
    EXPECT_EQ(FNav->fcad->LayerFindByName("track_fix"), TrackFixLayerIndex);
    EXPECT_EQ(FNav->fcad->LayerFindByName("~~Tolvex Vessel"), VesselLayerIndex);
    EXPECT_EQ(FNav->fcad->LayerFindByName("Tolvex Grid"), GridLayerIndex);
    EXPECT_GE(EventLayerIndex, 0);
    EXPECT_EQ(FNav->sStatusBar->PanelText(4), "EN");
    EXPECT_TRUE(FNav->EchoToMonitor);

    FNav->fcad->WorldPan(10, 20);
    FNav->FormCloseQuery();
    platform::IniFile ini;
    EXPECT_EQ(ini.ReadFloat("CANVAS", "PlanWorldLeft", 0), 110);
    EXPECT_EQ(ini.ReadFloat("CANVAS", "PlanWorldBottom", 0), 420);
    EXPECT_EQ(ini.ReadInteger("CANVAS", "GGAOverlayPosition", 0), 2);
    EXPECT_FALSE(FNav->Realtime->isEnabled());
    // Closing is not a real-time stop.
    EXPECT_EQ(EventLog().find("Realtime STOPPED"), std::string::npos);
}

TEST_F(LifeCycle, AtFirstShowAMetreHasOneLengthOnBothAxes) {
    // Stored extents far wider than the plan's client area: after the first show
    // a circle of the plan must be drawn round.
    {
        platform::IniFile ini;
        ini.WriteFloat("CANVAS", "PlanWorldLeft", 0);
        ini.WriteFloat("CANVAS", "PlanWorldRight", 1000);
        ini.WriteFloat("CANVAS", "PlanWorldTop", 150);
        ini.WriteFloat("CANVAS", "PlanWorldBottom", 0);
        ini.WriteInteger("SCREENSHOT", "Interval", 0);
    }
    FNav->resize(760, 560);
    FNav->show();
    TTolvexCanvas* cad = FNav->fcad;
    ASSERT_TRUE(WaitFor([&] { return cad->isVisible() && cad->RenderCount > 0; }));
    const double cx = (cad->WorldLeft + cad->WorldRight) / 2, cy = (cad->WorldTop + cad->WorldBottom) / 2;
    const double r = 0.4 * std::min(cad->WorldRight - cad->WorldLeft, cad->WorldTop - cad->WorldBottom);
    const int layer = cad->LayerOpen(QStringLiteral("round"));
    cad->SetLayerPenFg(layer, clRed);
    ASSERT_GT(cad->DrawCircle(cx, cy, r, layer), 0);
    cad->Dirty = true;
    cad->RenderIfNeeded();
    const QImage& img = cad->BackBuffer;
    ASSERT_FALSE(img.isNull());
    int minX = img.width(), maxX = -1, minY = img.height(), maxY = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) == QColor(Qt::red)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0) << "no circle drawn";
    const int w = maxX - minX, h = maxY - minY;
    EXPECT_GT(w, 50);
    EXPECT_LE(std::abs(w - h), 1) << "circle " << w << " x " << h << " px in a client of " << cad->width() << " x "
                                  << cad->height();
}
