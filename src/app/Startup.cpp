/*
 * Runs the program's start-up. `QuarnelMain` reads the theme name and overlay settings before the
 * application object exists, then creates the windows through a fixed, ordered list of steps. Each
 * step holds a window's name, a getter for its program-wide pointer, a maker that sets that
 * pointer, and a reset that clears it. Any exception during theme, window creation or the event
 * loop is shown to the user and gives exit code 1.
 */
#include "app/Startup.h"

#include "canvas/DisplaySettings.h"
#include "frame/About.h"
#include "frame/Themes.h"
#include "frame/uTheme.h"
#include "navigation/NavLinks.h"
#include "navigation/RealtimeData.h"
#include "navigation/URunlines.h"
#include "navigation/UMsg.h"
#include "navigation/uCanvas.h"
#include "navigation/uJoystick.h"
#include "navigation/unavigation.h"
#include "platform/Application.h"
#include "platform/DayFolders.h"
#include "platform/Formats.h"
#include "platform/Guard.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "platform/ShutdownSignals.h"
#include "platform/TextFile.h"
#include "navigation/Screenshots.h"
#include "receivers/uNTRIPSettings.h"
#include "receivers/uRTCMParsing.h"
#include "survey/Bathymetry.h"
#include "survey/Latency.h"
#include "survey/UGPS.h"
#include "survey/UShape.h"
#include "survey/unavset.h"
#include "survey/uSVP.h"
#include "survey/uSVPGraph.h"

#include <cstdio>
#include <functional>

// Only the theme name is returned; the overlay values go straight into the global
// `DisplaySettings`. The font size is read as text, so a non-numeric entry falls back to 40.
// Exceptions are not caught here: `QuarnelMain` prints them and exits with 1.
StartupValues ReadStartupValues() {
    platform::IniFile ini;
    StartupValues v;
    v.themeName = ini.ReadString("APPLICATION", "ThemeStyle", "Light");
    DisplaySettings.OverlayFontSize =
        platform::StrToIntDef(ini.ReadString("OVERLAY_SETTINGS", "FontSize", "40"), 40);
    DisplaySettings.OverlayDepthColor = ini.ReadInteger("OVERLAY_SETTINGS", "DepthColor", clNavy);
    DisplaySettings.OverlaySpeedColor = ini.ReadInteger("OVERLAY_SETTINGS", "SpeedColor", clBlack);
    return v;
}

namespace {

// One step that makes a window and sets its program-wide pointer; `after` runs
// once the pointer is set (a hook-up that reads the pointer).
template <class W, class Make>
WindowStep Step(const char* name, W*& pointer, Make make, void (*after)() = nullptr) {
    // The lambdas hold a reference to the program-wide pointer itself, so the getter always sees
    // its current value and the reset clears the real variable.
    return {name, [&pointer] { return static_cast<QWidget*>(pointer); },
            [&pointer, make, after] {
                // The pointer is assigned before `after` runs, so a hook such as
                // `UseSoundVelocityWindow` can already read it.
                pointer = make();
                if (after) after();
            },
            [&pointer] { pointer = nullptr; }};
}

} // namespace

// The list is built once, on the first call, and every later call returns that same list.
const std::vector<WindowStep>& WindowSteps() {
    // The order matters: each window's creation may rely on the ones before it.
    static const std::vector<WindowStep> steps = {
        Step("FNav", FNav, [] { return new TFNav(); }),
        Step("Navset", Navset, [] {
            // This window is shown as soon as it is made; the others are left hidden here.
            auto* w = new TNavset(FNav);
            w->show();
            return w;
        }),
        Step("FShape", FShape, [] { return new TFShape(FNav); }),
        Step("FGPS", FGPS, [] { return new TFGPS(FNav); }),
        Step("fRealtime", fRealtime, [] { return new TfRealtime(FNav); }),
        Step("FMsg", FMsg, [] { return new TFMsg(FNav); }),
        Step("Offsets", Offsets, [] { return new TOffsets(FNav); }),
        Step("formAbout", formAbout, [] { return new TformAbout(FNav); }),
        // Each sounding is corrected with the column line at its depth while the
        // window's profile is in use.
        Step("fSVP", fSVP, [] { return new TfSVP(FNav); }, &NavLinks::UseSoundVelocityWindow),
        Step("fRunline1", fRunline1, [] { return new TfRunline1(FNav); }),
        Step("fLatency", fLatency, [] { return new TfLatency(FNav); }),
        Step("fWaterfal", fWaterfal, [] { return new TfWaterfal(FNav); }),
        Step("fTheme", fTheme, [] { return new TfTheme(FNav); }),
        Step("fJoystick", fJoystick, [] { return new TfJoystick(FNav); }),
        Step("fSVPGraph", fSVPGraph, [] { return new TfSVPGraph(fSVP ? static_cast<QWidget*>(fSVP) : FNav); }),
        Step("frmNTRIPSettings", frmNTRIPSettings, [] { return new TfrmNTRIPSettings(FNav); }),
        // Owned by the application, not by a window.
        Step("fRTCMParsing", fRTCMParsing, [] { return new TfRTCMParsing(nullptr); }),
    };
    return steps;
}

void CreateWindows() {
    // Each maker runs through `platform::Guarded`, in list order. `fSVPGraph` falls back to `FNav`
    // as its parent when `fSVP` is still null.
    for (const WindowStep& step : WindowSteps()) platform::Guarded(step.make);
}

// A theme that cannot be applied only brings up a warning; start-up goes on.
void ApplyThemeOfSettings(const std::string& themeName) {
    QString why;
    if (!ApplyStartupTheme(QString::fromStdString(themeName), &why))
        platform::GetPrompt().Warning(QStringLiteral("Quarnel"), why);
}

void RemoveStaleSaves() {
    std::vector<std::string> folders = {platform::ProgramDir(), platform::BesideProgram("Languages/"),
                                        DayLayoutFolder, DaySVPFolder, DayLogFolder,
                                        screenshots::Folder(DayLogFolder)};
    // A failure to read the settings is swallowed, so the other folders are still cleaned.
    try {
        // Exit's save of an earlier day lies in that day's folder.
        const std::string last = platform::IniFile().ReadString("FILE", "Last File Saved", "");
        const size_t slash = last.rfind('/');
        // For "/data/day/a.qjd", rfind gives the last '/' and "/data/day/" is added. A name with
        // no '/' adds nothing.
        if (slash != std::string::npos) folders.push_back(last.substr(0, slash + 1));
    } catch (...) {
    }
    for (const std::string& folder : folders) platform::RemoveStaleTemporaries(folder);
}

int QuarnelMain(int argc, char** argv) {
    platform::InstallFatalReporting();
    InitDayFolders();
    // This runs after `InitDayFolders`, so the day folder values are set by the time they are
    // listed.
    RemoveStaleSaves();
    StartupValues values;
    try {
        // The settings are read before the application object is made; on failure the message goes
        // to stderr.
        values = ReadStartupValues();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Quarnel: %s\n", e.what());
        return 1;
    }
    platform::GuardedApplication app(argc, argv);
    platform::UseCNumericLocale();
    QCoreApplication::setApplicationName(QStringLiteral("Quarnel"));
    // Early, so that a session ending during start-up still gets the shutdown
    // save: the event loop hands the signal over once the windows exist.
    platform::RunOnShutdownSignals([] {
        // Closing the main window sends a session end through its own close path. Before that
        // window exists, the event loop is simply quit.
        if (FNav) FNav->close();
        else QCoreApplication::quit();
    });
    // Closing the last visible window does not end the event loop on its own.
    app.setQuitOnLastWindowClosed(false);
    int rc = 0;
    try {
        ApplyThemeOfSettings(values.themeName);
        CreateWindows();
        // `CreateWindows` can finish without setting `FNav`, so this check turns that into the
        // error path below.
        if (!FNav) throw std::runtime_error("The main window could not be created");
        FNav->show();
        rc = app.exec();
    } catch (const std::exception& e) {
        platform::ShowErrorText(e.what());
        return 1;
    } catch (...) {
        // An exception of unknown type is reported with empty text.
        platform::ShowErrorText("");
        return 1;
    }
    return rc;
}
