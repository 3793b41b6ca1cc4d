#pragma once
// The program's own windows for a survey run in a test or a benchmark: the
// settings the run starts from, and the teardown of what CreateWindows made.
#include <initializer_list>
#include <string>

#include "frame/About.h"
#include "frame/uTheme.h"
#include "navigation/RealtimeData.h"
#include "navigation/UMsg.h"
#include "navigation/uJoystick.h"
#include "navigation/unavigation.h"
#include "platform/Clock.h"
#include "platform/DayFolders.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"
#include "receivers/uRTCMParsing.h"
#include "survey/Bathymetry.h"
#include "survey/Latency.h"
#include "survey/UGPS.h"
#include "survey/UShape.h"
#include "survey/unavset.h"
#include "TestSupport.h"

// What the program's windows start from in a test: a fresh home, a scripted
// prompt, the fake clock at its start (2026-01-15 09:30:05.120) and that day's
// folders.
struct ProgramHome {
    testing_support::TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scopedPrompt{&prompt};
    platform::FakeClock clock;
    platform::ScopedClock scopedClock{&clock};
    ProgramHome() { InitDayFolders(); }
};

// The receiver on COM7 and the sounder on COM8 (the devices given) with the
// "NMEA DPT" format, as the settings dialog keeps them, the ports polled every
// `delay` ms and the receiver's lines logged raw.
inline void WriteSurveySettings(const std::string& gnssDevice, const std::string& sounderDevice,
                                const std::string& delay) {
    platform::IniFile ini;
    platform::IniUpdate batch(ini);
    ini.WriteString("SERIAL_DEVICES", "COM7", gnssDevice);
    ini.WriteString("SERIAL_DEVICES", "COM8", sounderDevice);
    ini.WriteString("NAVIGATION_SETTINGS", "TrackDistance", "10");
    for (const char* sec : {"GPS1 COMUNICATION SETTINGS", "SENSOR COMUNICATION SETTINGS"}) {
        bool gps = sec[0] == 'G';
        ini.WriteString(sec, "Port No", gps ? "COM7" : "COM8");
        ini.WriteString(sec, "Baud Rate", "9600");
        ini.WriteString(sec, "Data Width", "8");
        ini.WriteString(sec, "Stop Bits", "1");
        ini.WriteString(sec, "Parity", "None");
        ini.WriteString(sec, "Priority", "Normal");
        ini.WriteString(sec, "Delay", delay);
        ini.WriteString(sec, "NMEA LOG", gps ? "True" : "False");
        ini.WriteString(sec, "Log Time", "False");
        ini.WriteString(sec, "Enable DTR", "False");
        ini.WriteString(sec, "Enable RTS", "False");
    }
    ini.WriteBool("SENSOR COMUNICATION SETTINGS", "Sensor Enabled", true);
    ini.WriteString("SENSOR COMUNICATION SETTINGS", "cSBESMessage", "NMEA DPT");
    ini.WriteString("SENSOR COMUNICATION SETTINGS", "eSBESFormat", "%*6s,%lf");
    ini.WriteBool("GYRO", "Gyro Enabled", false);
}

// Deletes the program's windows and forgets their pointers.
inline void DestroyProgramWindows() {
    for (QWidget* w :
         std::initializer_list<QWidget*>{FGPS, Navset, FShape, Offsets, fLatency, formAbout, fRTCMParsing})
        if (w && w->parent() != FNav) delete w;
    delete FNav;
    FNav = nullptr;
    fRealtime = nullptr;
    FMsg = nullptr;
    fJoystick = nullptr;
    Navset = nullptr;
    FShape = nullptr;
    Offsets = nullptr;
    fLatency = nullptr;
    formAbout = nullptr;
    FGPS = nullptr;
    fTheme = nullptr;
}
