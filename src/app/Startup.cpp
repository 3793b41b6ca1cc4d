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

void CreateWindows() {
    // The order matters: each window's creation may rely on the ones before it.
    const std::function<void()> steps[] = {
        [] { FNav = new TFNav(); },
        [] { Navset = new TNavset(FNav); Navset->show(); },
        [] { FShape = new TFShape(FNav); },
        [] { FGPS = new TFGPS(FNav); },
        [] { fRealtime = new TfRealtime(FNav); },
        [] { FMsg = new TFMsg(FNav); },
        [] { Offsets = new TOffsets(FNav); },
        [] { formAbout = new TformAbout(FNav); },
        [] {
            fSVP = new TfSVP(FNav);
            // Each sounding is corrected with the column line at its depth while
            // the window's profile is in use.
            NavLinks::UseSoundVelocityWindow();
        },
        [] { fRunline1 = new TfRunline1(FNav); },
        [] { fLatency = new TfLatency(FNav); },
        [] { fWaterfal = new TfWaterfal(FNav); },
        [] { fTheme = new TfTheme(FNav); },
        [] { fJoystick = new TfJoystick(FNav); },
        [] { fSVPGraph = new TfSVPGraph(fSVP ? static_cast<QWidget*>(fSVP) : FNav); },
        [] { frmNTRIPSettings = new TfrmNTRIPSettings(FNav); },
        // Owned by the application, not by a window.
        [] { fRTCMParsing = new TfRTCMParsing(nullptr); },
    };
    for (const auto& step : steps) platform::Guarded(step);
}

void RemoveStaleSaves() {
    std::vector<std::string> folders = {platform::ProgramDir(), platform::BesideProgram("Languages/"),
                                        DayLayoutFolder, DaySVPFolder, DayLogFolder,
                                        screenshots::Folder(DayLogFolder)};
    try {
        // Exit's save of an earlier day lies in that day's folder.
        const std::string last = platform::IniFile().ReadString("FILE", "Last File Saved", "");
        const size_t slash = last.rfind('/');
        if (slash != std::string::npos) folders.push_back(last.substr(0, slash + 1));
    } catch (...) {
    }
    for (const std::string& folder : folders) platform::RemoveStaleTemporaries(folder);
}

int QuarnelMain(int argc, char** argv) {
    platform::InstallFatalReporting();
    InitDayFolders();
    RemoveStaleSaves();
    StartupValues values;
    try {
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
        if (FNav) FNav->close();
        else QCoreApplication::quit();
    });
    app.setQuitOnLastWindowClosed(false);
    int rc = 0;
    try {
        ApplyStartupTheme(QString::fromStdString(values.themeName));
        CreateWindows();
        if (!FNav) throw std::runtime_error("The main window could not be created");
        FNav->show();
        rc = app.exec();
    } catch (const std::exception& e) {
        platform::ShowErrorText(e.what());
        return 1;
    } catch (...) {
        platform::ShowErrorText("");
        return 1;
    }
    return rc;
}
