// A survey run through the program's own windows: pseudo-terminals stand in for
// the GNSS receiver and the echo sounder, the receiver sends GGA and RMC at 5 Hz
// and the sounder depth lines at 10 Hz among lines of another format and noise
// (in their own time; the test does not wait for the wall clock) while the vessel
// moves north at 5 kn over a shoal, through a 4 s fix outage, until the receiver
// falls silent and comes back. The map tick runs at its default rate. The plan
// (as the screen shows it), the status texts, the alarm colour, the events and
// the day's files are checked, each row's grid position against PROJ's cct
// projection of the row's own latitude and longitude.
#include "NavTestSupport.h"
#include "ProgramWindows.h"
#include "ShownPixels.h"

#include "app/Startup.h"
#include "canvas/TolvexCanvas.h"
#include "frame/About.h"
#include "frame/uTheme.h"
#include "navigation/GnssLines.h"
#include "navigation/NavGeodesy.h"
#include "navigation/NavLinks.h"
#include "navigation/NavStatusBar.h"
#include "navigation/NavTexts.h"
#include "navigation/uCanvas.h"
#include "platform/Clock.h"
#include "platform/Formats.h"
#include "receivers/TolvexNTRIPClient.h"
#include "receivers/TolvexSerialGPS.h"
#include "receivers/uNTRIPSettings.h"
#include "survey/Bathymetry.h"
#include "survey/Latency.h"
#include "survey/NavsetColorBox.h"
#include "survey/UGPS.h"
#include "survey/UShape.h"
#include "survey/unavset.h"
#include "survey/uSVP.h"

#include <QCheckBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using namespace navtest;

namespace {

// The operator closes the offsets window with draft 0.5 m, sound velocity
// 1480 m/s, offset C 2.0 and tide 0.25 m.
void CloseOffsetsWindow() {
    Offsets->OffsetA->setText("0.5");
    Offsets->SV->setText("1480");
    Offsets->OffsetC->setText("2.0");
    Offsets->TideHt->setText("0.25");
    Offsets->hide();
}

} // namespace

namespace {

// The UTC time of epoch i at 5 Hz, from 09:30:05.00.
std::string Utc(int i) {
    int cs = 500 + i * 20; // hundredths of a second past 09:30:00
    char buf[16];
    std::snprintf(buf, sizeof buf, "0930%02d.%02d", cs / 100, cs % 100);
    return buf;
}

std::string Gga(int i, const TrackFix& f) {
    return gnsslines::WithChecksum("GPGGA," + Utc(i) + "," + f.lat + ",N," + f.lon + ",E,4,12,0.7,45.4,M,6.9,M,1.0,0000");
}

std::string Rmc(int i, const TrackFix& f) {
    return gnsslines::WithChecksum("GPRMC," + Utc(i) + ",A," + f.lat + ",N," + f.lon + ",E,5.0,7.8,150126,,,R");
}

// The lines of a receiver that has lost its fix.
std::string NoFixGga(int i) { return gnsslines::WithChecksum("GPGGA," + Utc(i) + ",,,,,0,00,,,M,,M,,"); }
std::string NoFixRmc(int i) { return gnsslines::WithChecksum("GPRMC," + Utc(i) + ",V,,,,,,,150126,,,N"); }

// The course over ground the RMC lines carry, and PROJ's grid convergence at the
// last fix (of the opposite sign to the one the program adds).
constexpr double kCourse = 7.8;
double ProjConvergenceAtLastFix() {
    std::ifstream f(std::string(QUARNEL_FIXTURES) + "/navigation/convergence_tm.txt");
    std::string text;
    f >> text;
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

// The lines of a file, each with its line end.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from < text.size()) {
        size_t nl = text.find('\n', from);
        size_t to = nl == std::string::npos ? text.size() : nl + 1;
        out.push_back(text.substr(from, to - from));
        from = to;
    }
    return out;
}

std::string General15(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return std::string(buf, r.ptr);
}

// "hhnnsszzz" of a time ms after 09:30:05.120.
std::string TimeAfterStart(int ms) {
    const int t = ((9 * 60 + 30) * 60 + 5) * 1000 + 120 + ms;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d%03d", t / 3600000 % 24, t / 60000 % 60, t / 1000 % 60, t % 1000);
    return buf;
}

// The raw depth of sounder line k: a shoal shallower than the alarm depth, two
// lines without a bottom, deeper water elsewhere.
double RawDepth(int k) {
    if (k >= 30 && k < 40) return 3.0 + 0.1 * (k - 30);
    if (k == 50 || k == 51) return 0;
    return 8.0 + 0.07 * k;
}

// The sound-velocity profile column of the profile run: line i holds 1400 + 2i m/s.
std::vector<std::string> ProfileColumn() {
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) lines.push_back(std::to_string(1400 + 2 * i));
    return lines;
}

// One block of the day's geodesy log with the test's datum and projections:
// "SESSION START: <time>" or "PROJECTION CHANGE: <time>", the Lambert boxes as given.
std::string TestGeodesyBlock(const std::string& title, bool lcc = false, bool lambert1 = false) {
    std::string block;
    const auto yn = [](bool v) { return std::string(v ? "Yes" : "No"); };
    for (const auto& l : std::vector<std::string>{
             "=== " + title + " ===", "", "--- ELLIPSOID ---", "Semi-Major Axis: 6378388",
             "Inverse Flattening: 0.0033670033670033670", "", "--- DATUM TRANSFORMATION ---",
             "Name of Datum: ED50 test", "Use DTP: Yes", "X/Y/Z Rotation: -1.2, -0.3, 0.47",
             "X/Y/Z Shift: -84.1, -101.8, -129.7", "Scale PPM: 1.05", "", "--- TRANSVERSE MERCATOR ---",
             "Use TM: " + yn(!lcc), "CM: 30, Ref Lat: 0, SF: 0.9996", "FE: 500000, FN: 0", "",
             "--- LAMBERT CONFORMAL CONIC ---", "Use LCC: " + yn(lcc), "SP1: 40, SP2: 42", "CP: 41, CM: 29",
             "FE: 500000, FN: 100000", "SF: 1, Lambert 1: " + yn(lambert1), "", std::string(40, '-'), ""})
        block += l + "\r\n";
    return block;
}

// The day's geodesy log after one start at 09:30:05.120 with the test's datum and
// Transverse Mercator.
std::string TestGeodesyLog() {
    return "GEODETIC PARAMETERS LOG - 2026-01-15\r\n" + std::string(40, '=') + "\r\n\r\n" +
           TestGeodesyBlock("SESSION START: 093005120");
}

struct RunResult {
    std::string geodesy, events, rawGnss, coordinates, xyz;
};

// What one sounder line with a bottom must put in the day's files.
struct Sounding {
    int ms;      // after the start
    int fix;     // the fix (row of the track fixture) current for it; -1: none
    double raw, velocity, trueDepth;
};

// The run: fixes 0..39 of the track, a 4 s outage (20 epochs without a fix), fixes
// 40..79, then the receiver falls silent while the sounder goes on for 3 s.
constexpr int kFixesBeforeOutage = 40, kOutageEpochs = 20, kSilentDepthLines = 30;

class NavEndToEnd : public ::testing::Test {
protected:
    // One whole run in a fresh home; returns the day's files. With profile, the
    // sound-velocity window's profile column is in use.
    RunResult Run(bool profile = false) {
        ProgramHome run;
        platform::ScriptedPrompt& prompt = run.prompt;
        platform::FakeClock& clock = run.clock;
        Pty gnss, sounder;
        WriteSurveySettings(gnss.Path(), sounder.Path(), "1");
        WriteTestGeodesySettings();

        CreateWindows();
        EXPECT_TRUE(prompt.Texts("error").empty()) << prompt.Texts("error").front().toStdString();
        EXPECT_NE(FNav, nullptr);
        EXPECT_NE(FMsg, nullptr);
        EXPECT_NE(fRealtime, nullptr);
        EXPECT_NE(fJoystick, nullptr);
        if (!FNav || !Offsets || !Navset || !FShape) {
            ADD_FAILURE() << "windows missing";
            DestroyProgramWindows();
            return {};
        }
        FNav->show();
        // The operator closes the offsets window, draws tracks as lines and sets
        // the shallow alarm at 5 m.
        CloseOffsetsWindow();
        Navset->cLineOrDot->setChecked(true);
        Navset->TrackDistance->setText("10");
        Navset->edDepthAlert1->setText("5");
        const TColor plan = Navset->fcadColor->Selected();
        EXPECT_NE(plan, clRed);
        // The column the soundings are corrected with: the sound-velocity window's
        // own, ticked in use.
        std::vector<std::string> column = ProfileColumn();
        if (profile) {
            EXPECT_TRUE(fSVP);
            if (fSVP) {
                fSVP->SetList(4, column);
                fSVP->cUseSVP->setChecked(true);
                EXPECT_TRUE(fSVP->cUseSVP->isChecked());
            }
        }

        // Port settings as the settings dialog copies them; short intervals drive time.
        auto* g = FNav->ZGPS1;
        g->Port = 7;
        g->PollInterval = 2;
        g->LogEnabled = true;
        g->LogFileName = DayLogFolder + TodayString() + " QZY_GNSS_V3.log";
        FNav->ZSENSOR->Port = 8;
        FNav->ZSENSOR->PollInterval = 2;
        // Counts the depth lines the sounder handler has had.
        int depthLinesHandled = 0;
        auto handler = FNav->ZSENSOR->OnNewCommand;
        FNav->ZSENSOR->OnNewCommand = [&, handler](QObject* sender, const char* line) {
            handler(sender, line);
            if (std::string(line).find("DPT") != std::string::npos) ++depthLinesHandled;
        };
        // Counts the GNSS lines the window has had (each with the port object's own parsing).
        int gnssLinesHandled = 0;
        auto gnssHandler = g->OnNewCommand;
        g->OnNewCommand = [&, gnssHandler](QObject* sender, const char* line) {
            gnssHandler(sender, line);
            ++gnssLinesHandled;
        };
        EXPECT_EQ(FNav->tMap->interval(), 500) << "the map tick at its default rate";
        // Counts the map ticks; connected after the window's own handler, so each
        // count follows a finished tick.
        int ticks = 0;
        QObject::connect(FNav->tMap, &QTimer::timeout, FNav, [&] { ++ticks; });
        // What the plan says of the fix once the next tick has run: the status text,
        // and the status box as the screen shows it (colour and text, against a
        // paint of the same model).
        auto expectPlanShowsWithinOneTick = [&](const std::string& fixName, const QColor& box, const char* when) {
            SCOPED_TRACE(when);
            const int before = ticks;
            EXPECT_TRUE(WaitFor([&] { return ticks > before; })) << "no map tick";
            EXPECT_EQ(GGAOverlayText.rfind(fixName + " | ", 0), 0u) << GGAOverlayText;
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(); // the repaint the tick asked for
            TTolvexCanvas* cad = FNav->fcad;
            int l = 0, t = 0, r = 0, b = 0;
            if (!cad->GGAOverlayRect(l, t, r, b)) {
                ADD_FAILURE() << "no status box";
                return;
            }
            const QImage shown = ShownPixels(cad);
            QImage painted(cad->Width, cad->Height, QImage::Format_RGB32);
            {
                QPainter p(&painted);
                cad->Paint(p);
            }
            const QRect inside(l + 3, t + 3, r - l - 6, b - t - 6); // within the round corners
            EXPECT_EQ(shown.pixelColor(l + 3, (t + b) / 2), box);
            EXPECT_TRUE(shown.copy(inside) == painted.copy(inside)) << "the screen's status box is not the current one";
        };

        FNav->Realtime->click();
        EXPECT_EQ(RealtimeRunning, 1);
        EXPECT_TRUE(g->Connected);
        EXPECT_EQ(FNav->ZSENSOR->Connected, FGPS != nullptr); // the sounder opens with "Sensor Enabled"

        const auto fixes = ReadTrackFixture();
        EXPECT_EQ(fixes.size(), 80u);
        std::string sentLog;
        std::vector<Sounding> soundings;
        std::string eventLine, outageEventLine; // as the event marks must write them
        int depthLines = 0, gnssLines = 0, ms = 0, silentStartMs = 0;
        TColor back = FNav->fcad->BackColor;
        // One depth line (after a line of another format or noise), the clock moving
        // 100 ms after it; fix is the track row current for it, -1 for none.
        auto sendDepthLine = [&](int fix) {
            const int k = depthLines++;
            const long cm = std::lround(RawDepth(k) * 100);
            char text[32];
            std::snprintf(text, sizeof text, "%ld.%02ld", cm / 100, cm % 100);
            double raw = -1;
            std::from_chars(text, text + std::strlen(text), raw);
            std::string lines = k % 2 == 0 ? "$SDDBT,40.5,f,12.34,M,6.75,F*3B\r\n" : "~~ noise @@ 12,5\r\n";
            if (k == 70) {
                lines += "$SDDPT,,0.5*00\r\n"; // no depth: no row
                ++depthLines;
            }
            sounder.Send(lines + "$SDDPT," + text + ",0.5*00\r\n");
            EXPECT_TRUE(WaitFor([&] { return depthLinesHandled == depthLines; })) << "sounder line " << k;
            if (k == 0) EXPECT_TRUE(fWaterfal && fWaterfal->isVisible()) << "the first line brings the echogram up";
            if (raw == 0) {
                EXPECT_EQ(FNav->fcad->BackColor, back) << "no bottom, no alarm: line " << k;
            } else {
                const double velocity =
                    profile ? platform::ParseDouble(column.at(static_cast<size_t>(std::trunc(raw + 0.5)))).value_or(-1)
                            : 1480;
                const double trueDepth = raw * velocity / 1500 + 0.5;
                soundings.push_back({ms, fix, raw, velocity, trueDepth});
                back = trueDepth <= 5 ? clRed : plan;
                EXPECT_EQ(FNav->fcad->BackColor, back) << "line " << k << ": " << trueDepth << " m";
            }
            ms += 100;
            clock.Advance(100);
        };
        const int epochs = static_cast<int>(fixes.size()) + kOutageEpochs;
        for (int e = 0; e < epochs; ++e) {
            const bool outage = e >= kFixesBeforeOutage && e < kFixesBeforeOutage + kOutageEpochs;
            const int fix = outage ? -1 : e < kFixesBeforeOutage ? e : e - kOutageEpochs;
            const std::string lines = outage ? NoFixGga(e) + "\r\n" + NoFixRmc(e) + "\r\n"
                                             : Gga(e, fixes[static_cast<size_t>(fix)]) + "\r\n" +
                                                   Rmc(e, fixes[static_cast<size_t>(fix)]) + "\r\n";
            sentLog += lines;
            gnss.Send(lines);
            gnssLines += 2;
            EXPECT_TRUE(WaitFor([&] { return gnssLinesHandled == gnssLines; })) << "epoch " << e;
            if (e == kFixesBeforeOutage) expectPlanShowsWithinOneTick("No Fix", Qt::red, "fix outage");
            if (e == kFixesBeforeOutage + kOutageEpochs) expectPlanShowsWithinOneTick("RTK Fix", Qt::green, "fix back");
            // Two depth lines per epoch.
            sendDepthLine(fix);
            sendDepthLine(fix);
            if (profile && fSVP && e == 30) {
                // A new probe cast loaded and worked through to its averages: the
                // column in use stays until its own step completes (epoch 50).
                prompt.files.push_back(QString::fromStdString(std::string(QUARNEL_FIXTURES) + "/survey/svp_probe.txt"));
                fSVP->BitBtn1->click();
                fSVP->eMaxDepth->setText("30");
                fSVP->bRawToSVV->click();
                fSVP->bSVVtoAveragedSV->click();
                EXPECT_EQ(fSVP->List(4), column);
            }
            if (profile && fSVP && e == 50) {
                fSVP->bAveragedSVtoSVP->click();
                EXPECT_NE(fSVP->List(4), column);
                column = fSVP->List(4);
            }
            if (e == 20) {
                // The event stands at the projection of the current fix, as its rows do.
                const TrackFix& f = fixes[20];
                auto p = FNav->Projection().Project(f.latDeg, f.lonDeg, 45.4);
                EXPECT_TRUE(p.has_value());
                if (p) {
                    EXPECT_NEAR(p->easting, f.e, 0.001);
                    EXPECT_NEAR(p->northing, f.n, 0.001);
                }
                // The mark takes the heading the map tick last worked out: let the
                // tick see this fix first, or the heading depends on how far the
                // wall clock got (none yet, or a fix or two behind).
                EXPECT_TRUE(WaitFor([&] {
                    return std::fabs(CurrentEasting - f.e) < 0.001 && std::fabs(CurrentNorthing - f.n) < 0.001;
                })) << "the map tick never saw fix 20";
                EXPECT_NEAR(VesselHeading, kCourse, 1.0) << "a heading from the course, not the start value";
                FNav->btEventAdd->click();
                eventLine = "\r\nEvent No:1,Date & Time:2026-01-15 " + TimeAfterStart(ms) + ",Easting:" +
                            Fixed2(p ? p->easting : 0) + ",Northing:" + Fixed2(p ? p->northing : 0) +
                            ",True Depth:" + Fixed2(soundings.back().trueDepth) +
                            ",True Depth:---,Heading:" + Fixed2(VesselHeading);
            }
            if (e == kFixesBeforeOutage + kOutageEpochs / 2) {
                // An event in the outage has no place, and its line says so.
                FNav->btEventAdd->click();
                outageEventLine = "\r\nEvent No:2,Date & Time:2026-01-15 " + TimeAfterStart(ms) +
                                  ",Easting:No Fix,Northing:No Fix,True Depth:" + Fixed2(soundings.back().trueDepth) +
                                  ",True Depth:---,Heading:No Fix";
            }
        }
        const TrackFix& last = fixes.back();
        // The status line and the heading once the map tick has seen the last fix.
        const std::string overlay = "RTK Fix | Spd: 5.0 kn | SV: 12 | Ant: 52.30 m | Tide: 50.30 m | Depth: " +
                                    Fixed2(soundings.back().trueDepth) + " m";
        EXPECT_TRUE(WaitFor([&] { return GGAOverlayText == overlay && std::fabs(CurrentNorthing - last.n) < 0.001; }))
            << GGAOverlayText;
        // The heading is the course plus the grid convergence (west of the central
        // meridian in the north, the grid north lies east of true north).
        EXPECT_NEAR(VesselHeading, kCourse - ProjConvergenceAtLastFix(), 0.01);
        // The height goes upstream with the position, also when it alone changes.
        const std::string higher = gnsslines::WithChecksum("GPGGA," + Utc(epochs) + "," + last.lat + ",N," + last.lon +
                                                           ",E,4,12,0.7,47.9,M,6.9,M,1.0,0000");
        sentLog += higher + "\r\n";
        gnss.Send(higher + "\r\n");
        ++gnssLines;
        EXPECT_TRUE(WaitFor([&] { return gnssLinesHandled == gnssLines; }));
        EXPECT_TRUE(frmNTRIPSettings && frmNTRIPSettings->Client);
        if (frmNTRIPSettings && frmNTRIPSettings->Client)
            EXPECT_TRUE(WaitFor([&] { return frmNTRIPSettings->Client->Position().Altitude == 47.9; }))
                << frmNTRIPSettings->Client->Position().Altitude;
        // The receiver falls silent: its last fix stays current for two seconds.
        const int lastFixMs = ms; // the GGA with the new height
        silentStartMs = ms;
        for (int j = 0; j < kSilentDepthLines; ++j) {
            const bool current = ms - lastFixMs <= 2000;
            sendDepthLine(current ? static_cast<int>(fixes.size()) - 1 : -1);
            if (current && ms - lastFixMs > 2000) expectPlanShowsWithinOneTick("No Fix", Qt::red, "receiver silent");
        }
        // The receiver speaks again.
        sentLog += higher + "\r\n";
        gnss.Send(higher + "\r\n");
        ++gnssLines;
        EXPECT_TRUE(WaitFor([&] { return gnssLinesHandled == gnssLines; }));
        expectPlanShowsWithinOneTick("RTK Fix", Qt::green, "receiver back");

        EXPECT_EQ(CurrentFixQuality, 4);
        EXPECT_EQ(FNav->sStatusBar->PanelText(0).toStdString(),
                  navtexts::LatLonPanel(last.latDeg, last.lonDeg));
        EXPECT_EQ(FNav->sStatusBar->PanelText(1).toStdString(),
                  "E" + platform::FormatFixed(last.e, 2) + ", N" + platform::FormatFixed(last.n, 2));

        // The vessel symbol: heading 0 plus the convergence, centred on the last fix.
        TTolvexCanvas* cad = FNav->fcad;
        auto ids = cad->LayerShapeIds(VesselLayerIndex);
        EXPECT_GE(ids.size(), 5u);
        if (!ids.empty()) {
            auto* l = dynamic_cast<TKLine*>(cad->FindShape(ids[0]));
            EXPECT_TRUE(l);
            if (l) {
                EXPECT_NEAR(l->X1, last.e, 0.001);
                EXPECT_NEAR(l->Y1, last.n, 0.001);
            }
        }
        // The track on "track_fix": segments of at least 10 m, each joining two fixes
        // of the run (whichever the map tick saw); none starts at grid (0, 0).
        int fixLayer = cad->LayerFindByName(QStringLiteral("track_fix"));
        auto track = cad->LayerShapeIds(fixLayer);
        EXPECT_LE(track.size(), 4u); // 40 m of run
        auto onRun = [&](double x, double y) {
            for (const auto& f : fixes)
                if (std::fabs(f.e - x) < 0.001 && std::fabs(f.n - y) < 0.001) return true;
            return false;
        };
        for (size_t k = 0; k < track.size(); ++k) {
            auto* l = dynamic_cast<TKLine*>(cad->FindShape(track[k]));
            EXPECT_TRUE(l);
            if (!l) continue;
            EXPECT_TRUE(onRun(l->X1, l->Y1));
            EXPECT_TRUE(onRun(l->X2, l->Y2));
            EXPECT_GE(std::hypot(l->X1 - l->X2, l->Y1 - l->Y2), 10.0);
        }
        EXPECT_TRUE(cad->LayerShapeIds(cad->LayerFindByName(QStringLiteral("track_nofix"))).empty());

        FNav->Realtime->click();
        EXPECT_EQ(RealtimeRunning, 0);

        RunResult r;
        r.geodesy = testing_support::ReadAll(DayLogFolder + "2026-01-15 Geodesy.txt");
        r.events = testing_support::ReadAll(DayEventLogFile());
        r.rawGnss = testing_support::ReadAll(g->LogFileName);
        r.coordinates = testing_support::ReadAll(DayLogFolder + "2026-01-15 Coordinates.csv");
        r.xyz = testing_support::ReadAll(DayXYZFolder + "2026-01-15 Simple XYZ.csv");
        EXPECT_EQ(r.rawGnss, sentLog);
        EXPECT_EQ(r.events.find("Sensor TimeOut."), std::string::npos) << "the sounder never fell silent";
        EXPECT_NE(r.events.find(eventLine), std::string::npos) << eventLine << "\n" << r.events;
        EXPECT_NE(r.events.find(outageEventLine), std::string::npos) << outageEventLine << "\n" << r.events;

        // The coordinates file: its header, then one row for each line with a bottom,
        // in order; the plain XYZ file the same rows less those without a position.
        const auto rows = Lines(r.coordinates);
        const auto xyz = Lines(r.xyz);
        EXPECT_EQ(rows.size(), soundings.size() + 1);
        if (!rows.empty())
            EXPECT_EQ(rows[0], "Date,Lat,Lon,Easting,Northing,Elevation (Hi),Elevation (Lo),True Depth (Hi),"
                               "True Depth (Lo),Raw Depth (Hi),Raw Depth (Lo),Message Format,Sound Velocity,"
                               "Transducer Draft,GPS, RTK Antenna Height,Manual Tide,RTK Tide\r\n");
        if (!xyz.empty()) EXPECT_EQ(xyz[0], "Easting,Northing,Elevation\r\n");
        std::vector<std::string> xyzWanted = {"Easting,Northing,Elevation\r\n"};
        int outageRows = 0, silentNoFixRows = 0;
        for (size_t j = 0; j < soundings.size() && j + 1 < rows.size(); ++j) {
            const Sounding& s = soundings[j];
            SCOPED_TRACE("row " + std::to_string(j + 1) + ": " + rows[j + 1]);
            EXPECT_EQ(rows[j + 1].substr(rows[j + 1].size() - 2), "\r\n");
            const auto c = CsvFields(rows[j + 1]);
            EXPECT_EQ(c.size(), 18u);
            if (c.size() != 18) continue;
            EXPECT_EQ(c[0], "2026-01-15 " + TimeAfterStart(s.ms));
            if (s.fix >= 0) {
                // The row's own latitude and longitude, and their projection by PROJ
                // within a centimetre.
                const TrackFix& f = fixes[static_cast<size_t>(s.fix)];
                EXPECT_EQ(c[1], General15(f.latDeg));
                EXPECT_EQ(c[2], General15(f.lonDeg));
                for (int n : {3, 4}) {
                    const std::string& t = c[static_cast<size_t>(n)];
                    EXPECT_EQ(t.find('.'), t.size() - 3);
                    double v = 0;
                    std::from_chars(t.data(), t.data() + t.size(), v);
                    EXPECT_NEAR(v, n == 3 ? f.e : f.n, 0.01);
                }
                EXPECT_EQ(c[14], "4");
                xyzWanted.push_back(c[3] + "," + c[4] + "," + c[5] + "\r\n");
            } else {
                // No current fix: no position at all, and no row in the plain file.
                EXPECT_EQ(std::vector<std::string>(c.begin() + 1, c.begin() + 5),
                          (std::vector<std::string>{"0", "0", "", ""}));
                EXPECT_EQ(c[14], "0");
                (s.ms < silentStartMs ? outageRows : silentNoFixRows)++;
            }
            const std::vector<std::string> rest = {Fixed2(0.25 - s.trueDepth), "0.25", Fixed2(s.trueDepth), "0.00",
                                                   General15(s.raw), "0", "NMEA DPT", Fixed2(s.velocity), "0.50"};
            EXPECT_EQ(std::vector<std::string>(c.begin() + 5, c.begin() + 14), rest);
            // The antenna height of the latest RTK fix, raised at the end.
            const bool raised = s.ms >= silentStartMs;
            EXPECT_EQ(std::vector<std::string>(c.begin() + 15, c.end()),
                      (std::vector<std::string>{raised ? "54.80" : "52.30", "0.25", raised ? "52.80" : "50.30"}));
        }
        EXPECT_EQ(outageRows, 2 * kOutageEpochs);
        EXPECT_EQ(silentNoFixRows, kSilentDepthLines - 21) << "rows more than 2 s after the last fix";
        EXPECT_EQ(xyz, xyzWanted);
        NavLinks::SetSoundVelocityProfileHook({});
        DestroyProgramWindows();
        return r;
    }
};

} // namespace

TEST_F(NavEndToEnd, SurveyRunGivesTheSameFilesUnderEveryLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string keep = old ? old : "C";
    RunResult c = Run();

    // The geodesy log states the parameters the grid coordinates were computed with.
    EXPECT_EQ(c.geodesy, TestGeodesyLog());
    EXPECT_NE(c.events.find("\r\nAuto Event:\t2026-01-15 093005120\tRealtime STARTED"), std::string::npos) << c.events;
    EXPECT_NE(c.events.find("\tRealtime STOPPED"), std::string::npos);

    // The same run with a decimal comma in the numeric locale.
    if (!std::setlocale(LC_NUMERIC, "tr_TR.UTF-8")) GTEST_SKIP() << "no Turkish locale";
    RunResult tr = Run();
    std::setlocale(LC_NUMERIC, keep.c_str());
    EXPECT_EQ(tr.geodesy, c.geodesy);
    EXPECT_EQ(tr.events, c.events);
    EXPECT_EQ(tr.rawGnss, c.rawGnss);
    EXPECT_EQ(tr.coordinates, c.coordinates);
    EXPECT_EQ(tr.xyz, c.xyz);
}

TEST_F(NavEndToEnd, TheVelocityProfileCorrectsEachDepthWithItsOwnLine) {
    // Run checks every row against the profile's line at the depth rounded to metres.
    RunResult r = Run(true);
    EXPECT_NE(r.coordinates.find(",NMEA DPT,1416.00,"), std::string::npos); // 8 m
    EXPECT_NE(r.coordinates.find(",NMEA DPT,1406.00,"), std::string::npos); // the shoal at 3 m
}

// The operator types the datum and projection into the settings dialog (F10) and
// closes it without saving, then starts real time from the offsets window, with
// other parameters saved in the settings file or with none saved. The vessel, the
// view that follows it, the status bar and the rows are projected with the typed
// fields (PROJ's cct projection of the same fixes, within a centimetre), and the
// geodesy log states them. The Lambert boxes changed during the run project the
// next tick and the next row on the grid they choose (two standard parallels,
// then one, then two again: grids centimetres apart); each change is stated in
// the geodesy log with its time and in the event log, and the track begins anew
// on each new grid, so that no track line joins two grids.
TEST(NavRealTime, TheSettingsDialogsUnsavedFieldsProjectTheVesselTheRowsAndTheLog) {
    const auto fixes = ReadTrackFixture();
    const auto lambert = ReadLambertTrackFixture();
    ASSERT_EQ(fixes.size(), 80u);
    ASSERT_EQ(lambert.size(), 80u);
    for (size_t i = 0; i < fixes.size(); ++i) {
        ASSERT_EQ(lambert[i].latDeg, fixes[i].latDeg) << i;
        ASSERT_EQ(lambert[i].lonDeg, fixes[i].lonDeg) << i;
    }
    enum Grid { kTm, kLcc2, kLcc1 };
    // Where fix i lies on a grid, as PROJ projects it.
    const auto expected = [&](Grid g, size_t i) {
        return g == kTm ? std::pair{fixes[i].e, fixes[i].n}
                        : g == kLcc2 ? std::pair{lambert[i].e2, lambert[i].n2} : std::pair{lambert[i].e1, lambert[i].n1};
    };
    // The run: five fixes 2 m apart and one 10 m on (the track distance is 10 m) on
    // Transverse Mercator, then on each Lambert grid the fix where the last grid
    // left off and one 13-15 m further on; last the two-parallel grid again.
    struct Step {
        Grid grid;
        size_t fix;
    };
    const std::vector<Step> steps = {{kTm, 0},    {kTm, 1},    {kTm, 2},    {kTm, 3},   {kTm, 4},
                                     {kTm, 25},   {kLcc2, 25}, {kLcc2, 50}, {kLcc1, 50}, {kLcc1, 79},
                                     {kLcc2, 79}};
    for (const bool otherSaved : {true, false}) {
        SCOPED_TRACE(otherSaved ? "other parameters saved" : "no parameters saved");
        ProgramHome run;
        Pty gnss, sounder;
        WriteSurveySettings(gnss.Path(), sounder.Path(), "1");
        if (otherSaved) WriteOtherGeodesySettings();
        const std::string saved = platform::IniFile().ReadString("GEODETIC_PARAMETERS", "Central_Meridian", "");
        CreateWindows();
        if (!FNav || !FGPS || !Offsets || !Navset) {
            ADD_FAILURE() << "windows missing";
            DestroyProgramWindows();
            continue;
        }
        FNav->show();
        FNav->Parameters1->trigger();
        EXPECT_TRUE(FGPS->isVisible());
        EXPECT_EQ(FGPS->edCM->text().toStdString(), saved);
        TypeTestGeodesy(*FGPS);
        FGPS->close();
        EXPECT_FALSE(FGPS->LockStateCheck1->isChecked());
        EXPECT_EQ(platform::IniFile().ReadString("GEODETIC_PARAMETERS", "Central_Meridian", ""), saved);

        // The offsets window's start button, as the operator starts a survey.
        Offsets->show();
        for (auto [edit, text] : {std::pair{Offsets->OffsetA, "0.5"}, {Offsets->OffsetB, "2.5"},
                                  {Offsets->OffsetC, "2.0"}, {Offsets->SV, "1480"}, {Offsets->TideHt, "0.25"},
                                  {Offsets->Location, "Harbour"}, {Offsets->SurveyBoat, "Launch"},
                                  {Offsets->Surveyor, "Operator"}})
            edit->setText(QString::fromLatin1(text));
        Offsets->BitBtn1->click();
        EXPECT_EQ(RealtimeRunning, 1);
        EXPECT_TRUE(FNav->ZGPS1->Connected && FNav->ZSENSOR->Connected);
        EXPECT_TRUE(run.prompt.log.empty()) << run.prompt.log.front().text.toStdString();

        // Each step: the boxes as its grid needs them, a fix, the map tick (at its
        // default rate) showing it, and a sounding. The clock moves 100 ms a step,
        // so a change is stated at the time of its step.
        platform::FakeClock& clock = run.clock;
        std::string geodesyLog = TestGeodesyLog(), changes;
        Grid grid = kTm;
        for (size_t k = 0; k < steps.size(); ++k) {
            const Step& step = steps[k];
            SCOPED_TRACE("step " + std::to_string(k));
            if (step.grid != grid) {
                grid = step.grid;
                FGPS->cbUseLCCProjection->setChecked(grid != kTm);
                FGPS->cLambert1->setChecked(grid == kLcc1);
                geodesyLog += TestGeodesyBlock("PROJECTION CHANGE: " + TimeAfterStart(100 * int(k)), grid != kTm,
                                               grid == kLcc1);
                changes += std::string("Projection changed to Lambert conformal conic, ") +
                           (grid == kLcc1 ? "one standard parallel" : "two standard parallels") +
                           "; its parameters are in the day's geodesy log.\n";
            }
            // Plain copies: a lambda may not capture a structured binding under C++20 in clang.
            const auto where = expected(step.grid, step.fix);
            const double e = where.first, n = where.second;
            const TrackFix& f = fixes[step.fix];
            gnss.Send(Gga(int(k), f) + "\r\n" + Rmc(int(k), f) + "\r\n");
            EXPECT_TRUE(WaitFor([&] {
                return std::fabs(CurrentEasting - e) < 0.01 && std::fabs(CurrentNorthing - n) < 0.01;
            })) << "the map tick never projected fix " << step.fix << " at " << e << " " << n;
            clock.Advance(100);
            sounder.Send("$SDDPT,8.00,0.5*00\r\n");
            EXPECT_TRUE(WaitFor([&] { return Lines(testing_support::ReadAll(DayCoordinatesFile)).size() == k + 2; }))
                << "row " << k + 1;
            if (step.fix != 4 || step.grid != kTm) continue;
            // The vessel symbol stands on the fix, the followed view has it in its
            // middle, and the status bar shows its grid position.
            TTolvexCanvas* cad = FNav->fcad;
            const auto vessel = cad->LayerShapeIds(VesselLayerIndex);
            const auto* bow = vessel.empty() ? nullptr : dynamic_cast<TKLine*>(cad->FindShape(vessel[0]));
            EXPECT_TRUE(bow) << "no vessel drawn";
            if (bow) {
                EXPECT_NEAR(bow->X1, e, 0.01);
                EXPECT_NEAR(bow->Y1, n, 0.01);
            }
            const double pixel = (cad->WorldRight - cad->WorldLeft) / std::max(1, cad->Width);
            EXPECT_NEAR((cad->WorldLeft + cad->WorldRight) / 2, e, pixel);
            EXPECT_NEAR((cad->WorldTop + cad->WorldBottom) / 2, n, pixel);
            EXPECT_EQ(FNav->sStatusBar->PanelText(1).toStdString(),
                      navtexts::GridPanel(CurrentEasting, CurrentNorthing));
        }
        FNav->Realtime->click();
        EXPECT_EQ(RealtimeRunning, 0);

        // Every row on the grid of its step.
        const auto lines = Lines(testing_support::ReadAll(DayCoordinatesFile));
        EXPECT_EQ(lines.size(), steps.size() + 1);
        for (size_t j = 1; j < lines.size() && j <= steps.size(); ++j) {
            SCOPED_TRACE(lines[j]);
            const auto c = CsvFields(lines[j]);
            EXPECT_EQ(c.size(), 18u);
            if (c.size() != 18) continue;
            const auto [e, n] = expected(steps[j - 1].grid, steps[j - 1].fix);
            EXPECT_NEAR(platform::ParseDouble(c[3]).value_or(0), e, 0.01);
            EXPECT_NEAR(platform::ParseDouble(c[4]).value_or(0), n, 0.01);
            EXPECT_EQ(c[14], "4");
        }
        // The log states the fields the run was projected with, and each change.
        EXPECT_EQ(testing_support::ReadAll(DayLogFolder + "2026-01-15 Geodesy.txt"), geodesyLog);
        std::string told;
        for (const std::string& line : Lines(testing_support::ReadAll(DayEventLogFile())))
            if (line.find("\tProjection changed to ") != std::string::npos)
                told += line.substr(line.find("Projection")).substr(0, line.find('\r') - line.find("Projection")) + "\n";
        EXPECT_EQ(told, changes);

        // The track: one line on each grid, from the first fix of the grid to the
        // one 10 m or more on, each end on the same grid within a millimetre.
        TTolvexCanvas* cad = FNav->fcad;
        const auto onGrid = [&](Grid g, double x, double y) {
            for (const Step& st : steps)
                if (st.grid == g) {
                    const auto [e, n] = expected(g, st.fix);
                    if (std::fabs(x - e) < 0.001 && std::fabs(y - n) < 0.001) return true;
                }
            return false;
        };
        int lines_[3] = {};
        for (const char* layer : {"track_fix", "track_float", "track_nofix"})
            for (int id : cad->LayerShapeIds(cad->LayerFindByName(QString::fromLatin1(layer)))) {
                const auto* l = dynamic_cast<const TKLine*>(cad->FindShape(id));
                ASSERT_TRUE(l) << layer;
                bool one = false;
                for (Grid g : {kTm, kLcc2, kLcc1})
                    if (onGrid(g, l->X1, l->Y1) && onGrid(g, l->X2, l->Y2)) {
                        one = true;
                        ++lines_[g];
                    }
                EXPECT_TRUE(one) << "a track line joins two grids: " << platform::FormatFixed(l->X1, 3) << " "
                                 << platform::FormatFixed(l->Y1, 3) << " to " << platform::FormatFixed(l->X2, 3)
                                 << " " << platform::FormatFixed(l->Y2, 3);
            }
        EXPECT_EQ(lines_[kTm], 1);
        EXPECT_EQ(lines_[kLcc2], 1);
        EXPECT_EQ(lines_[kLcc1], 1);
        DestroyProgramWindows();
    }
}

TEST(NavStarts, ThreeStartsInARowKeepTheWindowAndThePlanView) {
    testing_support::TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scopedPrompt(&prompt);
    InitDayFolders();
    {
        platform::IniFile ini;
        platform::IniUpdate batch(ini);
        ini.WriteInteger("SCREENSHOT", "Interval", 0);
        for (const auto& [key, value] : {std::pair{"WindowState", 0}, {"Left", 40}, {"Top", 30}, {"Width", 900},
                                         {"Height", 640}})
            ini.WriteInteger("FNav", key, value);
        ini.WriteFloat("CANVAS", "PlanWorldLeft", 416000);
        ini.WriteFloat("CANVAS", "PlanWorldRight", 416900);
        ini.WriteFloat("CANVAS", "PlanWorldTop", 4536500);
        ini.WriteFloat("CANVAS", "PlanWorldBottom", 4536000);
    }
    struct Seen {
        QRect frame;
        QSize plan;
        double left, right, top, bottom;
    };
    std::vector<Seen> seen;
    for (int start = 0; start < 3; ++start) {
        CreateWindows();
        ASSERT_TRUE(FNav && FNav->fcad);
        FNav->show();
        TTolvexCanvas* cad = FNav->fcad;
        ASSERT_TRUE(WaitFor([&] { return cad->isVisible() && cad->RenderCount > 0; }));
        // Under a window manager the frame comes a moment after the window.
        WaitFor([&] { return FNav->frameGeometry() != FNav->geometry(); }, 3000);
        Pump(300);
        // And the window may reach its size in steps.
        const QSize size = FNav->size();
        FNav->resize(size.width() - 150, size.height() + 40);
        Pump(50);
        FNav->resize(size);
        Pump(300);
        seen.push_back({FNav->frameGeometry(), cad->size(), cad->WorldLeft, cad->WorldRight, cad->WorldTop,
                        cad->WorldBottom});
        FNav->close();
        DestroyProgramWindows();
    }
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 1; i < seen.size(); ++i) {
        SCOPED_TRACE("start " + std::to_string(i + 1));
        const Seen &a = seen[i - 1], &b = seen[i];
        EXPECT_LE(std::abs(b.frame.width() - a.frame.width()), 1) << b.frame.width() << " after " << a.frame.width();
        EXPECT_LE(std::abs(b.frame.height() - a.frame.height()), 1) << b.frame.height() << " after " << a.frame.height();
        EXPECT_LE(std::abs(b.frame.left() - a.frame.left()), 1);
        EXPECT_LE(std::abs(b.frame.top() - a.frame.top()), 1);
        // The view within a pixel of the plan's scale.
        const double pixel = (a.right - a.left) / std::max(1, a.plan.width());
        EXPECT_NEAR(b.left, a.left, pixel);
        EXPECT_NEAR(b.right, a.right, pixel);
        EXPECT_NEAR(b.top, a.top, pixel);
        EXPECT_NEAR(b.bottom, a.bottom, pixel);
    }
    EXPECT_EQ(seen[0].frame.size(), QSize(900, 640)) << "the stored outer size";
}

namespace {

// The wall-clock milliseconds of a row's date text ("YYYY-MM-DD hhnnsszzz").
int64_t RowTimeMs(const std::string& text) {
    platform::DateTime t;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d%2d%2d%3d", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                    &t.second, &t.msec) != 7)
        return 0;
    return platform::ToEpochMs(t);
}

// The arrival stamps of the GGA lines in the receiver's raw log written with its
// times ("YYYY-MM-DD hh:mm:ss.zzz $GPGGA,..."), in the order they came.
std::vector<int64_t> GgaStamps(const std::string& log) {
    std::vector<int64_t> out;
    for (const std::string& line : Lines(log)) {
        platform::DateTime t;
        char kind[8] = {};
        if (std::sscanf(line.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d $%6s", &t.year, &t.month, &t.day, &t.hour,
                        &t.minute, &t.second, &t.msec, kind) == 8 &&
            std::strcmp(kind, "GPGGA,") == 0)
            out.push_back(platform::ToEpochMs(t));
    }
    return out;
}

} // namespace

TEST(NavRealTime, RowsKeepTheTimeAndFixOfTheirOwnLineWhileTheGuiThreadIsBusy) {
    // Real time at the machine's own pace and the default settings: a feeder
    // thread plays the receiver (GGA and RMC at 5 Hz) and the sounder (a depth line
    // 50 ms and 150 ms after each fix) while the GUI thread is held for three
    // seconds and later saves a plan of 300,000 shapes. A line's stamp is taken by
    // its port's reader thread when it gets the processor after the bytes came:
    // never before the line was written, and on a loaded machine up to a second
    // after (a busy host may stall every thread for most of one), each port's
    // thread on its own, so a depth line may even be stamped after the next fix.
    // What the GUI thread does must move no stamp: each row carries a time within
    // kLate of its line's writing (a row stamped when the GUI thread is free again
    // would be up to three seconds late: those of the hold's first second tell it),
    // and the position of the fix whose GGA line the receiver's raw log shows
    // stamped last by the row's own stamp, by PROJ's projection of its latitude
    // and longitude.
    constexpr int64_t kLate = 2000;
    testing_support::TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scopedPrompt(&prompt);
    InitDayFolders();
    Pty gnss, sounder;
    WriteSurveySettings(gnss.Path(), sounder.Path(), "5"); // the settings dialog's default delay
    platform::IniFile().WriteString("GPS1 COMUNICATION SETTINGS", "Log Time", "True");
    WriteTestGeodesySettings();
    CreateWindows();
    if (!FNav || !Offsets || !Navset || !FNav->fcad) {
        ADD_FAILURE() << "windows missing";
        DestroyProgramWindows();
        return;
    }
    FNav->show();
    CloseOffsetsWindow();
    TTolvexCanvas* cad = FNav->fcad;
    const int plan = cad->LayerOpen(QStringLiteral("planned_lines"));
    for (int i = 0; i < 300000; ++i) {
        const double e = 416000.0 + (i % 1000) * 1.5, n = 4535000.0 + (i / 1000) * 2.0;
        cad->DrawLine(e, n, e + 1.5, n + 0.25, plan);
    }

    const auto fixes = ReadTrackFixture();
    ASSERT_EQ(fixes.size(), 80u);
    FNav->Realtime->click();
    EXPECT_EQ(RealtimeRunning, 1) << (prompt.log.empty() ? std::string() : prompt.log.back().text.toStdString());
    EXPECT_TRUE(FNav->ZGPS1->Connected && FNav->ZSENSOR->Connected);

    struct Sent {
        int64_t wallMs; // just before the line went out
        int fix;        // the fix sent last before it
        std::string raw;
    };
    std::vector<Sent> sent;
    std::vector<int64_t> ggaSent; // just before each fix's GGA line went out
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        // Each line at least 50 ms after the one before, also when the feeder is
        // late: which fix a sounding follows is then beyond doubt.
        const auto start = std::chrono::steady_clock::now();
        auto last = start - std::chrono::seconds(1);
        auto at = [&](int ms) {
            std::this_thread::sleep_until(std::max(start + std::chrono::milliseconds(ms), last + std::chrono::milliseconds(50)));
            last = std::chrono::steady_clock::now();
        };
        for (int e = 0; e < static_cast<int>(fixes.size()); ++e) {
            at(e * 200);
            ggaSent.push_back(platform::ToEpochMs(platform::Now()));
            gnss.Send(Gga(e, fixes[size_t(e)]) + "\r\n" + Rmc(e, fixes[size_t(e)]) + "\r\n");
            for (int k : {0, 1}) {
                at(e * 200 + 50 + 100 * k);
                char raw[16];
                std::snprintf(raw, sizeof raw, "%d.%02d", 8 + (2 * e + k) / 100, (2 * e + k) % 100);
                sent.push_back({platform::ToEpochMs(platform::Now()), e, raw});
                sounder.Send(std::string("$SDDPT,") + raw + ",0.5*00\r\n");
            }
        }
        fed = true;
    });
    // The GUI thread busy: held after 4 s, a layout save after 10 s.
    int64_t heldFrom = 0, heldTo = 0, savedFrom = 0, savedTo = 0;
    QTimer::singleShot(4000, FNav, [&] {
        heldFrom = platform::ToEpochMs(platform::Now());
        std::this_thread::sleep_for(std::chrono::seconds(3));
        heldTo = platform::ToEpochMs(platform::Now());
    });
    QTimer::singleShot(10000, FNav, [&] {
        savedFrom = platform::ToEpochMs(platform::Now());
        FNav->Save1Click();
        savedTo = platform::ToEpochMs(platform::Now());
    });
    EXPECT_TRUE(WaitFor([&] { return fed.load(); }, 60000));
    feeder.join();
    const size_t wanted = sent.size() + 1;
    // Every line handled before real time stops: a port's reader put off by the
    // machine may still hold the last fixes when the last row is written.
    EXPECT_TRUE(WaitFor(
        [&] {
            return Lines(testing_support::ReadAll(DayCoordinatesFile)).size() >= wanted &&
                   GgaStamps(testing_support::ReadAll(GnssRawLogName())).size() >= fixes.size();
        },
        30000));
    FNav->Realtime->click();
    FNav->FinishSaves(); // the worker gives way to the GUI thread: its file may come later than the rows
    const std::string events = testing_support::ReadAll(DayEventLogFile());
    EXPECT_NE(events.find("Auto-saved: "), std::string::npos) << "the plan was saved during the run";
    EXPECT_GT(heldTo - heldFrom, 2900);

    // The receiver's lines, stamped by their own reader thread as well.
    const std::vector<int64_t> gga = GgaStamps(testing_support::ReadAll(GnssRawLogName()));
    ASSERT_EQ(gga.size(), fixes.size());
    ASSERT_EQ(ggaSent.size(), fixes.size());
    int64_t latest = 0;
    for (size_t e = 0; e < gga.size(); ++e) {
        EXPECT_GE(gga[e], ggaSent[e]) << "GGA " << e << " stamped before it was written";
        EXPECT_LE(gga[e] - ggaSent[e], kLate) << "GGA " << e << " stamped long after it was written";
        latest = std::max(latest, gga[e] - ggaSent[e]);
    }

    const auto rows = Lines(testing_support::ReadAll(DayCoordinatesFile));
    ASSERT_EQ(rows.size(), wanted);
    int duringHold = 0, behindNextFix = 0, withoutFix = 0;
    for (size_t j = 0; j < sent.size(); ++j) {
        SCOPED_TRACE(rows[j + 1]);
        const auto c = CsvFields(rows[j + 1]);
        ASSERT_EQ(c.size(), 18u);
        const Sent& s = sent[j];
        EXPECT_EQ(platform::ParseDouble(c[9]), platform::ParseDouble(s.raw)) << "rows in the order the lines were sent";
        const int64_t t = RowTimeMs(c[0]);
        EXPECT_GE(t, s.wallMs) << "row stamped before its line was written";
        EXPECT_LE(t - s.wallMs, kLate) << "row time against the line's writing";
        latest = std::max(latest, t - s.wallMs);
        if (s.wallMs >= heldFrom && s.wallMs < heldTo) ++duringHold;
        // The fix whose GGA line was stamped last by the row's stamp. Tick and wall
        // clock are read one after the other, so stamps a millisecond apart may
        // be ordered either way, and the lines of one read share their stamp: the
        // row carries a fix stamped between t - 1 and t + 1, or else the last one
        // stamped before. A fix whose GGA line came more than kFixMaxAgeMs before
        // the row's is no longer current, and fix -1 (a depth line stamped before
        // the first GGA line) is none: the row then has no position.
        int last = -1;
        for (size_t e = 0; e < gga.size() && gga[e] <= t + 1; ++e) last = static_cast<int>(e);
        int first = last;
        while (first >= 0 && gga[size_t(first)] >= t - 1) --first;
        const bool placed = !(c[1] == "0" && c[2] == "0" && c[3].empty() && c[4].empty() && c[14] == "0");
        const auto carries = [&](int e) {
            if (e < 0) return !placed;
            const TrackFix& f = fixes[size_t(e)];
            const bool its = c[1] == General15(f.latDeg) && c[2] == General15(f.lonDeg);
            const int64_t age = t - gga[size_t(e)];
            if (age > TFNav::kFixMaxAgeMs + 1) return !placed;
            return its || (age >= TFNav::kFixMaxAgeMs - 1 && !placed);
        };
        int fix = last;
        while (fix > first && !carries(fix)) --fix;
        EXPECT_TRUE(carries(fix)) << "the row carries none of fixes " << first << " to " << last;
        if (!placed) {
            ++withoutFix;
            continue;
        }
        if (fix > s.fix) ++behindNextFix;
        const TrackFix& f = fixes[size_t(fix)];
        EXPECT_NEAR(platform::ParseDouble(c[3]).value_or(0), f.e, 0.01);
        EXPECT_NEAR(platform::ParseDouble(c[4]).value_or(0), f.n, 0.01);
        EXPECT_EQ(c[14], "4");
    }
    // Rows merged onto the moment the GUI thread was free again would be seconds off
    // their lines above. Two lines read in one go under a loaded machine may share a
    // stamp, so equal stamps alone are no fault.
    EXPECT_GE(duringHold, 25) << "soundings that came while the GUI thread was held";
    std::printf("[ measured ] latest stamp %lld ms after its line; %d rows after the next fix's stamp, %d without "
                "a fix; save %lld ms\n",
                static_cast<long long>(latest), behindNextFix, withoutFix, static_cast<long long>(savedTo - savedFrom));
    DestroyProgramWindows();
}

// A sounder that goes on talking while the GUI thread is held for longer than the
// sounder watch's five seconds is not silent: when the echogram timer's turn comes
// before the port's poll after the hold, the lines that arrived meanwhile count,
// and no time-out is told or logged.
TEST(NavRealTime, ASounderTalkingThroughABusySpellIsNeverTakenForSilent) {
    testing_support::TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scopedPrompt(&prompt);
    InitDayFolders();
    Pty gnss, sounder;
    WriteSurveySettings(gnss.Path(), sounder.Path(), "5");
    WriteTestGeodesySettings();
    CreateWindows();
    if (!FNav || !Offsets || !FMsg) {
        ADD_FAILURE() << "windows missing";
        DestroyProgramWindows();
        return;
    }
    FNav->show();
    CloseOffsetsWindow();
    FNav->Realtime->click();
    ASSERT_EQ(RealtimeRunning, 1);
    ASSERT_TRUE(FNav->ZSENSOR->Connected);
    sounder.Send("$SDDPT,8.00,0.5*00\r\n");
    EXPECT_TRUE(WaitFor([] { return SounderActive; }));

    // The hold: a depth line every 200 ms for 6.5 s, then the echogram timer first.
    std::atomic<bool> holding{true};
    std::thread feeder([&] {
        while (holding) {
            sounder.Send("$SDDPT,8.10,0.5*00\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    // The watch's verdict is read as the echogram tick leaves it: the next poll of
    // the port would set the flags right again and hide a wrong one.
    bool held = false, timedOut = true, active = false;
    QTimer::singleShot(0, FNav, [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(6500);
        while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        FNav->tEchogramTimer();
        timedOut = SounderTimeoutReported;
        active = SounderActive;
        held = true;
    });
    EXPECT_TRUE(WaitFor([&] { return held; }, 30000));
    holding = false;
    feeder.join();
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(active);
    EXPECT_GE(Lines(testing_support::ReadAll(DayCoordinatesFile)).size(), 20u) << "the held lines were logged";
    FNav->Realtime->click();
    const std::string events = testing_support::ReadAll(DayEventLogFile());
    EXPECT_EQ(events.find("Sensor TimeOut."), std::string::npos) << events;
    DestroyProgramWindows();
}
