// The settings dialog's restore, save and lock through the real settings file.
#include "SettingsTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <unistd.h>
#include <QTabWidget>

using settingstest::SettingsDialog;

namespace {

// One stored control and the text SetValue puts into it. After the restore, the same pairs are
// read back with ValueOf.
struct Value {
    const char* control;
    const char* value;
};

// A value for every stored control, each different from its default.
const Value kEverySetting[] = {
    {"Port", "COM7"},          {"BaudRate", "115200"},      {"DataWidth", "7"},         {"StopBits", "2"},
    {"Parity", "Even"},        {"Priority", "Higher"},      {"Delay", "100"},           {"NMEALog", "True"},
    {"LogTime", "True"},       {"EnableDTR", "False"},      {"EnableRTS", "False"},     {"SPort", "COM3"},
    {"SBaudRate", "4800"},     {"SDataWidth", "8"},         {"SStopBits", "1.5"},       {"SParity", "Odd"},
    {"SPriority", "Idle"},     {"SDelay", "200"},           {"SNMEALog", "False"},      {"SLogTime", "True"},
    {"SEnableDTR", "True"},    {"SEnableRTS", "False"},     {"SensorEnabled", "1"},     {"cSBESMessage", "NMEA DBT"},
    {"eSBESFormat", "%*6s , %*lf,%*1s,%lf"},                {"GyroEnabled", "0"},       {"edSMA", "6378388"},
    {"edIF", "0.003367003367"}, {"edRX", "-1.2"},           {"edRY", "-0.3"},           {"edRZ", "0.47"},
    {"edSX", "-84.1"},         {"edSY", "-101.8"},          {"edSZ", "-129.7"},         {"edPPM", "1.05"},
    {"edCM", "30"},            {"edRL", "0"},               {"edSF", "0.9996"},         {"edFE", "500000"},
    {"edFN", "0"},             {"cbUseDTP", "0"},           {"edNameOfDatum", "ED50 test"},
    {"eLCCSP1", "40"},         {"eLCCSP2", "42"},           {"eLCCSF", "1"},            {"eLCCCP", "41"},
    {"eLCCM", "29"},           {"eLCCFE", "400000"},        {"eLCCFN", "100000"},       {"cbUseLCCProjection", "1"},
    {"cbUseTMProjection", "0"}, {"cLambert1", "1"},         {"cbGridVisible", "0"},     {"cbAutoGrid", "1"},
    {"edGridSpacingX", "250"}, {"edGridSpacingY", "abc"},   {"cbGridColor", "255"},     {"cbShowDepthLabels", "0"},
    {"edDepthLabelSpacing", "20"}, {"edDepthLabelFontName", "DejaVu Sans"},             {"edDepthLabelFontSize", "14"},
    {"cbTextColor", "1193046"}, {"edEventLabelFontSize", "30"}, {"cbEventLabelColor", "16711680"},
    {"edOverlayFontSize", "50"}, {"cbOverlayDepthColor", "65280"}, {"cbOverlaySpeedColor", "65535"},
};

// Returns the last saved-settings block in the event log, or nothing if there is no marker. Each
// marker found replaces out, so the final one wins. The min keeps the seven-entry slice (marker,
// five lines, closing rule) from running past the end.
std::vector<std::string> SummaryOf(const std::vector<std::string>& events) {
    std::vector<std::string> out;
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i] == "=== SETTINGS SAVED ===")
            out.assign(events.begin() + static_cast<long>(i), events.begin() + static_cast<long>(std::min(i + 7, events.size())));
    return out;
}

// True only when all four settings tabs are in the given state. The lock tab TabSheet1 is not
// checked, because it stays usable while locked.
bool SettingsTabsEnabled(TFGPS& d, bool enabled) {
    for (QWidget* w : {d.GPSTabSheet, d.SensorTabSheet, d.ParametersTabSheet, d.tGlobalSetting})
        if (w->isEnabled() != enabled) return false;
    return true;
}

TEST_F(SettingsDialog, FirstStartShowsTheDefaults) {
    TFGPS& d = NewDialog();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(home.SettingsFile()))) << "nothing is written while unlocked";
    // The port selectors have no defaults, so with no file they stay empty.
    for (const char* port : {"Port", "BaudRate", "Delay", "EnableDTR", "SPort", "SBaudRate", "SEnableRTS"})
        EXPECT_EQ(ValueOf(d, port), "") << port;
    EXPECT_TRUE(d.SensorEnabled->isChecked());
    EXPECT_TRUE(d.GyroEnabled->isChecked());
    EXPECT_EQ(ValueOf(d, "cSBESMessage"), "Tolvex SMT");
    // A missing pattern is the format's own, so that the format can be used at once.
    EXPECT_EQ(ValueOf(d, "eSBESFormat"), "%*8s,%lf,%lf");
    EXPECT_TRUE(d.cbUseTMProjection->isChecked());
    EXPECT_FALSE(d.cbUseLCCProjection->isChecked());
    EXPECT_FALSE(d.LockStateCheck1->isChecked());
    // "&&" is how a Qt label shows a single ampersand.
    EXPECT_EQ(d.LockStateCheck1->text(), "SAVE && LOCK SETTINGS");
    EXPECT_TRUE(SettingsTabsEnabled(d, true));
    // The display block holds these defaults before any file exists.
    const auto& b = DisplaySettings;
    EXPECT_TRUE(b.GridVisible);
    EXPECT_FALSE(b.AutoGrid);
    EXPECT_EQ(b.GridSpacingX, 100);
    EXPECT_EQ(b.GridSpacingY, 100);
    EXPECT_EQ(b.GridColor, clSilver);
    EXPECT_TRUE(b.ShowDepthLabels);
    EXPECT_EQ(b.DepthLabelSpacing, 10);
    EXPECT_EQ(b.DepthLabelFontName, "Arial");
    EXPECT_EQ(b.DepthLabelFontSize, 12);
    EXPECT_EQ(b.DepthLabelTextColor, clBlack);
    EXPECT_EQ(b.EventLabelFontSize, 24);
    EXPECT_EQ(b.EventLabelTextColor, clRed);
    EXPECT_EQ(b.OverlayFontSize, 40);
    EXPECT_EQ(b.OverlayDepthColor, clNavy);
    EXPECT_EQ(b.OverlaySpeedColor, clBlack);
}

TEST_F(SettingsDialog, EverySettingSurvivesSaveAndRestore) {
    {
        TFGPS& d = NewDialog();
        // Each control gets its value, then one tick of the lock box saves them all.
        for (const auto& v : kEverySetting) SetValue(d, v.control, v.value);
        d.eScreenshotInterval->setText("45"); // as the navigation window's first show fills it
        d.LockStateCheck1->setChecked(true);
        // gtest evaluates the streamed message only when the check fails, so front() is reached
        // only with a non-empty log.
        EXPECT_TRUE(prompt.log.empty()) << prompt.log.front().text.toStdString();
        EXPECT_TRUE(SettingsTabsEnabled(d, false));
    }
    // The file as other programs see it.
    EXPECT_EQ(Read("LOCK SETTINGS", "Lock Settings"), "1");
    // The file's keys differ from the control names: Port is stored as "Port No", and the TM box
    // as "Use Projection".
    EXPECT_EQ(Read("GPS1 COMUNICATION SETTINGS", "Port No"), "COM7");
    EXPECT_EQ(Read("SENSOR COMUNICATION SETTINGS", "Parity"), "Odd");
    EXPECT_EQ(Read("SENSOR COMUNICATION SETTINGS", "Sensor Enabled"), "1");
    EXPECT_EQ(Read("SENSOR COMUNICATION SETTINGS", "eSBESFormat"), "%*6s , %*lf,%*1s,%lf");
    EXPECT_EQ(Read("GYRO", "Gyro Enabled"), "0");
    EXPECT_EQ(Read("GEODETIC_PARAMETERS", "InverseFlattening"), "0.003367003367");
    EXPECT_EQ(Read("GEODETIC_PARAMETERS", "Use Projection"), "0");
    EXPECT_EQ(Read("GEODETIC_PARAMETERS", "cbUseLCCProjection"), "1");
    // "abc" is written as typed; the fallback to 100 applies only when it is read.
    EXPECT_EQ(Read("GRID_SETTINGS", "GridSpacingY"), "abc");
    EXPECT_EQ(Read("GRID_SETTINGS", "GridColor"), "255");
    EXPECT_EQ(Read("DEPTH_LABEL_SETTINGS", "TextColor"), "1193046");
    EXPECT_EQ(Read("OVERLAY_SETTINGS", "DepthColor"), "65280");
    EXPECT_EQ(Read("SCREENSHOT", "Interval"), "45");
    // The file is written with CRLF line ends.
    EXPECT_NE(SettingsBytes().find("\r\n"), std::string::npos);

    DropDialogs();
    // Resetting the block to its defaults means the checks below can pass only if the restore
    // filled it.
    DisplaySettings = TDisplaySettings{};
    TFGPS& again = NewDialog();
    for (const auto& v : kEverySetting) EXPECT_EQ(ValueOf(again, v.control), v.value) << v.control;
    const auto& b = DisplaySettings;
    EXPECT_FALSE(b.GridVisible);
    EXPECT_TRUE(b.AutoGrid);
    EXPECT_EQ(b.GridSpacingX, 250);
    EXPECT_EQ(b.GridSpacingY, 100) << "a spacing that is no number counts as 100";
    EXPECT_EQ(b.GridColor, clRed);
    EXPECT_FALSE(b.ShowDepthLabels);
    EXPECT_EQ(b.DepthLabelSpacing, 20);
    EXPECT_EQ(b.DepthLabelFontName, "DejaVu Sans");
    EXPECT_EQ(b.DepthLabelFontSize, 14);
    // 1193046 is 0x123456.
    EXPECT_EQ(b.DepthLabelTextColor, 0x123456);
    EXPECT_EQ(b.EventLabelFontSize, 30);
    // Stored integers come back as the named colours: 16711680 as clBlue, 65280 as clLime and
    // 65535 as clYellow.
    EXPECT_EQ(b.EventLabelTextColor, clBlue);
    EXPECT_EQ(b.OverlayFontSize, 50);
    EXPECT_EQ(b.OverlayDepthColor, clLime);
    EXPECT_EQ(b.OverlaySpeedColor, clYellow);
    EXPECT_FALSE(again.edGridSpacingX->isEnabled()) << "automatic spacing disables the spacing edits";
    EXPECT_FALSE(again.eLCCSP1->isEnabled()) << "one standard parallel disables the two edits";
}

TEST_F(SettingsDialog, KeysMatchWithOrWithoutTheirPadding) {
    // Keys padded with spaces, a section name with spaces inside the brackets, and a lower-case
    // key all match their stored names.
    testing_support::WriteAll(home.SettingsFile(),
                              "[GPS1 COMUNICATION SETTINGS]\r\nDelay          =100\r\nPort No        =COM4\r\n"
                              "[ SENSOR COMUNICATION SETTINGS ]\r\nsensor enabled     =0\r\n[GYRO]\r\nGyro Enabled=0\r\n");
    TFGPS& d = NewDialog();
    EXPECT_EQ(ValueOf(d, "Delay"), "100");
    EXPECT_EQ(ValueOf(d, "Port"), "COM4");
    EXPECT_FALSE(d.SensorEnabled->isChecked());
    EXPECT_FALSE(d.GyroEnabled->isChecked());
}

TEST_F(SettingsDialog, UntickingWritesOnlyTheLockState) {
    TFGPS& d = NewDialog();
    // The first tick writes the whole file while edCM is still empty.
    d.LockStateCheck1->setChecked(true);
    const std::string saved = SettingsBytes();
    // A change made after the save is not written when the box is unticked.
    d.edCM->setText("33");
    d.LockStateCheck1->setChecked(false);
    EXPECT_TRUE(SettingsTabsEnabled(d, true));
    EXPECT_EQ(Read("LOCK SETTINGS", "Lock Settings"), "0");
    EXPECT_EQ(Read("GEODETIC_PARAMETERS", "Central_Meridian"), "") << "unticking saves nothing else";
    std::string expected = saved;
    // Only the 15 characters of "Lock Settings=1" may differ; every other byte stays as the locked
    // save wrote it.
    expected.replace(expected.find("Lock Settings=1"), 15, "Lock Settings=0");
    EXPECT_EQ(SettingsBytes(), expected);
}

TEST_F(SettingsDialog, LockedSettingsAreSavedAndSummarisedAtEveryStart) {
    const char* sec = "GEODETIC_PARAMETERS";
    Write("GPS1 COMUNICATION SETTINGS", "Port No", "COM7");
    Write("GPS1 COMUNICATION SETTINGS", "Baud Rate", "115200");
    Write("SENSOR COMUNICATION SETTINGS", "Port No", "COM3");
    Write("SENSOR COMUNICATION SETTINGS", "Baud Rate", "4800");
    Write(sec, "Name of Datum", "ED50 test");
    Write(sec, "Central_Meridian", "30");
    Write(sec, "Reference_Latitude", "0");
    Write(sec, "Scale_Factor", "0.9996");
    Write(sec, "False_Easting", "500000");
    Write(sec, "False_Northing", "0");
    Write(sec, "eLCCSP1", "40");
    Write(sec, "eLCCSP2", "42");
    // With the lock key set, each start saves and writes a summary without any tick.
    Write("LOCK SETTINGS", "Lock Settings", "1");

    // Two starts show that the save and the summary repeat at every start.
    for (int start = 1; start <= 2; ++start) {
        TFGPS& d = NewDialog();
        EXPECT_TRUE(d.LockStateCheck1->isChecked());
        EXPECT_TRUE(SettingsTabsEnabled(d, false));
        EXPECT_TRUE(d.TabSheet1->isEnabled());
        EXPECT_TRUE(d.LockStateCheck1->isEnabled());
        DropDialogs();
        // Keys missing from the file are written with their defaults, e.g. GridSpacingX as 100.
        EXPECT_EQ(Read("GRID_SETTINGS", "GridSpacingX"), "100") << "the whole file is rewritten";
        EXPECT_EQ(Read("SENSOR COMUNICATION SETTINGS", "cSBESMessage"), "Tolvex SMT");
    }
    // DTP=Yes and "LCC: Disabled" come from controls whose keys are not written above.
    const std::vector<std::string> summary = {
        "=== SETTINGS SAVED ===",
        "GPS: Port=COM7, Baud=115200",
        "Sensor: Port=COM3, Baud=4800, Enabled=Yes",
        "Datum: ED50 test, DTP=Yes",
        "TM: CM=30, RefLat=0, SF=0.9996, FE=500000, FN=0",
        "LCC: Disabled, SP1=40, SP2=42",
        "======================",
    };
    const auto events = EventTexts();
    // 14 events: two starts with seven summary lines each.
    ASSERT_EQ(events.size(), 14u);
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 7), summary);
    // The last block matches too, so both starts logged the same summary.
    EXPECT_EQ(SummaryOf(events), summary);
}

TEST_F(SettingsDialog, LockOverrideKey) {
    // At creation "true" locks the tabs even though Lock Settings is 0.
    Write("LOCK SETTINGS", "Settings Locked (true/false)", "true");
    Write("LOCK SETTINGS", "Lock Settings", "0");
    TFGPS& d = NewDialog();
    EXPECT_TRUE(SettingsTabsEnabled(d, false)) << "\"true\" locks the tabs at creation";
    d.show();
    EXPECT_FALSE(d.LockStateCheck1->isChecked()) << "\"true\" is no whole number: the box stays";
    // After the show the global tab is enabled again, while the GPS and Parameters tabs stay
    // disabled.
    EXPECT_TRUE(d.tGlobalSetting->isEnabled());
    EXPECT_FALSE(d.GPSTabSheet->isEnabled());
    EXPECT_FALSE(d.ParametersTabSheet->isEnabled());
    d.hide();

    // The dialog is not recreated, so the changed key is read at the next show.
    Write("LOCK SETTINGS", "Settings Locked (true/false)", "1");
    d.show();
    EXPECT_TRUE(d.LockStateCheck1->isChecked());
    EXPECT_EQ(Read("LOCK SETTINGS", "Lock Settings"), "1");
    EXPECT_EQ(Read("GRID_SETTINGS", "GridVisible"), "1") << "ticking from the show saves everything";
    EXPECT_TRUE(SettingsTabsEnabled(d, false));
    d.hide();
}

TEST_F(SettingsDialog, ExactlyOneProjectionIsChosenAfterTheRestore) {
    struct Stored {
        const char* tm;
        const char* lcc;
        bool tmTicked;
    };
    // Rows give the stored TM key, the stored LCC key and the expected TM tick. With both set, LCC
    // wins; with neither set or both cleared, the start falls back to TM.
    const Stored cases[] = {{"1", "1", false}, {"0", "0", true}, {"1", "0", true}, {"0", "1", false}, {nullptr, nullptr, true}};
    for (const auto& c : cases) {
        // Each case starts from an empty file.
        testing_support::WriteAll(home.SettingsFile(), "");
        if (c.tm) Write("GEODETIC_PARAMETERS", "Use Projection", c.tm);
        if (c.lcc) Write("GEODETIC_PARAMETERS", "cbUseLCCProjection", c.lcc);
        TFGPS& d = NewDialog();
        EXPECT_EQ(d.cbUseTMProjection->isChecked(), c.tmTicked) << (c.tm ? c.tm : "-") << (c.lcc ? c.lcc : "-");
        // In every row exactly one box ends up ticked.
        EXPECT_NE(d.cbUseTMProjection->isChecked(), d.cbUseLCCProjection->isChecked());
        DropDialogs();
    }
}

TEST_F(SettingsDialog, StoredScreenshotIntervalSurvivesTheLockedStart) {
    Write("SCREENSHOT", "Interval", "30");
    Write("LOCK SETTINGS", "Lock Settings", "1");
    TFGPS& d = NewDialog();
    EXPECT_EQ(Read("GRID_SETTINGS", "GridVisible"), "1") << "the locked start saved";
    EXPECT_EQ(Read("SCREENSHOT", "Interval"), "30") << "the empty edit must not overwrite the stored interval";
    // Once the navigation window has filled the edit, the save writes it.
    d.eScreenshotInterval->setText("30");
    // Unticking and ticking again saves with the edit as it stands.
    d.LockStateCheck1->setChecked(false);
    // "x" is saved as 60, the same fallback the timer uses.
    d.eScreenshotInterval->setText("x");
    d.LockStateCheck1->setChecked(true);
    EXPECT_EQ(Read("SCREENSHOT", "Interval"), "60");
}

TEST_F(SettingsDialog, AnInverseFlatteningIsRefusedAtTheSave) {
    TFGPS& d = NewDialog();
    // A value of this size is refused at the save: the box unticks, the tabs stay enabled and no
    // file is written.
    d.edIF->setText("298.257223563");
    d.LockStateCheck1->setChecked(true);
    EXPECT_FALSE(d.LockStateCheck1->isChecked());
    EXPECT_TRUE(SettingsTabsEnabled(d, true));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(home.SettingsFile()))) << "nothing is written";
    ASSERT_EQ(prompt.log.size(), 1u);
    const std::string text = prompt.log[0].text.toStdString();
    // The message names the value in the form the field takes, which is the value accepted further
    // down.
    EXPECT_NE(text.find("0.00335281066"), std::string::npos) << text;
    EXPECT_NE(text.find("not saved"), std::string::npos) << text;

    // Zero, a negative, a too large value, a comma decimal and text are each refused with exactly
    // one message.
    for (const char* bad : {"0", "-0.003", "0.01", "0,0033528", "abc"}) {
        prompt.log.clear();
        d.edIF->setText(bad);
        d.LockStateCheck1->setChecked(true);
        EXPECT_FALSE(d.LockStateCheck1->isChecked()) << bad;
        EXPECT_EQ(prompt.log.size(), 1u) << bad;
    }
    // A value of the expected size saves and is written as typed.
    d.edIF->setText("0.0033528106647");
    d.LockStateCheck1->setChecked(true);
    EXPECT_TRUE(d.LockStateCheck1->isChecked());
    EXPECT_EQ(Read("GEODETIC_PARAMETERS", "InverseFlattening"), "0.0033528106647");
}

TEST_F(SettingsDialog, ALockedStartWithAnInverseFlatteningStaysUnlockedAndUnwritten) {
    // A value the save would refuse, stored with the lock on.
    Write("GEODETIC_PARAMETERS", "InverseFlattening", "298.257");
    Write("LOCK SETTINGS", "Lock Settings", "1");
    const std::string before = SettingsBytes();
    TFGPS& d = NewDialog();
    EXPECT_FALSE(d.LockStateCheck1->isChecked());
    EXPECT_TRUE(SettingsTabsEnabled(d, true));
    // The start leaves the file unchanged byte for byte, logs no summary and warns once.
    EXPECT_EQ(SettingsBytes(), before);
    EXPECT_TRUE(EventTexts().empty());
    EXPECT_EQ(prompt.Texts("warning").size(), 1u);
}

TEST_F(SettingsDialog, ASounderPatternTheFormatCannotUseIsRefusedAtTheSave) {
    TFGPS& d = NewDialog();
    d.eSBESFormat->setText("%*8s,%lf"); // "Tolvex SMT" needs depth and battery level
    d.LockStateCheck1->setChecked(true);
    EXPECT_FALSE(d.LockStateCheck1->isChecked());
    ASSERT_EQ(prompt.log.size(), 1u);
    // The message gives the number of values the chosen format needs.
    EXPECT_NE(prompt.log[0].text.indexOf("needs 2 values"), -1) << prompt.log[0].text.toStdString();
    // A sounder that is not in use does not hold up the save.
    d.SensorEnabled->setChecked(false);
    d.LockStateCheck1->setChecked(true);
    EXPECT_TRUE(d.LockStateCheck1->isChecked());
}

// A settings file kept on another drive through a symbolic link: the dialog's
// save replaces the file the link names, and the link stays.
TEST_F(SettingsDialog, ASettingsFileBehindALinkIsWrittenThere) {
    // The real file lives in a subfolder, and the settings path is made a symbolic link to it
    // before the dialog restores.
    const std::string target = home.Path("usb/Quarnel.INI");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home.Path("usb"))));
    testing_support::WriteAll(target, "[GPS1 COMUNICATION SETTINGS]\r\nPort No=COM2\r\n");
    // symlink returns 0 on success.
    ASSERT_EQ(::symlink(target.c_str(), home.SettingsFile().c_str()), 0);
    TFGPS& d = NewDialog();
    EXPECT_EQ(ValueOf(d, "Port"), "COM2");
    SetValue(d, "Port", "COM7");
    d.LockStateCheck1->setChecked(true);
    EXPECT_TRUE(prompt.Texts("error").empty());
    // The save replaced the file the link names, not the link itself.
    EXPECT_TRUE(QFileInfo(QString::fromStdString(home.SettingsFile())).isSymLink());
    EXPECT_NE(testing_support::ReadAll(target).find("Port No=COM7\r\n"), std::string::npos);
    EXPECT_EQ(Read("GPS1 COMUNICATION SETTINGS", "Port No"), "COM7");
    // The target folder holds only the settings file, so the save leaves no other file beside it.
    EXPECT_EQ(QDir(QString::fromStdString(home.Path("usb"))).entryList(QDir::Files), QStringList{"Quarnel.INI"});
}

TEST_F(SettingsDialog, AFailedWriteIsReportedAndLogsNoSummary) {
    // A folder at the file's path makes the write fail.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(home.SettingsFile()))); // a folder where the file should be
    TFGPS& d = NewDialog();
    d.LockStateCheck1->setChecked(true);
    const auto errors = prompt.Texts("error");
    ASSERT_EQ(errors.size(), 1u);
    // The error names the full settings path.
    EXPECT_EQ(errors[0].toStdString(), "Unable to write to " + home.SettingsFile());
    EXPECT_TRUE(EventTexts().empty());
    // A failed save leaves the tabs enabled and logs no summary.
    EXPECT_TRUE(SettingsTabsEnabled(d, true)) << "the tabs keep their state";
}

} // namespace
