// The theme window against the program's windows: previews applied to every
// window and to the plan, Cancel, Save & Exit, the frame's close, a settings file
// that cannot be written, and the shallow alarm.
#include "NavTestSupport.h"

#include "app/Startup.h"
#include "canvas/TolvexCanvas.h"
#include "frame/Themes.h"
#include "frame/uTheme.h"
#include "survey/Bathymetry.h"
#include "survey/NavsetColorBox.h"
#include "survey/UGPS.h"
#include "survey/unavset.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <filesystem>

using namespace navtest;
using testing_support::ReadAll;
using testing_support::WriteAll;

namespace {

// The 36 names in the exact order the list must show them. The test at 172 compares item by item
// and 196 checks the count, so a new theme must be added here in its place.
const char* const kNames[] = {
    "Windows",          "Amakrits",         "Amethyst Kamri",      "Aqua Graphite",   "Aqua Light Slate",
    "Auric",            "Carbon",           "Charcoal Dark Slate", "Cobalt XEMedia",  "Cyan Dusk",
    "Cyan Night",       "Emerald Light Slate", "Glossy",           "Glow",            "Golden Graphite",
    "Iceberg Classico", "Lavender Classico", "Light",              "Luna",            "Obsidian",
    "Onyx Blue",        "Ruby Graphite",    "Sapphire Kamri",      "Silver",          "Sky",
    "Slate Classico",   "Smokey Quartz Kamri", "Tablet Dark",      "Tablet Light",    "Turquoise Gray",
    "Windows10",        "Windows10 Blue",   "Windows10 Dark",      "Windows10 Green", "Windows10 Purple",
    "Windows10 SlateGray"};

// 0x00BBGGRR, worked out here rather than through the program's helper.
TColor Bgr(const QColor& c) { return static_cast<TColor>(c.blue() << 16 | c.green() << 8 | c.red()); }

// Settings written before each test. Tests that must store nothing compare the file byte for byte
// with this text, CRLF endings included. Save & Exit may change only ThemeStyle, keeping Other and
// the SETTINGS section as they are.
const char kIni[] = "[APPLICATION]\r\nThemeStyle=Light\r\nOther=1\r\n[SETTINGS]\r\nLanguage=en\r\n";

class ThemeWindow : public NavWindow {
protected:
    void SetUp() override {
        // Applied before the settings and windows are made, since the look is process-wide and
        // would otherwise carry over from the previous test.
        ApplyTheme("Windows");
        WriteAll(home.SettingsFile(), kIni);
        NavWindow::SetUp();
        // All four are children of FNav, so NavWindow::TearDown deleting the main window takes
        // them along. The globals are then cleared by hand so no later test holds a dangling
        // pointer.
        Navset = new TNavset(FNav);
        FGPS = new TFGPS(FNav);
        Offsets = new TOffsets(FNav);
        fTheme = new TfTheme(FNav);
        FNav->show();
        // PlanPixel samples the back buffer at (3,3), so the canvas must be laid out wider and
        // taller than that before anything renders.
        ASSERT_TRUE(WaitFor([] { return FNav->fcad->width() > 10 && FNav->fcad->height() > 10; }));
    }
    void TearDown() override {
        NavWindow::TearDown(); // the other windows are its children
        Navset = nullptr;
        FGPS = nullptr;
        Offsets = nullptr;
        fTheme = nullptr;
        ApplyTheme("Windows");
    }
    // Opens the window as the menu item does.
    void Open() {
        // Triggering the menu action, rather than calling show(), also exercises whatever the
        // action does before showing the window.
        FNav->themeSelection1->trigger();
        ASSERT_TRUE(fTheme->isVisible());
    }
    // Exactly one exact match is required. The item is scrolled into view first because the click
    // goes to its visual rectangle, which is only on the viewport when the item is visible.
    void Click(const QString& name) {
        const auto found = fTheme->lbThemeList->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        fTheme->lbThemeList->scrollToItem(found[0]);
        QTest::mouseClick(fTheme->lbThemeList->viewport(), Qt::LeftButton, {},
                          fTheme->lbThemeList->visualItemRect(found[0]).center());
    }
    QColor PlanPixel() {
        // Renders first so the pixel shows the current BackColor and not an older frame.
        FNav->fcad->RenderIfNeeded();
        return FNav->fcad->BackBuffer.pixelColor(3, 3);
    }
    std::string Ini() { return ReadAll(home.SettingsFile()); }
};

// Opening only reflects the active look: the palette and the teal plan set at 174 must come
// through untouched, with "Light" selected.
TEST_F(ThemeWindow, OpensOnTheActiveLookAndAppliesNothing) {
    ApplyTheme("Light");
    FNav->fcad->SetBackColor(clTeal);
    const QPalette before = QApplication::palette();
    Open();
    QStringList shown;
    for (int i = 0; i < fTheme->lbThemeList->count(); ++i) shown << fTheme->lbThemeList->item(i)->text();
    QStringList expected;
    for (const char* n : kNames) expected << QString::fromLatin1(n);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(fTheme->lInfo->text(), "Available themes: 36. Select to preview.");
    ASSERT_NE(fTheme->lbThemeList->currentItem(), nullptr);
    EXPECT_EQ(fTheme->lbThemeList->currentItem()->text(), "Light");
    EXPECT_EQ(ActiveThemeName(), "Light");
    EXPECT_EQ(QApplication::palette(), before);
    EXPECT_EQ(FNav->fcad->BackColor, clTeal);
    EXPECT_EQ(fTheme->windowTitle(), "Theme Selection");
    EXPECT_EQ(fTheme->size(), QSize(320, 612));
    EXPECT_TRUE(fTheme->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(fTheme->isModal());

    // Shown again: the list is filled afresh, not doubled.
    fTheme->close();
    // Reopening refills the list, so the count stays 36 rather than 72.
    Open();
    EXPECT_EQ(fTheme->lbThemeList->count(), 36);
}

TEST_F(ThemeWindow, EveryLookReachesTheWindowsAndThePlan) {
    Open();
    for (const char* n : kNames) {
        const QString name = QString::fromLatin1(n);
        SCOPED_TRACE(n);
        Click(name);
        EXPECT_EQ(ActiveThemeName(), name);
        const QColor panel = QApplication::palette().color(QPalette::Window);
        // The platform's own look leaves the navigation settings window its white.
        const QColor navset = name == "Windows" ? QColor(Qt::white) : panel;
        // The windows hear of a new palette through posted events.
        const auto windowColours = [&] {
            return std::vector<QColor>{FNav->palette().color(QPalette::Window),
                                       Offsets->palette().color(QPalette::Window),
                                       Navset->palette().color(QPalette::Window),
                                       FGPS->palette().color(QPalette::Window)};
        };
        const std::vector<QColor> expected{panel, panel, navset, panel};
        // The result is ignored on purpose, so the EXPECT on the next line reports which colours
        // differ instead of a bare timeout.
        WaitFor([&] { return windowColours() == expected; });
        EXPECT_EQ(windowColours(), expected);
        // BackColor is in 0x00BBGGRR order, so the panel colour is converted by Bgr. For Cobalt
        // XEMedia the panel is red 0x1F, green 0x35 and blue 0x50, which gives the 0x50351F
        // checked at 223.
        EXPECT_EQ(FNav->fcad->BackColor, Bgr(panel));
        EXPECT_EQ(PlanPixel(), panel);
    }
    Click("Cobalt XEMedia");
    EXPECT_EQ(FNav->fcad->BackColor, 0x50351Fu);
    EXPECT_EQ(PlanPixel(), QColor(0x1F, 0x35, 0x50));
}

// Cancel must restore both the theme and the background chosen in the navigation settings (teal),
// not the theme's panel colour, and must leave the settings file untouched.
TEST_F(ThemeWindow, CancelPutsBackTheLookAndThePlanColourOfTheShow) {
    ApplyTheme("Light");
    // A background chosen in the navigation settings.
    Navset->fcadColor->SetSelected(clTeal);
    // Calls the change handler as the colour box would, so teal is taken as the operator's own
    // choice.
    Navset->fcadColorChange();
    ASSERT_EQ(FNav->fcad->BackColor, clTeal);
    Open();
    Click("Carbon");
    EXPECT_EQ(ActiveThemeName(), "Carbon");
    EXPECT_EQ(FNav->fcad->BackColor, 0x1E1E1Eu);
    fTheme->bCancel->click();
    EXPECT_EQ(ActiveThemeName(), "Light");
    EXPECT_EQ(FNav->fcad->BackColor, clTeal);
    EXPECT_EQ(PlanPixel(), platform::ToQColor(clTeal));
    EXPECT_FALSE(fTheme->isVisible());
    EXPECT_EQ(Ini(), kIni);
}

// Closing by the frame or by Esc is neither Cancel nor save: the previewed look stays for this
// run, the file keeps its old bytes, and reopening selects the active look.
TEST_F(ThemeWindow, TheFramesCloseAndEscKeepThePreviewForThisRunOnly) {
    ApplyTheme("Light");
    Open();
    Click("Carbon");
    fTheme->close();
    EXPECT_FALSE(fTheme->isVisible());
    EXPECT_EQ(ActiveThemeName(), "Carbon");
    EXPECT_EQ(Ini(), kIni);

    Open();
    EXPECT_EQ(fTheme->lbThemeList->currentItem()->text(), "Carbon");
    Click("Luna");
    QTest::keyClick(fTheme->lbThemeList, Qt::Key_Escape);
    EXPECT_FALSE(fTheme->isVisible());
    EXPECT_EQ(ActiveThemeName(), "Luna");
    EXPECT_EQ(Ini(), kIni);
}

TEST_F(ThemeWindow, SaveAndExitStoresTheLookForTheNextStart) {
    ApplyTheme("Light");
    Open();
    Click("Carbon");
    fTheme->bSaveExit->click();
    EXPECT_FALSE(fTheme->isVisible());
    EXPECT_EQ(ActiveThemeName(), "Carbon");
    EXPECT_EQ(Ini(), "[APPLICATION]\r\nThemeStyle=Carbon\r\nOther=1\r\n[SETTINGS]\r\nLanguage=en\r\n");

    ApplyTheme("Light");
    // Reads the stored name back through the start-up path, as the next run would.
    ApplyStartupTheme(QString::fromStdString(ReadStartupValues().themeName));
    EXPECT_EQ(ActiveThemeName(), "Carbon");
}

TEST_F(ThemeWindow, TheArrowKeysPreviewAndSaveStoresTheLookOnScreen) {
    ApplyTheme("Light");
    Open();
    fTheme->lbThemeList->setFocus();
    // Down moves from "Light" to the next name in kNames, "Luna", and previews it at once.
    QTest::keyClick(fTheme->lbThemeList, Qt::Key_Down);
    EXPECT_EQ(ActiveThemeName(), "Luna");
    EXPECT_EQ(FNav->fcad->BackColor, Bgr(QColor(0xEC, 0xE9, 0xD8)));
    // Enter in the list stores nothing: only the button does.
    QTest::keyClick(fTheme->lbThemeList, Qt::Key_Return);
    EXPECT_TRUE(fTheme->isVisible());
    EXPECT_EQ(Ini(), kIni);
    fTheme->bSaveExit->click();
    EXPECT_NE(Ini().find("ThemeStyle=Luna\r\n"), std::string::npos) << Ini();
}

// Write permission is taken from the settings file, so saving must report one error naming the
// file and keep the window open. Permission is given back at 303.
TEST_F(ThemeWindow, ASettingsFileThatCannotBeWrittenKeepsTheWindowOpen) {
    ApplyTheme("Light");
    namespace fs = std::filesystem;
    fs::permissions(home.SettingsFile(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Open();
    Click("Carbon");
    fTheme->bSaveExit->click();
    EXPECT_EQ(prompt.Texts("error"),
              std::vector<QString>{QString::fromStdString("Unable to write to " + home.SettingsFile())});
    EXPECT_TRUE(fTheme->isVisible());
    EXPECT_EQ(Ini(), kIni);
    fs::permissions(home.SettingsFile(), fs::perms::owner_write, fs::perm_options::add);
}

TEST_F(ThemeWindow, ThePlatformsOwnLookStartsThePlanWhiteAndIsSelected) {
    // "Quarnel - Default" names the platform's own look. It must raise no warning, start the plan
    // white and select "Windows" in the list.
    WriteAll(home.SettingsFile(), "[APPLICATION]\r\nThemeStyle=Quarnel - Default\r\n");
    ApplyStartupTheme(QString::fromStdString(ReadStartupValues().themeName));
    EXPECT_TRUE(prompt.log.empty());
    EXPECT_EQ(FNav->fcad->BackColor, clWhite);
    Open();
    EXPECT_EQ(fTheme->lbThemeList->currentItem()->text(), "Windows");
    EXPECT_EQ(FNav->fcad->BackColor, clWhite);
}

// While real time is on, a red plan is the shallow alarm, so a preview and Cancel must both leave
// BackColor red.
TEST_F(ThemeWindow, TheShallowAlarmStaysRedThroughPreviewAndCancel) {
    ApplyTheme("Light");
    FNav->fcad->SetBackColor(clTeal);
    FNav->Realtime->setChecked(true); // the button's state only: no ports are opened
    FNav->fcad->SetBackColor(clRed);  // as the sounder handler paints shallow water
    Open();
    Click("Carbon");
    EXPECT_EQ(ActiveThemeName(), "Carbon");
    EXPECT_EQ(FNav->fcad->BackColor, clRed);
    fTheme->bCancel->click();
    EXPECT_EQ(ActiveThemeName(), "Light");
    EXPECT_EQ(FNav->fcad->BackColor, clRed);

    // With real time stopped the red is no alarm any more: a preview repaints it.
    FNav->Realtime->setChecked(false);
    Open();
    Click("Carbon");
    EXPECT_EQ(FNav->fcad->BackColor, 0x1E1E1Eu);
}

} // namespace
