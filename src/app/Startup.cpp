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

int QuarnelMain(int argc, char** argv) {
    platform::InstallFatalReporting();
    InitDayFolders();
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
