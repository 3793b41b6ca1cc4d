// The termios serial port through real pseudo-terminals.
#include <gtest/gtest.h>

#include "SerialPty.h"
#include "TestSupport.h"
#include "platform/IniFile.h"
#include "platform/SerialPort.h"
#include "platform/SerialTermios.h"

#include <atomic>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <tuple>

using platform::SerialPort;
using platform::SerialSettings;
using platform::SerialWriteHandle;
using serial_test::Pty;
using testing_support::TempHome;

namespace {

// Reads from the port until `count` bytes came or two seconds passed.
std::string ReadPort(SerialPort& port, size_t count) {
    std::string got;
    // PumpUntil keeps calling the read lambda until the predicate holds; a Read that returns zero
    // or -1 adds nothing, so a short result only means the bytes did not all come in time, and
    // callers compare the whole string so that this fails the test instead of hanging.
    serial_test::PumpUntil(
        [&] {
            char buf[1024];
            int n = port.Read(buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<size_t>(n));
        },
        [&] { return got.size() >= count; });
    return got;
}

} // namespace

TEST(SerialPort, ComNamesMapToDevices) {
    TempHome home;
    platform::IniFile ini;
    ini.WriteString("SERIAL_DEVICES", "COM3", "/dev/ttyUSB0");
    struct Case {
        const char* name;
        const char* device;
    };
    // Only COM3 has an entry and it wins over the default; other names fall back to /dev/ttyS with
    // the number minus one, e.g. COM12 to /dev/ttyS11, while COM0, a missing number, another
    // prefix or surrounding spaces give an empty device, and lowercase still matches.
    const Case cases[] = {
        {"COM1", "/dev/ttyS0"}, {"COM12", "/dev/ttyS11"}, {"COM3", "/dev/ttyUSB0"}, {"com3", "/dev/ttyUSB0"},
        {"COM0", ""},           {"COM", ""},              {"LPT1", ""},           {"COM3 ", ""},
        {" COM3", ""},          {"COM-1", ""},            {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::SerialDeviceFor(c.name), c.device);
    }
}

TEST(SerialPort, ListHoldsMappedDevicesThatExist) {
    TempHome home;
    Pty pty;
    platform::IniFile ini;
    ini.WriteString("SERIAL_DEVICES", "COM250", pty.Path());
    ini.WriteString("SERIAL_DEVICES", "COM251", home.Path("no-such-device"));
    ini.WriteString("SERIAL_DEVICES", "COM300", pty.Path());
    // COM250 and COM300 both point at the one pseudo-terminal and both are expected, so one device
    // listed under two names is kept twice; COM251's target does not exist and is left out.
    auto ports = platform::ListSerialPorts();
    auto has = [&](const char* n) { return std::find(ports.begin(), ports.end(), n) != ports.end(); };
    EXPECT_TRUE(has("COM250"));
    EXPECT_TRUE(has("COM300"));
    EXPECT_FALSE(has("COM251"));
}

TEST(SerialPort, RawModeLeavesEveryByteAlone) {
    Pty pty;
    SerialPort port;
    std::string error;
    // The port gets its own duplicate of the slave descriptor, so the Pty's copy can be closed
    // separately, as the hang-up test does.
    ASSERT_TRUE(port.Adopt(pty.DupSlave(), SerialSettings{}, &error)) << error;

    // CR, XON/XOFF, NUL, the interrupt, end-of-file, suspend, erase and kill
    // characters and bytes with the top bit set: all arrive unchanged.
    const std::string in("A\rB\r\nC\x11\x13\x00\x03\x04\x1a\x7f\x15\x12\x16\x17\xff\x80\n", 21);
    // The string is built with an explicit length of 21 so that the NUL and every byte after it
    // are kept.
    pty.Send(in);
    EXPECT_EQ(ReadPort(port, in.size()), in);
    // Nothing was echoed back into the receiver.
    EXPECT_EQ(pty.ReceiveAny(), "");

    // Output is not translated either: LF stays LF, no CR is added.
    const std::string out("$PJOY,1\n\r\x11\x13\x00\xff", 14);
    ASSERT_TRUE(port.Write(out.data(), out.size()));
    EXPECT_EQ(pty.Receive(out.size()), out);
    // A further short read staying empty shows that no CR was inserted after the LF and nothing
    // followed the 14 bytes.
    EXPECT_EQ(pty.ReceiveAny(50), "");
}

TEST(SerialPort, RatesWithoutTermiosConstantGoThroughTheKernel) {
    Pty pty;
    for (int rate : {14400, 56000, 128000, 256000, 9600, 115200, 230400}) {
        SCOPED_TRACE(rate);
        SerialPort port;
        SerialSettings s;
        s.baud = rate;
        std::string error;
        ASSERT_TRUE(port.Adopt(pty.DupSlave(), s, &error)) << error;
        // Never replaced by another rate.
        EXPECT_EQ(port.ActualBaud(), rate);
        // Of this list only 9600, 115200 and 230400 have termios constants; the other four must
        // still come back unchanged from ActualBaud.
        bool standard = rate == 9600 || rate == 115200 || rate == 230400;
        EXPECT_EQ(platform::IsTermiosStandardBaud(rate), standard);
    }
    SerialPort port;
    SerialSettings s;
    s.baud = 0;
    std::string error;
    // A rate of zero is refused with a message and leaves the port closed.
    EXPECT_FALSE(port.Adopt(pty.DupSlave(), s, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPort, FrameSettingsMakeTheTermiosRecord) {
    struct Case {
        int bits;
        char parity;
        int stop;
        tcflag_t want;
    };
    const Case cases[] = {
        {8, 'N', 1, CS8},
        {7, 'E', 1, CS7 | PARENB},
        {7, 'O', 2, CS7 | PARENB | PARODD | CSTOPB},
        {8, 'M', 1, CS8 | PARENB | PARODD | CMSPAR},
        {8, 'S', 2, CS8 | PARENB | CMSPAR | CSTOPB},
        {5, 'N', 1, CS5},
        {6, 'N', 1, CS6},
    };
    // Only the framing bits are compared with the expected value; flow control, receiver and rate
    // bits are checked one by one below.
    const tcflag_t mask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    // Start from a cooked terminal with hardware flow control on.
    struct termios cooked {};
    cooked.c_iflag = ICRNL | IXON | IXOFF | IXANY | ISTRIP | IGNCR;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_lflag = ECHO | ICANON | ISIG | IEXTEN | ECHOE;
    // Every flag set here must come out cleared or replaced; the B38400 rate gives way to the
    // default rate of SerialSettings, which is checked as B9600.
    cooked.c_cflag = CS7 | PARENB | CRTSCTS | B38400;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + c.parity + std::to_string(c.stop));
        SerialSettings s;
        s.dataBits = c.bits;
        s.parity = c.parity;
        s.stopBits = c.stop;
        struct termios t = cooked;
        std::string error;
        ASSERT_TRUE(platform::serial_detail::MakeRawTermios(s, t, &error)) << error;
        EXPECT_EQ(t.c_cflag & mask, c.want);
        // CRTSCTS is cleared, and CREAD and CLOCAL are set, so the receiver is on and the modem
        // control lines are ignored.
        EXPECT_EQ(t.c_cflag & (CRTSCTS | CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
        EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF | IXANY | ISTRIP | IGNCR), 0u);
        // Parity errors are checked exactly when there is a parity bit.
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parity != 'N');
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
        EXPECT_EQ(::cfgetospeed(&t), speed_t(B9600));
    }
    // Parity '\0' keeps the device's.
    {
        SerialSettings s;
        s.parity = '\0';
        struct termios t = cooked;
        t.c_cflag |= PARODD | CMSPAR;
        ASSERT_TRUE(platform::serial_detail::MakeRawTermios(s, t, nullptr));
        // The odd and mark bits set on top of the device's record stay exactly as they were.
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), tcflag_t(PARENB | PARODD | CMSPAR));
    }
    // Each tuple breaks one rule: four data bits, nine data bits, the unknown parity letter X and
    // a rate of zero; each must fail with a message.
    for (auto [bits, parity, baud] : {std::tuple{4, 'N', 9600}, {9, 'N', 9600}, {8, 'X', 9600}, {8, 'N', 0}}) {
        SerialSettings s;
        s.dataBits = bits;
        s.parity = parity;
        s.baud = baud;
        struct termios t = cooked;
        std::string error;
        EXPECT_FALSE(platform::serial_detail::MakeRawTermios(s, t, &error)) << bits << parity << baud;
        EXPECT_FALSE(error.empty());
    }
}

TEST(SerialPort, SettingsAPseudoTerminalHoldsReachIt) {
    // A pseudo-terminal keeps no data bits or parity, but the stop bits, the
    // raw mode and the rate show.
    Pty pty;
    // Two stop bits come first so that the second pass proves CSTOPB is cleared again, not only
    // set.
    for (int stop : {2, 1}) {
        SerialPort port;
        SerialSettings s;
        s.stopBits = stop;
        s.baud = 57600;
        std::string error;
        ASSERT_TRUE(port.Adopt(pty.DupSlave(), s, &error)) << error;
        struct termios t {};
        ASSERT_EQ(::tcgetattr(pty.Slave(), &t), 0);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, stop == 2);
        EXPECT_EQ(t.c_lflag & (ECHO | ICANON | ISIG), 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
        EXPECT_EQ(::cfgetospeed(&t), speed_t(B57600));
    }
    // A byte size the device cannot take refuses the open.
    SerialPort port;
    SerialSettings s;
    s.dataBits = 4;
    std::string error;
    EXPECT_FALSE(port.Adopt(pty.DupSlave(), s, &error));
    EXPECT_NE(error.find("data bits"), std::string::npos);
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPort, OpensByNameExclusivelyAndFailsCleanly) {
    TempHome home;
    Pty pty;
    platform::IniFile ini;
    ini.WriteString("SERIAL_DEVICES", "COM7", pty.Path());
    ini.WriteString("SERIAL_DEVICES", "COM8", home.Path("missing"));
    ini.WriteString("SERIAL_DEVICES", "COM9", "/dev/null");

    SerialPort port;
    std::string error;
    // DTR and RTS on a pseudo-terminal, which has no modem lines: not an error.
    SerialSettings s;
    s.dtr = true;
    s.rts = false;
    // The COM7 name is resolved through the ini entry to the pseudo-terminal's path.
    ASSERT_TRUE(port.Open("COM7", s, &error)) << error;
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.Name(), "COM7");
    int excl = 0;
    ASSERT_EQ(::ioctl(pty.Slave(), TIOCGEXCL, &excl), 0);
    // TIOCGEXCL reads 1 while the port holds the device in exclusive mode, and 0 once Close has
    // released it.
    EXPECT_EQ(excl, 1);
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    ASSERT_EQ(::ioctl(pty.Slave(), TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0);

    // A device path works as well as a name.
    ASSERT_TRUE(port.Open(pty.Path(), s, &error)) << error;
    port.Close();

    // COM8 maps to a missing file, COM9 to /dev/null, which exists but is no terminal, and LPT1 is
    // no COM name at all; each fails with a message and leaves the port closed.
    for (const char* name : {"COM8", "COM9", "LPT1"}) {
        SCOPED_TRACE(name);
        error.clear();
        EXPECT_FALSE(port.Open(name, s, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(port.IsOpen());
    }
    // The message of the last attempt names the port it was about.
    EXPECT_NE(error.find("LPT1"), std::string::npos);
}

TEST(SerialPort, ReadsWhatWaitsAndSeesAHangUp) {
    Pty pty;
    SerialPort port;
    ASSERT_TRUE(port.Adopt(pty.DupSlave(), SerialSettings{}));
    // Closing the Pty's slave copy does not affect the port, which keeps its own duplicate.
    pty.CloseSlave();
    char buf[64];
    EXPECT_EQ(port.BytesWaiting(), 0);
    // With nothing waiting and no hang-up, Read returns 0 instead of blocking or reporting -1.
    EXPECT_EQ(port.Read(buf, sizeof buf), 0);
    pty.Send("hello");
    EXPECT_TRUE(serial_test::PumpUntil([] {}, [&] { return port.BytesWaiting() == 5; }));
    EXPECT_EQ(port.Read(buf, 3), 3);
    EXPECT_EQ(port.BytesWaiting(), 2);
    EXPECT_EQ(port.Read(buf, sizeof buf), 2);
    // The other end goes away (an unplugged adapter).
    pty.CloseMaster();
    // Once the master side is gone, Read reports -1, which is how a lost receiver is told apart
    // from a quiet one.
    EXPECT_EQ(port.Read(buf, sizeof buf), -1);
    port.Close();
    EXPECT_EQ(port.BytesWaiting(), 0);
    // After Close, BytesWaiting is 0, Read is -1 and Write is refused.
    EXPECT_EQ(port.Read(buf, sizeof buf), -1);
    EXPECT_FALSE(port.Write("x", 1));
}

TEST(SerialPort, WriteHandleIsRefusedOnceThePortIsGone) {
    Pty pty;
    auto port = std::make_shared<SerialPort>();
    // A handle made while the port is not open already refuses.
    EXPECT_FALSE(SerialWriteHandle(port).Write("x", 1));
    ASSERT_TRUE(port->Adopt(pty.DupSlave(), SerialSettings{}));
    SerialWriteHandle handle(port);
    EXPECT_TRUE(handle.Valid());
    ASSERT_TRUE(handle.Write("abc", 3));
    EXPECT_EQ(pty.Receive(3), "abc");

    port->Close();
    EXPECT_FALSE(handle.Valid());
    EXPECT_FALSE(handle.Write("def", 3));
    // Reopened: the old handle stays refused, a new one writes.
    ASSERT_TRUE(port->Adopt(pty.DupSlave(), SerialSettings{}));
    EXPECT_FALSE(handle.Valid());
    // The handle stays tied to the opening it was made in, so reopening the same SerialPort object
    // does not revive it; only a handle made afterwards writes.
    EXPECT_FALSE(handle.Write("ghi", 3));
    SerialWriteHandle fresh(port);
    EXPECT_TRUE(fresh.Write("jkl", 3));
    EXPECT_EQ(pty.Receive(3), "jkl");
    EXPECT_EQ(pty.ReceiveAny(50), "");
    // A default handle has no port, so it is neither valid nor able to write.
    EXPECT_FALSE(SerialWriteHandle().Write("x", 1));
    EXPECT_FALSE(SerialWriteHandle().Valid());
}

TEST(SerialPort, WritesFromAnotherThreadStopAtClose) {
    Pty pty;
    auto port = std::make_shared<SerialPort>();
    ASSERT_TRUE(port->Adopt(pty.DupSlave(), SerialSettings{}));
    SerialWriteHandle handle(port);
    std::atomic<bool> stop{false};
    std::atomic<int> written{0}, refusedAfterClose{0};
    std::atomic<bool> closed{false};
    std::thread writer([&] {
        while (!stop) {
            // closed is read before the write starts; since the main thread sets it only after
            // Close has returned, a write that succeeds with wasClosed true would have started
            // after the close.
            bool wasClosed = closed;
            if (handle.Write("0123456789", 10)) {
                ++written;
                // A write that starts after the close returned is never let through.
                EXPECT_FALSE(wasClosed);
            } else if (wasClosed) {
                ++refusedAfterClose;
            }
        }
    });
    // Keep the receiver draining so that the writer is not stalled on a full buffer.
    serial_test::PumpUntil([&] { pty.ReceiveAny(1); }, [&] { return written > 20; });
    port->Close();
    closed = true;
    // Several refused writes after the close show that the writer kept trying and was stopped by
    // the port, not by the loop ending.
    serial_test::PumpUntil([] {}, [&] { return refusedAfterClose > 5; });
    stop = true;
    writer.join();
    EXPECT_GT(written, 20);
    EXPECT_GT(refusedAfterClose, 5);
}
