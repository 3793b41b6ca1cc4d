#pragma once
// The navigation window under test: a temporary home, the window with its small
// windows, pseudo-terminals standing in for the receiver and the sounder, and a
// wait that processes events until a condition holds.
#include <gtest/gtest.h>

#include "SerialPty.h"
#include "TestGeodesy.h"
#include "TestSupport.h"
#include "navigation/RealtimeData.h"
#include "navigation/UMsg.h"
#include "navigation/uJoystick.h"
#include "navigation/unavigation.h"
#include "platform/DayFolders.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QThread>
#include <charconv>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace navtest {

// Processes events until cond() holds or ms pass.
template <class F>
bool WaitFor(F cond, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Processes events for ms milliseconds.
inline void Pump(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// v with two decimals and ".", as the day files write it.
inline std::string Fixed2(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return std::string(buf, r.ptr);
}

// The comma-separated fields of one row of a day file, its line end cut off.
inline std::vector<std::string> CsvFields(std::string row) {
    if (row.size() >= 2 && row.compare(row.size() - 2, 2, "\r\n") == 0) row.resize(row.size() - 2);
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        size_t at = row.find(',', from);
        out.push_back(row.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return out;
        from = at + 1;
    }
}

// One row of the track fixture: the NMEA fields of a position, its degrees, and
// PROJ's grid coordinates of it in the test datum and projection.
struct TrackFix {
    std::string lat, lon; // NMEA fields
    double latDeg, lonDeg, e, n;
};

// The rows of a navigation fixture that are not comments, each read by read(stream, row).
template <typename Row, typename Read>
std::vector<Row> ReadFixtureRows(const char* name, Read read) {
    std::ifstream f(std::string(QUARNEL_FIXTURES) + "/navigation/" + name);
    std::vector<Row> out;
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        s.imbue(std::locale::classic());
        Row x{};
        read(s, x);
        out.push_back(x);
    }
    return out;
}

inline std::vector<TrackFix> ReadTrackFixture() {
    return ReadFixtureRows<TrackFix>("track_tm.txt", [](std::istream& s, TrackFix& x) {
        s >> x.lat >> x.lon >> x.latDeg >> x.lonDeg >> x.e >> x.n;
    });
}

// The same run on the Lambert grids, as PROJ projects it: with two standard
// parallels (e2, n2) and with one (e1, n1).
struct LambertFix {
    double latDeg, lonDeg, e2, n2, e1, n1;
};

inline std::vector<LambertFix> ReadLambertTrackFixture() {
    return ReadFixtureRows<LambertFix>("track_lcc.txt", [](std::istream& s, LambertFix& x) {
        s >> x.latDeg >> x.lonDeg >> x.e2 >> x.n2 >> x.e1 >> x.n1;
    });
}

// A pseudo-terminal: the test writes and reads the master side, the program
// opens the slave side through its COM name.
using Pty = serial_test::Pty;

using ::TypeTestGeodesy;
using ::WriteTestGeodesySettings;

// The navigation window and its small windows in a temporary home.
class NavWindow : public ::testing::Test {
protected:
    void SetUp() override {
        InitDayFolders();
        FNav = new TFNav();
        fRealtime = new TfRealtime(FNav);
        FMsg = new TFMsg(FNav);
        fJoystick = new TfJoystick(FNav);
    }
    void TearDown() override {
        // Every file chooser the test opened was handed a filter Qt's dialog reads.
        for (const auto& e : prompt.log)
            if (e.kind == "badfilter") ADD_FAILURE() << e.title.toStdString() << ": " << e.text.toStdString();
        delete FNav; // the small windows go with it
        FNav = nullptr;
        fRealtime = nullptr;
        FMsg = nullptr;
        fJoystick = nullptr;
    }
    // Maps COM<n> to a device in the settings file.
    void MapPort(int n, const std::string& device) {
        platform::IniFile ini;
        ini.WriteString("SERIAL_DEVICES", "COM" + std::to_string(n), device);
    }
    // The settings dialog (made first when the test has none) with the test's
    // datum and projection typed into it, unsaved.
    void TypeGeodesy(bool lambert = false) {
        if (!FGPS) FGPS = new TFGPS(FNav);
        TypeTestGeodesy(*FGPS, lambert);
    }
    std::string EventLog() { return testing_support::ReadAll(DayEventLogFile()); }
    std::string MsgText() { return FMsg->Msg->toPlainText().toStdString(); }

    testing_support::TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scopedPrompt{&prompt};
};

// The window with its standard layers and a clock that stands at
// 2026-01-15 09:30:05.120 until the test moves it (installed before the fixture
// fixes the day folders from the clock).
class NavWindowWithClock : public NavWindow {
protected:
    platform::FakeClock clock{{2026, 1, 15, 9, 30, 5, 120}};
    platform::ScopedClock scopedClock{&clock};

    void SetUp() override {
        NavWindow::SetUp();
        FNav->EnsureStandardLayers(FNav->fcad);
    }
};

} // namespace navtest
