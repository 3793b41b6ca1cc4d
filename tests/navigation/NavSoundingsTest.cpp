// The navigation window's sounder handler, sounder watch, echogram tick and event
// marks, driven through the handlers with the settings windows that feed them and
// a clock the test moves.
#include "NavTestSupport.h"

#include "canvas/TolvexCanvas.h"
#include "navigation/GnssLines.h"
#include "navigation/NavLinks.h"
#include "navigation/uCanvas.h"
#include "platform/Clock.h"
#include "platform/Formats.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "receivers/TolvexSerialGPS.h"
#include "survey/Bathymetry.h"
#include "survey/NavsetColorBox.h"
#include "survey/UGPS.h"
#include "survey/unavset.h"
#include "survey/uSVP.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

using namespace navtest;

namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

} // namespace

class Soundings : public NavWindow {
protected:
    void SetUp() override {
        NavWindow::SetUp();
        Navset = new TNavset(FNav);
        FGPS = new TFGPS(FNav);
        Offsets = new TOffsets(FNav);
        fWaterfal = new TfWaterfal(FNav);
        FNav->tEchogram->stop(); // the test ticks the watch itself
        Offsets->OffsetA->setText("0.5");
        Offsets->SV->setText("1480");
        Offsets->hide();
        SoundVelocityCopy = 1480; // as the GNSS lines copy it from the offsets window
        TideHeightCopy = 0.25;
        Navset->edDepthAlert1->setText("5");
        Use("NMEA DPT", "%*6s,%lf");
    }
    void TearDown() override {
        NavLinks::SetSoundVelocityProfileHook({});
        NavWindow::TearDown();
    }
    void Use(const char* format, const char* pattern) {
        FGPS->cSBESMessage->setCurrentText(QString::fromLatin1(format));
        ASSERT_EQ(FGPS->cSBESMessage->currentText().toStdString(), format);
        FGPS->eSBESFormat->setText(QString::fromLatin1(pattern));
    }
    void Line(const std::string& line) { FNav->ZSENSORNewCommand(line); }
    // The projection of a real-time start and an RTK fix at the second point of
    // the PROJ track fixture (E 416777.606498, N 4535706.574206).
    void GiveFix() {
        TypeGeodesy();
        FNav->WriteGeodesySessionLog();
        Offsets->OffsetC->setText("2.0");
        Offsets->TideHt->setText("0.25");
        FNav->ZGPS1->FixQuality = 4; // as the port object reads it from the line
        FNav->ZGPS1NewCommand(
            gnsslines::WithChecksum("GPGGA,093005.00,4058.0010800,N,02900.6000000,E,4,12,0.7,45.4,M,6.9,M,1.0,0000"));
        FNav->ZGPS1Position3DChange(40.966684666666666, 29.01, 45.4);
        ASSERT_TRUE(FNav->FixCurrent());
    }
    uint32_t Tick() { return static_cast<uint32_t>(clock.TickMs()); }
    std::string Coordinates() { return testing_support::ReadAll(DayCoordinatesFile); }
    std::string XyzFile() const { return DayXYZFolder + StartDate + " Simple XYZ.csv"; }
    // The rows after the header, without their line ends.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        const std::string text = Coordinates();
        size_t from = text.find("\r\n");
        while (from != std::string::npos && from + 2 < text.size()) {
            size_t end = text.find("\r\n", from + 2);
            rows.push_back(text.substr(from + 2, end - from - 2));
            from = end;
        }
        return rows;
    }
    void RemoveDayFiles() {
        std::remove(DayCoordinatesFile.c_str());
        std::remove(XyzFile().c_str());
    }
    static double True(double raw) { return raw == 0 ? 0 : raw * 1480 / 1500 + 0.5; }

    platform::FakeClock clock{{2026, 1, 15, 9, 30, 5, 120}};
    platform::ScopedClock scopedClock{&clock};
};

TEST_F(Soundings, EachFormatTakesItsOwnLinesAndLogsOnlyCompleteScans) {
    // Rows held back by a full disk are retried every second, also without soundings.
    auto* retry = FNav->findChild<QTimer*>(QStringLiteral("tLogRetry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isActive());
    EXPECT_LE(retry->interval(), 1000);
    const std::string odc = "DA,2024-05-01,12:00:00.000,000123,B,000001,23.45";
    struct Case {
        const char* format;
        const char* pattern;
        std::string complete, incomplete, foreign; // foreign: empty where every line is taken
        double rawHigh, rawLow;
        bool lowBox;
        const char* battery; // pBattery after the complete line
    } cases[] = {
        {"Tolvex SMT", "%*8s,%lf,%lf", "$TVSMTDB,12.34,87.50", "$TVSMTDB,12.34", "$SDDPT,12.3,0.5", 12.34, 0, false,
         "87.50"},
        {"NMEA DPT", "%*6s,%lf", "$SDDPT,12.3,0.5*4A", "$SDDPT,,0.5", "$SDDBT,40.5,f,12.34,M,6.75,F*3B", 12.3, 0, false,
         nullptr},
        {"NMEA DBT", "%*6s,%*lf,%*1s,%lf", "$SDDBT,40.5,f,12.34,M,6.75,F*3B", "$SDDBT,40.5,f,,M", "$SDDPT,12.3,0.5",
         12.34, 0, false, nullptr},
        {"Tolvex XDR HI", "%*8s,%lf", "$PTVXDHI,7.25", "$PTVXDHI,", "$TVSMTDB,1,2", 7.25, 0, false, nullptr},
        {"Tolvex XDR LO", "%*8s,%*lf,%*8s,%lf", "$PTVXDHI,7.25,$PTVXDLO,9.80", "$PTVXDHI,7.25,$PTVXDLO,",
         "$PTVXDHI,7.25", 0, 9.8, true, nullptr},
        {"Tolvex XDR H/L", "%*8s,%lf,%*8s,%lf", "$PTVXDHI,7.25,$PTVXDLO,9.80", "$PTVXDHI,7.25,$PTVXDLO,",
         "$PTVXDHI,7.25", 7.25, 9.8, true, nullptr},
        {"ODC HI", "%*42s,%lf", odc, odc.substr(0, odc.size() - 5), "DA,2024-05-01,A,23.45", 23.45, 0, false, nullptr},
        {"OTHER", "%*10s,%lf", "$XXOTHER01,5.5", "any text at all", "", 5.5, 0, false, nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.format);
        Use(k.format, k.pattern);
        RemoveDayFiles();
        SounderActive = false;
        fRealtime->DepthFrameHi->hide();
        fRealtime->DepthFrameLo->hide();
        fWaterfal->hide();
        TrueDepthHi = TrueDepthLo = 99;
        fJoystick->pBattery->setText(QStringLiteral("unchanged"));

        // The first line after a start brings up the echogram and the depth boxes,
        // whether or not it is of the chosen format.
        Line(k.foreign.empty() ? k.incomplete : k.foreign);
        EXPECT_TRUE(fWaterfal->isVisible());
        EXPECT_FALSE(fRealtime->DepthFrameHi->isHidden());
        EXPECT_EQ(!fRealtime->DepthFrameLo->isHidden(), k.lowBox);
        EXPECT_EQ(TfRealtime::BoxColor(fRealtime->DepthFrameHi), clLime);
        if (!k.foreign.empty()) {
            EXPECT_EQ(platform::FileSize(DayCoordinatesFile), -1) << "a foreign line is dropped silently";
            Line(k.incomplete);
        }
        // A line of the format that does not scan whole starts the file but gives
        // neither depth nor row.
        EXPECT_EQ(Coordinates(), platform::ToCrLf(depthlog::kCoordinatesHeader));
        EXPECT_EQ(TrueDepthHi, 99);
        EXPECT_EQ(TrueDepthLo, 99);
        EXPECT_EQ(fJoystick->pBattery->text(), "unchanged");

        Line(k.complete);
        EXPECT_DOUBLE_EQ(TrueDepthHi, True(k.rawHigh));
        EXPECT_DOUBLE_EQ(TrueDepthLo, True(k.rawLow));
        EXPECT_EQ(fJoystick->pBattery->text().toStdString(), k.battery ? k.battery : "unchanged");
        const auto rows = Rows();
        if (k.rawHigh == 0) {
            EXPECT_TRUE(rows.empty()) << "no high-frequency depth, no row";
            EXPECT_EQ(platform::FileSize(XyzFile()), -1);
            continue;
        }
        ASSERT_EQ(rows.size(), 1u);
        const auto f = CsvFields(rows[0]);
        ASSERT_EQ(f.size(), 18u);
        EXPECT_EQ(f[7], Fixed2(True(k.rawHigh)));
        EXPECT_EQ(f[8], Fixed2(True(k.rawLow)));
        EXPECT_EQ(f[9], platform::FormatGeneral(k.rawHigh));
        EXPECT_EQ(f[10], platform::FormatGeneral(k.rawLow));
        EXPECT_EQ(f[11], k.format);
        EXPECT_EQ(f[12], "1480.00");
        EXPECT_EQ(f[13], "0.50");
        // Without a fix the row has no position, and no place in the plain file.
        EXPECT_EQ(std::vector<std::string>(f.begin() + 1, f.begin() + 5),
                  (std::vector<std::string>{"0", "0", "", ""}));
        EXPECT_EQ(f[14], "0");
        EXPECT_EQ(platform::FileSize(XyzFile()), -1);

        // After a complete scan, a short one still brings no row with the old depths.
        Line(k.incomplete);
        EXPECT_EQ(Rows().size(), 1u);
        EXPECT_DOUBLE_EQ(TrueDepthHi, True(k.rawHigh));
    }
}

TEST_F(Soundings, ShallowAlarmPaintsThePlanWhileRealTimeRuns) {
    Navset->edDepthAlert1->setText("0.5");
    Offsets->OffsetA->setText("0");
    SoundVelocityCopy = 1500;
    const TColor plan = Navset->fcadColor->Selected();
    ASSERT_NE(plan, clRed);
    TTolvexCanvas* cad = FNav->fcad;
    cad->SetBackColor(plan);

    // Button up: no painting either way.
    Line("$SDDPT,0.2");
    EXPECT_EQ(cad->BackColor, plan);

    FNav->Realtime->setChecked(true);
    struct Step {
        const char* line;
        TColor back;
    } steps[] = {
        {"$SDDPT,0.5", clRed}, // at the alarm depth
        {"$SDDPT,0.51", plan},
        {"$SDDPT,0.3", clRed},
        {"$SDDPT,2.0", plan},
        {"$SDDPT,0.0", plan}, // no bottom is no depth
    };
    for (const auto& s : steps) {
        Line(s.line);
        EXPECT_EQ(cad->BackColor, s.back) << s.line;
    }
    // No bottom even with a draft deeper than the alarm depth: no alarm, a gap
    // for the echogram, no row.
    Offsets->OffsetA->setText("0.8");
    const size_t rows = Rows().size();
    NewDepthAvailable = false;
    Line("$SDDPT,0.0");
    EXPECT_EQ(cad->BackColor, plan);
    EXPECT_EQ(TrueDepthHi, 0);
    EXPECT_TRUE(NewDepthAvailable);
    EXPECT_EQ(fRealtime->lDepthHi->text(), "---");
    EXPECT_EQ(Rows().size(), rows);

    Line("$SDDPT,0.2");
    EXPECT_EQ(fRealtime->lDepthHi->text(), "1.00");
    EXPECT_EQ(cad->BackColor, plan) << "1.00 m with the draft is deeper than the alarm";
    Navset->edDepthAlert1->setText("1");
    Line("$SDDPT,0.2");
    EXPECT_EQ(cad->BackColor, clRed) << "the alarm depth is read at every line";
    FNav->Realtime->setChecked(false);
    Line("$SDDPT,9.0");
    EXPECT_EQ(cad->BackColor, clRed) << "with the button up the plan keeps its colour";
}

TEST_F(Soundings, SettingsThatCannotBeUsedAreReportedOnceAndLoggingResumes) {
    // A pattern outside the safe subset is never run.
    Use("NMEA DPT", "%*6s,%s");
    for (int i = 0; i < 3; ++i) Line("$SDDPT,12.3,0.5");
    EXPECT_EQ(Count(MsgText(), "is refused"), 1u) << MsgText();
    EXPECT_EQ(Count(EventLog(), "is refused"), 1u);
    EXPECT_EQ(platform::FileSize(DayCoordinatesFile), -1);
    Use("NMEA DPT", "%*6s,%lf");
    Line("$SDDPT,12.3,0.5");
    EXPECT_EQ(Rows().size(), 1u);
    Use("NMEA DPT", "%*6s,%s");
    Line("$SDDPT,12.3,0.5");
    EXPECT_EQ(Count(MsgText(), "is refused"), 2u) << "refused again after it was mended";

    // A draft that is no number.
    Use("NMEA DPT", "%*6s,%lf");
    Offsets->OffsetA->setText("0,5");
    Line("$SDDPT,12.3");
    Line("$SDDPT,12.3");
    EXPECT_EQ(Count(MsgText(), "OffsetA \"0,5\""), 1u) << MsgText();
    EXPECT_EQ(Rows().size(), 1u);
    Offsets->OffsetA->setText("0.5");
    Line("$SDDPT,12.3");
    EXPECT_EQ(Rows().size(), 2u);

    // The sound-velocity profile: line 12 for 12.4 m; a depth beyond the column
    // reads its deepest line, here one that is no velocity.
    NavLinks::SetSoundVelocityProfileHook([] {
        std::vector<std::string> lines;
        for (int i = 0; i < 20; ++i) lines.push_back(std::to_string(1400 + i));
        lines.push_back("x");
        return depthlog::ColumnProfile(lines);
    });
    Line("$SDDPT,12.4");
    ASSERT_EQ(Rows().size(), 3u);
    EXPECT_EQ(CsvFields(Rows()[2])[12], "1412.00");
    EXPECT_DOUBLE_EQ(TrueDepthHi, 12.4 * 1412 / 1500 + 0.5);
    Line("$SDDPT,25.0");
    Line("$SDDPT,25.0");
    EXPECT_EQ(Count(MsgText(), "Line 20 of the sound velocity profile, \"x\""), 1u) << MsgText();
    EXPECT_EQ(Rows().size(), 3u);
    EXPECT_DOUBLE_EQ(TrueDepthHi, 12.4 * 1412 / 1500 + 0.5) << "a depth that cannot be corrected changes nothing";
    NavLinks::SetSoundVelocityProfileHook({});
    Line("$SDDPT,25.0");
    EXPECT_EQ(Rows().size(), 4u);

    // The alarm depth keeps its last good value and is reported once.
    FNav->Realtime->setChecked(true);
    Navset->edDepthAlert1->setText("30");
    Line("$SDDPT,20.0");
    EXPECT_EQ(FNav->fcad->BackColor, clRed);
    Navset->edDepthAlert1->setText("x");
    Line("$SDDPT,20.0");
    Line("$SDDPT,20.0");
    EXPECT_EQ(Count(MsgText(), "edDepthAlert1 \"x\""), 1u) << MsgText();
    EXPECT_EQ(FNav->fcad->BackColor, clRed);
    EXPECT_EQ(Rows().size(), 7u) << "a typing slip never stops the logging";
}

TEST_F(Soundings, LinesAreEchoedToTheVisibleMonitorOnly) {
    const QString heading = FGPS->MemoSensor->toPlainText();
    FNav->EchoToMonitor = true;
    Line("$SDDPT,1.0");
    FGPS->show();
    Line("$SDDPT,2.0");
    FNav->EchoToMonitor = false;
    Line("$SDDPT,3.0");
    EXPECT_EQ(FGPS->MemoSensor->toPlainText(), heading + "\n$SDDPT,2.0");
}

TEST_F(Soundings, TheWatchReportsEachSilenceOnce) {
    SounderWatchStartTick = Tick(); // a start with the sounder enabled
    clock.AdvanceTick(5000);
    FNav->tEchogramTimer();
    EXPECT_FALSE(SounderTimeoutReported) << "exactly 5000 ms is no time-out yet";
    clock.AdvanceTick(1);
    FNav->tEchogramTimer();
    EXPECT_TRUE(SounderTimeoutReported);
    EXPECT_EQ(Count(MsgText(), "Sensor TimeOut."), 1u);
    EXPECT_EQ(TfRealtime::BoxColor(fRealtime->DepthFrameHi), clRed);
    EXPECT_EQ(TfRealtime::BoxColor(fRealtime->DepthFrameLo), clRed);
    clock.AdvanceTick(60000);
    FNav->tEchogramTimer();
    EXPECT_EQ(Count(MsgText(), "Sensor TimeOut."), 1u) << "once per silence";

    // A line brings the sounder back; 5000 ms after it nothing, 5001 ms a second report.
    Line("$SDDPT,12.3");
    EXPECT_FALSE(SounderTimeoutReported);
    EXPECT_TRUE(fWaterfal->isVisible());
    EXPECT_EQ(TfRealtime::BoxColor(fRealtime->DepthFrameHi), clLime);
    clock.AdvanceTick(5000);
    FNav->tEchogramTimer();
    EXPECT_TRUE(fWaterfal->isVisible());
    clock.AdvanceTick(1);
    FNav->tEchogramTimer();
    EXPECT_FALSE(fWaterfal->isVisible());
    EXPECT_FALSE(SounderActive);
    const std::string log = EventLog();
    EXPECT_EQ(Count(log, "\tSensor TimeOut."), 2u) << log;
    EXPECT_NE(log.find("\r\nAuto Event:\t2026-01-15 093005120\tSensor TimeOut."), std::string::npos) << log;

    // The 32-bit tick count wraps around after 49.7 days; the watch measures across it.
    clock.AdvanceTick((int64_t{1} << 32) - static_cast<int64_t>(Tick()) - 2000);
    Line("$SDDPT,12.3");
    clock.AdvanceTick(4000);
    FNav->tEchogramTimer();
    EXPECT_FALSE(SounderTimeoutReported);
    clock.AdvanceTick(1001);
    FNav->tEchogramTimer();
    EXPECT_TRUE(SounderTimeoutReported);
}

TEST_F(Soundings, TheEchogramTakesOneColumnPerTickWithTheLatestDepth) {
    // Without a sounder port the menu item only explains.
    FNav->Echogram1Click();
    EXPECT_FALSE(fWaterfal->isVisible());
    ASSERT_EQ(prompt.Texts("message").size(), 1u);
    EXPECT_EQ(prompt.Texts("message")[0], "Sensor is not connected. Connect sensor to view waterfall.");

    Pty sounder;
    MapPort(8, sounder.Path());
    FNav->ZSENSOR->Port = 8;
    FNav->ZSENSOR->Open();
    ASSERT_TRUE(FNav->ZSENSOR->Connected);
    FNav->Echogram1Click();
    EXPECT_TRUE(fWaterfal->isVisible());
    const int columns = fWaterfal->DataWidth;
    ASSERT_EQ(columns, 50);

    std::vector<double> before(EchogramDepths, EchogramDepths + columns);
    Line("$SDDPT,10.0");
    Line("$SDDPT,11.0");
    FNav->tEchogramTimer();
    EXPECT_DOUBLE_EQ(EchogramDepths[columns - 1], True(11.0));
    for (int j = 0; j + 1 < columns; ++j) EXPECT_EQ(EchogramDepths[j], before[static_cast<size_t>(j) + 1]) << j;
    EXPECT_EQ(fWaterfal->Picture.size(), fWaterfal->size());
    EXPECT_FALSE(NewDepthAvailable);
    // A tick without a sounding adds nothing.
    FNav->tEchogramTimer();
    EXPECT_DOUBLE_EQ(EchogramDepths[columns - 1], True(11.0));
    EXPECT_DOUBLE_EQ(EchogramDepths[columns - 2], before[static_cast<size_t>(columns) - 1]);
    FNav->ZSENSOR->Close();
}

TEST_F(Soundings, EventsAreNumberedFromOneAndLogged) {
    // The map's last position is not where the vessel is now: the event takes the
    // projection of the current fix.
    CurrentEasting = 416700;
    CurrentNorthing = 4535600;
    GiveFix();
    VesselHeading = 12.3456;
    FNav->EnsureStandardLayers(FNav->fcad);
    const std::string stamp = "2026-01-15 093005120";
    const std::string where = ",Easting:416777.61,Northing:4535706.57";

    // Before any sounding both depths read "---".
    FNav->btEventAdd->click();
    EXPECT_EQ(EventLog(), "\r\nEvent No:1,Date & Time:" + stamp + where +
                              ",True Depth:---,True Depth:---,Heading:12.35");
    ASSERT_EQ(FNav->fcad->EventLabels.size(), 1u);
    EXPECT_EQ(FNav->fcad->EventLabels[0].Number, 1);
    EXPECT_NEAR(FNav->fcad->EventLabels[0].X, 416777.606498, 0.001);
    EXPECT_NEAR(FNav->fcad->EventLabels[0].Y, 4535706.574206, 0.001);
    EXPECT_EQ(EventLayerIndex, FNav->fcad->LayerFindByName(QStringLiteral("event_number")));

    Use("Tolvex XDR H/L", "%*8s,%lf,%*8s,%lf");
    Line("$PTVXDHI,7.25,$PTVXDLO,9.80");
    FNav->MarkEvent1->trigger();
    const std::string second = "\r\nEvent No:2,Date & Time:" + stamp + where + ",True Depth:" + Fixed2(True(7.25)) +
                               ",True Depth:" + Fixed2(True(9.8)) + ",Heading:12.35";
    EXPECT_EQ(EventLog().substr(EventLog().size() - second.size()), second);
    {
        platform::IniFile ini;
        EXPECT_EQ(ini.ReadInteger("EVENTS", "Event Number", -1), 2);
    }

    // A reset answered No changes nothing.
    const std::string startDayLog = DayEventLogFile();
    const std::string logBefore = EventLog();
    prompt.answers.push_back(platform::Answer::No);
    FNav->btEventReset->click();
    EXPECT_EQ(EventLog(), logBefore);
    {
        platform::IniFile ini;
        EXPECT_EQ(ini.ReadInteger("EVENTS", "Event Number", -1), 2);
    }
    // Yes: the next event is 1 again, after the reset line.
    prompt.answers.push_back(platform::Answer::Yes);
    FNav->btEventReset->click();
    ASSERT_FALSE(prompt.log.empty());
    EXPECT_EQ(prompt.log.back().text, "Event ID will restart from 1 again. Continue?");
    EXPECT_EQ(EventLog(), logBefore + "\r\nAuto Event:\t" + stamp + "\tEvent number was reset.");
    // At midnight the lines go to the new day's log, and the stamp keeps its time part.
    clock.Set({2026, 1, 16, 0, 0, 0, 0});
    const std::string depths = ",True Depth:" + Fixed2(True(7.25)) + ",True Depth:" + Fixed2(True(9.8)) + ",Heading:12.35";
    FNav->btEventAdd->click();
    EXPECT_EQ(testing_support::ReadAll(startDayLog),
              logBefore + "\r\nAuto Event:\t" + stamp + "\tEvent number was reset.");
    const std::string newDayLog = DayLogFolder + "2026-01-16 Events.log";
    ASSERT_EQ(DayEventLogFile(), newDayLog);
    EXPECT_EQ(EventLog(), "\r\nEvent No:1,Date & Time:2026-01-16 000000000" + where + depths);
    EXPECT_EQ(FNav->fcad->EventLabels.size(), 3u) << "the labels stay after a reset";

    // A log that cannot be written: the operator is told and gets the line.
    ASSERT_EQ(std::remove(newDayLog.c_str()), 0);
    ASSERT_TRUE(platform::MakeDirs(newDayLog)); // a folder in the log's place
    FNav->btEventAdd->click();
    const auto messages = prompt.Texts("message");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().toStdString(), "Event 2 could not be written to " + newDayLog +
                                                 ": Event No:2,Date & Time:2026-01-16 000000000" + where + depths);
    EXPECT_NE(MsgText().find("Event 2 could not be written"), std::string::npos);
    platform::IniFile ini;
    EXPECT_EQ(ini.ReadInteger("EVENTS", "Event Number", -1), 2);
}

TEST_F(Soundings, DepthFromRealSounderLines) {
    // Sounder lines as instruments send them, through the default patterns: a
    // line that carries the depth gives it, whatever the skipped fields hold.
    const double kNone = -1;
    const struct {
        const char* format;
        const char* body; // without "$" and checksum
        double raw;       // kNone: the line gives no depth
    } lines[] = {
        {"NMEA DBT", "SDDBT,40.5,f,12.34,M,6.75,F", 12.34},
        {"NMEA DBT", "SDDBT,,f,12.34,M,,F", 12.34}, // no feet
        {"NMEA DBT", "SDDBT,,,13.5,M,,", 13.5},
        {"NMEA DBT", "SDDBT,,f,,M,,F", kNone},
        {"NMEA DPT", "SDDPT,12.3,0.5", 12.3},
        {"NMEA DPT", "SDDPT,12.4,,", 12.4}, // no offset
        {"NMEA DPT", "INDPT,7.45,-0.50,100.0", 7.45},
        {"NMEA DPT", "SDDPT,,0.5", kNone},
    };
    const char* pattern[] = {"%*6s,%*lf,%*1s,%lf", "%*6s,%lf"};
    for (const auto& l : lines) {
        const bool dbt = std::string(l.format) == "NMEA DBT";
        Use(l.format, pattern[dbt ? 0 : 1]);
        TrueDepthHi = 99;
        Line(gnsslines::WithChecksum(l.body));
        EXPECT_DOUBLE_EQ(TrueDepthHi, l.raw == kNone ? 99 : True(l.raw)) << l.body;
    }
}

TEST_F(Soundings, ARowWithoutAGridPositionSaysSo) {
    GiveFix();
    Line("$SDDPT,10.0,0.5");
    // Two seconds after its GGA the fix is still current; a moment later it is not.
    clock.AdvanceTick(2000);
    Line("$SDDPT,10.1,0.5");
    clock.AdvanceTick(1);
    Line("$SDDPT,10.2,0.5");
    // The receiver reports no fix (empty fields): the row stays without position
    // even while its GGA is fresh.
    FNav->ZGPS1NewCommand(gnsslines::WithChecksum("GPGGA,093008.00,,,,,0,00,,,M,,M,,"));
    Line("$SDDPT,10.3,0.5");
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::string> none = {"0", "0", "", ""};
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto f = CsvFields(rows[i]);
        ASSERT_EQ(f.size(), 18u);
        const std::vector<std::string> where(f.begin() + 1, f.begin() + 5);
        if (i < 2) {
            EXPECT_EQ(where, (std::vector<std::string>{"40.9666846666667", "29.01", "416777.61", "4535706.57"})) << i;
            EXPECT_EQ(f[14], "4") << i;
        } else {
            EXPECT_EQ(where, none) << i;
            EXPECT_EQ(f[14], "0") << i;
        }
    }
    // The plain file has the two rows with a position only.
    EXPECT_EQ(testing_support::ReadAll(XyzFile()), "Easting,Northing,Elevation\r\n416777.61,4535706.57," +
                                                       Fixed2(0.25 - True(10.0)) + "\r\n416777.61,4535706.57," +
                                                       Fixed2(0.25 - True(10.1)) + "\r\n");
    // An event marked now has no place either: its line says so, field by field,
    // and no label stands at the grid origin.
    FNav->EnsureStandardLayers(FNav->fcad);
    VesselHeading = 12.3456; // the last tick's, no longer the vessel's
    FNav->btEventAdd->click();
    EXPECT_EQ(EventLog(), "\r\nEvent No:1,Date & Time:2026-01-15 093005120,Easting:No Fix,Northing:No Fix,"
                          "True Depth:" + Fixed2(True(10.3)) + ",True Depth:---,Heading:No Fix");
    EXPECT_TRUE(FNav->fcad->EventLabels.empty());

    // A fix with no grid position: the start's fields gave no projection. The row
    // keeps its fields, its time, latitude, longitude, depths and fix quality,
    // with empty easting and northing; the plain file gets nothing.
    GiveFix();
    FGPS->edCM->setText("");
    FNav->WriteGeodesySessionLog();
    const std::string xyz = testing_support::ReadAll(XyzFile());
    Line("$SDDPT,10.4,0.5");
    EXPECT_EQ(Rows().back(), "2026-01-15 093005120,40.9666846666667,29.01,,," + Fixed2(0.25 - True(10.4)) + ",0.25," +
                                 Fixed2(True(10.4)) + ",0.00,10.4,0,NMEA DPT,1480.00,0.50,4,52.30,0.25,50.30");
    EXPECT_EQ(testing_support::ReadAll(XyzFile()), xyz);
    // An event marked now has a real fix but no grid position: easting and
    // northing empty as in the row, and the heading when its source has given one
    // (over true north: there is no grid to turn it to). No "No Fix", and no label.
    const struct {
        const char* what;
        bool gyro;
        const char* hdt;
        const char* heading;
    } cases[] = {{"gyro enabled, no heading from it yet", true, nullptr, ""},
                 {"gyro enabled, its heading", true, "$GPHDT,1.0,T*34", "1.00"},
                 {"course over ground", false, nullptr, "7.80"}};
    FNav->ZGPS1->Course = 7.8;
    FNav->ZGPS1->CourseKnown = true;
    int number = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FGPS->GyroEnabled->setChecked(c.gyro);
        if (c.hdt) FNav->ZGPS1NewCommand(c.hdt);
        const std::string before = EventLog();
        FNav->btEventAdd->click();
        EXPECT_EQ(EventLog().substr(before.size()),
                  "\r\nEvent No:" + std::to_string(++number) + ",Date & Time:2026-01-15 093005120,Easting:,Northing:,"
                  "True Depth:" + Fixed2(True(10.4)) + ",True Depth:---,Heading:" + c.heading);
    }
    EXPECT_TRUE(FNav->fcad->EventLabels.empty());
}

// The Lambert box ticked during a run: the tick that takes it is the instant the
// new grid applies from, and the geodesy log's block states that instant. Lines
// that the GUI thread comes to only after that tick keep the grid of their own
// arrival: before the instant the old one, at or after it the new one; so do the
// plain XYZ file's rows, and an event marked after it. Each position is PROJ's.
TEST_F(Soundings, ARowIsOnTheGridInForceWhenItsLineArrived) {
    const auto tm = ReadTrackFixture();
    const auto lcc = ReadLambertTrackFixture();
    ASSERT_FALSE(tm.empty());
    ASSERT_FALSE(lcc.empty());
    ASSERT_EQ(lcc[0].latDeg, tm[0].latDeg);
    FNav->EnsureStandardLayers(FNav->fcad);
    TypeGeodesy();
    FNav->WriteGeodesySessionLog();
    FNav->ZGPS1->FixQuality = 4;
    FNav->ZGPS1NewCommand(gnsslines::WithChecksum("GPGGA,093005.00," + tm[0].lat + ",N," + tm[0].lon +
                                                  ",E,4,12,0.7,45.4,M,6.9,M,1.0,0000"));
    FNav->ZGPS1Position3DChange(tm[0].latDeg, tm[0].lonDeg, 0);
    FNav->tMapTimer();
    // Lines of three moments, all handled after the changing tick, the latest first.
    const auto before = platform::Arrival::Now(); // 09:30:05.120
    clock.Advance(30);
    FGPS->cbUseLCCProjection->setChecked(true);
    FNav->tMapTimer(); // 09:30:05.150
    const auto at = platform::Arrival::Now();
    clock.Advance(20);
    const auto after = platform::Arrival::Now(); // 09:30:05.170
    FNav->ZSENSORNewCommand("$SDDPT,10.2,0.5", after);
    FNav->ZSENSORNewCommand("$SDDPT,10.0,0.5", before);
    FNav->ZSENSORNewCommand("$SDDPT,10.1,0.5", at);
    FNav->btEventAdd->click();

    const std::string geodesyLog = testing_support::ReadAll(DayLogFolder + TodayString() + " Geodesy.txt");
    EXPECT_NE(geodesyLog.find("\r\n=== PROJECTION CHANGE: 093005150 ===\r\n"), std::string::npos) << geodesyLog;
    struct Expected {
        const char* time;
        double e, n;
    };
    const Expected rows[] = {{"093005170", lcc[0].e2, lcc[0].n2},
                             {"093005120", tm[0].e, tm[0].n},
                             {"093005150", lcc[0].e2, lcc[0].n2}};
    const auto got = Rows();
    ASSERT_EQ(got.size(), 3u);
    const std::string xyz = testing_support::ReadAll(XyzFile());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(got[i]);
        const auto f = CsvFields(got[i]);
        ASSERT_EQ(f.size(), 18u);
        EXPECT_EQ(f[0], std::string("2026-01-15 ") + rows[i].time);
        EXPECT_NEAR(platform::ParseDouble(f[3]).value_or(0), rows[i].e, 0.01);
        EXPECT_NEAR(platform::ParseDouble(f[4]).value_or(0), rows[i].n, 0.01);
        EXPECT_NE(xyz.find("\r\n" + f[3] + "," + f[4] + "," + f[5] + "\r\n"), std::string::npos) << xyz;
    }
    const std::string event = EventLog().substr(EventLog().rfind("\r\nEvent No:"));
    EXPECT_NE(event.find(",Date & Time:2026-01-15 093005170,Easting:" + Fixed2(lcc[0].e2) +
                         ",Northing:" + Fixed2(lcc[0].n2) + ","),
              std::string::npos)
        << event;
}

// Only a GGA line keeps a position current: RMC and VTG lines that go on at
// 5 Hz after the GGA lines have stopped keep the port alive, not the fix. Within
// two seconds of the last GGA an event and a sounding have the position; after
// them, neither has one.
TEST_F(Soundings, RmcAndVtgLinesDoNotKeepAStaleGgaCurrent) {
    FNav->EnsureStandardLayers(FNav->fcad);
    const std::string rmc =
        gnsslines::WithChecksum("GPRMC,093005.00,A,4058.0010800,N,02900.6000000,E,5.0,7.8,150126,,,R");
    const std::string vtg = gnsslines::WithChecksum("GPVTG,7.8,T,,M,5.0,N,9.3,K,R");
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"RMC and VTG", {rmc, vtg}}, {"RMC", {rmc}}, {"VTG", {vtg}}};
    auto lastEvent = [&] {
        const std::string log = EventLog();
        return log.substr(log.rfind("\r\nEvent No:"));
    };
    auto lastRow = [&] {
        const auto rows = Rows();
        return rows.empty() ? std::vector<std::string>{} : CsvFields(rows.back());
    };
    for (const auto& [what, lines] : cases) {
        SCOPED_TRACE(what);
        GiveFix();
        for (int ms = 200; ms <= 2400; ms += 200) {
            clock.Advance(200);
            for (const std::string& line : lines) FNav->ZGPS1NewCommand(line);
            if (ms != 2000 && ms != 2200) continue;
            const bool current = ms <= 2000;
            SCOPED_TRACE(std::to_string(ms) + " ms after the GGA");
            EXPECT_EQ(FNav->FixCurrent(), current);
            const size_t labels = FNav->fcad->EventLabels.size();
            FNav->btEventAdd->click();
            EXPECT_EQ(lastEvent().find(",Easting:No Fix,Northing:No Fix,") == std::string::npos, current)
                << lastEvent();
            EXPECT_EQ(FNav->fcad->EventLabels.size(), labels + (current ? 1 : 0));
            Line("$SDDPT,10.0,0.5");
            const auto f = lastRow();
            ASSERT_EQ(f.size(), 18u);
            EXPECT_EQ(f[3].empty() && f[4].empty(), !current) << f[3] << " " << f[4];
        }
    }
}

TEST_F(Soundings, ADayFolderOnAFullDiskLosesNoRowOnceSpaceReturns) {
    // The day folder on a small file system of its own, filled to the last byte.
    const std::string root = DayRootFolder;
    if (::mount("tmpfs", root.c_str(), "tmpfs", 0, "size=128k") != 0)
        GTEST_SKIP() << "mounting a file system is not permitted here: " << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{root};
    ASSERT_TRUE(platform::MakeDirs(DayLogFolder));
    ASSERT_TRUE(platform::MakeDirs(DayXYZFolder));
    GiveFix();
    Line("$SDDPT,9.99,0.5"); // the files exist with their headers
    const std::string filler = root + "filler";
    {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        while (::write(fd, block.data(), 1) > 0) {
        }
        ::close(fd);
    }
    std::vector<std::string> depths;
    for (int i = 0; i < 100; ++i) {
        depths.push_back(platform::FormatGeneral(10 + i / 100.0));
        Line("$SDDPT," + depths.back() + ",0.5");
    }
    EXPECT_NE(MsgText().find("Cannot write to " + DayCoordinatesFile), std::string::npos) << MsgText();
    EXPECT_LT(Rows().size(), 101u) << "the disk was not full";

    // Space returns: the rows that waited go out without a further sounding, in order.
    ASSERT_EQ(std::remove(filler.c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return Rows().size() == 101; }, 5000)) << Rows().size();
    const auto rows = Rows();
    for (size_t i = 0; i < depths.size(); ++i) EXPECT_EQ(CsvFields(rows[i + 1])[9], depths[i]) << i;
    const std::string xyz = testing_support::ReadAll(XyzFile());
    EXPECT_EQ(Count(xyz, "\r\n"), 102u);
    EXPECT_EQ(Count(xyz, "\r\n416777.61,4535706.57,"), 101u);
}

TEST_F(Soundings, TheSoundVelocityWindowsColumnCorrectsWhileItIsInUse) {
    auto* window = new TfSVP(FNav);
    NavLinks::UseSoundVelocityWindow();
    FNav->SoundVelocityProfile1->trigger();
    EXPECT_TRUE(window->isVisible()) << "the menu item shows the window";
    std::vector<std::string> column;
    for (int i = 0; i <= 30; ++i) column.push_back(std::to_string(1450 + i) + ".00");
    window->SetList(4, column);
    Line("$SDDPT,12.4");
    window->cUseSVP->setChecked(true);
    ASSERT_TRUE(window->cUseSVP->isChecked());
    Line("$SDDPT,12.4");
    // A new probe file and the first steps leave the column in use as it is.
    prompt.files.push_back(QString::fromStdString(std::string(QUARNEL_FIXTURES) + "/survey/svp_probe.txt"));
    window->BitBtn1->click();
    window->eMaxDepth->setText("30");
    window->bRawToSVV->click();
    window->bSVVtoAveragedSV->click();
    Line("$SDDPT,12.4");
    // A completed column step changes it.
    window->bAveragedSVtoSVP->click();
    const std::string line12 = window->List(4).at(12);
    Line("$SDDPT,12.4");
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::string> velocities = {"1480.00", "1462.00", "1462.00", line12};
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(CsvFields(rows[i])[12], velocities[i]) << i;
    EXPECT_NE(line12, "1462.00");
    // The layout save writes the dated lists as ".INI", the window as ".ini": one file each.
    FNav->Save1Click();
    FNav->FinishSaves();
    std::string why;
    ASSERT_TRUE(window->SaveLists(&why)) << why;
    for (const char* name : {"mRawSVData", "mRawSVExtracted", "mSortedAveragedSV", "mSVPColumn"}) {
        const std::string stem = DaySVPFolder + TodayString() + " " + name;
        EXPECT_TRUE(platform::FileExists(stem + ".INI")) << name;
        EXPECT_FALSE(platform::FileExists(stem + ".ini")) << name;
    }
    ASSERT_FALSE(window->List(4).empty());
    EXPECT_EQ(testing_support::ReadAll(DaySVPFolder + TodayString() + " mSVPColumn.INI").substr(0, 9),
              window->List(4)[0] + "\r\n");
    delete window;
    Line("$SDDPT,12.4"); // the window has gone: the single velocity again
    const auto after = Rows();
    ASSERT_FALSE(after.empty());
    const auto fields = CsvFields(after.back());
    ASSERT_GT(fields.size(), 12u);
    EXPECT_EQ(fields[12], "1480.00");
}

TEST_F(Soundings, SoundingsBelowMaxDepthAreCorrectedWithTheProfileExtendedAndToldOnce) {
    // "Max Depth" 30 and its column (line i: 1450 + i m/s), ticked in use; the
    // water is 10 m deeper than the cast.
    auto* window = new TfSVP(FNav);
    NavLinks::UseSoundVelocityWindow();
    window->eMaxDepth->setText("30");
    std::vector<std::string> column;
    for (int i = 0; i <= 30; ++i) column.push_back(std::to_string(1450 + i) + ".00");
    window->SetList(4, column);
    window->cUseSVP->setChecked(true);
    ASSERT_TRUE(window->cUseSVP->isChecked());
    const std::string notice = "corrected with the profile extended below it";
    const struct {
        const char* format;
        const char* pattern;
        const char* line;
        double rawHigh, rawLow, velocityHigh, velocityLow;
    } cases[] = {
        {"NMEA DPT", "%*6s,%lf", "$SDDPT,40.0", 40.0, 0, 1480, 0},
        // Dual frequency: the low frequency past the profile keeps the high one.
        {"Tolvex XDR H/L", "%*8s,%lf,%*8s,%lf", "$PTVXDHI,12.0,$PTVXDLO,40.0", 12.0, 40.0, 1462, 1480},
        {"Tolvex XDR H/L", "%*8s,%lf,%*8s,%lf", "$PTVXDHI,40.0,$PTVXDLO,41.0", 40.0, 41.0, 1480, 1480},
    };
    size_t rows = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.line);
        Use(k.format, k.pattern);
        Line(k.line);
        const auto r = Rows();
        ASSERT_EQ(r.size(), ++rows);
        const auto f = CsvFields(r.back());
        ASSERT_EQ(f.size(), 18u);
        const double high = k.rawHigh * k.velocityHigh / 1500 + 0.5;
        const double low = k.rawLow == 0 ? 0 : k.rawLow * k.velocityLow / 1500 + 0.5;
        EXPECT_EQ(std::vector<std::string>(f.begin() + 7, f.begin() + 9), (std::vector<std::string>{Fixed2(high), Fixed2(low)}));
        EXPECT_EQ(f[12], Fixed2(k.velocityHigh));
        EXPECT_DOUBLE_EQ(TrueDepthHi, high);
        EXPECT_DOUBLE_EQ(TrueDepthLo, low);
    }
    EXPECT_EQ(Count(MsgText(), notice), 1u) << MsgText();
    EXPECT_EQ(Count(EventLog(), notice), 1u);
    EXPECT_NE(MsgText().find("deepest line, 30 m) are corrected with the profile extended below it by that line's "
                             "1480.00 m/s"),
              std::string::npos)
        << MsgText();
    // A new profile is told again, once.
    column.push_back("1490.00");
    window->cUseSVP->setChecked(false);
    window->SetList(4, column);
    window->cUseSVP->setChecked(true);
    Use("NMEA DPT", "%*6s,%lf");
    Line("$SDDPT,40.0");
    Line("$SDDPT,45.0");
    EXPECT_EQ(Count(MsgText(), notice), 2u) << MsgText();
    EXPECT_EQ(CsvFields(Rows().back())[12], "1490.00");
    delete window;
}

TEST_F(Soundings, LinesHandledLateKeepTheTimeAndTheFixOfTheirArrival) {
    // The receiver and the sounder talk through real ports while the GUI thread
    // handles nothing; five seconds later it handles all of it, in either order of
    // the two ports' polls. Each row keeps the time its line came and the fix
    // current then, never a later one (and not the live state, whose fix is stale
    // by then).
    TypeGeodesy();
    FNav->WriteGeodesySessionLog();
    Offsets->OffsetC->setText("2.0");
    Offsets->TideHt->setText("0.25");
    const auto fixes = ReadTrackFixture();
    ASSERT_GE(fixes.size(), 3u);
    auto gga = [&](int i) {
        return gnsslines::WithChecksum("GPGGA,093005.00," + fixes[size_t(i)].lat + ",N," + fixes[size_t(i)].lon +
                                       ",E,4,12,0.7,45.4,M,6.9,M,1.0,0000") + "\r\n";
    };
    const std::string noFix = gnsslines::WithChecksum("GPGGA,093005.40,,,,,0,00,,,M,,M,,") + "\r\n";
    struct Step {
        bool gnss;
        std::string text;
    };
    const std::vector<Step> steps = {
        {true, gga(0)},   {false, "$SDDPT,10.0,0.5\r\n"}, {true, gga(1)},  {false, "$SDDPT,10.1,0.5\r\n"},
        {true, noFix},    {false, "$SDDPT,10.2,0.5\r\n"}, {true, gga(2)},  {false, "$SDDPT,10.3,0.5\r\n"},
    };
    // Per sounding: its fix in the track fixture (-1: none) and its time.
    const int fixOf[] = {0, 1, -1, 2};
    const char* timeOf[] = {"093005220", "093005420", "093005620", "093005820"};

    for (const bool sounderFirst : {true, false}) {
        SCOPED_TRACE(sounderFirst ? "the sounder's poll first" : "the receiver's poll first");
        RemoveDayFiles();
        clock.Set({2026, 1, 15, 9, 30, 5, 120});
        Pty gnss, sounder;
        MapPort(7, gnss.Path());
        MapPort(8, sounder.Path());
        TTolvexSerialGPS* g = FNav->ZGPS1;
        TTolvexSerialGPS* d = FNav->ZSENSOR;
        g->Port = 7;
        d->Port = 8;
        g->Open();
        d->Open();
        ASSERT_TRUE(g->Connected && d->Connected);
        for (const auto& s : steps) {
            Pty& pty = s.gnss ? gnss : sounder;
            TTolvexSerialGPS* port = s.gnss ? g : d;
            const size_t before = port->ArrivedWaiting();
            pty.Send(s.text);
            ASSERT_TRUE(serial_test::PumpUntil([] {}, [&] { return port->ArrivedWaiting() == before + s.text.size(); }));
            clock.Advance(100);
        }
        clock.Advance(5000);
        (sounderFirst ? g : d)->PollTimer->stop();
        if (!sounderFirst) {
            ASSERT_TRUE(WaitFor([&] { return g->ArrivedWaiting() == 0; }));
            d->PollTimer->start();
        }
        ASSERT_TRUE(WaitFor([&] { return d->ArrivedWaiting() == 0 && g->ArrivedWaiting() == 0; }));
        g->Close();
        d->Close();

        const auto rows = Rows();
        ASSERT_EQ(rows.size(), 4u);
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i]);
            const auto f = CsvFields(rows[i]);
            ASSERT_EQ(f.size(), 18u);
            EXPECT_EQ(f[0], std::string("2026-01-15 ") + timeOf[i]);
            if (fixOf[i] < 0) {
                EXPECT_EQ(std::vector<std::string>(f.begin() + 1, f.begin() + 5),
                          (std::vector<std::string>{"0", "0", "", ""}));
                EXPECT_EQ(f[14], "0");
                continue;
            }
            const TrackFix& x = fixes[size_t(fixOf[i])];
            EXPECT_NEAR(platform::ParseDouble(f[1]).value_or(0), x.latDeg, 1e-12);
            EXPECT_NEAR(platform::ParseDouble(f[2]).value_or(0), x.lonDeg, 1e-12);
            EXPECT_NEAR(platform::ParseDouble(f[3]).value_or(0), x.e, 0.01);
            EXPECT_NEAR(platform::ParseDouble(f[4]).value_or(0), x.n, 0.01);
            EXPECT_EQ(f[14], "4");
        }
    }
}
