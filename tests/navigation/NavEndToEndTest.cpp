// A survey run through the program's own windows: pseudo-terminals stand in for
// the GNSS receiver and the echo sounder, the receiver sends GGA and RMC at 5 Hz
// (in its own time; the test does not wait for the wall clock) while the vessel
// moves about 100 m north, and the plan, the status texts and the day's files
// are checked, the grid coordinates against PROJ's cct.
#include "NavTestSupport.h"

#include "canvas/TolvexCanvas.h"
#include "frame/About.h"
#include "frame/Startup.h"
#include "navigation/GnssLines.h"
#include "navigation/NavStatusBar.h"
#include "navigation/NavTexts.h"
#include "platform/Clock.h"
#include "platform/Formats.h"
#include "receivers/TolvexSerialGPS.h"
#include "survey/Bathymetry.h"
#include "survey/UGPS.h"
#include "survey/Latency.h"
#include "survey/UShape.h"
#include "survey/unavset.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <clocale>
#include <cmath>
#include <fstream>
#include <sstream>

using namespace navtest;

namespace {

struct Fix {
    std::string lat, lon; // NMEA fields
    double latDeg, lonDeg, e, n;
};

std::vector<Fix> ReadTrackFixture() {
    std::ifstream f(std::string(QUARNEL_FIXTURES) + "/navigation/track_tm.txt");
    std::vector<Fix> out;
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        s.imbue(std::locale::classic());
        Fix x;
        s >> x.lat >> x.lon >> x.latDeg >> x.lonDeg >> x.e >> x.n;
        out.push_back(x);
    }
    return out;
}

// The UTC time of epoch i at 5 Hz, from 09:30:05.00.
std::string Utc(int i) {
    int cs = 500 + i * 20; // hundredths of a second past 09:30:00
    char buf[16];
    std::snprintf(buf, sizeof buf, "0930%02d.%02d", cs / 100, cs % 100);
    return buf;
}

std::string Gga(int i, const Fix& f) {
    return gnsslines::WithChecksum("GPGGA," + Utc(i) + "," + f.lat + ",N," + f.lon + ",E,4,12,0.7,45.4,M,6.9,M,1.0,0000");
}

std::string Rmc(int i, const Fix& f) {
    return gnsslines::WithChecksum("GPRMC," + Utc(i) + ",A," + f.lat + ",N," + f.lon + ",E,1.9,0.0,150126,,,R");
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

// Deletes the program's windows and forgets their pointers.
void DestroyWindows() {
    for (QWidget* w : std::initializer_list<QWidget*>{FGPS, Navset, FShape, Offsets, fLatency, formAbout})
        if (w && w->parent() != FNav) delete w;
    delete FNav;
    FNav = nullptr;
    fRealtime = nullptr;
    FMsg = nullptr;
    fJoystick = nullptr;
    Navset = nullptr;
    FShape = nullptr;
    Offsets = nullptr;
    fLatency = nullptr;
    formAbout = nullptr;
    FGPS = nullptr;
}

struct RunResult {
    std::string geodesy, events, rawGnss;
};

class NavEndToEnd : public ::testing::Test {
protected:
    // One whole run in a fresh home; returns the day's files.
    RunResult Run() {
        testing_support::TempHome home;
        platform::ScriptedPrompt prompt;
        platform::ScopedPrompt scopedPrompt(&prompt);
        platform::FakeClock clock({2026, 1, 15, 9, 30, 5, 120});
        platform::ScopedClock scopedClock(&clock);
        InitDayFolders();
        Pty gnss, sounder;
        {
            platform::IniFile ini;
            platform::IniUpdate batch(ini);
            ini.WriteString("SERIAL_DEVICES", "COM7", gnss.Path());
            ini.WriteString("SERIAL_DEVICES", "COM8", sounder.Path());
            ini.WriteString("NAVIGATION_SETTINGS", "TrackDistance", "10");
            // The ports as the settings dialog keeps them.
            for (const char* sec : {"GPS1 COMUNICATION SETTINGS", "SENSOR COMUNICATION SETTINGS"}) {
                bool gps = sec[0] == 'G';
                ini.WriteString(sec, "Port No", gps ? "COM7" : "COM8");
                ini.WriteString(sec, "Baud Rate", "9600");
                ini.WriteString(sec, "Data Width", "8");
                ini.WriteString(sec, "Stop Bits", "1");
                ini.WriteString(sec, "Parity", "None");
                ini.WriteString(sec, "Priority", "Normal");
                ini.WriteString(sec, "Delay", "1");
                ini.WriteString(sec, "NMEA LOG", gps ? "True" : "False");
                ini.WriteString(sec, "Log Time", "False");
                ini.WriteString(sec, "Enable DTR", "False");
                ini.WriteString(sec, "Enable RTS", "False");
            }
            ini.WriteBool("SENSOR COMUNICATION SETTINGS", "Sensor Enabled", true);
            ini.WriteString("SENSOR COMUNICATION SETTINGS", "cSBESMessage", "NMEA DPT");
            ini.WriteString("SENSOR COMUNICATION SETTINGS", "eSBESFormat", "%*6s,%lf");
            ini.WriteBool("GYRO", "Gyro Enabled", false);
        }
        WriteTestGeodesySettings();

        CreateWindows();
        EXPECT_TRUE(prompt.Texts("error").empty()) << prompt.Texts("error").front().toStdString();
        EXPECT_NE(FNav, nullptr);
        EXPECT_NE(FMsg, nullptr);
        EXPECT_NE(fRealtime, nullptr);
        EXPECT_NE(fJoystick, nullptr);
        if (!FNav || !Offsets || !Navset || !FShape) {
            ADD_FAILURE() << "windows missing";
            DestroyWindows();
            return {};
        }
        FNav->show();
        // The operator closes the offsets window with offset C 2.0 and draws tracks as lines.
        Offsets->OffsetC->setText("2.0");
        Offsets->hide();
        Navset->cLineOrDot->setChecked(true);
        Navset->TrackDistance->setText("10");

        // Port settings as the settings dialog copies them; short intervals drive time.
        auto* g = FNav->ZGPS1;
        g->Port = 7;
        g->PollInterval = 2;
        g->LogEnabled = true;
        g->LogFileName = DayLogFolder + TodayString() + " QZY_GNSS_V3.log";
        FNav->ZSENSOR->Port = 8;
        FNav->ZSENSOR->PollInterval = 2;
        FNav->tMap->setInterval(5);

        FNav->Realtime->click();
        EXPECT_EQ(RealtimeRunning, 1);
        EXPECT_TRUE(g->Connected);
        EXPECT_EQ(FNav->ZSENSOR->Connected, FGPS != nullptr); // the sounder opens with "Sensor Enabled"

        const auto fixes = ReadTrackFixture();
        EXPECT_EQ(fixes.size(), 51u);
        std::string sentLog;
        for (size_t i = 0; i < fixes.size(); ++i) {
            const Fix& f = fixes[i];
            std::string gga = Gga(static_cast<int>(i), f), rmc = Rmc(static_cast<int>(i), f);
            sentLog += gga + "\r\n" + rmc + "\r\n";
            gnss.Send(gga + "\r\n" + rmc + "\r\n");
            clock.Advance(200);
            // Each epoch is seen by the map tick before the next arrives.
            EXPECT_TRUE(WaitFor([&] {
                return std::fabs(CurrentNorthing - f.n) < 0.001 && std::fabs(CurrentEasting - f.e) < 0.001;
            })) << "epoch " << i << ": " << CurrentEasting << " " << CurrentNorthing;
        }
        const Fix& last = fixes.back();

        // Status text and status bar.
        EXPECT_EQ(GGAOverlayText, "RTK Fix | Spd: 1.9 kn | SV: 12 | Ant: 52.30 m | Tide: 50.30 m");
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
        // The track on "track_fix": segments every 10 m, from the first fix on,
        // each joining two fixes of the run; none starts at grid (0, 0).
        int fixLayer = cad->LayerFindByName(QStringLiteral("track_fix"));
        auto track = cad->LayerShapeIds(fixLayer);
        // Fixes 2.0 m apart: each segment spans six steps (five make 9.99 m).
        EXPECT_EQ(track.size(), 8u);
        auto onRun = [&](double x, double y) {
            for (const auto& f : fixes)
                if (std::fabs(f.e - x) < 0.001 && std::fabs(f.n - y) < 0.001) return true;
            return false;
        };
        double firstFrom = 0;
        for (size_t k = 0; k < track.size(); ++k) {
            auto* l = dynamic_cast<TKLine*>(cad->FindShape(track[k]));
            EXPECT_TRUE(l);
            if (!l) continue;
            EXPECT_TRUE(onRun(l->X1, l->Y1));
            EXPECT_TRUE(onRun(l->X2, l->Y2));
            EXPECT_GE(std::hypot(l->X1 - l->X2, l->Y1 - l->Y2), 10.0);
            if (k == 0) firstFrom = l->Y2;
        }
        EXPECT_NEAR(firstFrom, fixes[0].n, 0.001);
        EXPECT_TRUE(cad->LayerShapeIds(cad->LayerFindByName(QStringLiteral("track_nofix"))).empty());

        FNav->Realtime->click();
        EXPECT_EQ(RealtimeRunning, 0);

        RunResult r;
        r.geodesy = testing_support::ReadAll(DayLogFolder + "2026-01-15 Geodesy.txt");
        // The silent sounder's time-out fires on a real timer while the test
        // clock steps with the epochs, so its time stamp is no part of the comparison.
        for (std::string line : Lines(testing_support::ReadAll(DayEventLogFile())))
            if (line.find("\tSensor TimeOut.") == std::string::npos) r.events += line;
        r.rawGnss = testing_support::ReadAll(g->LogFileName);
        EXPECT_EQ(r.rawGnss, sentLog);
        DestroyWindows();
        return r;
    }
};

} // namespace

TEST_F(NavEndToEnd, SurveyRunGivesTheSameFilesUnderEveryLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string keep = old ? old : "C";
    RunResult c = Run();

    // The geodesy log states the parameters the grid coordinates were computed with.
    std::string block;
    for (const auto& l : std::vector<std::string>{
             "=== SESSION START: 093005120 ===", "", "--- ELLIPSOID ---", "Semi-Major Axis: 6378388",
             "Inverse Flattening: 0.0033670033670033670", "", "--- DATUM TRANSFORMATION ---",
             "Name of Datum: ED50 test", "Use DTP: Yes", "X/Y/Z Rotation: -1.2, -0.3, 0.47",
             "X/Y/Z Shift: -84.1, -101.8, -129.7", "Scale PPM: 1.05", "", "--- TRANSVERSE MERCATOR ---",
             "Use TM: Yes", "CM: 30, Ref Lat: 0, SF: 0.9996", "FE: 500000, FN: 0", "",
             "--- LAMBERT CONFORMAL CONIC ---", "Use LCC: No", "SP1: 40, SP2: 42", "CP: 41, CM: 29",
             "FE: 500000, FN: 100000", "SF: 1, Lambert 1: No", "", std::string(40, '-'), ""})
        block += l + "\r\n";
    EXPECT_EQ(c.geodesy, "GEODETIC PARAMETERS LOG - 2026-01-15\r\n" + std::string(40, '=') + "\r\n\r\n" + block);
    EXPECT_NE(c.events.find("\r\nAuto Event:\t2026-01-15 093005120\tRealtime STARTED"), std::string::npos) << c.events;
    EXPECT_NE(c.events.find("\tRealtime STOPPED"), std::string::npos);

    // The same run with a decimal comma in the numeric locale.
    if (!std::setlocale(LC_NUMERIC, "tr_TR.UTF-8")) GTEST_SKIP() << "no Turkish locale";
    RunResult tr = Run();
    std::setlocale(LC_NUMERIC, keep.c_str());
    EXPECT_EQ(tr.geodesy, c.geodesy);
    EXPECT_EQ(tr.events, c.events);
    EXPECT_EQ(tr.rawGnss, c.rawGnss);
}
