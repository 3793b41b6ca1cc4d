// The port copy: the selectors of a port tab reach a serial-port object as chosen,
// or not at all with a message that names the setting.
#include "SettingsTestSupport.h"

#include "receivers/TolvexSerialGPS.h"

#include <QPushButton>

using settingstest::SettingsDialog;

namespace {

// Valid texts for every selector, in the order Port, BaudRate, DataWidth, StopBits, Parity,
// Priority, Delay, NMEALog, LogTime, EnableDTR, EnableRTS.
PortSelectorTexts Good() {
    return {"COM7", "115200", "7", "2", "Even", "Normal", "100", "true", "0", "True", "False"};
}

TEST(PortSettings, AreTakenAsChosen) {
    // The log file name passes through unchanged.
    const PortChoice c = ParsePortSettings(Good(), "GPS", "/log/2024-05-01 QZY_GNSS_V3.log");
    EXPECT_EQ(c.Port, 7);
    EXPECT_EQ(c.BaudRate, 115200);
    // The texts become index values: data width 7 gives 3, stop bits "2" gives 3, "Even" gives 2
    // and "Normal" gives priority 6.
    EXPECT_EQ(c.DataBits, 3);
    EXPECT_EQ(c.StopBits, 3);
    EXPECT_EQ(c.Parity, 2);
    EXPECT_EQ(c.Priority, 6);
    EXPECT_EQ(c.PollInterval, 100);
    EXPECT_TRUE(c.LogEnabled);
    EXPECT_FALSE(c.LogTimestamp);
    EXPECT_TRUE(c.EnableDTR);
    EXPECT_FALSE(c.EnableRTS);
    EXPECT_EQ(c.LogFileName, "/log/2024-05-01 QZY_GNSS_V3.log");

    struct Variant {
        PortSelectorTexts t;
        int port, dataBits, stopBits, parity;
    };
    // Copies Good() and applies one change, so each row differs from the valid set only where it
    // says.
    auto with = [](auto change) {
        PortSelectorTexts t = Good();
        change(t);
        return t;
    };
    // Port text may be any case, padded or a bare number. Data widths 5, 7 and 8 give 1, 3 and 4.
    // Stop bits "1", "1.5" and "2" give 1, 2 and 3. Odd, Even, Mark and Space give 1, 2, 3 and 4
    // in any case.
    const Variant variants[] = {
        {with([](auto& t) { t.Port = "com3"; t.StopBits = "1.5"; t.Parity = "Mark"; }), 3, 3, 2, 3},
        {with([](auto& t) { t.Port = " 12 "; t.StopBits = "1"; t.Parity = "space"; t.DataWidth = "5"; }), 12, 1, 1, 4},
        {with([](auto& t) { t.Port = "COM20"; t.Parity = "Odd"; t.DataWidth = "8"; }), 20, 4, 3, 1},
    };
    for (const auto& v : variants) {
        const PortChoice x = ParsePortSettings(v.t, "GPS", "");
        EXPECT_EQ(x.Port, v.port) << v.t.Port;
        EXPECT_EQ(x.DataBits, v.dataBits) << v.t.DataWidth;
        EXPECT_EQ(x.StopBits, v.stopBits) << v.t.StopBits;
        EXPECT_EQ(x.Parity, v.parity) << v.t.Parity;
    }
}

TEST(PortSettings, ThatCannotBeAppliedAsChosenAreRefused) {
    // Each row changes one selector and names text that the refusal message must contain.
    struct Bad {
        void (*change)(PortSelectorTexts&);
        const char* mentions;
    };
    // Covers ports that are out of range or unnamed, rates not offered or not numbers, bad width,
    // stop bits and parity, an empty or zero delay, and flag texts the parser does not take.
    const Bad cases[] = {
        {[](auto& t) { t.Port = "COM25"; }, "COM25 cannot be opened"},
        {[](auto& t) { t.Port = ""; }, "port \"\""},
        {[](auto& t) { t.Port = "COM0"; }, "port \"COM0\""},
        {[](auto& t) { t.Port = "USB1"; }, "port \"USB1\""},
        {[](auto& t) { t.BaudRate = "56000"; }, "baud rate \"56000\" is not supported"},
        {[](auto& t) { t.BaudRate = "256000"; }, "baud rate \"256000\""},
        {[](auto& t) { t.BaudRate = ""; }, "baud rate \"\""},
        {[](auto& t) { t.BaudRate = "9600 baud"; }, "baud rate"},
        {[](auto& t) { t.DataWidth = "9"; }, "data width \"9\""},
        {[](auto& t) { t.StopBits = "3"; }, "stop bits \"3\""},
        {[](auto& t) { t.Parity = ""; }, "parity \"\""},
        {[](auto& t) { t.Delay = ""; }, "delay \"\""},
        {[](auto& t) { t.Delay = "0"; }, "delay \"0\""},
        {[](auto& t) { t.NMEALog = "maybe"; }, "NMEA LOG \"maybe\""},
        {[](auto& t) { t.LogTime = ""; }, "Log Time \"\""},
        {[](auto& t) { t.EnableDTR = ""; }, "Enable DTR \"\""},
        {[](auto& t) { t.EnableRTS = "Yes"; }, "Enable RTS \"Yes\""},
    };
    for (const auto& c : cases) {
        PortSelectorTexts t = Good();
        c.change(t);
        try {
            ParsePortSettings(t, "Sensor", "");
            // A row that parses records a failure instead of passing silently.
            ADD_FAILURE() << "accepted: " << c.mentions;
        } catch (const PortSettingsError& e) {
            const std::string m = e.what();
            // rfind at position 0 checks the prefix, which starts with the name passed as the
            // second argument.
            EXPECT_EQ(m.rfind("Sensor port settings: ", 0), 0u) << m;
            EXPECT_NE(m.find(c.mentions), std::string::npos) << m;
        }
    }
    // 56000 is offered by the list, but the port would open at another rate.
    try {
        ParsePortSettings({"COM1", "56000", "8", "1", "None", "Normal", "5", "False", "False", "True", "True"}, "GPS", "");
    } catch (const PortSettingsError& e) {
        // The refusal of 56000 lists the rates the port can use.
        EXPECT_NE(std::string(e.what()).find("115200"), std::string::npos) << "the message lists the usable rates";
    }
}

TEST(PortSettings, ReachTheSerialPortObject) {
    TTolvexSerialGPS port;
    // ApplyPortSettings copies the parsed choice onto the port object.
    ApplyPortSettings(ParsePortSettings(Good(), "GPS", "gnss.log"), port);
    EXPECT_EQ(port.Port, 7);
    EXPECT_EQ(port.BaudRate, 115200);
    EXPECT_EQ(port.Priority, 6);
    EXPECT_EQ(port.PollInterval, 100);
    EXPECT_TRUE(port.LogEnabled);
    EXPECT_FALSE(port.LogTimestamp);
    EXPECT_TRUE(port.EnableDTR);
    EXPECT_FALSE(port.EnableRTS);
    EXPECT_EQ(port.LogFileName, "gnss.log");
    // The port turns the indices back into line settings: 7 data bits, 2 stop bits and 'E' for
    // even parity.
    const platform::SerialSettings s = port.PortSettings();
    EXPECT_EQ(s.baud, 115200);
    EXPECT_EQ(s.dataBits, 7);
    EXPECT_EQ(s.stopBits, 2);
    EXPECT_EQ(s.parity, 'E');
}

// Fixture with the navigation window, whose GPS and sounder port objects the dialog's set buttons
// fill.
class PortCopy : public SettingsDialog {
protected:
    void SetUp() override {
        SettingsDialog::SetUp();
        NewNavigationWindow();
    }
    // Sets each selector named prefix plus field, so "" fills the GPS tab and "S" fills the sensor
    // tab.
    static void Fill(TFGPS& d, const char* prefix, const PortSelectorTexts& t) {
        const std::string p = prefix;
        const std::pair<const char*, const std::string*> fields[] = {
            {"Port", &t.Port},         {"BaudRate", &t.BaudRate}, {"DataWidth", &t.DataWidth},
            {"StopBits", &t.StopBits}, {"Parity", &t.Parity},     {"Priority", &t.Priority},
            {"Delay", &t.Delay},       {"NMEALog", &t.NMEALog},   {"LogTime", &t.LogTime},
            {"EnableDTR", &t.EnableDTR}, {"EnableRTS", &t.EnableRTS}};
        for (const auto& [name, value] : fields) SetValue(d, (p + name).c_str(), *value);
    }
};

TEST_F(PortCopy, GpsSetAndSbesSetFillTheNavigationWindowsPorts) {
    TFGPS& d = NewDialog();
    Fill(d, "", Good());
    Fill(d, "S", {"COM3", "4800", "8", "1", "None", "Idle", "200", "False", "True", "False", "True"});
    d.LockStateCheck1->setChecked(true); // locked: the buttons' tabs are disabled
    // The handlers are called directly, so the disabled tabs do not stop them.
    d.GPSSetClick();
    d.SensorSetClick();
    TTolvexSerialGPS& gps = *FNav->ZGPS1;
    TTolvexSerialGPS& sbes = *FNav->ZSENSOR;
    EXPECT_EQ(gps.Port, 7);
    EXPECT_EQ(gps.BaudRate, 115200);
    // Each log name is built from the day's log folder, today's date and a fixed suffix per port.
    EXPECT_EQ(gps.LogFileName, DayLogFolder + TodayString() + " QZY_GNSS_V3.log");
    EXPECT_EQ(sbes.Port, 3);
    EXPECT_EQ(sbes.BaudRate, 4800);
    // "Idle" gives priority 3.
    EXPECT_EQ(sbes.Priority, 3);
    EXPECT_TRUE(sbes.LogTimestamp);
    EXPECT_TRUE(sbes.EnableRTS);
    EXPECT_EQ(sbes.LogFileName, DayLogFolder + TodayString() + " QZY_SBES_V3.log");
}

TEST_F(PortCopy, ARefusedSettingCopiesNothing) {
    TFGPS& d = NewDialog(); // no settings file: the selectors are empty
    TTolvexSerialGPS& gps = *FNav->ZGPS1;
    gps.Port = 5;
    gps.BaudRate = 4800;
    // A direct call lets the error escape, and the port keeps its earlier values.
    EXPECT_THROW(d.GPSSetClick(), PortSettingsError);
    EXPECT_EQ(gps.Port, 5);
    EXPECT_EQ(gps.BaudRate, 4800);

    Fill(d, "", Good());
    // Only the delay is bad now, and it comes after the port in the selectors.
    SetValue(d, "Delay", "");
    EXPECT_THROW(d.GPSSetClick(), PortSettingsError);
    EXPECT_EQ(gps.Port, 5) << "no half copy: the port number before the bad delay stays too";

    // The operator's click shows the reason.
    d.GPSSet->click();
    // The click catches the error and shows it as one error prompt that names the setting.
    const auto errors = prompt.Texts("error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].indexOf("delay"), -1) << errors[0].toStdString();
}

TEST_F(PortCopy, AnUnusedSounderDoesNotStopTheCopy) {
    TFGPS& d = NewDialog();
    TTolvexSerialGPS& sbes = *FNav->ZSENSOR;
    sbes.Port = 9;
    // With the sounder disabled, the copy is skipped without error and the port keeps 9.
    d.SensorEnabled->setChecked(false);
    EXPECT_NO_THROW(d.SensorSetClick());
    EXPECT_EQ(sbes.Port, 9);
    d.SensorEnabled->setChecked(true);
    // Once enabled again, the empty selectors are refused.
    EXPECT_THROW(d.SensorSetClick(), PortSettingsError);
}

} // namespace
