// The navigation window's menus and tool bars: each item reaches its handler, the
// shortcuts, the window openers, the NTRIP hand-over, remote support, restart and
// exit, the current file's folder, the battery window's hiding and screenshots.
#include "NavTestSupport.h"
#include "../receivers/NtripTestSupport.h"

#include "canvas/TolvexCanvas.h"
#include "navigation/NavStatusBar.h"
#include "navigation/NavTexts.h"
#include "navigation/Screenshots.h"
#include "navigation/URunlines.h"
#include "platform/Paths.h"
#include "receivers/TolvexNTRIPClient.h"
#include "receivers/TolvexSerialGPS.h"
#include "receivers/uNTRIPSettings.h"
#include "survey/UGPS.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>

using namespace navtest;
using testing_support::ReadAll;
using testing_support::WriteAll;

namespace {

class Menus : public NavWindow {
protected:
    void SetUp() override {
        NavWindow::SetUp();
        FNav->EnsureStandardLayers(FNav->fcad);
    }
    // Records the handlers the items reach, and keeps them from running.
    void SpyOn() {
        calls.clear();
        FNav->HandlerSpy = [this](const char* name) {
            calls.push_back(name);
            return true;
        };
    }
    std::vector<std::string> calls;
};

TEST_F(Menus, EveryBoundItemAndButtonReachesItsHandler) {
    SpyOn();
    const std::vector<std::pair<QAction*, const char*>> items = {
        {FNav->New1, "New1Click"},
        {FNav->Open1, "Open1Click"},
        {FNav->Save1, "Save1Click"},
        {FNav->SaveAs1, "SaveAs1Click"},
        {FNav->Exit1, "Exit1Click"},
        {FNav->VesselShape1, "VesselShape1Click"},
        {FNav->OpenLogFolder1, "OpenLogFolder1Click"},
        {FNav->LatencyWatchSet1, "LatencyWatchSet1Click"},
        {FNav->MarkEvent1, "btEventAddClick"},
        {FNav->NavigationSettings1, "NavigationSettings1Click"},
        {FNav->mRealtimeWindow1, "mRealtimeWindow1Click"},
        {FNav->Echogram1, "Echogram1Click"},
        {FNav->OffsetsandValues1, "OffsetsandValues1Click"},
        {FNav->themeSelection1, "themeSelection1Click"},
        {FNav->SoundVelocityProfile1, "SoundVelocityProfile1Click"},
        {FNav->TolvexNTRIPClient1, "TolvexNTRIPClient1Click"},
        {FNav->GenerateRunline1, "Generate1Click"},
        {FNav->Parameters1, "Parameters1Click"},
        {FNav->RemoteSupport1, "RemoteSupport1Click"},
        {FNav->About1, "About1Click"},
        {FNav->Import1, "Import1Click"},
        {FNav->Export1, "Export1Click"},
        {FNav->In1, "ZoominClick"},
        {FNav->Out1, "ZoomoutClick"},
        {FNav->Extents1, "ZoomextentsClick"},
        {FNav->Window1, "ZoomwindowClick"},
        {FNav->Dynamic1, "ZoomdynamicClick"},
        {FNav->ClearUnfixedTracks1, "tbFloatClick"},
        {FNav->ClearFixedTracks1, "tbFixedClick"},
        {FNav->ClearUserAddedShapes1, "ToolButton11Click"},
        {FNav->Followvessel1, "bFollowVesselClick"},
        {FNav->Donotfollowvessel1, "ToolButton13Click"},
        {FNav->TranslationEditor1, "TranslationEditor1Click"},
    };
    const std::vector<std::pair<QToolButton*, const char*>> buttons = {
        {FNav->Realtime, "RealtimeClick"},      {FNav->tbRunline, "tbRunlineClick"},
        {FNav->ConnectIcon, "ConnectIconClick"}, {FNav->bOpen, "Open1Click"},
        {FNav->bSave, "Save1Click"},             {FNav->btEventAdd, "btEventAddClick"},
        {FNav->btEventReset, "btEventResetClick"}, {FNav->bExit, "bExitClick"},
        {FNav->bRestart, "bRestartClick"},      {FNav->tbFixed, "tbFixedClick"},
        {FNav->tbFloat, "tbFloatClick"},         {FNav->tbAuto, "tbAutoClick"},
        {FNav->bSelectTracks, "bSelectTracksClick"}, {FNav->bDelSelected, "bDelSelectedClick"},
        {FNav->bFollowVessel, "bFollowVesselClick"}, {FNav->ToolButton13, "ToolButton13Click"},
        {FNav->Zoomin, "ZoominClick"},           {FNav->Zoomout, "ZoomoutClick"},
        {FNav->Zoomextents, "ZoomextentsClick"}, {FNav->Zoomwindow, "ZoomwindowClick"},
        {FNav->Zoomdynamic, "ZoomdynamicClick"}, {FNav->bMouseSelect, "bMouseSelectClick"},
        {FNav->ToolButton11, "ToolButton11Click"}, {FNav->ToolButton7, "ToolButton10Click"},
        {FNav->ToolButton12, "ToolButton9Click"}, {FNav->ToolButton21, "ToolButton16Click"},
        {FNav->ToolButton23, "ToolButton14Click"}, {FNav->ToolButton27, "ToolButton19Click"},
        {FNav->ToolButton28, "ToolButton15Click"}, {FNav->ToolButton29, "ToolButton17Click"},
        {FNav->ToolButton30, "ToolButton20Click"}, {FNav->ToolButton31, "ToolButton18Click"},
    };
    for (const auto& [a, name] : items) {
        calls.clear();
        a->trigger();
        EXPECT_EQ(calls, std::vector<std::string>{name}) << a->objectName().toStdString();
    }
    for (const auto& [b, name] : buttons) {
        calls.clear();
        b->click();
        EXPECT_EQ(calls, std::vector<std::string>{name}) << b->objectName().toStdString();
    }
    // By design these do nothing.
    calls.clear();
    FNav->Deletetracksselected1->trigger();
    FNav->Zoompan->click();
    EXPECT_TRUE(calls.empty());
}

// Every named action of the main window's menu bar, submenus and their headers
// included, and every button of the main window's own tool bars.
std::vector<QObject*> NamedItemsOfTheMainWindow(QMainWindow* w) {
    std::vector<QObject*> out;
    std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
        for (QAction* a : actions) {
            if (!a->objectName().isEmpty()) out.push_back(a);
            if (a->menu()) walk(a->menu()->actions());
        }
    };
    walk(w->menuBar()->actions());
    for (QToolBar* bar : w->findChildren<QToolBar*>())
        if (bar->window() == w)
            for (QToolButton* b : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) out.push_back(b);
    return out;
}

TEST_F(Menus, EveryNamedItemAndToolButtonReachesAHandlerOrIsListedAsUnbound) {
    SpyOn();
    enum Kind { Header, Separator, Unbound };
    // What reaches no handler, each for its reason.
    const std::map<QString, Kind> none = {
        // Submenu headers open their menu.
        {"File1", Header}, {"Zoom1", Header}, {"Settings1", Header}, {"ools1", Header}, {"mWindow", Header},
        {"Help1", Header},
        {"N1", Separator}, {"N5", Separator}, {"N2", Separator}, {"N7", Separator}, {"N10", Separator},
        {"N9", Separator},
        // The Delete key deletes the selected tracks through FormKeyDown; the item
        // only shows that key once a track selection started.
        {"Deletetracksselected1", Unbound},
        // Panning is the plan's middle-button drag; the button is there to be seen.
        {"Zoompan", Unbound},
        // Qt's own arrow for the buttons a too narrow tool bar cannot show.
        {"qt_toolbar_ext_button", Unbound},
    };
    const std::vector<QObject*> items = NamedItemsOfTheMainWindow(FNav);
    std::set<QString> seen;
    for (QObject* o : items) {
        const QString name = o->objectName();
        seen.insert(name);
        calls.clear();
        if (auto* a = qobject_cast<QAction*>(o)) a->trigger();
        else if (auto* b = qobject_cast<QToolButton*>(o)) b->click();
        const auto listed = none.find(name);
        if (listed == none.end()) {
            EXPECT_EQ(calls.size(), 1u) << name.toStdString()
                                        << " reaches no handler: bind it in TFNav::BindMenus (item or button), "
                                           "or list it here with the reason it has none";
            continue;
        }
        EXPECT_TRUE(calls.empty()) << name.toStdString() << " is listed as reaching no handler but reaches "
                                   << (calls.empty() ? "" : calls.front());
        auto* a = qobject_cast<QAction*>(o);
        if (listed->second == Header) EXPECT_TRUE(a && a->menu()) << name.toStdString() << " is no submenu header";
        if (listed->second == Separator) EXPECT_TRUE(a && a->isSeparator()) << name.toStdString() << " is no separator";
    }
    // A listed item that has gone would keep its place on the list for nothing.
    for (const auto& [name, kind] : none)
        if (name != "qt_toolbar_ext_button") EXPECT_TRUE(seen.count(name)) << name.toStdString() << " is gone";
    // Every item the window declares is among those walked.
    for (QAction* a : {FNav->New1, FNav->TranslationEditor1, FNav->About1, FNav->MarkEvent1})
        EXPECT_NE(std::find(items.begin(), items.end(), a), items.end()) << a->objectName().toStdString();
    for (QToolButton* b : {FNav->Realtime, FNav->bRestart, FNav->ToolButton31})
        EXPECT_NE(std::find(items.begin(), items.end(), b), items.end()) << b->objectName().toStdString();
}

std::vector<std::string> g_qtWarnings;
void CollectWarnings(QtMsgType, const QMessageLogContext&, const QString& text) {
    g_qtWarnings.push_back(text.toStdString());
}

TEST_F(Menus, AShortcutRunsTheFirstItemInMenuOrder) {
    SpyOn();
    FNav->show();
    FNav->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(FNav));
    g_qtWarnings.clear();
    QtMessageHandler old = qInstallMessageHandler(CollectWarnings);
    const std::vector<std::pair<QKeyCombination, const char*>> keys = {
        {Qt::CTRL | Qt::Key_O, "Open1Click"},         {Qt::CTRL | Qt::Key_W, "SaveAs1Click"},
        {Qt::CTRL | Qt::Key_S, "Save1Click"},         {Qt::CTRL | Qt::Key_N, "New1Click"},
        {Qt::CTRL | Qt::Key_L, "OpenLogFolder1Click"}, {QKeyCombination(Qt::Key_F10), "Parameters1Click"},
        {QKeyCombination(Qt::Key_F12), "btEventAddClick"}, {Qt::CTRL | Qt::Key_Q, "Exit1Click"},
        {Qt::CTRL | Qt::Key_I, "Import1Click"},       {Qt::CTRL | Qt::Key_X, "Export1Click"},
        {Qt::CTRL | Qt::ALT | Qt::Key_E, "ZoomextentsClick"}, {Qt::CTRL | Qt::ALT | Qt::Key_D, "ZoomdynamicClick"},
    };
    for (const auto& [key, name] : keys) {
        calls.clear();
        QTest::keyClick(FNav, key.key(), key.keyboardModifiers());
        EXPECT_EQ(calls, std::vector<std::string>{name}) << name;
    }
    qInstallMessageHandler(old);
    for (const std::string& w : g_qtWarnings) EXPECT_EQ(w.find("Ambiguous shortcut"), std::string::npos) << w;
}

TEST_F(Menus, OpenersShowTheirWindowsAndPassOverMissingOnes) {
    FGPS = new TFGPS(FNav);
    FGPS->hide();
    FNav->Parameters1->trigger();
    EXPECT_TRUE(FGPS->isVisible());
    FGPS->hide();
    FNav->ConnectIcon->click();
    EXPECT_TRUE(FGPS->isVisible());
    fRealtime->hide();
    FNav->mRealtimeWindow1->trigger();
    EXPECT_TRUE(fRealtime->isVisible());
    // Windows that do not exist: the sound-velocity window (not made yet anywhere),
    // the theme and run-line windows (not made in this test).
    FNav->themeSelection1->trigger();
    FNav->SoundVelocityProfile1->trigger();
    FNav->tbRunline->click();
    EXPECT_TRUE(prompt.Texts("error").empty());
}

TEST_F(Menus, GenerateRunlineSavesBeforeTheWindowShowsTheButtonDoesNot) {
    FNav->tbRunline->click(); // no run-line window: passed over
    // Notes whether a layout had been saved when the run-line window appeared.
    struct ShowWatch : QObject {
        bool savedBefore = false;
        int shows = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Show) {
                ++shows;
                // A save asked before the show is on the disk once the saves are done.
                FNav->FinishSaves();
                savedBefore = !QDir(QString::fromStdString(DayLayoutFolder)).entryList({"*.qjd"}).isEmpty();
            }
            return false;
        }
    } watch;
    fRunline1 = new TfRunline1(FNav);
    fRunline1->installEventFilter(&watch);
    FNav->tbRunline->click();
    EXPECT_EQ(watch.shows, 1);
    EXPECT_FALSE(watch.savedBefore);
    fRunline1->hide();
    const QSize size = fRunline1->size();
    {
        platform::IniFile ini;
        platform::IniUpdate batch(ini);
        for (const auto& [key, value] : {std::pair{"Left", 40}, {"Top", 30}, {"Width", 500}, {"Height", 400}})
            ini.WriteInteger("fRunline1", key, value);
    }
    FNav->GenerateRunline1->trigger();
    EXPECT_EQ(watch.shows, 2);
    EXPECT_TRUE(watch.savedBefore);
    EXPECT_EQ(fRunline1->pos(), QPoint(40, 30)); // its place, not its size
    EXPECT_EQ(fRunline1->size(), size);
    fRunline1->removeEventFilter(&watch);
}

// The NTRIP window gets the GNSS port as a shared object at each opening while
// the port is open; after the port closed, corrections reach no file that took
// over its descriptor number.
TEST_F(Menus, NtripItemHandsOverTheOpenPortOnly) {
    Pty gnss;
    MapPort(7, gnss.Path());
    FNav->ZGPS1->Port = 7;
    FNav->ZGPS1->Open();
    ASSERT_TRUE(FNav->ZGPS1->Connected);
    FNav->TolvexNTRIPClient1->trigger();
    ASSERT_NE(frmNTRIPSettings, nullptr);
    EXPECT_TRUE(frmNTRIPSettings->isVisible());
    FNav->TolvexNTRIPClient1->trigger();
    auto handOvers = [] {
        const std::string log = frmNTRIPSettings->memoLog->toPlainText().toStdString();
        size_t n = 0;
        for (size_t at = log.find("Serial port handle connected"); at != std::string::npos;
             at = log.find("Serial port handle connected", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(handOvers(), 2u);
    ASSERT_NE(frmNTRIPSettings->Client, nullptr);
    const platform::SerialWriteHandle handle = frmNTRIPSettings->Client->SerialHandle();
    EXPECT_TRUE(handle.Write("\xD3\x00\x01", 3));
    std::string got;
    EXPECT_TRUE(WaitFor([&] {
        got += gnss.Received();
        return got.size() >= 3;
    }));

    FNav->ZGPS1->Close();
    const std::string path = home.Path("day.log");
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644); // likely the freed number
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 10; ++i) frmNTRIPSettings->Client->SerialHandle().Write("\xD3\x00\x01", 3);
    ::close(fd);
    EXPECT_EQ(ReadAll(path), "");
    FNav->TolvexNTRIPClient1->trigger(); // port closed: nothing handed over
    EXPECT_EQ(handOvers(), 2u);
}

TEST_F(Menus, RestartLaunchesAfterTheLayoutIsSavedAndThePortsAreClosed) {
    Pty gnss, corrections;
    MapPort(7, gnss.Path());
    MapPort(9, corrections.Path());
    FNav->ZGPS1->Port = 7;
    FNav->ZGPS1->Open();
    ASSERT_TRUE(FNav->ZGPS1->Connected);
    // The NTRIP window connected to a caster on loopback, its corrections going
    // out on a port of their own, a position typed but not yet saved.
    std::atomic<bool> casterLeft{false};
    ntrip_test::FakeCaster caster([&](ntrip_test::CasterLink& l, int) {
        l.ReadUntil("\r\n\r\n");
        l.Send("ICY 200 OK\r\n");
        l.Hold(20000);
        casterLeft = l.PeerClosed();
    });
    FNav->TolvexNTRIPClient1->trigger();
    TfrmNTRIPSettings* ntrip = frmNTRIPSettings;
    ASSERT_NE(ntrip, nullptr);
    ntrip->edtServer->setText("127.0.0.1");
    ntrip->edtPort->setText(QString::number(caster.Port()));
    ntrip->boxMountpoint->addItem("MP1");
    ntrip->boxMountpoint->setCurrentText("MP1");
    ntrip->btnConnectClick();
    ASSERT_TRUE(WaitFor([&] { return ntrip->Client && ntrip->Client->Connected.load(); }));
    ntrip->boxOutputPort->setCurrentIndex(ntrip->boxOutputPort->findText("COM9"));
    ntrip->chkOutputPort->click();
    ASSERT_NE(ntrip->OutputHandle, nullptr);
    ntrip->rbManual->setChecked(true);
    ntrip->edtLatitude->setText("41.2875");

    std::vector<std::string> launched;
    bool savedFirst = false, portClosedFirst = false, ntripDoneFirst = false;
    FNav->LaunchProgram = [&](const QString& program) {
        launched.push_back(program.toStdString());
        savedFirst = !QDir(QString::fromStdString(DayLayoutFolder)).entryList({"*.qjd"}).isEmpty();
        portClosedFirst = !FNav->ZGPS1->Connected;
        // The caster sees the connection end on its own thread.
        for (int i = 0; i < 200 && !casterLeft; ++i) QThread::msleep(10);
        const platform::IniFile ini;
        ntripDoneFirst = ini.ReadString("NTRIP", "Latitude", "") == "41.2875" &&
                         ini.ReadBool("NTRIP", "UseManualPosition", false) && !ntrip->OutputHandle && casterLeft;
        return true;
    };
    FNav->bRestart->click();
    EXPECT_EQ(launched, std::vector<std::string>{platform::ProgramPath()});
    EXPECT_TRUE(savedFirst);
    EXPECT_TRUE(portClosedFirst);
    EXPECT_TRUE(ntripDoneFirst) << "the NTRIP window's settings, output port and caster connection";
    EXPECT_TRUE(prompt.Texts("error").empty());

    FNav->LaunchProgram = [](const QString&) { return false; };
    FNav->bRestart->click();
    ASSERT_EQ(prompt.Texts("error").size(), 1u);
    EXPECT_NE(prompt.Texts("error")[0].indexOf("could not be started"), -1);
}

using MenusDeathTest = Menus;

TEST_F(MenusDeathTest, ExitEndsWithCode255AfterTheLayoutSave) {
    FNav->fcad->DrawLine(1, 2, 3, 4, UserShapeLayerIndex);
    EXPECT_EXIT(FNav->bExit->click(), ::testing::ExitedWithCode(255), "");
    const QStringList saved = QDir(QString::fromStdString(DayLayoutFolder)).entryList({"*.qjd"});
    ASSERT_EQ(saved.size(), 1);
}

TEST_F(Menus, RemoteSupportStartsAnExecutableVorsupInTheWorkingFolder) {
    const QString before = QDir::currentPath();
    const std::string work = home.Path("work/");
    platform::MakeDirs(work);
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(work)));
    FNav->RemoteSupport1->trigger(); // none there: nothing happens, nothing is shown
    WriteAll(work + "Vorsup", "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
    FNav->RemoteSupport1->trigger(); // not executable
    chmod((work + "Vorsup").c_str(), 0755);
    FNav->RemoteSupport1->trigger();
    EXPECT_TRUE(WaitFor([&] { return platform::FileExists(work + "started"); }, 10000));
    QDir::setCurrent(before);
    EXPECT_TRUE(prompt.log.empty());
    EXPECT_EQ(MsgText(), "");
}

TEST_F(Menus, ClickOnPanelThreeOpensTheFolderAboveTheCurrentFile) {
    EXPECT_EQ(navtexts::FolderAboveFile("/data/proj/a.qjd"), "/data/");
    EXPECT_EQ(navtexts::FolderAboveFile("/a.qjd"), "/");
    std::vector<QUrl> opened;
    FNav->OpenFolder = [&](const QUrl& u) { opened.push_back(u); };
    FNav->show();
    auto click = [](int panel) {
        QLabel* p = FNav->sStatusBar->Panels[size_t(panel)];
        QTest::mouseClick(p, Qt::LeftButton, {}, p->rect().center());
    };
    click(3); // no current file yet
    EXPECT_TRUE(opened.empty());
    FNav->ShowCurrentFileFolder("/data/Survey #3 50%/day 1/a.qjd");
    QCoreApplication::processEvents();
    EXPECT_EQ(FNav->sStatusBar->PanelText(3), "/data/Survey #3 50%/");
    click(2);
    click(4);
    EXPECT_TRUE(opened.empty());
    click(3);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile("/data/Survey #3 50%/"));
    EXPECT_EQ(opened[0].toLocalFile(), "/data/Survey #3 50%/");
}

TEST_F(Menus, BatteryWindowHidesUnderAnotherSounderFormat) {
    FGPS = new TFGPS(FNav);
    QSignalSpy ticks(fJoystick->Timer1, &QTimer::timeout);
    FGPS->cSBESMessage->setCurrentText("Tolvex SMT");
    fJoystick->show();
    ASSERT_TRUE(ticks.wait(3000));
    EXPECT_TRUE(fJoystick->isVisible());
    FGPS->cSBESMessage->setCurrentText("NMEA DPT");
    fJoystick->show();
    EXPECT_TRUE(WaitFor([] { return !fJoystick->isVisible(); }, 3000));
}

TEST(ScreenshotNames, FromTheMonitorsEdges) {
    using R = QRect;
    struct Row {
        std::vector<QRect> monitors;
        std::vector<std::string> names;
    };
    const Row rows[] = {
        {{R(0, 0, 1920, 1080)}, {"Primary"}},
        {{R(0, 0, 1920, 1080), R(1920, 0, 1920, 1080)}, {"Left", "Right"}},
        {{R(1920, 0, 1920, 1080), R(0, 0, 1920, 1080), R(3840, 0, 1280, 1024)}, {"Middle", "Left", "Right"}},
        {{R(0, 1080, 1920, 1080), R(0, 0, 1920, 1080)}, {"Bottom", "Top"}},
        {{R(0, 0, 1920, 1080), R(1920, 1080, 1920, 1080)}, {"Left", "Right"}},
        {{R(0, 0, 100, 100), R(100, 0, 100, 100), R(0, 100, 100, 100), R(100, 100, 100, 100)},
         {"Left", "Right", "Left3", "Right4"}},
        {{R(0, 0, 100, 100), R(0, 0, 100, 100)}, {"Monitor1", "Monitor2"}},
    };
    for (const Row& row : rows) EXPECT_EQ(screenshots::MonitorNames(row.monitors), row.names);
    EXPECT_EQ(screenshots::Folder("/h/QJD/2026-01-15/LOG/"), "/h/QJD/2026-01-15/PNG/");
    EXPECT_EQ(screenshots::FileName("/p/", {2026, 1, 5, 7, 8, 9, 10}, "Left"), "/p/QZY 2026-01-05 070809 Left.png");
}

// Bytes of a PNG file: the IHDR's bit depth and colour type, and the first IDAT's
// zlib header.
struct PngFacts {
    int depth = -1, colourType = -1;
    int zlib0 = -1, zlib1 = -1;
};
PngFacts ReadPng(const std::string& bytes) {
    PngFacts f;
    size_t at = 8;
    while (at + 8 <= bytes.size()) {
        const uint32_t len = (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
                             (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint8_t(bytes[at + 3]);
        const std::string type = bytes.substr(at + 4, 4);
        if (type == "IHDR") {
            f.depth = uint8_t(bytes[at + 16]);
            f.colourType = uint8_t(bytes[at + 17]);
        } else if (type == "IDAT" && f.zlib0 < 0) {
            f.zlib0 = uint8_t(bytes[at + 8]);
            f.zlib1 = uint8_t(bytes[at + 9]);
        }
        at += 12 + len;
    }
    return f;
}

// Run by the test below in a process of its own with three offscreen screens.
TEST(ScreenshotChild, DISABLED_ThreeScreens) {
    testing_support::TempHome home;
    platform::FakeClock clock({2026, 1, 15, 9, 30, 5, 120});
    platform::ScopedClock scopedClock(&clock);
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scopedPrompt(&prompt);
    InitDayFolders();
    FNav = new TFNav();
    FMsg = new TFMsg(FNav);
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 3);
    FNav->tScreenshotTimer();
    FNav->DrainScreenshots();
    const std::string folder = home.Root() + "QJD/2026-01-15/PNG/";
    const char* names[] = {"Left", "Middle", "Right"};
    for (int i = 0; i < 3; ++i) {
        const std::string path = folder + "QZY 2026-01-15 093005 " + names[i] + ".png";
        ASSERT_TRUE(platform::FileExists(path)) << path;
        QImage img(QString::fromStdString(path));
        EXPECT_EQ(img.size(), screens[i]->geometry().size()) << path;
        const PngFacts f = ReadPng(ReadAll(path));
        EXPECT_EQ(f.depth, 8);
        EXPECT_EQ(f.colourType, 2); // RGB: 24 bits a pixel
        EXPECT_EQ(f.zlib0, 0x78);
        EXPECT_EQ(f.zlib1, 0xDA); // level 9
    }
    EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList(QDir::Files).size(), 3);

    // A folder that cannot be made: one report over five ticks.
    QDir(QString::fromStdString(folder)).removeRecursively();
    WriteAll(home.Root() + "QJD/2026-01-15/PNG", "a file where the folder should be");
    for (int i = 0; i < 5; ++i) {
        clock.Advance(60000);
        FNav->tScreenshotTimer();
        FNav->DrainScreenshots();
    }
    const std::string msg = FMsg->Msg->toPlainText().toStdString();
    size_t reports = 0;
    for (size_t at = msg.find("Screenshot not saved"); at != std::string::npos;
         at = msg.find("Screenshot not saved", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u) << msg;
    delete FNav;
    FNav = nullptr;
    FMsg = nullptr;
}

TEST(Screenshots, ATickWritesEveryMonitorOfThreeScreens) {
    testing_support::TempHome home;
    const std::string config = home.Path("screens.json");
    WriteAll(config, R"({"screens": [
        {"name": "A", "x": 0, "y": 0, "width": 320, "height": 200, "logicalDpi": 96},
        {"name": "B", "x": 320, "y": 0, "width": 400, "height": 300, "logicalDpi": 96},
        {"name": "C", "x": 720, "y": 0, "width": 200, "height": 100, "logicalDpi": 96}]})");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", QString::fromStdString("offscreen:configfile=" + config));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ScreenshotChild.DISABLED_ThreeScreens", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const std::string out = child.readAllStandardOutput().toStdString() + child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST_F(Menus, ScreenshotIntervalZeroTakesNone) {
    platform::IniFile().WriteInteger("SCREENSHOT", "Interval", 0);
    FNav->FormShow();
    EXPECT_FALSE(FNav->tScreenshot->isActive());
    platform::IniFile().WriteString("SCREENSHOT", "Interval", "3000000");
    FNav->FormShow();
    EXPECT_TRUE(FNav->tScreenshot->isActive());
    EXPECT_EQ(FNav->tScreenshot->interval(), INT_MAX);
}

} // namespace

namespace {

// The real program on an X server whose 1280x480 screen is split into two monitors
// (RandR monitors, as two panels side by side give): its screenshots of both
// appear, the left one holds the program's windows and the right one the rest of
// the main window beside the bare root window. (Worth one look by hand as well.)
TEST(RealProgram, ScreenshotsOfTwoMonitorsUnderXvfb) {
    testing_support::TempHome home;
    // The program keeps its settings beside itself: a copy of it in the temporary home.
    const QString program = testing_support::CopyProgramInto(home);
    ASSERT_FALSE(program.isEmpty());
    WriteAll(home.SettingsFile(), "[SCREENSHOT]\r\nInterval=1\r\n");

    ASSERT_TRUE(testing_support::Installed("Xvfb"));
    ASSERT_TRUE(testing_support::Installed("xrandr"));
    // -noreset: the monitors set by xrandr must outlive its connection.
    QProcess xvfb;
    xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x480x24", "-noreset", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return xvfb.canReadLine() || xvfb.state() != QProcess::Running; }, 20000));
    const QString display = ":" + QString::fromLatin1(xvfb.readLine()).trimmed();
    ASSERT_GT(display.size(), 1);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    for (const QStringList& monitor : {QStringList{"Left", "640/169x480/127+0+0"}, {"Right", "640/169x480/127+640+0"}}) {
        QProcess xrandr;
        xrandr.setProcessEnvironment(env);
        xrandr.start("xrandr", {"--setmonitor", monitor[0], monitor[1], "none"});
        ASSERT_TRUE(xrandr.waitForFinished(10000) && xrandr.exitCode() == 0);
    }

    QProcess quarnel;
    env.insert("QT_QPA_PLATFORM", "xcb");
    testing_support::StartProgram(quarnel, program, home, env);
    ASSERT_TRUE(quarnel.waitForStarted(10000));
    auto find = [&](const char* name) {
        QStringList hits;
        const QString root = QString::fromStdString(home.Root() + "QJD/");
        for (const QString& day : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& f : QDir(root + day + "/PNG").entryList({QString("* ") + name + ".png"}))
                hits << root + day + "/PNG/" + f;
        return hits;
    };
    // Two ticks each, so that the last pictures show the windows drawn.
    const bool both = WaitFor([&] { return find("Left").size() >= 2 && find("Right").size() >= 2; }, 30000);
    const QStringList left = find("Left"), right = find("Right");
    quarnel.kill();
    quarnel.waitForFinished(5000);
    xvfb.kill();
    xvfb.waitForFinished(5000);
    ASSERT_TRUE(both) << quarnel.readAllStandardError().toStdString();
    const QImage l(left.last()), r(right.last());
    EXPECT_EQ(l.size(), QSize(640, 480));
    EXPECT_EQ(r.size(), QSize(640, 480));
    QSet<QRgb> colours;
    int black = 0, other = 0;
    for (int y = 0; y < 480; y += 4)
        for (int x = 0; x < 640; x += 4) {
            colours.insert(l.pixel(x, y));
            (qGray(r.pixel(x, y)) == 0 ? black : other)++;
        }
    EXPECT_GT(colours.size(), 3) << left.last().toStdString();
    EXPECT_GT(black, 0) << right.last().toStdString();
    EXPECT_GT(other, 0) << right.last().toStdString();
}

} // namespace
