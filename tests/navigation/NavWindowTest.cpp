// The navigation window's real-time start and stop, its GNSS handlers, and the
// message, battery and real-time data windows, with pseudo-terminals as ports.
#include "NavTestSupport.h"

#include "canvas/TolvexCanvas.h"
#include "navigation/GnssLines.h"
#include "navigation/NavStatusBar.h"
#include "receivers/TolvexSerialGPS.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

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
    FMsg->Timer1->setInterval(60);
    FMsg->Post("first");
    EXPECT_TRUE(FMsg->isVisible());
    FMsg->Post("second");
    EXPECT_TRUE(WaitFor([] { return !FMsg->isVisible(); }, 2000));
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
    MapPort(7, gnss.Path());
    WriteGeodesySettings();
    FNav->ZGPS1->Port = 7;
    FNav->ZGPS1->PollInterval = 5;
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
    FNav->tMap->setInterval(50);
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

using GnssLineHandling = NavWindow;

TEST_F(GnssLineHandling, ValuesFromEachLine) {
    FNav->ZGPS1NewCommand("$GPHDT,12.5,T*1B");
    EXPECT_EQ(GyroHeading, 12.5);
    FNav->ZGPS1NewCommand("$GPHDT,,T*1B");
    EXPECT_EQ(GyroHeading, 12.5);
    FNav->ZGPS1NewCommand("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A");
    EXPECT_EQ(SpeedKnots, 22.4);
    FNav->ZGPS1NewCommand("$GPRMC,123519,V,,,,,,,230394,,*6A");
    EXPECT_EQ(SpeedKnots, 0);
    OffsetCCopy = 2.0;
    FNav->ZGPS1NewCommand("$GPGGA,123519,4807.038,N,01131.000,E,4,12,0.9,45.4,M,6.9,M,,*47");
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
    FNav->ZGPS1NewCommand("$GPGGA,123519,,,,,0,00,,,M,,M,,*66");
    FNav->ZGPS1Position3DChange(0, 0, 0);
    EXPECT_FALSE(PositionValid);
    FNav->ZGPS1NewCommand("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47");
    FNav->ZGPS1Position3DChange(48.1173, 11.5166, 545.4);
    EXPECT_TRUE(PositionValid);
    FNav->ZGPS1NewCommand("$GPGGA,123520,,,,,0,00,,,M,,M,,*66");
    EXPECT_FALSE(PositionValid); // the receiver lost its fix: the last position is stale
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
