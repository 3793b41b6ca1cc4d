// The end of a session: the real program ended by the signals of a log-out, a
// shut-down or a closed terminal (SIGTERM and SIGHUP, often more than one), the
// shutdown sequence of the window itself, and the clean-up of the program's
// temporary files at start.
#include <gtest/gtest.h>

#include "NavTestSupport.h"
#include "canvas/CanvasModel.h"
#include "canvas/TolvexCanvas.h"
#include "formats/LayoutFile.h"
#include "navigation/Screenshots.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QProcess>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

using namespace navtest;
using testing_support::ReadAll;
using testing_support::WriteAll;

namespace {

// The built program in a temporary home, reopening a plan of a given size.
class RealProgramEnd : public ::testing::Test {
protected:
    testing_support::TempHome home;
    QString program;
    QProcess quarnel;
    std::string start; // the plan it reopens
    int shapes = 0;

    void SetUp() override {
        InitDayFolders();
        // The program keeps its settings beside itself: a copy of it in the temporary home.
        program = testing_support::CopyProgramInto(home);
        ASSERT_FALSE(program.isEmpty());
        start = home.Path("plan/start.qjd");
        ASSERT_TRUE(platform::MakeDirs(home.Path("plan")));
    }
    void TearDown() override {
        if (quarnel.state() != QProcess::NotRunning) {
            quarnel.kill();
            quarnel.waitForFinished(10000);
        }
    }
    void DrawPlan(int points) {
        TCanvasModel drawn;
        const int user = drawn.LayerOpen("tolvex_usershape");
        drawn.DrawLine(500000, 4500000, 500100, 4500050, user);
        drawn.DrawPolyline({{500000, 4500000}, {500010, 4500020}, {500030, 4500010}}, user, false);
        for (int i = 0; i < points; ++i) drawn.DrawPoint(500000 + i % 1000, 4500000 + i / 1000, user);
        shapes = drawn.LiveShapeCount();
        ASSERT_TRUE(CadSave(drawn, QString::fromStdString(start)));
        WriteAll(home.SettingsFile(), "[FILE]\r\nLast File Saved=" + start + "\r\n[SCREENSHOT]\r\nInterval=0\r\n");
    }
    pid_t Pid() { return static_cast<pid_t>(quarnel.processId()); }
    // Started, its windows made and its event loop about to run.
    void Start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        testing_support::StartProgram(quarnel, program, home, env);
        ASSERT_TRUE(quarnel.waitForStarted(10000));
        // The main window makes the day's MP4 folder when it is created, after the
        // signals are taken over; a signal is handled once the event loop runs.
        const bool up = WaitFor([&] { return QDir(QString::fromStdString(DayRootFolder + "MP4")).exists(); }, 60000);
        ASSERT_TRUE(up) << quarnel.readAllStandardError().toStdString();
    }
    void Ended() {
        const bool ended = quarnel.waitForFinished(120000);
        ASSERT_TRUE(ended);
        EXPECT_EQ(quarnel.exitStatus(), QProcess::NormalExit) << quarnel.readAllStandardError().toStdString();
        EXPECT_EQ(quarnel.exitCode(), 0);
    }
    // The plan was saved once, whole, into the day's layout folder, named in the
    // settings file, and the shutdown ran on to its end after the save.
    void SavedOnce() {
        const std::string saved = platform::IniFile().ReadString("FILE", "Last File Saved", "");
        EXPECT_EQ(saved.rfind(DayLayoutFolder, 0), 0u) << saved;
        EXPECT_NE(saved, start);
        TCanvasModel back;
        ASSERT_TRUE(CadLoad(back, QString::fromStdString(saved))) << saved;
        EXPECT_EQ(back.LiveShapeCount(), shapes);
        const std::string events = ReadAll(DayEventLogFile());
        size_t n = 0;
        for (size_t at = events.find("Auto-saved"); at != std::string::npos; at = events.find("Auto-saved", at + 1)) ++n;
        EXPECT_EQ(n, 1u) << events;
        EXPECT_NE(events.find("Auto-saved: " + saved), std::string::npos) << events;
        // The plan's view is the last thing the shutdown writes.
        EXPECT_NE(ReadAll(home.SettingsFile()).find("PlanWorldLeft="), std::string::npos);
    }
    bool SaveUnderWay() {
        for (const QString& f : QDir(QString::fromStdString(DayLayoutFolder)).entryList(QDir::Files))
            if (platform::IsTemporaryName(f.toStdString())) return true;
        return false;
    }
};

// A log-out or a shut-down sends SIGTERM alone or SIGTERM and then SIGHUP; a
// closed terminal sends SIGHUP twice (the kernel's and the shell's). Whatever
// follows the first signal, the shutdown runs to its end and saves once.
TEST_F(RealProgramEnd, SignalsThatEndTheSessionSaveThePlanOnce) {
    const struct {
        const char* name;
        std::vector<int> signals;
    } cases[] = {{"SIGTERM", {SIGTERM}}, {"SIGTERM, SIGHUP", {SIGTERM, SIGHUP}}, {"SIGHUP, SIGHUP", {SIGHUP, SIGHUP}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The day's folders of the run before go: the new start is seen by its MP4 folder.
        QDir(QString::fromStdString(DayRootFolder)).removeRecursively();
        DrawPlan(0);
        ASSERT_NO_FATAL_FAILURE(Start());
        for (size_t i = 0; i < c.signals.size(); ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::kill(Pid(), c.signals[i]);
        }
        ASSERT_NO_FATAL_FAILURE(Ended());
        SavedOnce();
    }
}

// The second signal comes while the shutdown's save of a large plan is being
// written: that save is finished whole and the shutdown goes on after it.
TEST_F(RealProgramEnd, ASignalDuringTheShutdownSaveLetsItFinish) {
    DrawPlan(300000);
    ASSERT_NO_FATAL_FAILURE(Start());
    ::kill(Pid(), SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool seen = false;
    while (!(seen = SaveUnderWay()) && std::chrono::steady_clock::now() < until &&
           ::kill(Pid(), 0) == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    EXPECT_TRUE(seen) << "the save was not seen under way";
    ::kill(Pid(), SIGHUP);
    ::kill(Pid(), SIGTERM);
    ASSERT_NO_FATAL_FAILURE(Ended());
    SavedOnce();
    EXPECT_FALSE(SaveUnderWay());
}

// Files of the operator's that merely look like temporaries stay in every folder
// the start-up clean-up visits; what a killed save of this program left goes.
TEST_F(RealProgramEnd, TheStartUpRemovesOnlyItsOwnTemporaries) {
    DrawPlan(0);
    const std::vector<std::string> folders = {home.ProgramDir(),     home.ProgramDir() + "Languages/",
                                              DayLayoutFolder,        DaySVPFolder,
                                              DayLogFolder,           screenshots::Folder(DayLogFolder),
                                              home.Path("plan/")};
    const std::vector<std::string> theirs = {"survey.tmpbackup", "Harbour.tmp2024ab", "readme.tmpnotes1",
                                             "Quarnel.INI.tmpQ7xK2p"}; // the last an older version's
    const std::string own = "Quarnel.INI.quarnel-tmp-Q7xK2p";
    for (const std::string& folder : folders) {
        ASSERT_TRUE(platform::MakeDirs(folder)) << folder;
        for (const std::string& name : theirs) WriteAll(folder + name, "the operator's");
        WriteAll(folder + own, "[NTRIP]\r\nPassword=secret\r\n");
    }
    ASSERT_NO_FATAL_FAILURE(Start());
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        for (const std::string& name : theirs) EXPECT_EQ(ReadAll(folder + name), "the operator's") << name;
        EXPECT_FALSE(platform::FileExists(folder + own));
    }
    ::kill(Pid(), SIGTERM);
    ASSERT_NO_FATAL_FAILURE(Ended());
}

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

using ShutdownWindow = NavWindowWithClock;

// A close asked for once the shutdown has begun (a signal handed over while the
// shutdown processes events, or in the same pass of the event loop after it)
// does not run it again.
TEST_F(ShutdownWindow, ACloseAfterTheShutdownBeganDoesNotRunItAgain) {
    FNav->fcad->DrawLine(500000, 4500000, 500100, 4500050, UserShapeLayerIndex);
    int asked = 0;
    QMetaObject::invokeMethod(
        FNav, [&] { ++asked; FNav->close(); }, Qt::QueuedConnection);
    FNav->close();
    EXPECT_EQ(asked, 1);
    FNav->close();
    EXPECT_EQ(Occurrences(EventLog(), "Auto-saved"), 1u) << EventLog();
    EXPECT_TRUE(prompt.Texts("error").empty());
}

// A save still being written when the shutdown begins is finished whole, then
// the shutdown's own save follows.
TEST_F(ShutdownWindow, ASaveUnderWayIsFinishedBeforeTheShutdownsOwn) {
    for (int i = 0; i < 300000; ++i)
        FNav->fcad->DrawPoint(500000 + i % 1000, 4500000 + i / 1000, UserShapeLayerIndex);
    const int shapes = FNav->fcad->LiveShapeCount();
    FNav->Save1->trigger();
    const std::string first = DayLayoutFolder + "2026-01-15 0930.qjd";
    clock.Advance(60 * 1000);
    FNav->close();
    const std::string second = DayLayoutFolder + "2026-01-15 0931.qjd";
    const std::string events = EventLog();
    const size_t a = events.find("Auto-saved: " + first), b = events.find("Auto-saved: " + second);
    ASSERT_NE(a, std::string::npos) << events;
    ASSERT_NE(b, std::string::npos) << events;
    EXPECT_LT(a, b);
    for (const std::string& path : {first, second}) {
        TCanvasModel back;
        ASSERT_TRUE(CadLoad(back, QString::fromStdString(path))) << path;
        EXPECT_EQ(back.LiveShapeCount(), shapes);
    }
    EXPECT_EQ(platform::IniFile().ReadString("FILE", "Last File Saved", ""), second);
}

} // namespace
