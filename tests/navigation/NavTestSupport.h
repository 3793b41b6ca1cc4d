#pragma once
// The navigation window under test: a temporary home, the window with its small
// windows, pseudo-terminals standing in for the receiver and the sounder, and a
// wait that processes events until a condition holds.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "frame/DayFolders.h"
#include "navigation/RealtimeData.h"
#include "navigation/UMsg.h"
#include "navigation/uJoystick.h"
#include "navigation/unavigation.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <string>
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

// A pseudo-terminal: the test writes and reads the master side, the program
// opens the slave side through its COM name.
class Pty {
public:
    Pty() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty failed: " << errno;
            return;
        }
        path_ = name;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    }
    ~Pty() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    const std::string& Path() const { return path_; }
    void Send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) done += static_cast<size_t>(n);
            else if (n < 0 && errno != EAGAIN) return;
            else QThread::msleep(1);
        }
    }
    // What the program wrote, as far as it has arrived.
    std::string Received() {
        std::string out;
        char buf[512];
        for (;;) {
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

private:
    int master_ = -1, slave_ = -1;
    std::string path_;
};

// The test datum and projection (the parameters of the PROJ fixtures).
inline void WriteTestGeodesySettings(bool lambert = false) {
    platform::IniFile ini;
    const char* sec = "GEODETIC_PARAMETERS";
    const char* kv[][2] = {{"SemiMajorAxis", "6378388"},     {"InverseFlattening", "0.0033670033670033670"},
                           {"X_Rotation", "-1.2"},           {"Y_Rotation", "-0.3"},
                           {"Z_Rotation", "0.47"},           {"X_Shift", "-84.1"},
                           {"Y_Shift", "-101.8"},            {"Z_Shift", "-129.7"},
                           {"Scale_PPM", "1.05"},            {"Central_Meridian", "30"},
                           {"Reference_Latitude", "0"},      {"Scale_Factor", "0.9996"},
                           {"False_Easting", "500000"},      {"False_Northing", "0"},
                           {"Name of Datum", "ED50 test"},   {"eLCCSP1", "40"},
                           {"eLCCSP2", "42"},                {"eLCCSF", "1"},
                           {"eLCCCP", "41"},                 {"eLCCM", "29"},
                           {"eLCCFE", "500000"},             {"eLCCFN", "100000"}};
    platform::IniUpdate batch(ini);
    for (const auto& p : kv) ini.WriteString(sec, p[0], p[1]);
    ini.WriteBool(sec, "Use Projection", !lambert);
    ini.WriteBool(sec, "Use DTP", true);
    ini.WriteBool(sec, "cbUseLCCProjection", lambert);
    ini.WriteBool(sec, "cLambert1", false);
}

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
    void WriteGeodesySettings(bool lambert = false) { WriteTestGeodesySettings(lambert); }
    std::string EventLog() { return testing_support::ReadAll(DayEventLogFile()); }
    std::string MsgText() { return FMsg->Msg->toPlainText().toStdString(); }

    testing_support::TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scopedPrompt{&prompt};
};

} // namespace navtest
