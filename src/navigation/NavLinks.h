#pragma once
// The navigation window's reach into the other windows of the program: every
// read of another window's field and every call into another window goes
// through here, so that the handlers read as the survey logic they are.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "navigation/DepthLog.h"
#include "navigation/NavGeodesy.h"
#include "platform/Colors.h"
#include "platform/SerialPort.h"

class QToolButton;
class QWidget;
class TFNav;
class TTolvexCanvas;
namespace platform {
class IniFile;
}

namespace NavLinks {

// ---- Objects the navigation window owns ----
void CreateOwnedObjects(TFNav* nav);
void DestroyOwnedObjects(TFNav* nav);
void CloseOwnedPorts(TFNav* nav);
void SetButtonFontColor(QToolButton* b, TColor c);

// ---- Layout files (the canvas's file operations) ----
// Reads the last saved layout into the plan (replace mode); false when it was
// there but could not be read completely.
bool ReopenLayout(TFNav* nav, const std::string& path);
void SaveLayout(TFNav* nav);

// ---- Other windows ----
void ShowScreenshotInterval(int seconds);
void ShowCompanionWindows();
void SavePlacements(TFNav* nav);
void CloseSettingsWindows();
// The NTRIP window's part of the shutdown: its settings saved, its correction
// output closed and the caster left.
void ShutDownNtripWindow();
void ShowAbout();
// Shows the theme window, not modally.
void ShowTheme();

// The settings dialog's sounder format name ("Tolvex SMT", ...); empty while the
// dialog does not exist.
std::string SounderFormatName();
// Sends a text through the GNSS port (nothing while the port is closed).
void SendToGnss(const std::string& text);
// The GNSS port's raw-log file name; empty when none.
std::string GnssLogFileName();
bool SounderPortOpen();
bool EchogramRunning();
void ShowOffsets();
void ShowNavset(bool show);
// Closes the navigation settings window as its close button does, which stores
// its values in the settings file.
void CloseNavset();
void ShowWaterfall(bool show);
void ClickSounderFormatChange();
// The settings dialog's scan pattern of the sounder format; empty without the dialog.
std::string SounderPattern();
// A sounder line echoed to the monitor while the dialog is visible.
void EchoSensorLine(const std::string& line);
// The battery level of a "Tolvex SMT" sounder in the battery window.
void ShowBattery(double level);

// ---- Settings dialog ----
// Runs the dialog's "GPS Set" and "SBES Set" copies of the port settings.
void CopyPortSettings();
bool SensorEnabled();
bool GyroEnabled();
// The datum and projection fields as they stand in the dialog, saved or not, each
// edit with its name as the dialog shows it; nullopt while the dialog does not
// exist (nothing else stands in for it).
std::optional<GeodesyTexts> DialogGeodesyTexts();
// The projection the dialog's two Lambert boxes choose now; nullopt without the dialog.
std::optional<NavProjection> ChosenProjection();
// Monitor memo of GNSS lines: white background; a line echoed while the dialog is visible.
void SetMonitorGpsWhite();
void EchoGpsLine(const std::string& line);

// ---- Offsets window ----
bool OffsetsVisible();
// Texts of OffsetA, SV, OffsetC, TideHt.
std::array<std::string, 4> OffsetsTexts();

// ---- Navigation settings and vessel shape ----
// The depth alarm text; nullopt without the navigation settings window.
std::optional<std::string> DepthAlarmText();
// The plan colour chosen there; nullopt without the window.
std::optional<TColor> PlanColor();
struct NavsetSnapshot {
    TColor vesselColor = clBlack;
    std::string vesselWidth = "1";
    TColor fixColor = clGreen;
    TColor floatColor = clYellow;
    std::string trackWidth = "1";
    std::string trackDistance = "0";
    bool lineOrDot = true;
};
NavsetSnapshot NavsetValues();
// Texts of edAmount, edInterval, edRadious, edLArrow, edBArrow.
std::array<std::string, 5> VesselShapeTexts();

// ---- Sound-velocity profile ----
// The profile column while the profile is in use, an empty function otherwise.
// The sound-velocity window installs the hook; without it no profile is in use.
using SoundVelocityProfileHook = std::function<depthlog::ProfileLine()>;
void SetSoundVelocityProfileHook(SoundVelocityProfileHook hook);
depthlog::ProfileLine SoundVelocityProfile();
// Installs the hook that reads the sound-velocity window's column while its
// profile is in use.
void UseSoundVelocityWindow();

// The four sound-velocity lists that Save keeps beside the layout while the
// profile is in use: the lines of the window's lists 1 to 4 (mRawSVData,
// mRawSVExtracted, mSortedAveragedSV, mSVPColumn), each line ending in "\n".
// Nothing without the sound-velocity window or while its cUseSVP box is clear.
std::optional<std::array<std::string, 4>> SoundVelocityLists();

// ---- Latency and NTRIP ----
void LatencyTickStarted();
void LatencyTickEnded();
void UpdateNtripPosition(double lat, double lon, double h);
// The corrections follow the GNSS port that is open now: each open hands the
// port to the NTRIP window, each close takes it away again.
void HandGnssPortToNtrip(const platform::SharedSerialPort& port, const std::string& portName);
void TakeGnssPortFromNtrip();

} // namespace NavLinks
