// The NTRIP settings window under the offscreen platform: stored settings and the
// automatic connection, the state captions, the source table, counters, profiles,
// the log, the no-data watchdog, the GNSS hand-over, the output port and the
// base-station watch.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/stat.h>

#include "NtripTestSupport.h"
#include "SerialPty.h"
#include "TestSupport.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "receivers/TolvexNTRIPClient.h"
#include "receivers/uNTRIPSettings.h"

using namespace ntrip_test;
using testing_support::ReadAll;
using testing_support::WriteAll;

namespace {


std::string Ini(const std::string& key) {
    return platform::IniFile().ReadString("NTRIP", key, "<none>");
}

// Each test runs in its own TempHome, with a scripted prompt in place of real dialogs. TearDown
// fails the test if any text was shown as an error.
struct WindowFixture : ::testing::Test {
    testing_support::TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scopedPrompt{&prompt};
    // Writes settings before a window is built, because the window reads them in its constructor,
    // as the auto-connect and output-port tests rely on.
    void Store(const std::vector<std::pair<std::string, std::string>>& values) {
        platform::IniFile ini;
        for (const auto& [k, v] : values) ini.WriteString("NTRIP", k, v);
    }
    void TearDown() override { EXPECT_TRUE(prompt.Texts("error").empty()); }
};

} // namespace

TEST_F(WindowFixture, FreshWindow) {
    TfrmNTRIPSettings w;
    EXPECT_EQ(w.windowTitle(), "Tolvex NTRIP Client");
    EXPECT_EQ(w.objectName(), "frmNTRIPSettings");
    for (const char* name : {"boxProfile", "btnSaveProfile", "edtServer", "edtPort", "edtUsername", "edtPassword",
                             "rbFromGPS", "rbManual", "edtLatitude", "edtLongitude", "boxMountpoint",
                             "btnFetchSources", "chkShowLog", "pbProgress", "memoLog", "chkOutputPort",
                             "boxOutputPort", "boxOutputBaud", "lblBytesReceivedValue", "lblBytesSentValue",
                             "btnConnect", "Button1", "btnClose", "tmrUpdate"})
        EXPECT_NE(w.findChild<QObject*>(name), nullptr) << name;
    // By default the port is 2101 and the position comes from the GNSS, so the latitude edit is
    // disabled and read-only.
    EXPECT_EQ(w.edtPort->text(), "2101");
    EXPECT_FALSE(w.edtServer->text().isEmpty());
    EXPECT_TRUE(w.rbFromGPS->isChecked());
    EXPECT_FALSE(w.edtLatitude->isEnabled());
    EXPECT_TRUE(w.edtLatitude->isReadOnly());
    // With no profile file in the fresh home, the profile box holds only "<New Profile>".
    EXPECT_EQ(w.boxProfile->count(), 1);
    EXPECT_EQ(w.boxProfile->currentText(), "<New Profile>");
    EXPECT_EQ(w.boxOutputPort->itemText(0), "This port (GPS)");
    EXPECT_EQ(w.boxOutputBaud->currentText(), "115200");
    EXPECT_TRUE(w.tmrUpdate->isActive());
    // The update timer is already running at 500 ms once the constructor returns.
    EXPECT_EQ(w.tmrUpdate->interval(), 500);
    EXPECT_FALSE(w.PendingConnect);
    // The log starts with exactly one line.
    EXPECT_EQ(LogLines(w), (std::vector<std::string>{"Tolvex NTRIP Client initialized"}));
    EXPECT_FALSE(w.isVisible());
}

TEST_F(WindowFixture, AutomaticConnectionAtStartUpWithoutShowing) {
    // The caster reads the request up to its blank line, answers with an ICY status line, then
    // keeps the connection open without sending data.
    FakeCaster caster([](CasterLink& l, int) {
        l.ReadUntil("\r\n\r\n");
        l.Send("ICY 200 OK\r\n");
        l.Hold(5000);
    });
    // AutoConnect together with a mount point arms the connection in the constructor. The manual
    // position and the output box are restored there too.
    Store({{"Server", "127.0.0.1"}, {"Port", std::to_string(caster.Port())}, {"MountPoint", "MP1"},
           {"AutoConnect", "1"}, {"OutputEnabled", "1"}, {"UseManualPosition", "1"}, {"Latitude", "41.5"}});
    TfrmNTRIPSettings w;
    EXPECT_TRUE(w.PendingConnect);
    EXPECT_TRUE(Logged(w, "Auto-connect enabled - will connect on startup"));
    // The restored output box opened the output through the GNSS port and saved;
    // that save kept the stored AutoConnect.
    EXPECT_TRUE(Logged(w, "Output enabled: Using GPS input port"));
    EXPECT_EQ(Ini("AutoConnect"), "1");
    EXPECT_TRUE(w.rbManual->isChecked());
    EXPECT_TRUE(w.edtLatitude->isEnabled());

    // Waits up to 3 s for the connection that the constructor armed, without the window ever being
    // shown.
    ASSERT_TRUE(WaitFor([&] { return w.Client->Connected.load(); }, 3000));
    EXPECT_TRUE(Logged(w, "Auto-reconnecting..."));
    EXPECT_TRUE(Logged(w, "Connecting to 127.0.0.1:" + std::to_string(caster.Port()) + "/MP1"));
    EXPECT_EQ(w.windowTitle(), "Tolvex NTRIP Client - Connected");
    EXPECT_EQ(w.btnConnect->text(), "Disconnect");
    EXPECT_FALSE(w.isVisible());
    // The stored manual latitude reaches the client together with ManualPosition.
    EXPECT_DOUBLE_EQ(w.Client->Position().Latitude, 41.5);
    EXPECT_TRUE(w.Client->ManualPosition);
}

TEST_F(WindowFixture, AutoConnectWithoutMountPointArmsNothing) {
    Store({{"AutoConnect", "1"}});
    TfrmNTRIPSettings w;
    // Without a stored mount point the automatic connection is not armed.
    EXPECT_FALSE(w.PendingConnect);
    EXPECT_FALSE(Logged(w, "Auto-connect enabled - will connect on startup"));
}

TEST_F(WindowFixture, StateCaptionsAndAutoConnectFlag) {
    TfrmNTRIPSettings w;
    struct Case {
        int state;
        const char* button;
        const char* title;
    } cases[] = {{1, "Connecting...", "Connecting..."}, {2, "Disconnect", "Connected"},
                 {3, "Disconnect", "Receiving Data"}, {4, "Connect", "Error"}, {0, "Connect", "Disconnected"}};
    // The cases run in this order on purpose: state 3 comes before state 0, so the later checks
    // see a connection that received data and was then lost.
    for (const auto& c : cases) {
        w.ClientStatusChanged(w.Client, c.state, "x");
        EXPECT_EQ(w.btnConnect->text().toStdString(), c.button);
        EXPECT_EQ(w.windowTitle().toStdString(), std::string("Tolvex NTRIP Client - ") + c.title);
    }
    // The state 3 above switched the automatic connection on and stored it.
    EXPECT_TRUE(w.AutoConnect);
    // State 3 occurs once here, so exactly one log line is expected.
    EXPECT_EQ(CountLogged(w, "Auto-connect enabled for next startup"), 1);
    EXPECT_EQ(Ini("AutoConnect"), "1");
    // The state 0 after data flowed shows the hidden window.
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(Logged(w, "Connection lost - showing NTRIP settings"));

    // A manual disconnect stores it off again.
    w.Client->Connected = true;
    w.btnConnect->click();
    EXPECT_TRUE(Logged(w, "Disconnecting (manual)..."));
    EXPECT_FALSE(w.AutoConnect);
    EXPECT_EQ(Ini("AutoConnect"), "0");
    EXPECT_EQ(w.btnConnect->text(), "Connect");
    EXPECT_FALSE(w.Client->Connected);
}

TEST_F(WindowFixture, FetchSourcesFillsTheMountPointList) {
    // The caster answers with a source table of three STR lines and holds the connection.
    FakeCaster caster([](CasterLink& l, int) {
        l.ReadUntil("\r\n\r\n");
        l.Send("SOURCETABLE 200 OK\r\n\r\nSTR;ALPHA;x\r\nSTR;BETA;x\r\nSTR;GAMMA;x\r\nENDSOURCETABLE\r\n");
        l.Hold(3000);
    });
    TfrmNTRIPSettings w;
    w.edtServer->setText("127.0.0.1");
    w.edtPort->setText(QString::number(caster.Port()));
    w.btnFetchSources->click();
    // The button stays disabled while the fetch runs.
    EXPECT_FALSE(w.btnFetchSources->isEnabled());
    EXPECT_TRUE(Logged(w, "Fetching source table..."));
    // The test polls until the log holds the count. The list then holds the mount points in table
    // order, with the first one selected.
    ASSERT_TRUE(WaitFor([&] { return Logged(w, "Found 3 mount points"); }));
    EXPECT_TRUE(w.btnFetchSources->isEnabled());
    ASSERT_EQ(w.boxMountpoint->count(), 3);
    EXPECT_EQ(w.boxMountpoint->currentText(), "ALPHA");
    EXPECT_EQ(w.boxMountpoint->itemText(2), "GAMMA");
    // Once the fetch is done the window falls back to its disconnected caption.
    ASSERT_TRUE(WaitFor([&] { return w.windowTitle() == "Tolvex NTRIP Client - Disconnected"; }));
    EXPECT_EQ(Ini("Server"), "<none>") << "fetching saves nothing";
}

TEST_F(WindowFixture, ConnectNeedsAMountPointAndCopiesTheEdits) {
    TfrmNTRIPSettings w;
    // Without a mount point, Connect only logs and starts no worker.
    w.btnConnect->click();
    EXPECT_TRUE(Logged(w, "Please select a mountpoint first"));
    EXPECT_FALSE(w.Client->HasWorker());

    // Every edit now holds an odd value: an empty server, a non-numeric port and a latitude with a
    // decimal comma.
    w.boxMountpoint->addItem("MP7");
    w.edtServer->setText("");
    w.edtPort->setText("abc");
    w.edtUsername->setText("u");
    w.rbManual->setChecked(true);
    w.edtLatitude->setText("12,5");
    w.edtLongitude->setText("-3.25");
    w.btnConnect->click();
    // The port "abc" falls back to 2101 for the client, while the log line below shows the text as
    // typed.
    EXPECT_EQ(w.Client->Port, 2101);
    EXPECT_EQ(w.Client->Username, "u");
    EXPECT_EQ(w.Client->MountPoint, "MP7");
    EXPECT_EQ(w.Client->Position().Latitude, 0.0) << "no number gives 0";
    EXPECT_EQ(w.Client->Position().Longitude, -3.25);
    // The position log line repeats the edits' text, not the parsed numbers.
    EXPECT_TRUE(Logged(w, "Position: 12,5, -3.25"));
    EXPECT_TRUE(Logged(w, "Connecting to :abc/MP7"));
    // The empty address is reported in the log, not as an error prompt, which TearDown would
    // catch.
    EXPECT_TRUE(Logged(w, "Error: Caster address is empty"));
    // Settings are stored on Connect even when the connection then fails.
    EXPECT_EQ(Ini("MountPoint"), "MP7");
    EXPECT_EQ(Ini("UseManualPosition"), "1");
}

TEST_F(WindowFixture, CountersAndProgress) {
    TfrmNTRIPSettings w;
    struct Case {
        int64_t received, sent;
        const char* receivedText;
        const char* sentText;
        int progress;
    } cases[] = {{123456, 0, "123,456", "0", 69},
                 {999, 1000, "999", "1,000", 19},
                 {5000, 73, "5,000", "73", 0},
                 {1234567890123LL, 12, "1,234,567,890,123", "12", 2}};
    // Counts are shown with a comma every three digits. The expected progress fits the received
    // bytes modulo 5000 as a whole percentage, with sent bytes playing no part: 123456 % 5000 =
    // 3456, and 3456 × 100 / 5000 = 69.12 shows as 69, while 5000 gives 0.
    for (const auto& c : cases) {
        w.Client->BytesReceived = c.received;
        w.Client->BytesSent = c.sent;
        // The timer slot is called directly instead of waiting for the timer.
        w.tmrUpdateTimer();
        EXPECT_EQ(w.lblBytesReceivedValue->text().toStdString(), c.receivedText);
        EXPECT_EQ(w.lblBytesSentValue->text().toStdString(), c.sentText);
        EXPECT_EQ(w.pbProgress->value(), c.progress);
    }
}

TEST_F(WindowFixture, Profiles) {
    TfrmNTRIPSettings w;
    // profiles.txt holds one profile per line: name, server, port, user, password, latitude and
    // longitude, split by TAB and ended by CR LF.
    const std::string file = home.ProgramDir() + "profiles.txt";
    w.edtServer->setText("caster.one");
    w.edtPort->setText("2101");
    w.edtUsername->setText("bob");
    w.edtPassword->setText("pw");
    w.edtLatitude->setText("1.5");
    w.edtLongitude->setText("2.5");
    w.btnSaveProfile->click();
    // The name is user@server:port; with an empty user name it becomes server:port, as the second
    // line below shows.
    EXPECT_TRUE(Logged(w, "Profile saved: bob@caster.one:2101"));
    EXPECT_EQ(ReadAll(file), "bob@caster.one:2101\tcaster.one\t2101\tbob\tpw\t1.5\t2.5\r\n");
    // It holds a password: made readable by its owner only.
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The same name again replaces its line; another port adds one.
    w.edtPassword->setText("new");
    w.btnSaveProfile->click();
    w.edtPort->setText("2102");
    w.edtUsername->setText("");
    // Port 2102 with no user makes a new name, which is appended as a second line.
    w.btnSaveProfile->click();
    EXPECT_EQ(ReadAll(file),
              "bob@caster.one:2101\tcaster.one\t2101\tbob\tnew\t1.5\t2.5\r\n"
              "caster.one:2102\tcaster.one\t2102\t\tnew\t1.5\t2.5\r\n");
    // The box holds "<New Profile>" and the two profiles, with the latest one saved selected.
    EXPECT_EQ(w.boxProfile->count(), 3);
    EXPECT_EQ(w.boxProfile->currentText(), "caster.one:2102");

    // A file with an empty line and a line without TAB between the profiles.
    WriteAll(file, "first\tA\t1\tua\tpa\t10\t20\n\nno tab here\r\nsecond\tB\t2\tub\tpb\t30\t40\n");
    TfrmNTRIPSettings w2;
    // The empty line and the line without a TAB are skipped, leaving two profiles after "<New
    // Profile>".
    ASSERT_EQ(w2.boxProfile->count(), 3);
    EXPECT_EQ(w2.boxProfile->itemText(2), "second");
    EXPECT_EQ(w2.boxProfile->currentIndex(), 1) << "the first profile is selected but not loaded";
    EXPECT_NE(w2.edtServer->text(), "A");
    w2.edtServer->setText("typed");
    w2.boxProfile->setCurrentIndex(0);
    // boxProfileChange is called by hand, and index 0 keeps whatever has been typed.
    w2.boxProfileChange(0);  // "<New Profile>"
    EXPECT_EQ(w2.edtServer->text(), "typed");
    // Index 2 loads every field of the profile "second" into the edits.
    w2.boxProfileChange(2);
    EXPECT_EQ(w2.edtServer->text(), "B");
    EXPECT_EQ(w2.edtPort->text(), "2");
    EXPECT_EQ(w2.edtUsername->text(), "ub");
    EXPECT_EQ(w2.edtPassword->text(), "pb");
    EXPECT_EQ(w2.edtLatitude->text(), "30");
    EXPECT_EQ(w2.edtLongitude->text(), "40");
}

TEST_F(WindowFixture, LogKeepsTheNewest100Lines) {
    TfrmNTRIPSettings w;
    // With the start-up line included, 101 lines are written. The oldest, the initialization line,
    // is dropped, so exactly 100 remain.
    for (int i = 1; i <= 100; ++i) w.AddLog("line " + std::to_string(i));
    auto lines = LogLines(w);
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front(), "line 1");
    EXPECT_EQ(lines.back(), "line 100");
    EXPECT_TRUE(w.chkShowLog->isChecked());
    // Unchecking "show log" hides the log view.
    w.chkShowLog->click();
    EXPECT_TRUE(w.memoLog->isHidden());
}

TEST_F(WindowFixture, NoDataFor30SecondsShowsTheWindowOnce) {
    // A fake clock drives the 30 s check, and the update timer is stopped so that ticks happen
    // only when called.
    platform::FakeClock clock({2026, 3, 5, 10, 0, 0, 0});
    platform::ScopedClock scoped(&clock);
    TfrmNTRIPSettings w;
    w.tmrUpdate->stop();
    w.AutoConnect = true;
    // The state change and the first chunk happen at the same clock time, so the silence is
    // measured from this point.
    w.ClientStatusChanged(w.Client, nsReceiving, "Receiving correction data");
    w.Client->Connected = true;
    w.ClientDataReceived(w.Client, "\x01\x02", 2);
    clock.Advance(30000);
    w.tmrUpdateTimer();
    EXPECT_FALSE(w.isVisible()) << "exactly 30 s is not more than 30 s";
    clock.Advance(1);
    w.tmrUpdateTimer();
    EXPECT_TRUE(w.isVisible());
    // Another tick during the same silence adds nothing: the message appears only once.
    clock.Advance(5000);
    w.tmrUpdateTimer();
    EXPECT_EQ(CountLogged(w, "No data received for 30 seconds - showing NTRIP settings"), 1);
    w.Client->Connected = false;
}

TEST_F(WindowFixture, GnssHandOverAndVesselPosition) {
    TfrmNTRIPSettings w;
    auto port = std::make_shared<platform::SerialPort>();
    // Handing over a GNSS port and its name renames output item 0 and gives the port to the
    // client.
    w.SetGPSPort(port, "COM4");
    EXPECT_TRUE(Logged(w, "Serial port handle set"));
    EXPECT_TRUE(Logged(w, "Serial port handle connected"));
    EXPECT_EQ(w.boxOutputPort->itemText(0), "COM4 This Port (GPS)");
    EXPECT_EQ(w.GPSPortName, "COM4");
    EXPECT_EQ(w.Client->SerialHandle().Port(), port);
    // An empty handle with an empty name clears the client's port but leaves item 0's text as it
    // was.
    w.SetGPSPort(platform::SerialWriteHandle(), "");
    EXPECT_EQ(w.boxOutputPort->itemText(0), "COM4 This Port (GPS)");
    EXPECT_EQ(w.Client->SerialHandle().Port(), nullptr);

    // In GNSS mode each position fills the edits with eight rounded decimals, so 29.123456789
    // shows as 29.12345679, and the altitude goes to the client.
    w.UpdateVesselPosition(-12.5, 29.123456789, 45.6);
    EXPECT_EQ(w.edtLatitude->text(), "-12.50000000");
    EXPECT_EQ(w.edtLongitude->text(), "29.12345679");
    EXPECT_DOUBLE_EQ(w.Client->Position().Altitude, 45.6);
    w.rbManual->setChecked(true);
    EXPECT_TRUE(w.edtLatitude->isEnabled());
    // In manual mode a vessel position changes neither the edits nor the client's position.
    w.UpdateVesselPosition(1, 2, 3);
    EXPECT_EQ(w.edtLatitude->text(), "-12.50000000");
    EXPECT_DOUBLE_EQ(w.Client->Position().Latitude, -12.5);
}

TEST_F(WindowFixture, OutputPort) {
    serial_test::Pty pty;
    // The pseudo-terminal is registered as COM9, so the output list offers it and data written
    // there can be read back from the pty.
    platform::IniFile().WriteString("SERIAL_DEVICES", "COM9", pty.Path());
    // A stored output port equal to a changed item 0 text is not found at start.
    Store({{"OutputPort", "COM4 This Port (GPS)"}, {"OutputBaud", "2"}});
    TfrmNTRIPSettings w;
    EXPECT_EQ(w.boxOutputPort->currentIndex(), 0);
    EXPECT_EQ(w.boxOutputBaud->currentText(), "19200");
    const int com9 = w.boxOutputPort->findText("COM9");
    ASSERT_GT(com9, 0);

    // With item 0 selected, enabling output uses the GNSS input port and opens no handle of its
    // own, and the choice is stored.
    w.chkOutputPort->click();
    EXPECT_TRUE(Logged(w, "Output enabled: Using GPS input port"));
    EXPECT_TRUE(w.OutputEnabled);
    EXPECT_EQ(w.OutputHandle, nullptr);
    EXPECT_EQ(Ini("OutputEnabled"), "1");
    w.WriteOutputPort("abc", 3);  // nothing to write to

    // Another port while one output is enabled; the pseudo-terminal plays it.
    w.boxOutputPort->setCurrentIndex(com9);
    // OpenOutputPort is called by hand after the selection changes.
    w.OpenOutputPort();
    EXPECT_TRUE(Logged(w, "Output port opened: COM9 @ 19200"));
    ASSERT_NE(w.OutputHandle, nullptr);
    EXPECT_EQ(w.OutputHandle->ActualBaud(), 19200);
    // With a port of its own open, ForwardToSerial turns false and received data goes to the
    // output handle, as the pty read shows.
    EXPECT_FALSE(w.Client->ForwardToSerial);
    w.ClientDataReceived(w.Client, "\xD3\x00\x01\x02", 4);
    EXPECT_EQ(pty.Receive(4), std::string("\xD3\x00\x01\x02", 4));

    // Unchecking closes the handle, sets ForwardToSerial again, and stores the port name together
    // with the baud index.
    w.chkOutputPort->click();  // off
    EXPECT_TRUE(Logged(w, "Output port closed"));
    EXPECT_EQ(w.OutputHandle, nullptr);
    EXPECT_TRUE(w.Client->ForwardToSerial);
    EXPECT_EQ(Ini("OutputEnabled"), "0");
    EXPECT_EQ(Ini("OutputPort"), "COM9");
    EXPECT_EQ(Ini("OutputBaud"), "2");

    // A port that does not exist: logged, the box unchecked and stored so.
    w.boxOutputPort->addItem("COM250");
    w.boxOutputPort->setCurrentIndex(w.boxOutputPort->count() - 1);
    // The open fails, so the box is unchecked again and OutputEnabled is stored as 0.
    w.chkOutputPort->click();
    EXPECT_TRUE(Logged(w, "Failed to open output port: COM250"));
    EXPECT_FALSE(w.chkOutputPort->isChecked());
    EXPECT_FALSE(w.OutputEnabled);
    EXPECT_TRUE(w.Client->ForwardToSerial);
    EXPECT_EQ(Ini("OutputEnabled"), "0");

    // A device that is no serial port cannot be configured.
    const std::string plain = home.Path("not-a-tty");
    WriteAll(plain, "");
    platform::IniFile().WriteString("SERIAL_DEVICES", "COM251", plain);
    w.boxOutputPort->addItem("COM251");
    w.boxOutputPort->setCurrentIndex(w.boxOutputPort->count() - 1);
    // A plain file opens but cannot be set up as a serial line, which gives a different log line
    // than a device that is missing.
    w.chkOutputPort->click();
    EXPECT_TRUE(Logged(w, "Failed to configure output port"));
    EXPECT_FALSE(w.chkOutputPort->isChecked());
}

TEST_F(WindowFixture, BaseStationWatch) {
    platform::FakeClock clock({2026, 3, 5, 14, 7, 9, 456});
    platform::ScopedClock scoped(&clock);
    // A recorded station stream from the fixtures that yields station 2304 at the position in the
    // expected log line.
    const std::string bytes =
        ReadAll(std::string(QUARNEL_FIXTURES) + "/receivers/str2str_station.rtcm3");
    // This is the LOG folder for the fake clock's date under the data root.
    const std::string folder = platform::DataRoot() + "2026-03-05/LOG/";
    TfrmNTRIPSettings w;
    w.tmrUpdate->stop();
    // No LOG folder today: the window line only.
    w.ClientDataReceived(w.Client, bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_EQ(CountLogged(w, "Base #2304: 40.98765432, 29.01234567, 45.67m"), 1);
    EXPECT_FALSE(platform::DirExists(folder));
    EXPECT_EQ(w.BaseStationID, 2304);
    EXPECT_NEAR(w.BaseLatitude, 40.98765432, 1e-8);

    // The station moves: a new line in the window and in the event log, once 10 s
    // have passed since the last one.
    ASSERT_TRUE(platform::MakeDirs(folder));
    double x, y, z;
    // The position moves 0.00004568 degrees north and is encoded into a 1005 message for the same
    // station.
    Wgs84ToEcef(40.9877, 29.01234567, 45.67, x, y, z);
    const std::string moved = Frame(StationPayload(1005, 2304, x, y, z));
    // 9999 ms after the first line the 10 s gate is still closed: the watch's fields follow the
    // new position, but the line is held.
    clock.Advance(9999);
    w.ClientDataReceived(w.Client, moved.data(), static_cast<int>(moved.size()));
    EXPECT_EQ(CountLogged(w, "Base #2304: 40.98770000, 29.01234567, 45.67m"), 0);
    EXPECT_EQ(w.BaseStationID, 2304);
    EXPECT_NEAR(w.BaseLatitude, 40.9877, 1e-8) << "the watch follows the stream while its line waits";
    clock.Advance(1);
    // At exactly 10000 ms any chunk, even one byte with no message, writes the held line. The
    // clock then reads 14:07:19.456, which the event log shows as 140719000.
    w.ClientDataReceived(w.Client, "\x01", 1);  // any later chunk brings the held line
    EXPECT_EQ(ReadAll(folder + "2026-03-05 Events.log"),
              "Auto Event:\t2026-03-05 140719000\tNTRIP Base Station #2304: 40.98770000, 29.01234567, 45.67m\r\n");
    EXPECT_EQ(CountLogged(w, "Base #2304: 40.98770000, 29.01234567, 45.67m"), 1);
    clock.Advance(60000);
    // The same again: nothing.
    w.ClientDataReceived(w.Client, moved.data(), static_cast<int>(moved.size()));
    EXPECT_EQ(CountLogged(w, "Base #2304: 40.98770000, 29.01234567, 45.67m"), 1);

    EXPECT_EQ(TfrmNTRIPSettings::RTCMMessageName(1006), "Station ARP with Height");
    // With nothing received through the window since the last parse, Button1 only logs that there
    // is no data.
    w.Button1->click();
    EXPECT_TRUE(Logged(w, "No RTCM data to parse"));
}

TEST_F(WindowFixture, CasterAlternatingTwoStationsCannotFloodTheLogs) {
    platform::FakeClock clock({2026, 3, 5, 14, 7, 9, 456});
    platform::ScopedClock scoped(&clock);
    const std::string folder = platform::DataRoot() + "2026-03-05/LOG/";
    ASSERT_TRUE(platform::MakeDirs(folder));
    double x, y, z;
    Wgs84ToEcef(40.98765432, 29.01234567, 45.67, x, y, z);
    const std::string first = Frame(StationPayload(1005, 2304, x, y, z));
    Wgs84ToEcef(41.1, 29.2, 12.5, x, y, z);
    // Each chunk carries station 2304 in a 1005 message and station 17 in a 1006 message, so the
    // announced station changes twice in every chunk.
    const std::string second = Frame(StationPayload(1006, 17, x, y, z, 1.5));
    const std::string chunk = first + second;

    // One chunk every 100 ms of the clock for 30 s, each holding both stations.
    constexpr int kChunks = 301;
    std::atomic<int> wanted{0};
    FakeCaster caster([&](CasterLink& l, int) {
        l.ReadUntil("\r\n\r\n");
        l.Send("ICY 200 OK\r\n");
        // The caster sends a chunk only when wanted exceeds what it has already sent, which keeps
        // it in step with the loop below. Otherwise it waits briefly in ReadFor.
        for (int sent = 0; sent < kChunks && !l.Stopping();) {
            if (wanted > sent) {
                l.Send(chunk);
                ++sent;
            } else {
                l.ReadFor(2);
            }
        }
        l.Hold(5000);
    });
    Store({{"Server", "127.0.0.1"}, {"Port", std::to_string(caster.Port())}, {"MountPoint", "MP1"}});
    TfrmNTRIPSettings w;
    w.tmrUpdate->stop();
    size_t handled = 0;
    // The window's handler is wrapped so the test can count the bytes handled and wait for each
    // chunk before moving the clock.
    const auto inner = w.Client->OnDataReceived;
    w.Client->OnDataReceived = [&](TTolvexNTRIPClient* s, const char* d, int n) {
        inner(s, d, n);
        handled += static_cast<size_t>(n);
    };
    w.btnConnect->click();
    ASSERT_TRUE(WaitFor([&] { return w.Client->Connected.load(); }));
    // Chunk k is released only once the clock is at k × 100 ms, and the loop waits until its bytes
    // are handled, so every chunk is seen at its own clock time.
    for (int k = 0; k < kChunks; ++k) {
        if (k) clock.Advance(100);
        wanted = k + 1;
        ASSERT_TRUE(WaitFor([&] { return handled == static_cast<size_t>(k + 1) * chunk.size(); })) << "chunk " << k;
    }
    w.Client->Disconnect();

    // A line at 0, 10, 20 and 30 s; each after the first counts what it left out.
    const std::string log = ReadAll(folder + "2026-03-05 Events.log");
    std::vector<std::string> lines;
    // Each line is cut from its station text up to the CR LF that ends it.
    for (size_t p = 0; (p = log.find("NTRIP Base Station #", p)) != std::string::npos; ++p)
        lines.push_back(log.substr(p, log.find("\r\n", p) - p));
    // There are four lines, at 0, 10, 20 and 30 s, however many changes arrive in between.
    ASSERT_EQ(lines.size(), 4u) << log;
    EXPECT_EQ(lines[0], "NTRIP Base Station #17: 41.10000000, 29.20000000, 12.50m, 1 change left out");
    // Between two lines, 100 chunks bring 200 changes: one is written and 199 are left out.
    EXPECT_EQ(lines[3], "NTRIP Base Station #17: 41.10000000, 29.20000000, 12.50m, 199 changes left out");
    // The last line carries 14:07:39, which is 30 s after the start.
    EXPECT_NE(log.find("\t2026-03-05 140739000\tNTRIP Base Station #17"), std::string::npos);
    EXPECT_EQ(CountBaseLines(w), 4);
}

// A change that the gate held back reaches the window log and the day's event
// log, once, however the stream ends before a later chunk could bring it, and
// when the caster stays connected but silent until its 10 s have passed.
TEST_F(WindowFixture, HeldStationLineIsWrittenWhenTheStreamEndsOrFallsSilent) {
    // The fake clock is set afresh for each case below.
    platform::FakeClock clock;
    platform::ScopedClock scoped(&clock);
    const std::string folder = platform::DataRoot() + "2026-03-05/LOG/";
    const std::string eventLog = folder + "2026-03-05 Events.log";
    ASSERT_TRUE(platform::MakeDirs(folder));
    double x, y, z;
    Wgs84ToEcef(40.98765432, 29.01234567, 45.67, x, y, z);
    const std::string first = Frame(StationPayload(1005, 2304, x, y, z));
    Wgs84ToEcef(41.1, 29.2, 12.5, x, y, z);
    const std::string other = Frame(StationPayload(1006, 17, x, y, z, 1.5));
    Wgs84ToEcef(40.9877, 29.01234567, 45.67, x, y, z);
    const std::string moved = Frame(StationPayload(1005, 2304, x, y, z));
    const std::string firstLine = "2304: 40.98765432, 29.01234567, 45.67m";
    // Station 17's frame arrives between the first line and the moved 2304, so the held line
    // counts one change left out.
    const std::string heldLine = "2304: 40.98770000, 29.01234567, 45.67m, 1 change left out";

    using Window = std::unique_ptr<TfrmNTRIPSettings>;
    struct Case {
        const char* what;
        // Runs 1 s after the first line, with the held change in the gate.
        std::function<void(Window& w, std::atomic<bool>& hangUp)> end;
        const char* written;  // the held line's time in the event log
    } cases[] = {
        {"the operator's Disconnect", [](Window& w, std::atomic<bool>&) { w->btnConnect->click(); }, "140710000"},
        {"the caster hangs up",
         [](Window& w, std::atomic<bool>& hangUp) {
             // Setting hangUp lets the caster's loop end and close the connection, and the test
             // then waits for the window's disconnected caption.
             hangUp = true;
             ASSERT_TRUE(WaitFor([&] { return w->windowTitle() == "Tolvex NTRIP Client - Disconnected"; }, 30000));
         },
         "140710000"},
        {"the program's exit", [](Window& w, std::atomic<bool>&) { w->FormDestroy(); }, "140710000"},
        {"the window destroyed", [](Window& w, std::atomic<bool>&) { w.reset(); }, "140710000"},
        {"10 s without data",
         [&](Window& w, std::atomic<bool>&) {
             // This is 8999 ms after the held change and 9999 ms after the first line, so a tick
             // here must leave the line held.
             clock.Advance(8999);
             w->tmrUpdateTimer();
             EXPECT_EQ(CountBaseLines(*w), 1) << "written before its 10 s";
             clock.Advance(1);
             // The window's own timer, with no chunk and the connection up.
             ASSERT_TRUE(WaitFor([&] { return CountBaseLines(*w) == 2; }, 30000));
             EXPECT_TRUE(w->Client->Connected);
         },
         "140719000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts at the same clock time with the event log removed, so all of them
        // expect the same first line at 140709000.
        clock.Set({2026, 3, 5, 14, 7, 9, 456});
        std::remove(eventLog.c_str());
        std::atomic<bool> sendHeld{false}, hangUp{false};
        // Only the first connection sends anything; any later connection, such as an automatic
        // reconnect, is just held open.
        FakeCaster caster([&](CasterLink& l, int index) {
            l.ReadUntil("\r\n\r\n");
            if (index > 0) {
                l.Hold();
                return;
            }
            l.Send("ICY 200 OK\r\n" + first);
            // Hang up with nothing unread: a close, not a reset.
            l.ReadLine("$GPGGA", 30000);
            while (!sendHeld && !l.Stopping()) l.Sleep(5);
            // Both frames go out in one send once the test allows it, after the client's first GGA
            // line has been read.
            l.Send(other + moved);
            while (!hangUp && !l.Stopping() && !l.PeerClosed()) l.ReadFor(5);
        });
        Store({{"Server", "127.0.0.1"}, {"Port", std::to_string(caster.Port())}, {"MountPoint", "MP1"},
               {"AutoConnect", "0"}});
        Window w = std::make_unique<TfrmNTRIPSettings>();
        w->btnConnect->click();
        // The first station frame gives a line straight away.
        ASSERT_TRUE(WaitFor([&] { return CountBaseLines(*w) == 1; }, 30000));
        EXPECT_EQ(CountLogged(*w, "Base #" + firstLine), 1);
        // The held frames arrive 1 s after the first line, inside the 10 s gate.
        clock.Advance(1000);
        sendHeld = true;
        // When BaseLatitude reaches the moved value, the held frames have been handled.
        ASSERT_TRUE(WaitFor([&] { return std::fabs(w->BaseLatitude - 40.9877) < 1e-9; }, 30000));
        EXPECT_EQ(CountBaseLines(*w), 1) << "the change is held";

        c.end(w, hangUp);
        if (w) {
            // While the window still exists, its log holds the held line exactly once.
            EXPECT_EQ(CountLogged(*w, "Base #" + heldLine), 1);
            // Nothing brings it again: a chunk and a tick after the interval, a
            // second end of the stream, the exit.
            clock.Advance(10000);
            w->ClientDataReceived(w->Client, "\x01", 1);
            w->tmrUpdateTimer();
            w->ClientStatusChanged(w->Client, nsDisconnected, "Disconnected");
            w->FormDestroy();
            EXPECT_EQ(CountBaseLines(*w), 2);
        }
        // In every case the event log holds exactly the first line and the held one, the latter
        // stamped with the time at which the case ended the stream.
        EXPECT_EQ(ReadAll(eventLog), "Auto Event:\t2026-03-05 140709000\tNTRIP Base Station #" + firstLine +
                                         "\r\nAuto Event:\t2026-03-05 " + c.written + "\tNTRIP Base Station #" +
                                         heldLine + "\r\n");
    }
}

// The operator's Connect counts the automatic attempts from 0 again; a client
// that gives up reconnecting brings the hidden window to the front with its line
// and writes one line in the day's event log.
TEST_F(WindowFixture, OperatorConnectCountsAfreshAndAGiveUpIsToldOutsideTheLog) {
    platform::FakeClock clock({2026, 3, 5, 14, 7, 9, 456});
    platform::ScopedClock scoped(&clock);
    const std::string folder = platform::DataRoot() + "2026-03-05/LOG/";
    ASSERT_TRUE(platform::MakeDirs(folder));
    int gonePort;
    {
        // A caster built and destroyed at once leaves a port where nothing listens, so every
        // connection attempt fails.
        FakeCaster gone(nullptr);
        gonePort = gone.Port();
    }
    Store({{"Server", "127.0.0.1"}, {"Port", std::to_string(gonePort)}, {"MountPoint", "MP1"}});
    TfrmNTRIPSettings w;
    w.tmrUpdate->stop();
    // A leftover count of 7 must be reset to 0 by the operator's Connect.
    w.Client->ReconnectCount = 7;
    w.btnConnect->click();
    EXPECT_EQ(w.Client->ReconnectCount, 0);
    ASSERT_TRUE(WaitFor([&] { return Logged(w, "Failed to connect to 127.0.0.1"); }));
    EXPECT_FALSE(w.Client->ReconnectTimer->isActive()) << "the operator's failed connect is reported, not retried";

    // The last attempt is due and the caster is still down.
    EXPECT_FALSE(w.isVisible());
    w.Client->AutoReconnect = true;
    // With AutoReconnect on and the count already at MaxReconnectAttempts, this tick uses up the
    // attempts while the caster is still down.
    w.Client->ReconnectCount = w.Client->MaxReconnectAttempts;
    w.Client->ReconnectTimerTick();
    // Giving up shows the hidden window, logs once, and writes one event-log line stamped
    // 140709000 for the clock's 14:07:09.456.
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(Logged(w, "Max reconnect attempts reached"));
    EXPECT_EQ(CountLogged(w, "Reconnect attempts used up - showing NTRIP settings"), 1);
    EXPECT_EQ(ReadAll(folder + "2026-03-05 Events.log"),
              "Auto Event:\t2026-03-05 140709000\tNTRIP Connection lost: reconnect attempts used up\r\n");
}

// A settings file made or copied by hand readable by everyone: once the window
// has written the password into it, it is its owner's alone.
TEST_F(WindowFixture, ThePasswordMakesTheSettingsFileItsOwners) {
    testing_support::WriteAll(home.SettingsFile(), "[NTRIP]\r\nServer=caster.one\r\n");
    // The settings file is made by hand and opened to every reader with mode 0644.
    ASSERT_EQ(::chmod(home.SettingsFile().c_str(), 0644), 0);
    {
        TfrmNTRIPSettings w;
        w.edtPassword->setText("secret");
    } // closing the window stores its settings
    EXPECT_EQ(platform::IniFile().ReadString("NTRIP", "Password", ""), "secret");
    struct stat st{};
    ASSERT_EQ(::stat(home.SettingsFile().c_str(), &st), 0);
    // After the password has been written, the file can be read and written by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
