/*
 * Checks three startup pieces, each against a temporary home so that settings and folders land in
 * a throwaway root. The first piece is the day folders and event logs, driven by a fake clock. The
 * second is saving and restoring a window's placement through the ini file, including clamping to
 * the primary screen. The third is reading the overlay values and theme name from the settings
 * file and applying a theme. InitDayFolders has to run before the day folder names or the event
 * log are used, and any hook or theme a test changes is put back before it ends.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/Startup.h"
#include "canvas/DisplaySettings.h"
#include "frame/FormPlacement.h"
#include "frame/Themes.h"
#include "platform/DayFolders.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace testing_support;

TEST(DayFolders, NamesKeepTheStartDateAndEventLogTakesTheWriteDate) {
    TempHome home;
    // The clock starts at 23:59:59.500 so that an advance of 600 500 ms lands exactly on
    // 00:10:00.000 of the next day: 0.5 s to midnight plus 10 min 0.5 s.
    platform::FakeClock clock({2026, 1, 15, 23, 59, 59, 500});
    platform::ScopedClock use(&clock);
    // InitDayFolders takes the names from the clock at this moment, so DayRootFolder and
    // DayCoordinatesFile keep the 15th even after the clock passes midnight.
    InitDayFolders();
    EXPECT_EQ(DayRootFolder, home.Root() + "QJD/2026-01-15/");
    EXPECT_EQ(DayCoordinatesFile, home.Root() + "QJD/2026-01-15/LOG/2026-01-15 Coordinates.csv");
    // Creates all six subfolders under the start day's root.
    CreateStartupDayFolders();
    for (const char* sub : {"QJD", "LOG", "XYZ", "SVP", "JPG", "MP4"})
        EXPECT_TRUE(platform::DirExists(DayRootFolder + sub)) << sub;

    // DayEventLogFile is asked again for each append, so it follows the clock's current date,
    // unlike the frozen names.
    ASSERT_TRUE(AppendAutoEvent("before", DayEventLogFile()));
    clock.Advance(600 * 1000 + 500); // 00:10 on the next day
    EXPECT_EQ(TodayString(), "2026-01-16");
    EXPECT_EQ(NowHourMinute(), "0010");
    // Each entry starts with CR LF and carries the date plus a nine-digit HHMMSSmmm time. A tab
    // inside the text is kept and a newline becomes CR LF, as the expected file contents show.
    ASSERT_TRUE(AppendAutoEvent("after\tmidnight\nsecond line", DayEventLogFile()));
    EXPECT_EQ(ReadAll(DayLogFolder + "2026-01-15 Events.log"), "\r\nAuto Event:\t2026-01-15 235959500\tbefore");
    EXPECT_EQ(ReadAll(DayLogFolder + "2026-01-16 Events.log"),
              "\r\nAuto Event:\t2026-01-16 001000000\tafter\tmidnight\r\nsecond line");
    // The frozen names do not move on.
    EXPECT_EQ(DayCoordinatesFile, home.Root() + "QJD/2026-01-15/LOG/2026-01-15 Coordinates.csv");

    // EnsureDayFolders works on the current date's root and makes only QJD, LOG and SVP there, as
    // the missing XYZ shows.
    EnsureDayFolders();
    for (const char* sub : {"QJD", "LOG", "SVP"}) EXPECT_TRUE(platform::DirExists(home.Root() + "QJD/2026-01-16/" + sub));
    EXPECT_FALSE(platform::DirExists(home.Root() + "QJD/2026-01-16/XYZ"));
}

TEST(DayFolders, EventLineAtMidnightKeepsItsTime) {
    TempHome home;
    // At exactly midnight the time field is written as nine zeros rather than dropped.
    platform::FakeClock clock({2026, 1, 16, 0, 0, 0, 0});
    platform::ScopedClock use(&clock);
    InitDayFolders();
    std::string f = home.Path("e.log");
    AppendAutoEvent("x", f);
    EXPECT_EQ(ReadAll(f), "\r\nAuto Event:\t2026-01-16 000000000\tx");
}

TEST(DayFolders, AnEventLogThatCannotBeWrittenIsReportedOnceAndItsFolderMadeAgain) {
    TempHome home;
    InitDayFolders();
    std::vector<std::string> reports;
    // The reporter collects messages in place of any prompt; it is cleared at the end because it
    // holds a reference to this test's local vector.
    SetEventLogFailureReporter([&](const std::string& m) { reports.push_back(m); });
    // A file where the folder should be: nothing can be written below it.
    const std::string blocked = home.Path("blocked");
    { std::ofstream(blocked) << "x"; }
    // The parent of this path is a regular file, so neither the folder nor the log can be created.
    const std::string f = blocked + "/e.log";
    EXPECT_FALSE(AppendAutoEvent("one", f));
    EXPECT_FALSE(AppendAutoEvent("two", f));
    // Two failures in a row give one report, and that report quotes the first event's text.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("\"one\""), std::string::npos) << reports[0];
    // Once writing works again a later failure is news again.
    std::remove(blocked.c_str());
    // Removing the blocking file lets the append make the folder and succeed. That success makes
    // the next failure ("four") reportable again, so the count reaches two.
    EXPECT_TRUE(AppendAutoEvent("three", f)); // the folder is made again
    EXPECT_NE(ReadAll(f).find("\tthree"), std::string::npos);
    { std::filesystem::remove_all(blocked); std::ofstream(blocked) << "x"; }
    EXPECT_FALSE(AppendAutoEvent("four", f));
    EXPECT_EQ(reports.size(), 2u);
    SetEventLogFailureReporter({});
}

TEST(FormPlacement, RoundTripAndScreenChecks) {
    TempHome home;
    QWidget w;
    w.setObjectName("Offsets");
    w.resize(300, 200);
    w.move(40, 50);
    w.show();
    // Placement is stored under a section named by objectName. A normal window saves WindowState
    // 0, and Width is taken from the frame geometry.
    SaveFormPlacement(&w);
    platform::IniFile ini;
    EXPECT_EQ(ini.ReadInteger("Offsets", "WindowState", -1), 0);
    EXPECT_EQ(ini.ReadInteger("Offsets", "Width", -1), w.frameGeometry().width());

    const QSize screen = QGuiApplication::primaryScreen()->size();
    struct Case {
        int left, top, expLeft, expTop;
    };
    // Each axis is checked on its own. A negative position goes to 0, and a left edge at exactly
    // the screen width goes to 0 while width - 1 stays. A top at the screen height goes to 0 while
    // its left of 10 is kept.
    const Case cases[] = {{-8, -8, 0, 0}, {120, 80, 120, 80}, {screen.width(), 10, 0, 10},
                          {screen.width() - 1, 10, screen.width() - 1, 10}, {10, screen.height(), 10, 0}};
    for (const auto& c : cases) {
        ini.WriteInteger("Offsets", "Left", c.left);
        ini.WriteInteger("Offsets", "Top", c.top);
        // Width is set to 999 on every pass, but with false as the second argument the size is not
        // restored, so the width stays 300.
        ini.WriteInteger("Offsets", "Width", 999);
        LoadFormPlacement(&w, false);
        EXPECT_EQ(w.frameGeometry().left(), c.expLeft) << c.left;
        EXPECT_EQ(w.frameGeometry().top(), c.expTop) << c.top;
        EXPECT_EQ(w.width(), 300); // size not restored
    }
    ini.WriteInteger("Offsets", "Width", 420);
    ini.WriteInteger("Offsets", "Height", 260);
    // With true, the stored size is applied as well.
    LoadFormPlacement(&w, true);
    EXPECT_EQ(w.frameGeometry().width(), 420);

    // WindowState 2 maximizes the window.
    ini.WriteInteger("Offsets", "WindowState", 2);
    ini.WriteInteger("Offsets", "Left", 77);
    LoadFormPlacement(&w, false);
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);

    // A widget with no saved section is moved to 0,0 even though it was placed at 30,30.
    QWidget fresh;
    fresh.setObjectName("Nowhere");
    fresh.move(30, 30);
    LoadFormPlacement(&fresh, true);
    EXPECT_EQ(fresh.frameGeometry().topLeft(), QPoint(0, 0));
}

TEST(Startup, ValuesAndThemeFromTheSettingsFile) {
    TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt use(&prompt);
    {
        // The font size is set to 7 first, so the expected 40 shows that reading with no settings
        // file writes the default over it.
        DisplaySettings = TDisplaySettings{};
        DisplaySettings.OverlayFontSize = 7;
        auto v = ReadStartupValues();
        EXPECT_EQ(v.themeName, "Light");
        EXPECT_EQ(DisplaySettings.OverlayFontSize, 40);
        EXPECT_EQ(DisplaySettings.OverlayDepthColor, 0x800000);
        EXPECT_EQ(DisplaySettings.OverlaySpeedColor, 0);
    }
    // "abc" is not a number, so the font size keeps the default 40, while DepthColor 255 is taken.
    // The theme name is kept in v for the checks below.
    WriteAll(home.SettingsFile(), "[OVERLAY_SETTINGS]\r\nFontSize=abc\r\nDepthColor=255\r\n[APPLICATION]\r\nThemeStyle=carbon\r\n");
    auto v = ReadStartupValues();
    EXPECT_EQ(DisplaySettings.OverlayFontSize, 40);
    EXPECT_EQ(DisplaySettings.OverlayDepthColor, 255);
    WriteAll(home.SettingsFile(), "[OVERLAY_SETTINGS]\r\nFontSize=25\r\n");
    ReadStartupValues();
    EXPECT_EQ(DisplaySettings.OverlayFontSize, 25);

    QString why;
    // The lower-case "carbon" from the file is accepted, and the active name is reported as
    // "Carbon".
    EXPECT_TRUE(ApplyStartupTheme(QString::fromStdString(v.themeName), &why));
    EXPECT_EQ(ActiveThemeName(), "Carbon");
    // "Quarnel - Default" returns true with an empty reason, yet the active name stays "Carbon".
    EXPECT_TRUE(ApplyStartupTheme("Quarnel - Default", &why));
    EXPECT_EQ(ActiveThemeName(), "Carbon");
    EXPECT_EQ(why, "");
    // The same name in lower case fails and names the style in the reason. The active theme is
    // untouched.
    EXPECT_FALSE(ApplyStartupTheme("quarnel - default", &why));
    EXPECT_EQ(why, "Style 'quarnel - default' not found");
    EXPECT_EQ(ActiveThemeName(), "Carbon");
    EXPECT_FALSE(ApplyStartupTheme("", &why));
    EXPECT_EQ(why, "Style '' not found");
    // Failures are reported only through the reason string; nothing reaches the prompt.
    EXPECT_TRUE(prompt.log.empty()); // the caller tells the operator
    EXPECT_EQ(ThemeNames().size(), 36);
    // Light is put back so later tests start from the same palette.
    ApplyTheme("Light");
}
