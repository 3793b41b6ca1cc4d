// The settings dialog's restore and save: one table of (section, key, padded
// width, control, default) drives both, and the lock that saves.
#include "survey/UGPS.h"

#include "canvas/DisplaySettings.h"
#include "platform/DayFolders.h"
#include "platform/Formats.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"
#include "survey/NavsetColorBox.h"
#include "survey/SafeScan.h"
#include "survey/SounderFormats.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <vector>

namespace {

// These section and key spellings are what the settings file holds, so changing one loses the
// stored value under the old name.
const char* const kGpsSection = "GPS1 COMUNICATION SETTINGS";
const char* const kSensorSection = "SENSOR COMUNICATION SETTINGS";
const char* const kGeodeticSection = "GEODETIC_PARAMETERS";
const char* const kLockSection = "LOCK SETTINGS";
// kLockKey is written by the lock handler. The override key is only read in this file, by
// RestoreAll and FormShow.
const char* const kLockKey = "Lock Settings";
const char* const kLockOverrideKey = "Settings Locked (true/false)";

// One stored control. Text controls (selectors, edits) keep their text; check
// boxes are Booleans ("1"/"0"); colour selectors decimal 0x00BBGGRR integers.
struct Setting {
    const char* section;
    const char* key;
    // "Baud Rate" with width 15 is written with six trailing blanks, and longer keys are written
    // unchanged. Restore reads with the unpadded key.
    int pad;          // the key is written padded with blanks to this width (0: as it stands)
    QWidget* control;
    // An empty default means the control's current state or text is what the file falls back to.
    std::string def;  // restored default; for check boxes "1"/"0", empty: the control's own state
};

std::string PaddedKey(const Setting& s) {
    std::string k = s.key;
    if (static_cast<int>(k.size()) < s.pad) k.append(static_cast<size_t>(s.pad) - k.size(), ' ');
    return k;
}

// Colour and check boxes give an empty string here. Their values go through their own branches in
// Restore and Save.
std::string TextOf(QWidget* w) {
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
    return {};
}

void SetTextOf(QWidget* w, const std::string& text) {
    const QString t = QString::fromStdString(text);
    if (auto* c = qobject_cast<QComboBox*>(w)) c->setEditText(t);
    else if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(t);
}

// Sets the control as read. A check box that changes runs its handler; a selector's
// text runs nothing; an edit runs its change handler where it has one.
void Restore(const platform::IniFile& ini, const Setting& s) {
    // The colour branch comes first, before the generic check-box and selector branches, so a
    // colour selector is always stored and read as an integer. An empty default reads as colour 0.
    if (auto* colour = qobject_cast<TNavsetColorBox*>(s.control)) {
        colour->SetSelected(ini.ReadInteger(s.section, s.key, platform::StrToIntDef(s.def, 0)));
    } else if (auto* box = qobject_cast<QCheckBox*>(s.control)) {
        const bool def = s.def.empty() ? box->isChecked() : s.def == "1";
        box->setChecked(ini.ReadBool(s.section, s.key, def));
    } else if (auto* combo = qobject_cast<QComboBox*>(s.control)) {
        // Blocked so that restoring a selector does not run its change handler in the middle of
        // the restore.
        const QSignalBlocker quiet(combo);
        SetTextOf(combo, ini.ReadString(s.section, s.key, s.def));
    } else {
        const std::string def = s.def.empty() ? TextOf(s.control) : s.def;
        SetTextOf(s.control, ini.ReadString(s.section, s.key, def));
    }
}

void Save(platform::IniFile& ini, const Setting& s) {
    const std::string key = PaddedKey(s);
    // Keys are padded only on writing. Each control type uses the same branch order as Restore.
    if (auto* colour = qobject_cast<TNavsetColorBox*>(s.control)) ini.WriteInteger(s.section, key, colour->Selected());
    else if (auto* box = qobject_cast<QCheckBox*>(s.control)) ini.WriteBool(s.section, key, box->isChecked());
    else ini.WriteString(s.section, key, TextOf(s.control));
}

std::string YesNo(const QCheckBox* b) { return b->isChecked() ? "Yes" : "No"; }

} // namespace

// The port, sounder, gyro and geodetic keys in the order they are restored and saved.
static std::vector<Setting> SurveyTable(TFGPS& d) {
    std::vector<Setting> t;
    // Every port key gets width 15 except "Port No", which gets 15 in the GPS section and 16 in
    // the sensor section. All port defaults are empty, so a missing key keeps the selector's
    // current text.
    auto ports = [&t](const char* section, int portPad, QComboBox* const(&c)[11]) {
        const char* keys[11] = {"Port No",  "Baud Rate",  "Data Width", "Stop Bits",  "Parity",    "Priority",
                                "Delay",    "NMEA LOG",   "Log Time",   "Enable DTR", "Enable RTS"};
        for (int i = 0; i < 11; ++i) t.push_back({section, keys[i], i == 0 ? portPad : 15, c[i], ""});
    };
    // Both arrays must follow the order of the keys array: entry i is stored under keys[i].
    QComboBox* const gps[11] = {d.Port,     d.BaudRate, d.DataWidth, d.StopBits,  d.Parity,   d.Priority,
                                d.Delay,    d.NMEALog,  d.LogTime,   d.EnableDTR, d.EnableRTS};
    QComboBox* const sensor[11] = {d.SPort,  d.SBaudRate, d.SDataWidth, d.SStopBits,  d.SParity,   d.SPriority,
                                   d.SDelay, d.SNMEALog,  d.SLogTime,   d.SEnableDTR, d.SEnableRTS};
    ports(kGpsSection, 15, gps);
    ports(kSensorSection, 16, sensor);
    t.push_back({kSensorSection, "Sensor Enabled", 19, d.SensorEnabled, "1"});
    // The format selector is restored before its pattern, which RestoreAll relies on to choose the
    // pattern's default.
    t.push_back({kSensorSection, "cSBESMessage", 0, d.cSBESMessage, "Tolvex SMT"});
    // A missing pattern is the stored format's own default (filled in at restore).
    t.push_back({kSensorSection, "eSBESFormat", 0, d.eSBESFormat, ""});
    t.push_back({"GYRO", "Gyro Enabled", 17, d.GyroEnabled, "1"});
    // The check boxes here run their handlers when restored, so the later key decides when both
    // are stored ticked. TM restored ticked unticks LCC, then LCC restored ticked unticks TM, and
    // LCC is the one left ticked.
    const std::pair<const char*, QWidget*> geo[] = {
        {"SemiMajorAxis", d.edSMA},        {"InverseFlattening", d.edIF},   {"X_Rotation", d.edRX},
        {"Y_Rotation", d.edRY},            {"Z_Rotation", d.edRZ},          {"X_Shift", d.edSX},
        {"Y_Shift", d.edSY},               {"Z_Shift", d.edSZ},             {"Scale_PPM", d.edPPM},
        {"Central_Meridian", d.edCM},      {"Reference_Latitude", d.edRL},  {"Scale_Factor", d.edSF},
        {"False_Easting", d.edFE},         {"False_Northing", d.edFN},      {"Use Projection", d.cbUseTMProjection},
        {"Use DTP", d.cbUseDTP},           {"Name of Datum", d.edNameOfDatum}, {"eLCCSP1", d.eLCCSP1},
        {"eLCCSP2", d.eLCCSP2},            {"eLCCSF", d.eLCCSF},            {"eLCCCP", d.eLCCCP},
        {"eLCCM", d.eLCCM},                {"eLCCFE", d.eLCCFE},            {"eLCCFN", d.eLCCFN},
        {"cbUseLCCProjection", d.cbUseLCCProjection}, {"cLambert1", d.cLambert1}};
    for (const auto& [key, control] : geo) t.push_back({kGeodeticSection, key, 0, control, ""});
    return t;
}

// The display keys in the order they are restored and saved.
static std::vector<Setting> DisplayTable(TFGPS& d) {
    // These defaults match the fallbacks in FillDisplaySettings. A missing key and an unreadable
    // edit then give the same value.
    return {
        {"GRID_SETTINGS", "GridVisible", 0, d.cbGridVisible, "1"},
        {"GRID_SETTINGS", "AutoGrid", 0, d.cbAutoGrid, "0"},
        {"GRID_SETTINGS", "GridSpacingX", 0, d.edGridSpacingX, "100"},
        {"GRID_SETTINGS", "GridSpacingY", 0, d.edGridSpacingY, "100"},
        {"GRID_SETTINGS", "GridColor", 0, d.cbGridColor, std::to_string(clSilver)},
        {"DEPTH_LABEL_SETTINGS", "ShowDepthLabels", 0, d.cbShowDepthLabels, "1"},
        {"DEPTH_LABEL_SETTINGS", "LabelSpacing", 0, d.edDepthLabelSpacing, "10"},
        {"DEPTH_LABEL_SETTINGS", "FontName", 0, d.edDepthLabelFontName, "Arial"},
        {"DEPTH_LABEL_SETTINGS", "FontSize", 0, d.edDepthLabelFontSize, "12"},
        {"DEPTH_LABEL_SETTINGS", "TextColor", 0, d.cbTextColor, std::to_string(clBlack)},
        {"EVENT_LABEL_SETTINGS", "FontSize", 0, d.edEventLabelFontSize, "24"},
        {"EVENT_LABEL_SETTINGS", "TextColor", 0, d.cbEventLabelColor, std::to_string(clRed)},
        {"OVERLAY_SETTINGS", "FontSize", 0, d.edOverlayFontSize, "40"},
        {"OVERLAY_SETTINGS", "DepthColor", 0, d.cbOverlayDepthColor, std::to_string(clNavy)},
        {"OVERLAY_SETTINGS", "SpeedColor", 0, d.cbOverlaySpeedColor, std::to_string(clBlack)},
    };
}

void TFGPS::RestoreAll() {
    // Keeps the block's font name from being empty before the controls are read.
    if (DisplaySettings.DepthLabelFontName.empty()) DisplaySettings.DepthLabelFontName = "Arial";
    platform::IniFile ini;
    for (const Setting& s : SurveyTable(*this)) {
        if (s.control == eSBESFormat) {
            const SounderFormat* f = FindSounderFormat(cSBESMessage->currentText().toStdString());
            Setting pattern = s;
            // An unknown stored format gives an empty default.
            pattern.def = f ? f->defaultPattern : "";
            // An empty default would mean "the edit's own text" to Restore.
            if (!ini.ValueExists(s.section, s.key)) eSBESFormat->setText(QString::fromLatin1(pattern.def.c_str()));
            else Restore(ini, pattern);
            continue;
        }
        Restore(ini, s);
    }
    LockStateCheck1->setText(QStringLiteral("SAVE && LOCK SETTINGS"));
    // Only the exact texts "true" and "false" change the tabs. Any other value, or no value,
    // leaves them as they are.
    const std::string override = ini.ReadString(kLockSection, kLockOverrideKey, "");
    if (override == "true") SetSettingsTabsEnabled(false);
    else if (override == "false") SetSettingsTabsEnabled(true);
    for (const Setting& s : DisplayTable(*this)) Restore(ini, s);
    // The block is filled from the restored controls before its grid is copied.
    FillDisplaySettings();
    CopyBlockGridToCanvas();
    // When this changes the box's state, the lock handler runs. Ticked, it checks, rewrites the
    // whole file and locks the tabs. If the checks refuse, it unticks the box with a warning
    // instead.
    LockStateCheck1->setChecked(ini.ReadBool(kLockSection, kLockKey, false));
}

std::string TFGPS::CheckBeforeSave() const {
    // The flattening is checked first. The sounder is checked only while "Sensor Enabled" is
    // ticked, so a disabled sounder never blocks a save.
    std::string why = CheckFlattening(edIF->text().toStdString());
    if (!why.empty()) return why;
    if (SensorEnabled->isChecked()) {
        const std::string name = cSBESMessage->currentText().toStdString();
        const SounderFormat* f = FindSounderFormat(name);
        if (!f) return "The sounder format \"" + name + "\" is not one of the formats offered: choose one from the list.";
        // The pattern is checked by SafeScanCheck against the chosen format's value count, and its
        // message gets the format name in front.
        why = SafeScanCheck(eSBESFormat->text().toStdString(), f->valueCount);
        if (!why.empty()) return "Sounder format \"" + name + "\": " + why;
    }
    return {};
}

void TFGPS::LockStateCheck1Click() {
    const bool locked = LockStateCheck1->isChecked();
    if (locked) {
        const std::string why = CheckBeforeSave();
        if (!why.empty()) {
            {
                // Blocked so that unticking does not run this handler again. That run would take
                // the unlock path and write the lock key as false.
                const QSignalBlocker quiet(LockStateCheck1);
                LockStateCheck1->setChecked(false);
            }
            platform::GetPrompt().Warning(QStringLiteral("Settings"),
                                          QString::fromStdString(why + "\nThe settings were not saved."));
            return;
        }
    }
    platform::IniFile ini;
    // Unlocking writes only the lock key and leaves every other stored value as it was.
    if (!locked) {
        ini.WriteBool(kLockSection, kLockKey, false);
        SetSettingsTabsEnabled(true);
        return;
    }
    // One rewrite of the file for the whole save: a failed write leaves the file
    // as it was, and no summary claims a save that did not happen.
    ini.BeginUpdate();
    ini.WriteBool(kLockSection, kLockKey, true);
    for (const Setting& s : SurveyTable(*this)) Save(ini, s);
    for (const Setting& s : DisplayTable(*this)) Save(ini, s);
    // Until the navigation window fills the interval edit, the stored interval is left untouched.
    // Unreadable text is stored as 60.
    if (screenshotIntervalFilled_)
        ini.WriteInteger("SCREENSHOT", "Interval", platform::StrToIntDef(eScreenshotInterval->text().toStdString(), 60));
    ini.EndUpdate();
    // The summary is written only after the file is written.
    AppendSummary();
    // The block is refreshed from the controls before the grid copy, which reads the block.
    FillDisplaySettings();
    CopyBlockGridToCanvas();
    RepaintCanvas();
    SetSettingsTabsEnabled(false);
}

void TFGPS::AppendSummary() {
    // Writes seven lines, one call each, to the day's event log. Colour and check-box values
    // appear only through YesNo and the LCC state.
    auto text = [](QWidget* w) { return TextOf(w); };
    const std::string lines[] = {
        "=== SETTINGS SAVED ===",
        "GPS: Port=" + text(Port) + ", Baud=" + text(BaudRate),
        "Sensor: Port=" + text(SPort) + ", Baud=" + text(SBaudRate) + ", Enabled=" + YesNo(SensorEnabled),
        "Datum: " + text(edNameOfDatum) + ", DTP=" + YesNo(cbUseDTP),
        "TM: CM=" + text(edCM) + ", RefLat=" + text(edRL) + ", SF=" + text(edSF) + ", FE=" + text(edFE) +
            ", FN=" + text(edFN),
        "LCC: " + std::string(cbUseLCCProjection->isChecked() ? "Enabled" : "Disabled") + ", SP1=" + text(eLCCSP1) +
            ", SP2=" + text(eLCCSP2),
        "======================",
    };
    for (const auto& l : lines) AppendAutoEvent(l, DayEventLogFile());
}

void TFGPS::FormShow() {
    platform::IniFile ini;
    // The override key decides, with the box's current state as its default. Ticking the box here
    // runs the lock handler and its checks.
    const bool locked = ini.ReadBool(kLockSection, kLockOverrideKey, LockStateCheck1->isChecked());
    LockStateCheck1->setChecked(locked);
    // A lock the checks refused leaves the box unticked, and the tab open to mend it.
    tGlobalSetting->setEnabled(!locked || !LockStateCheck1->isChecked());
    CopyBlockGridToCanvas();
}
