// The settings dialog's port copy: the selectors of a port tab, checked as a
// whole, into a serial-port object.
#include "survey/UGPS.h"

#include "platform/DayFolders.h"
#include "platform/Formats.h"
#include "receivers/TolvexSerialGPS.h"
#include "survey/SurveyHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <optional>

namespace {

// Candidate rates for the refusal message; SupportedBauds shows only those that
// TTolvexSerialGPS::ValidBaud hands back unchanged.
const int kOfferedBauds[] = {110,   300,   600,   1200,   2400,   4800,   9600,   14400,
                             19200, 38400, 56000, 57600,  115200, 128000, 230400, 256000};

// Quotes the rejected text so an empty entry, or one with blanks around it, still shows plainly in
// the message.
std::string Q(const std::string& s) { return "\"" + s + "\""; }

// "True"/"False" in any letter case, or a whole number (0 false, other true).
std::optional<bool> ParseFlag(const std::string& text) {
    // Trimmed first, so " true " gives true; after the two words, any whole number counts, so "2"
    // gives true and "0" gives false, while "yes" gives no value.
    const std::string t = platform::TrimCopy(text);
    if (platform::SameTextAscii(t, "True")) return true;
    if (platform::SameTextAscii(t, "False")) return false;
    if (auto n = platform::ParseInt(t)) return *n != 0;
    return std::nullopt;
}

// 1-based position of the text among the entries (exact, after trimming), 0 when none.
int EntryPosition(const std::string& text, std::initializer_list<const char*> entries) {
    const std::string t = platform::TrimCopy(text);
    int i = 1;
    for (const char* e : entries) {
        // The match is exact and case-sensitive: "08" or "normal" gives 0.
        if (t == e) return i;
        ++i;
    }
    return 0;
}

std::string SupportedBauds() {
    std::string list;
    for (int b : kOfferedBauds) {
        // A rate that ValidBaud turns into another value is left out; the result is
        // comma-separated, for example "9600, 19200", and empty when no rate passes.
        if (TTolvexSerialGPS::ValidBaud(b) != b) continue;
        if (!list.empty()) list += ", ";
        list += std::to_string(b);
    }
    return list;
}

PortSelectorTexts TextsOf(QComboBox* const (&c)[11]) {
    auto t = [&](int i) { return c[i]->currentText().toStdString(); };
    // The texts fill PortSelectorTexts by position, so the callers' eleven combos must follow the
    // order of its members.
    return {t(0), t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8), t(9), t(10)};
}

} // namespace

// Every check goes through refuse, which throws PortSettingsError, so the first bad selector ends
// the parse before any PortChoice leaves this function. Later lines depend on this, such as
// dereferencing baud and delay after their refusals.
PortChoice ParsePortSettings(const PortSelectorTexts& in, const std::string& portTitle,
                             const std::string& logFileName) {
    auto refuse = [&](const std::string& what) {
        throw PortSettingsError(portTitle + " port settings: " + what +
                                " Nothing was copied to the port; correct the setting and try again.");
    };
    PortChoice c;

    // "COM7" or "7"; the port object opens COM1 up to a limit of its own.
    std::string port = platform::UpperAscii(platform::TrimCopy(in.Port));
    // After uppercasing and trimming, " com7 " becomes "7"; a bare "7" passes through unchanged.
    if (port.rfind("COM", 0) == 0) port.erase(0, 3);
    // At most six digits keeps std::stoi within int range (999999 at most); an empty or non-digit
    // rest gives n = 0, which is refused, as "COM0" is.
    const bool digits = !port.empty() && port.size() <= 6 &&
                        port.find_first_not_of("0123456789") == std::string::npos;
    const int n = digits ? std::stoi(port) : 0;
    if (n < 1) refuse("the port " + Q(in.Port) + " is not a port name such as COM3.");
    const int highest = TTolvexSerialGPS::PortNumberFromName("COM999999");
    // n is accepted only when PortNumberFromName gives n back for "COMn"; the upper bound shown in
    // the message is whatever it gives for the six-digit maximum.
    if (TTolvexSerialGPS::PortNumberFromName("COM" + std::to_string(n)) != n)
        refuse("the port COM" + std::to_string(n) + " cannot be opened by this program (COM1 to COM" +
               std::to_string(highest) + ").");
    c.Port = n;

    const auto baud = platform::ParseInt(in.BaudRate);
    if (!baud || *baud <= 0 || TTolvexSerialGPS::ValidBaud(*baud) != *baud)
        refuse("the baud rate " + Q(in.BaudRate) + " is not supported; choose one of " + SupportedBauds() + ".");
    c.BaudRate = *baud;

    // A position, not a width: "5" gives 1 and "8" gives 4; the stop bits likewise become 1, 2 or
    // 3 for "1", "1.5" and "2".
    c.DataBits = EntryPosition(in.DataWidth, {"5", "6", "7", "8"});
    if (c.DataBits == 0) refuse("the data width " + Q(in.DataWidth) + " is not one of 5, 6, 7 or 8.");

    c.StopBits = EntryPosition(in.StopBits, {"1", "1.5", "2"});
    if (c.StopBits == 0) refuse("the stop bits " + Q(in.StopBits) + " are not one of 1, 1.5 or 2.");

    // The object's parity codes: 0 none, 1 odd, 2 even, 3 mark, 4 space.
    const std::string parity = platform::TrimCopy(in.Parity);
    const char* const parities[] = {"None", "Odd", "Even", "Mark", "Space"};
    // -1 marks "no match"; the names are distinct and compared without regard to case, so at most
    // one index is set, "even" giving 2.
    c.Parity = -1;
    for (int i = 0; i < 5; ++i)
        if (platform::SameTextAscii(parity, parities[i])) c.Parity = i;
    if (c.Parity < 0) refuse("the parity " + Q(in.Parity) + " is not one of None, Odd, Even, Mark or Space.");

    // Kept for the port object; the port does not use it.
    c.Priority = static_cast<uint8_t>(
        EntryPosition(in.Priority, {"Higher", "Highest", "Idle", "Lower", "Lowest", "Normal", "TimeCritical"}));

    const auto delay = platform::ParseInt(in.Delay);
    // "0" is refused, as is any text ParseInt does not read.
    if (!delay || *delay < 1) refuse("the delay " + Q(in.Delay) + " is not a whole number of milliseconds, 1 or more.");
    c.PollInterval = *delay;

    // The name passed in appears in the refusal, for example: the setting Log Time "maybe" is
    // neither True nor False.
    auto flag = [&](const std::string& text, const char* what) {
        const auto v = ParseFlag(text);
        if (!v) refuse(std::string("the setting ") + what + " " + Q(text) + " is neither True nor False.");
        return *v;
    };
    c.LogEnabled = flag(in.NMEALog, "NMEA LOG");
    c.LogTimestamp = flag(in.LogTime, "Log Time");
    c.EnableDTR = flag(in.EnableDTR, "Enable DTR");
    c.EnableRTS = flag(in.EnableRTS, "Enable RTS");
    // The file name comes from the caller, not from the selectors.
    c.LogFileName = logFileName;
    return c;
}

// Copies every field without checks; each caller shown applies only a PortChoice that
// ParsePortSettings has returned.
void ApplyPortSettings(const PortChoice& c, TTolvexSerialGPS& p) {
    p.Port = c.Port;
    p.BaudRate = c.BaudRate;
    p.DataBits = c.DataBits;
    p.StopBits = c.StopBits;
    p.Parity = c.Parity;
    p.Priority = c.Priority;
    p.PollInterval = c.PollInterval;
    p.LogEnabled = c.LogEnabled;
    p.LogTimestamp = c.LogTimestamp;
    p.EnableDTR = c.EnableDTR;
    p.EnableRTS = c.EnableRTS;
    p.LogFileName = c.LogFileName;
}

// The day folder, today's string and a fixed suffix; the GNSS and sounder names differ only in
// that suffix.
std::string GnssRawLogName() { return DayLogFolder + TodayString() + " QZY_GNSS_V3.log"; }
std::string SounderRawLogName() { return DayLogFolder + TodayString() + " QZY_SBES_V3.log"; }

PortSelectorTexts TFGPS::GpsPortTexts() const {
    QComboBox* const c[11] = {Port, BaudRate, DataWidth, StopBits, Parity, Priority,
                              Delay, NMEALog, LogTime, EnableDTR, EnableRTS};
    return TextsOf(c);
}

PortSelectorTexts TFGPS::SensorPortTexts() const {
    QComboBox* const c[11] = {SPort, SBaudRate, SDataWidth, SStopBits, SParity, SPriority,
                              SDelay, SNMEALog, SLogTime, SEnableDTR, SEnableRTS};
    return TextsOf(c);
}

void TFGPS::GPSSetClick() {
    // A PortSettingsError leaves this handler unchanged, so nothing is applied; without a host or
    // a GNSS receiver, the parsed settings are dropped without a message.
    const PortChoice c = ParsePortSettings(GpsPortTexts(), "GPS", GnssRawLogName());
    SurveyHost* host = TheSurveyHost();
    if (TTolvexSerialGPS* gps = host ? host->GnssReceiver() : nullptr) ApplyPortSettings(c, *gps);
}

void TFGPS::SensorSetClick() {
    // Declared outside the try so that the value parsed inside it can be applied afterwards.
    PortChoice c;
    try {
        c = ParsePortSettings(SensorPortTexts(), "Sensor", SounderRawLogName());
    } catch (const PortSettingsError&) {
        // A sounder that is not in use does not stop real time over its settings.
        if (!SensorEnabled->isChecked()) return;
        // When the sounder is enabled, the same PortSettingsError is thrown on.
        throw;
    }
    SurveyHost* host = TheSurveyHost();
    if (TTolvexSerialGPS* sbes = host ? host->SounderReceiver() : nullptr) ApplyPortSettings(c, *sbes);
}
