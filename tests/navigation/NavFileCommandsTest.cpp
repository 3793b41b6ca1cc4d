// The drawing-file commands of the navigation window through its menu items and
// tool buttons, answered by the scripted prompt, with the clock standing still.
#include "NavTestSupport.h"

#include "canvas/TolvexCanvas.h"
#include "formats/LayoutFile.h"
#include "navigation/NavStatusBar.h"
#include "survey/uSVP.h"
#include "platform/Paths.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <QCheckBox>
#include <QDir>
#include <QSignalBlocker>
#include <QPlainTextEdit>
#include <QToolButton>

#include <functional>
#include <memory>
#include <unistd.h>

using namespace navtest;
using testing_support::ReadAll;

namespace {

class FileCommands : public NavWindowWithClock {
protected:
    TTolvexCanvas& Plan() { return *FNav->fcad; }
    int Count(int layer) { return static_cast<int>(Plan().LayerShapeIds(layer).size()); }
    std::string Title() { return FNav->windowTitle().toStdString(); }
    // The settings file's line of the last saved layout (the settings file keeps
    // keys without the blanks a writer pads them with).
    std::string KeyLine() {
        const std::string ini = ReadAll(home.SettingsFile());
        const size_t at = ini.find("Last File Saved");
        return at == std::string::npos ? std::string() : ini.substr(at, ini.find("\r\n", at) - at);
    }
    // A plan with a user shape, the vessel symbol and a grid line.
    void Draw() {
        Plan().DrawLine(500000.001, 4500000.002, 500010, 4500010, UserShapeLayerIndex);
        Plan().DrawPolyline({{1, 1}, {2, 2}, {3, 1}}, VesselLayerIndex, true);
        Plan().DrawLine(0, 0, 0, 100, GridLayerIndex);
    }
};

TEST_F(FileCommands, SaveWritesTheDaysLayoutAndRemembersIt) {
    Draw();
    FNav->Save1->trigger();
    FNav->FinishSaves();
    const std::string path = home.Root() + "QJD/2026-01-15/QJD/2026-01-15 0930.qjd";
    ASSERT_TRUE(platform::FileExists(path));
    EXPECT_EQ(Count(VesselLayerIndex), 0);
    EXPECT_EQ(Count(GridLayerIndex), 0);
    EXPECT_EQ(Count(UserShapeLayerIndex), 1);
    EXPECT_NE(EventLog().find("Auto-saved: " + path), std::string::npos);
    EXPECT_EQ(KeyLine(), "Last File Saved=" + path);
    EXPECT_EQ(platform::IniFile().ReadString("FILE", "Last File Saved", ""), path);
    EXPECT_EQ(Title(), "Quarnel - " + path);

    // After midnight: the start date's folder, today's date in the name; the
    // tool button runs the same command, and the removed folder is made again.
    QDir(QString::fromStdString(DayLayoutFolder)).removeRecursively();
    clock.Set({2026, 1, 16, 0, 5, 0, 0});
    FNav->bSave->click();
    FNav->FinishSaves();
    const std::string next = home.Root() + "QJD/2026-01-15/QJD/2026-01-16 0005.qjd";
    EXPECT_TRUE(platform::FileExists(next));
    EXPECT_EQ(KeyLine(), "Last File Saved=" + next);

    // What was saved comes back at the next start, on the user-shape layer to draw on.
    TearDown();
    NavWindow::SetUp();
    FNav->FormShow();
    EXPECT_EQ(Title(), "Quarnel - " + next);
    EXPECT_EQ(Count(UserShapeLayerIndex), 1);
    EXPECT_EQ(Plan().CurrentLayer, UserShapeLayerIndex);
    EXPECT_EQ(CurrentFilePath, next);
    EXPECT_EQ(FNav->sStatusBar->PanelText(3).toStdString(), home.Root() + "QJD/2026-01-15/");
    EXPECT_EQ(Plan().Layers().front()->Name, "Default");
}

TEST_F(FileCommands, AFailedSaveIsReportedAndKeepsTheLastGoodLayout) {
    Draw();
    FNav->Save1->trigger();
    FNav->FinishSaves();
    const std::string path = home.Root() + "QJD/2026-01-15/QJD/2026-01-15 0930.qjd";
    const std::string good = ReadAll(path);
    ASSERT_FALSE(good.empty());
    for (int i = 0; i < 20000; ++i) Plan().DrawLine(i * 1.37, i * 2.91, i * 0.173, i * 5.3, UserShapeLayerIndex);
    clock.Advance(20000); // the same minute: the same file name
    {
        testing_support::FileSizeLimit diskFull(64 * 1024);
        FNav->Save1->trigger();
        FNav->FinishSaves();
    }
    EXPECT_EQ(ReadAll(path), good);
    EXPECT_EQ(KeyLine(), "Last File Saved=" + path);
    const std::string log = EventLog();
    EXPECT_EQ(log.find("Auto-saved: ", log.find("Auto-saved: ") + 1), std::string::npos);
    EXPECT_NE(log.find("Layout not saved: " + path), std::string::npos);
    EXPECT_EQ(MsgText(), "Layout not saved: " + path);
    EXPECT_TRUE(prompt.Texts("error").empty());

    // Save As to a place that cannot be written: the same report, the title kept.
    const std::string title = Title();
    prompt.files = {QString::fromStdString(home.Path("no/folder/x"))};
    FNav->SaveAs1->trigger();
    FNav->FinishSaves();
    EXPECT_EQ(Title(), title);
    EXPECT_NE(EventLog().find("Layout not saved: " + home.Path("no/folder/x.qjd")), std::string::npos);
    EXPECT_EQ(EventLog().find("Saved As: "), std::string::npos);
}

// The disk's work runs behind the GUI thread: each save writes the plan as it
// was when asked, saves asked while one runs follow in their order, what a save
// changes besides the file is done on the GUI thread, and Exit waits for the
// last one and saves once.
TEST_F(FileCommands, SavesRunOffTheGuiThreadInTheOrderAsked) {
    Draw();
    const std::string first = home.Root() + "QJD/2026-01-15/QJD/2026-01-15 0930.qjd";
    const std::string second = home.Root() + "QJD/2026-01-15/QJD/2026-01-15 0931.qjd";
    const std::string last = home.Root() + "QJD/2026-01-15/QJD/2026-01-15 0932.qjd";
    const std::string mine = home.Path("mine.qjd");
    FNav->Save1->trigger();
    Plan().DrawLine(1, 1, 2, 2, UserShapeLayerIndex); // after the save was asked
    prompt.files = {QString::fromStdString(mine)};
    FNav->SaveAs1->trigger();
    clock.Set({2026, 1, 15, 9, 31, 0, 0});
    FNav->Save1->trigger();
    // Nothing of the results before the GUI thread takes them.
    EXPECT_EQ(KeyLine(), "");
    EXPECT_EQ(EventLog().find("Auto-saved"), std::string::npos);
    ASSERT_TRUE(WaitFor([&] { return KeyLine() == "Last File Saved=" + second; }));
    const std::string log = EventLog();
    const size_t a = log.find("Auto-saved: " + first), b = log.find("Saved As: " + mine),
                 c = log.find("Auto-saved: " + second);
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(Title(), "Quarnel - " + second);
    for (const auto& [path, shapes] : {std::pair{first, 1}, {mine, 2}, {second, 2}}) {
        TCanvasModel back;
        ASSERT_TRUE(CadLoad(back, QString::fromStdString(path))) << path;
        EXPECT_EQ(back.LiveShapeCount(), shapes) << path;
    }

    clock.Set({2026, 1, 15, 9, 32, 0, 0});
    Plan().DrawLine(3, 3, 4, 4, UserShapeLayerIndex);
    FNav->Exit1->trigger();
    EXPECT_EQ(KeyLine(), "Last File Saved=" + last);
    TCanvasModel back;
    ASSERT_TRUE(CadLoad(back, QString::fromStdString(last)));
    EXPECT_EQ(back.LiveShapeCount(), 3);
    const std::string after = EventLog();
    EXPECT_EQ(after.find("Auto-saved: ", after.find("Auto-saved: " + last) + 1), std::string::npos) << "Exit saves once";
}

// Saves that have all finished by the time the GUI thread takes their results
// (a busy map tick, or the wait of Exit) are told in the order they were asked:
// the title, the remembered layout and the event log name the last save last.
TEST_F(FileCommands, ResultsTakenTogetherAreToldInTheOrderOfTheirSaves) {
    Draw();
    const std::string folder = home.Root() + "QJD/2026-01-15/QJD/2026-01-15 ";
    const std::string mine = home.Path("mine.qjd");
    struct Step {
        int minute;  // Save at 09:<minute>, or Save As when 0
    };
    const std::vector<std::vector<Step>> runs = {{{30}, {0}, {31}}, {{32}, {33}, {0}}, {{34}, {35}, {36}}};
    for (const auto& run : runs) {
        std::vector<std::string> told; // the event lines in the order asked
        std::string lastSave;
        for (const Step& s : run) {
            if (s.minute == 0) {
                prompt.files = {QString::fromStdString(mine)};
                FNav->SaveAs1->trigger();
                told.push_back("Saved As: " + mine);
            } else {
                clock.Set({2026, 1, 15, 9, s.minute, 0, 0});
                FNav->Save1->trigger();
                lastSave = folder + "09" + std::to_string(s.minute) + ".qjd";
                told.push_back("Auto-saved: " + lastSave);
            }
        }
        SCOPED_TRACE(told.back());
        const size_t from = EventLog().size();
        FNav->FinishSaves(); // every result at once
        const std::string log = EventLog().substr(from);
        size_t at = 0;
        for (const std::string& line : told) {
            const size_t found = log.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << " missing or out of order in:\n" << log;
            if (found != std::string::npos) at = found + line.size();
        }
        EXPECT_EQ(KeyLine(), "Last File Saved=" + lastSave);
        EXPECT_EQ(Title(), run.back().minute == 0 ? "Quarnel  <" + mine + ">" : "Quarnel - " + lastSave);
    }
}

// A plan large enough for the copy kept ready between saves (made on the worker,
// used again by each save, and given back there once the plan has outgrown it):
// every save writes the plan as it stood at the click, shapes drawn after it
// left out.
TEST_F(FileCommands, ACopyKeptReadySavesThePlanAsAtTheClick) {
    Draw();
    int drawn = 0;
    auto grow = [&](int shapes) {
        for (int i = 0; i < shapes; ++i, ++drawn)
            Plan().DrawPoint(500000.0 + drawn % 1000, 4500000.0 + drawn / 1000, UserShapeLayerIndex);
        FNav->PrepareLayoutCopy();
        FNav->FinishSaves(); // the copy is ready
    };
    grow(140000);
    for (int minute : {30, 31, 32}) {
        SCOPED_TRACE(minute);
        clock.Set({2026, 1, 15, 9, minute, 0, 0});
        FNav->Save1->trigger();
        const int atClick = Plan().LiveShapeCount();
        Plan().DrawLine(1, 1, 2, 2, UserShapeLayerIndex);
        Plan().DrawPolyline({{1, 1}, {2, 2}, {3, 1}}, VesselLayerIndex, true);
        FNav->FinishSaves();
        const std::string path = home.Root() + "QJD/2026-01-15/QJD/2026-01-15 09" + std::to_string(minute) + ".qjd";
        EXPECT_EQ(KeyLine(), "Last File Saved=" + path);
        TCanvasModel back;
        ASSERT_TRUE(CadLoad(back, QString::fromStdString(path)));
        EXPECT_EQ(back.LiveShapeCount(), atClick);
        grow(minute == 30 ? 100000 : 10); // past the copy's room, then within it
    }
}

TEST_F(FileCommands, SaveAsWritesTheChosenFileOnly) {
    Draw();
    FNav->Save1->trigger();
    FNav->FinishSaves();
    const std::string key = KeyLine();
    prompt.files = {QString::fromStdString(home.Path("mine"))};
    FNav->SaveAs1->trigger();
    FNav->FinishSaves();
    ASSERT_FALSE(prompt.log.empty());
    ASSERT_EQ(prompt.log.back().kind, "save");
    EXPECT_EQ(prompt.log.back().title, "Dialog Save");
    const std::string path = home.Path("mine.qjd");
    EXPECT_TRUE(platform::FileExists(path));
    EXPECT_EQ(Title(), "Quarnel  <" + path + ">");
    EXPECT_NE(EventLog().find("Saved As: " + path), std::string::npos);
    EXPECT_EQ(KeyLine(), key);

    // Cancelled: nothing at all.
    const std::string log = EventLog();
    FNav->SaveAs1->trigger();
    FNav->FinishSaves();
    EXPECT_EQ(EventLog(), log);
    EXPECT_EQ(Title(), "Quarnel  <" + path + ">");
}

// Layer names the reader trims ("Line 1 " is "Line 1") must not move the shapes
// of every later layer when the start-up reopens the layout.
TEST_F(FileCommands, TheStartUpPutsEveryShapeBackOnTheLayerOfItsName) {
    TCanvasModel saved;
    const char* const names[] = {"Line 1", "Line 1 ", "track_fix", "tolvex_usershape"};
    for (const char* name : names) saved.DrawPoint(1, 2, saved.LayerOpen(name));
    const std::string path = home.Path("before.qjd");
    ASSERT_TRUE(CadSave(saved, QString::fromStdString(path)));
    platform::IniFile().WriteString("FILE", "Last File Saved", path);

    TearDown();
    NavWindow::SetUp();
    FNav->FormShow();
    std::vector<std::string> on;
    for (const TKShape* s : Plan().Shapes())
        if (s) on.push_back(Plan().FindLayer(s->Layer)->Name.toStdString());
    EXPECT_EQ(on, (std::vector<std::string>{"Line 1", "Line 1", "track_fix", "tolvex_usershape"}));
}

TEST_F(FileCommands, NewAsksFirstAndKeepsTheLayers) {
    Draw();
    Plan().AddDepthLabel(1, 2, 3.5);
    Plan().AddEventLabel(1, 2, 7);
    const size_t layers = Plan().Layers().size();
    FNav->setWindowTitle("Quarnel - kept");
    prompt.answers = {platform::Answer::No};
    FNav->New1->trigger();
    EXPECT_EQ(prompt.Texts("ask"), std::vector<QString>{"Entire layout will be cleared! Continue?"});
    EXPECT_EQ(Plan().LiveShapeCount(), 3);
    EXPECT_EQ(EventLog().find("New layout"), std::string::npos);
    EXPECT_TRUE(prompt.Texts("error").empty());

    FNav->New1->trigger(); // answered Yes
    EXPECT_EQ(Plan().LiveShapeCount(), 0);
    EXPECT_TRUE(Plan().DepthLabels.empty());
    EXPECT_TRUE(Plan().EventLabels.empty());
    EXPECT_EQ(Plan().Layers().size(), layers);
    EXPECT_EQ(Plan().GetLayerAction(UserShapeLayerIndex), 15);
    EXPECT_EQ(Title(), "Quarnel - kept");
    EXPECT_NE(EventLog().find("New layout - cleared all shapes"), std::string::npos);
}

TEST_F(FileCommands, OpenMergesByLayerNameAndEmptiesTheVessel) {
    // A file whose layers stand in another order than the plan's.
    TCanvasModel other;
    const int vessel = other.LayerOpen("~~Tolvex Vessel");
    const int user = other.LayerOpen("tolvex_usershape");
    const int mine = other.LayerOpen("soundings 2025");
    other.DrawLine(1, 2, 3, 4, user);
    other.DrawPoint(5, 6, mine);
    other.DrawLine(7, 8, 9, 10, vessel);
    const std::string path = home.Path("data/proj/a.qjd");
    platform::MakeDirs(home.Path("data/proj"));
    ASSERT_TRUE(CadSave(other, QString::fromStdString(path)));

    Draw();
    const std::string title = Title();
    prompt.files = {QString::fromStdString(path)};
    FNav->bOpen->click();
    ASSERT_FALSE(prompt.log.empty());
    EXPECT_EQ(prompt.log.back().title, "Dialog Open");
    EXPECT_EQ(Count(UserShapeLayerIndex), 2);
    EXPECT_EQ(Count(VesselLayerIndex), 0);
    EXPECT_EQ(Count(Plan().LayerFindByName("soundings 2025")), 1);
    EXPECT_EQ(Plan().CurrentLayer, UserShapeLayerIndex);
    EXPECT_EQ(Plan().GetLayerAction(UserShapeLayerIndex), 15);
    EXPECT_EQ(CurrentFilePath, path);
    EXPECT_EQ(FNav->sStatusBar->PanelText(3).toStdString(), home.Path("data/"));
    EXPECT_NE(EventLog().find("Opened file: " + path), std::string::npos);
    EXPECT_EQ(Title(), title);
    EXPECT_EQ(KeyLine(), "");

    // Cancelled: nothing changes and nothing is shown.
    const int shapes = Plan().LiveShapeCount();
    FNav->Open1->trigger();
    EXPECT_EQ(Plan().LiveShapeCount(), shapes);
    EXPECT_TRUE(prompt.Texts("error").empty());
}

// An empty file or one shorter than the magic (what a save cut off by a full
// disk leaves) is no layout: Open and the start-up reopening say so, and the plan
// stays as it was instead of turning empty.
TEST_F(FileCommands, ALayoutShorterThanItsMagicIsRefused) {
    Plan().DrawLine(1, 2, 3, 4, UserShapeLayerIndex);
    Plan().DrawPoint(5, 6, UserShapeLayerIndex);
    const std::string plan = layoutfile::RecordText(Plan(), {});
    for (const std::string& bytes : {std::string(), std::string("QJD")}) {
        SCOPED_TRACE(bytes.size());
        const std::string path = home.Path("cut.qjd");
        testing_support::WriteAll(path, bytes);
        FMsg->Msg->clear();
        prompt.files = {QString::fromStdString(path)};
        FNav->Open1->trigger();
        EXPECT_EQ(MsgText(), "Layout not read completely: " + path);
        EXPECT_EQ(layoutfile::RecordText(Plan(), {}), plan);
        EXPECT_EQ(EventLog().find("Opened file: "), std::string::npos);

        // The same file named as the last saved layout at the next start.
        FMsg->Msg->clear();
        platform::IniFile().WriteString("FILE", "Last File Saved", path);
        FNav->FormShow();
        EXPECT_EQ(MsgText(), "Layout not read completely: " + path);
        EXPECT_EQ(layoutfile::RecordText(Plan(), {}), plan);
    }
}

// Save keeps the four sound-velocity lists while a profile is in use.
TEST_F(FileCommands, SaveWritesTheSoundVelocityListsWhileTheProfileIsUsed) {
    FNav->Save1->trigger();
    FNav->FinishSaves();
    const std::string base = home.Root() + "QJD/2026-01-15/SVP/2026-01-15";
    EXPECT_FALSE(platform::FileExists(base + " mSVPColumn.INI")); // no sound-velocity window

    fSVP = new TfSVP(FNav);
    fSVP->SetList(1, {"1.0 1500.1", "2.0 1500.2"});
    fSVP->SetList(2, {});
    fSVP->SetList(3, {"x"});
    fSVP->SetList(4, {"0 1500"});
    fSVP->cUseSVP->setChecked(false);
    FNav->Save1->trigger();
    FNav->FinishSaves();
    EXPECT_FALSE(platform::FileExists(base + " mSVPColumn.INI")); // not in use
    {
        // The box alone: its own check of the column is the window's business.
        const QSignalBlocker quiet(fSVP->cUseSVP);
        fSVP->cUseSVP->setChecked(true);
    }
    FNav->Save1->trigger();
    FNav->FinishSaves();
    EXPECT_EQ(ReadAll(base + " mRawSVData.INI"), "1.0 1500.1\r\n2.0 1500.2\r\n");
    EXPECT_TRUE(platform::FileExists(base + " mRawSVExtracted.INI"));
    EXPECT_EQ(ReadAll(base + " mRawSVExtracted.INI"), "");
    EXPECT_EQ(ReadAll(base + " mSortedAveragedSV.INI"), "x\r\n");
    EXPECT_EQ(ReadAll(base + " mSVPColumn.INI"), "0 1500\r\n");
}

// The questions whose Yes destroys what the operator made ask with No as the
// default: a stray Return keeps the plan, the tracks and the event numbering.
TEST_F(FileCommands, QuestionsThatDestroyAskWithNoAsTheDefault) {
    const std::vector<std::pair<const char*, std::function<void()>>> questions = {
        {"Entire layout will be cleared! Continue?", [] { FNav->New1->trigger(); }},
        {"User added shapes to be deleted! Continue?", [] { FNav->ToolButton11->click(); }},
        {"RTK fixed tracking points to be cleared. Continue?", [] { FNav->tbFixed->click(); }},
        {"Float/DGPS tracking points to be cleared. Continue?", [] { FNav->tbFloat->click(); }},
        {"Autonomous/no-fix tracking points to be cleared. Continue?", [] { FNav->tbAuto->click(); }},
        {"Event ID will restart from 1 again. Continue?", [] { FNav->btEventReset->click(); }},
    };
    for (const auto& [text, ask] : questions) {
        SCOPED_TRACE(text);
        prompt.log.clear();
        prompt.answers = {platform::Answer::No};
        ask();
        ASSERT_EQ(prompt.log.size(), 1u);
        EXPECT_EQ(prompt.log[0].text.toStdString(), text);
        EXPECT_EQ(prompt.log[0].byDefault, platform::Answer::No);
    }
}

// The same through Qt's own question box, as the operator meets it: Return
// presses No.
TEST_F(FileCommands, ReturnInTheRealQuestionBoxClearsNothing) {
    Draw();
    Plan().DrawPoint(500001, 4500001, TrackFixLayerIndex);
    Plan().DrawPoint(500002, 4500002, TrackFixLayerIndex);
    const int shapes = Plan().LiveShapeCount();
    platform::SetPrompt(nullptr); // the real question box; the fixture's prompt comes back below
    struct Asked {
        QString text;
        QString defaultButton;
    };
    std::vector<Asked> asked;
    // Answers the next question box with Return, sent where the key would go.
    auto pressReturnWhenAsked = [&] {
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [&asked, timer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            timer->stop();
            timer->deleteLater();
            asked.push_back({box->text(), box->defaultButton() ? box->defaultButton()->text() : QString()});
            QWidget* focus = box->focusWidget() ? box->focusWidget() : box;
            QTest::keyClick(focus, Qt::Key_Return);
        });
        timer->start(10);
    };
    pressReturnWhenAsked();
    FNav->New1->trigger();
    pressReturnWhenAsked();
    FNav->tbFixed->click();
    platform::SetPrompt(&prompt);

    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, "Entire layout will be cleared! Continue?");
    EXPECT_EQ(asked[1].text, "RTK fixed tracking points to be cleared. Continue?");
    for (const Asked& a : asked) EXPECT_EQ(QString(a.defaultButton).remove(u'&'), "No");
    EXPECT_EQ(Plan().LiveShapeCount(), shapes);
    EXPECT_EQ(Count(TrackFixLayerIndex), 2);
    EXPECT_EQ(EventLog().find("New layout"), std::string::npos);
    EXPECT_EQ(EventLog().find("Cleared RTK fixed tracklines"), std::string::npos);
}

// A last layout that is there but is no file is told at start as a damaged one
// is, or the exit save would take its place without a word; one that is simply
// gone is passed over.
TEST_F(FileCommands, TheStartUpTellsOfALastLayoutThatCannotBeRead) {
    ASSERT_TRUE(platform::MakeDirs(home.Path("a folder.qjd")));
    ASSERT_EQ(::symlink("loop2.qjd", home.Path("loop1.qjd").c_str()), 0);
    ASSERT_EQ(::symlink("loop1.qjd", home.Path("loop2.qjd").c_str()), 0);
    ASSERT_EQ(::symlink("gone.qjd", home.Path("dangling.qjd").c_str()), 0);
    const struct {
        std::string name;
        bool told;
    } cases[] = {{"a folder.qjd", true}, {"loop1.qjd", true}, {"missing.qjd", false}, {"dangling.qjd", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = home.Path(c.name);
        FMsg->Msg->clear();
        platform::IniFile().WriteString("FILE", "Last File Saved", path);
        FNav->FormShow();
        EXPECT_EQ(MsgText(), c.told ? "Layout not read completely: " + path : std::string());
        EXPECT_EQ(Title(), "Quarnel - " + path);
    }
}

} // namespace
