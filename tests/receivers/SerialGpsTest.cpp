// The serial-port object end to end: a pseudo-terminal plays the receiver.
#include <gtest/gtest.h>

#include "SerialPty.h"
#include "TestSupport.h"
#include "platform/Clock.h"
#include "platform/DayFolders.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "receivers/TolvexSerialGPS.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <vector>

// The timer handlers, driven directly so that no test waits for a timer.
struct TolvexSerialGPSTestAccess {
    static void Poll(TTolvexSerialGPS& g) { g.PollTimerTick(); }
    static void Idle(TTolvexSerialGPS& g) { g.IdleTimerTick(); }
};

namespace {

using serial_test::Pty;
using testing_support::ReadAll;
using testing_support::TempHome;

// Every event the object raised, in order, as text.
struct Recorder {
    std::vector<std::string> events;
    void Bind(TTolvexSerialGPS& g) {
        g.OnConnect = [this, &g](QObject* s, int port) { Add(s, &g, "connect " + std::to_string(port)); };
        g.OnDisconnect = [this, &g](QObject* s, int port) { Add(s, &g, "disconnect " + std::to_string(port)); };
        g.OnIdle = [this, &g](QObject* s) { Add(s, &g, "idle"); };
        g.OnTimeout = [this, &g](QObject* s) { Add(s, &g, "timeout"); };
        g.OnNewCommand = [this, &g](QObject* s, const char* line) { Add(s, &g, std::string("line ") + line); };
        g.OnSend = [this, &g](QObject* s, std::string text) { Add(s, &g, "send " + text); };
        g.OnPosition3DChange = [this, &g](QObject* s, long double lat, long double lon, long double alt) {
            char buf[128];
            std::snprintf(buf, sizeof buf, "position %.6Lf %.6Lf %.2Lf", lat, lon, alt);
            Add(s, &g, buf);
        };
        g.OnSpeedChange = [this, &g](QObject* s, long double kmh) {
            char buf[128];
            // The course as it stands when the speed event runs.
            std::snprintf(buf, sizeof buf, "speed %.4Lf course %.1f", kmh, g.Course);
            Add(s, &g, buf);
        };
    }
    void Add(QObject* sender, TTolvexSerialGPS* expected, const std::string& e) {
        EXPECT_EQ(sender, expected) << e;
        events.push_back(e);
    }
    std::vector<std::string> Take() { return std::exchange(events, {}); }
};

using V = std::vector<std::string>;

class SerialGps : public ::testing::Test {
protected:
    static constexpr int kPort = 7;

    void SetUp() override {
        platform::IniFile ini;
        ini.WriteString("SERIAL_DEVICES", "COM" + std::to_string(kPort), pty.Path());
        gps.Port = kPort;
        rec.Bind(gps);
    }

    void OpenPort() {
        gps.Open();
        ASSERT_TRUE(gps.Connected);
        rec.Take();
    }

    // The receiver sends bytes; the poll tick runs until the object has taken
    // `lines` more lines and its buffer holds `rest`.
    void Receive(const std::string& bytes, size_t lines, const std::string& rest = "") {
        size_t before = LinesSeen();
        pty.Send(bytes);
        bool ok = serial_test::PumpUntil([&] { TolvexSerialGPSTestAccess::Poll(gps); },
                                         [&] { return LinesSeen() >= before + lines && gps.LineBuffer == rest; });
        ASSERT_TRUE(ok) << "the object did not take the bytes";
    }
    size_t LinesSeen() const {
        size_t n = 0;
        for (const auto& e : rec.events)
            if (e.compare(0, 5, "line ") == 0) ++n;
        return n;
    }

    TempHome home;
    Pty pty;
    TTolvexSerialGPS gps;
    Recorder rec;
};

} // namespace

TEST(SerialGpsObject, DefaultsAndHelpers) {
    TTolvexSerialGPS g;
    EXPECT_FALSE(g.Handle.Valid());
    EXPECT_FALSE(g.Connected);
    EXPECT_EQ(g.Port, 1);
    EXPECT_EQ(g.BaudRate, 9600);
    EXPECT_EQ(g.DataBits, 4);
    EXPECT_EQ(g.StopBits, 1);
    EXPECT_EQ(g.Parity, 0);
    EXPECT_EQ(g.Priority, 3);
    EXPECT_EQ(g.PollInterval, 50);
    EXPECT_EQ(g.IdleInterval, 10000);
    EXPECT_FALSE(g.LogEnabled || g.LogTimestamp || g.EnableDTR || g.EnableRTS);
    EXPECT_EQ(g.TimeFormat, "hhnnsszzz");
    EXPECT_EQ(g.DateFormat, "YYYY-MM-DD");
    EXPECT_FALSE(g.PollTimer->isActive());
    EXPECT_FALSE(g.IdleTimer->isActive());
    EXPECT_EQ(g.PollTimer->interval(), 50);
    EXPECT_EQ(g.IdleTimer->interval(), 10000);

    struct NameCase {
        const char* text;
        int port;
    };
    const NameCase names[] = {{"COM7", 7}, {"com3", 3}, {"COM", 1},    {"COM25", 20}, {"0", 1},
                              {"abc", 1},  {" COM5", 1}, {"12", 12},  {"COM-4", 1},  {"", 1}};
    for (const auto& c : names) EXPECT_EQ(TTolvexSerialGPS::PortNumberFromName(c.text), c.port) << c.text;

    for (int rate : {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200, 230400})
        EXPECT_EQ(TTolvexSerialGPS::ValidBaud(rate), rate);
    for (int rate : {0, -9600, 56000, 128000, 256000, 460800, 9601})
        EXPECT_EQ(TTolvexSerialGPS::ValidBaud(rate), 9600) << rate;

    EXPECT_EQ(TTolvexSerialGPS::PortName(3), "COM3");
    EXPECT_EQ(TTolvexSerialGPS::PortName(12), "COM12");
}

TEST_F(SerialGps, OpenAndCloseRaiseTheirEventsOnce) {
    gps.PollInterval = 0;
    gps.IdleInterval = 2500;
    gps.Open();
    ASSERT_TRUE(gps.Connected);
    EXPECT_TRUE(gps.Handle.Valid());
    EXPECT_EQ(gps.Handle.Port(), gps.SharedPort());
    EXPECT_TRUE(gps.PollTimer->isActive());
    EXPECT_EQ(gps.PollTimer->interval(), 50);
    EXPECT_TRUE(gps.IdleTimer->isActive());
    EXPECT_EQ(gps.IdleTimer->interval(), 2500);
    gps.Open();
    EXPECT_EQ(rec.Take(), V{"connect 7"});

    gps.Latitude = 1, gps.Longitude = 2, gps.Altitude = 3, gps.Speed = 4, gps.Course = 5;
    gps.FixQuality = 4, gps.Satellites = 12;
    auto handle = gps.Handle;
    gps.Close();
    EXPECT_FALSE(gps.Connected);
    EXPECT_FALSE(gps.Handle.Valid());
    EXPECT_FALSE(handle.Write("x", 1));
    EXPECT_FALSE(gps.PollTimer->isActive());
    EXPECT_FALSE(gps.IdleTimer->isActive());
    EXPECT_EQ(gps.Latitude + gps.Longitude + gps.Altitude + gps.Speed + gps.Course, 0);
    EXPECT_EQ(gps.FixQuality + gps.Satellites, 0);
    gps.Close();
    EXPECT_EQ(rec.Take(), V{"disconnect 7"});
}

TEST_F(SerialGps, FailedOpenIsSilent) {
    TTolvexSerialGPS never;
    Recorder r2;
    r2.Bind(never);
    never.Close();
    EXPECT_EQ(r2.Take(), V{});

    platform::IniFile ini;
    ini.WriteString("SERIAL_DEVICES", "COM9", home.Path("missing"));
    gps.Port = 9;
    gps.Open();
    EXPECT_FALSE(gps.Connected);
    EXPECT_FALSE(gps.Handle.Valid());
    EXPECT_FALSE(gps.PollTimer->isActive());
    // A data-bits code outside 1..4 gives a byte size the device cannot take.
    gps.Port = kPort;
    gps.DataBits = 0;
    gps.Open();
    EXPECT_FALSE(gps.Connected);
    gps.Close();
    EXPECT_EQ(rec.Take(), V{});
}

TEST(SerialGpsObject, FieldsBecomePortSettings) {
    struct Case {
        int dataBits, stopBits, parity;
        bool dtr, rts;
        int bits, stop;
        char par;
    };
    const Case cases[] = {
        {4, 1, 0, false, false, 8, 1, 'N'},
        {3, 3, 2, true, false, 7, 2, 'E'},
        {4, 2, 1, false, true, 8, 2, 'O'},   // one and a half stop bits: two
        {1, 7, 3, true, true, 5, 1, 'M'},    // unknown stop code: one
        {2, 0, 4, false, false, 6, 1, 'S'},
        {0, 1, 9, false, false, 4, 1, '\0'}, // unknown parity: the device's
    };
    for (const auto& c : cases) {
        TTolvexSerialGPS g;
        g.DataBits = c.dataBits;
        g.StopBits = c.stopBits;
        g.Parity = c.parity;
        g.EnableDTR = c.dtr;
        g.EnableRTS = c.rts;
        g.BaudRate = 14400;
        auto s = g.PortSettings();
        SCOPED_TRACE(c.dataBits * 100 + c.stopBits * 10 + c.parity);
        EXPECT_EQ(s.dataBits, c.bits);
        EXPECT_EQ(s.stopBits, c.stop);
        EXPECT_EQ(s.parity, c.par);
        EXPECT_EQ(s.dtr, c.dtr);
        EXPECT_EQ(s.rts, c.rts);
        EXPECT_EQ(s.baud, 14400);
    }
}

TEST_F(SerialGps, OpensAt14400WithTwoStopBits) {
    gps.BaudRate = TTolvexSerialGPS::ValidBaud(14400);
    gps.StopBits = 2;
    gps.EnableDTR = true;
    gps.EnableRTS = true;
    OpenPort();
    struct termios t {};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &t), 0);
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(gps.SharedPort()->ActualBaud(), 14400);
}

TEST_F(SerialGps, LinesAreCutTrimmedAndHandedOnBeforeParsing) {
    OpenPort();
    Receive("  $GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n \t\r\n\x01\x02\r\n"
            "$SDDPT,12.3,0.5\r\nno end yet\r",
            2, "no end yet\r");
    EXPECT_EQ(rec.Take(), (V{"line $GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47",
                             "position 48.117300 11.516667 545.40", "line $SDDPT,12.3,0.5"}));
    EXPECT_EQ(gps.LineBuffer, "no end yet\r");
    EXPECT_EQ(gps.FixQuality, 1);
    EXPECT_EQ(gps.Satellites, 8);
    EXPECT_EQ(gps.GetFixQuality(), 1);
    EXPECT_EQ(gps.GetSatellites(), 8);
    EXPECT_NEAR(static_cast<double>(gps.GetLatitude()), 48.1173, 1e-12);
    EXPECT_NEAR(static_cast<double>(gps.GetLongitude()), 11.5 + 1.0 / 60, 1e-12);
    EXPECT_NEAR(static_cast<double>(gps.GetAltitude()), 545.4, 1e-12);
    Receive("\n", 1);
    EXPECT_EQ(rec.Take(), V{"line no end yet"});
    EXPECT_TRUE(gps.LineBuffer.empty());
}

TEST_F(SerialGps, ZeroByteInAReadDropsOnlyThatByte) {
    OpenPort();
    Receive(std::string("$GPVTG,054.7,T,034.4,M,005.5,N,0\0" "10.2,K*48\r\nafter\0\r\n", 53), 2);
    EXPECT_EQ(rec.Take(), (V{"line $GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48", "speed 10.2000 course 54.7",
                             "line after"}));
    Receive("next\n", 1);
    EXPECT_EQ(rec.Take(), V{"line next"});
}

TEST_F(SerialGps, LongLineWithoutEndIsBounded) {
    OpenPort();
    std::string noise;
    for (int i = 0; i < 5000; ++i) noise += static_cast<char>('a' + i % 26);
    // In the poll ticks: four of a full read each, then the rest.
    for (size_t at = 0; at < noise.size(); at += 1023) {
        std::string part = noise.substr(at, 1023);
        pty.Send(part);
        ASSERT_TRUE(serial_test::PumpUntil([] {}, [&] { return gps.ArrivedWaiting() == part.size(); }));
        TolvexSerialGPSTestAccess::Poll(gps);
    }
    EXPECT_EQ(gps.LineBuffer, noise.substr(5000 - 2048));
    Receive("END\r\n", 1);
    EXPECT_EQ(rec.Take(), V{"line " + noise.substr(5000 - 2048) + "END"});
}

TEST_F(SerialGps, LinesCarryTheMomentTheyArrivedNotTheirHandling) {
    platform::FakeClock clock({2026, 3, 4, 7, 8, 9, 45}, 5000);
    platform::ScopedClock useClock(&clock);
    OpenPort();
    std::vector<std::pair<std::string, platform::Arrival>> handed;
    gps.OnNewCommand = [&](QObject*, const char* line) { handed.emplace_back(line, gps.LineArrival()); };
    // Three lines 700 ms apart while nothing polls, handled five seconds later.
    for (const char* line : {"one\n", "two\n", "three\n"}) {
        const size_t before = gps.ArrivedWaiting();
        pty.Send(line);
        ASSERT_TRUE(serial_test::PumpUntil([] {}, [&] { return gps.ArrivedWaiting() == before + std::strlen(line); }));
        clock.Advance(700);
    }
    clock.Advance(5000);
    // Handed on ahead of the poll: only what came by the tick, in order.
    gps.HandleArrivedBy(5700);
    ASSERT_EQ(handed.size(), 2u);
    TolvexSerialGPSTestAccess::Poll(gps);
    ASSERT_EQ(handed.size(), 3u);
    const platform::DateTime t0{2026, 3, 4, 7, 8, 9, 45};
    for (size_t i = 0; i < handed.size(); ++i) {
        SCOPED_TRACE(handed[i].first);
        EXPECT_EQ(handed[i].first, (std::vector<std::string>{"one", "two", "three"})[i]);
        EXPECT_EQ(handed[i].second.tick, 5000 + 700 * int64_t(i));
        EXPECT_EQ(handed[i].second.time, platform::FromEpochMs(platform::ToEpochMs(t0) + 700 * int64_t(i)));
    }
    gps.Close(); // the reader stops before the clock goes
}

TEST_F(SerialGps, SentencesUpdateValuesAndRaiseOnChange) {
    OpenPort();
    const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    Receive(gga + gga, 2);
    EXPECT_EQ(rec.Take(), (V{"line " + gga.substr(0, gga.size() - 2), "position 48.117300 11.516667 545.40",
                             "line " + gga.substr(0, gga.size() - 2)}));

    const char* lines[] = {
        // Southern and western hemispheres; no checksum.
        "$GNGGA,123519,4807.038,S,01131.000,W,4,12,0.9,545.4,M,46.9,M,,",
        // Empty altitude: the last one stays.
        "$GPGGA,123520,4807.038,S,01131.000,W,5,11,0.9,,M,46.9,M,,",
        // No fix: the position falls to 0, quality and satellites from their fields.
        "$GPGGA,,,,,,0,00,99.99,,,,,,*48",
        // Too short, a wrong checksum, an unknown type: nothing.
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9",
        "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*46",
        "$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74",
        // RMC 10 knots: the speed event still sees the old course.
        "$GPRMC,123519,A,4807.038,N,01131.000,E,10.0,084.4,230394,003.1,W",
        // VTG with the very same km/h: no second speed event, but the course moves.
        "$GLVTG,090.0,T,,M,10.0,N,18.52,K",
        // VTG with a new speed: its event sees the new course.
        "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48",
        // ZDA and GSA are recognised and change nothing.
        "$GPZDA,201530.00,04,07,2002,00,00*60",
        "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39",
    };
    std::string all;
    for (auto l : lines) all += std::string(l) + "\r\n";
    Receive(all, std::size(lines));
    V want;
    auto line = [&](int i) { want.push_back(std::string("line ") + lines[i]); };
    line(0), want.push_back("position -48.117300 -11.516667 545.40");
    line(1);
    line(2), want.push_back("position 0.000000 0.000000 545.40");
    line(3), line(4), line(5);
    line(6), want.push_back("speed 18.5200 course 0.0");
    line(7);
    line(8), want.push_back("speed 10.2000 course 54.7");
    line(9), line(10);
    EXPECT_EQ(rec.Take(), want);
    EXPECT_EQ(gps.FixQuality, 0);
    EXPECT_EQ(gps.Satellites, 0);
    EXPECT_NEAR(static_cast<double>(gps.GetCourse()), 54.7, 1e-12);
    EXPECT_TRUE(gps.CourseKnown);
    EXPECT_NEAR(gps.Speed, 10.2, 1e-12);
    // Closing clears what was parsed; opening again does not bring it back.
    gps.Close();
    gps.Open();
    EXPECT_EQ(gps.Altitude, 0);
    EXPECT_EQ(gps.Course, 0);
    EXPECT_FALSE(gps.CourseKnown);
}

TEST_F(SerialGps, IdleOnceAndAgainOnlyAfterData) {
    using A = TolvexSerialGPSTestAccess;
    A::Idle(gps);  // closed: nothing
    OpenPort();
    A::Idle(gps);
    EXPECT_EQ(rec.Take(), V{"idle"});
    A::Idle(gps);
    A::Idle(gps);
    EXPECT_EQ(rec.Take(), V{});
    EXPECT_TRUE(gps.IdleReported);

    // Data after the report: the next tick only notes it, the one after that
    // reports again.
    Receive("$GPZDA,1\r\n", 1);
    rec.Take();
    EXPECT_TRUE(gps.DataSeen);
    EXPECT_FALSE(gps.IdleReported);
    A::Idle(gps);
    EXPECT_EQ(rec.Take(), V{});
    A::Idle(gps);
    EXPECT_EQ(rec.Take(), V{"idle"});

    // Bytes without a line end count as data too.
    Receive("partial", 0, "partial");
    A::Idle(gps);
    A::Idle(gps);
    EXPECT_EQ(rec.Take(), V{"idle"});
    // So do bytes that came while the GUI thread was too busy to poll.
    pty.Send(" line\n");
    ASSERT_TRUE(serial_test::PumpUntil([] {}, [&] { return gps.ArrivedWaiting() == 6; }));
    A::Idle(gps);
    EXPECT_EQ(rec.Take(), V{});
    EXPECT_FALSE(gps.IdleReported);
    gps.Close();
    rec.Take();
    A::Idle(gps);
    EXPECT_EQ(rec.Take(), V{});
}

TEST_F(SerialGps, IdleTimerFiresOnItsOwn) {
    gps.IdleInterval = 20;
    OpenPort();
    bool idle = false;
    gps.OnIdle = [&](QObject*) { idle = true; };
    serial_test::PumpUntil([] { QCoreApplication::processEvents(); }, [&] { return idle; });
    EXPECT_TRUE(idle);
}

TEST_F(SerialGps, SendStringWritesOnlyWhenOpen) {
    gps.SendString("$PJOY,UP\r\n");
    EXPECT_EQ(rec.Take(), V{});
    OpenPort();
    EXPECT_EQ(pty.ReceiveAny(50), "");
    const std::string cmd("$PJOY,UP\r\n\x11\x13", 12);
    gps.SendString(cmd);
    EXPECT_EQ(pty.Receive(cmd.size()), cmd);
    EXPECT_EQ(rec.Take(), V{"send " + cmd});
    gps.Close();
    rec.Take();
    gps.SendString("late");
    EXPECT_EQ(rec.Take(), V{});
    EXPECT_EQ(pty.ReceiveAny(50), "");
}

TEST_F(SerialGps, WriteHandleReachesTheReceiverUntilClose) {
    OpenPort();
    platform::SerialWriteHandle h = gps.Handle;
    ASSERT_TRUE(h.Write("\xd3\x00\x13", 3));
    EXPECT_EQ(pty.Receive(3), std::string("\xd3\x00\x13", 3));
    gps.Close();
    gps.Open();
    ASSERT_TRUE(gps.Connected);
    // The handle of the first opening does not write into the second.
    EXPECT_FALSE(h.Write("x", 1));
    EXPECT_TRUE(gps.Handle.Write("y", 1));
    EXPECT_EQ(pty.ReceiveAny(100), "y");
}

TEST_F(SerialGps, LinesKeepComingWhileACorrectionWriteIsStuck) {
    // The receiver takes corrections slower than they come (a slow line): the
    // writer on the NTRIP thread waits for room in the port's output buffer. The
    // GNSS lines of the same port must still be read on the GUI thread meanwhile.
    OpenPort();
    platform::SerialWriteHandle h = gps.Handle;
    std::atomic<bool> writing{false}, written{false};
    std::thread writer([&] {
        const std::string flood(1 << 20, '\xD3');
        writing = true;
        h.Write(flood.data(), flood.size());
        written = true;
    });
    ASSERT_TRUE(serial_test::PumpUntil([] {}, [&] { return writing.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the writer is waiting for room now
    pty.Send("$GPZDA,1\r\n");
    // The line arrives; the write that fills the port has not given up by then.
    ASSERT_TRUE(serial_test::PumpUntil([&] { TolvexSerialGPSTestAccess::Poll(gps); },
                                       [&] { return LinesSeen() == 1 || written; }));
    EXPECT_FALSE(written) << "the poll tick waited for the writer";
    EXPECT_EQ(rec.Take(), V{"line $GPZDA,1"});
    writer.join();
}

TEST_F(SerialGps, RawLogWithAndWithoutTime) {
    platform::FakeClock clock({2026, 3, 4, 7, 8, 9, 45});
    platform::ScopedClock useClock(&clock);
    InitDayFolders();
    EnsureDayFolders();
    const std::string log = DayLogFolder + TodayString() + " QZY_GNSS_V3.log";
    EXPECT_NE(log.find("2026-03-04/LOG/2026-03-04 QZY_GNSS_V3.log"), std::string::npos);

    gps.LogEnabled = true;
    gps.LogFileName = log;
    OpenPort();
    EXPECT_EQ(gps.RawLogFile, log);
    Receive("  $GPZDA,1\r\n\r\n \t\r\nsecond line\n", 2);
    gps.Close();

    gps.LogTimestamp = true;
    OpenPort();
    Receive("$GPZDA,2\r\n", 1);
    clock.Advance(1000);
    Receive("third\n", 1);
    gps.Close();

    // Not enabled: nothing more.
    gps.LogEnabled = false;
    OpenPort();
    Receive("unlogged\n", 1);
    gps.Close();

    EXPECT_EQ(ReadAll(log), "$GPZDA,1\r\nsecond line\r\n"
                            "2026-03-04 07:08:09.045 $GPZDA,2\r\n"
                            "2026-03-04 07:08:10.045 third\r\n");
}

TEST_F(SerialGps, RawLogThatCannotBeOpenedMeansNoLog) {
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt usePrompt(&prompt);
    gps.LogEnabled = true;
    gps.LogFileName = home.Path("no-such-folder/x.log");
    OpenPort();
    EXPECT_EQ(gps.RawLogFile, "");
    Receive("line\n", 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompt.log.empty());
    EXPECT_FALSE(platform::FileExists(gps.LogFileName));
}

TEST_F(SerialGps, RawLogWriteFailureIsHandedUpOnce) {
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt usePrompt(&prompt);
    std::vector<std::string> told;
    gps.OnLogFailure = [&](QObject* sender, const std::string& why) {
        EXPECT_EQ(sender, &gps);
        told.push_back(why);
    };
    const std::string dir = home.Path("logs");
    ASSERT_TRUE(platform::MakeDirs(dir));
    gps.LogEnabled = true;
    gps.LogFileName = dir + "/raw.log";
    OpenPort();
    Receive("one\n", 1);
    // The folder goes away while the port is open (a removed stick).
    ASSERT_EQ(std::remove(gps.LogFileName.c_str()), 0);
    ASSERT_EQ(::rmdir(dir.c_str()), 0);
    Receive("two\nthree\n", 2);
    EXPECT_EQ(rec.Take(), (V{"line one", "line two", "line three"}));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(told, std::vector<std::string>{"Unable to write to " + gps.LogFileName});
    EXPECT_TRUE(prompt.log.empty()); // the port object shows nothing itself
}
