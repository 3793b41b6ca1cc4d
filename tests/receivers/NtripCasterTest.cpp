// The NTRIP client and window against a real caster: rtklib's str2str, serving
// RTCM 3 frames it encodes itself from a synthetic u-blox raw stream. The caster
// binds every address, so the test runs it, and itself, inside a private network
// namespace (unshare -n) where only the loopback device exists.
#include <gtest/gtest.h>

#include <QDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>
#include <QPushButton>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <set>
#include <spawn.h>
#include <sys/wait.h>

#include "NtripTestSupport.h"
#include "SerialPty.h"
#include "TestSupport.h"
#include "platform/DayFolders.h"
#include "platform/Paths.h"
#include "receivers/TolvexNTRIPClient.h"
#include "receivers/uNTRIPSettings.h"

extern char** environ;

using namespace ntrip_test;

namespace {

constexpr const char* kInsideEnv = "QUARNEL_NTRIP_NETNS";
// Ports inside the private namespace; nothing else can see them.
constexpr int kCasterPort = 2101;
constexpr int kFeedPort = 2102;

template <class T>
void Put(std::string& s, T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));  // little-endian machines only, as the receiver's wire format
    s.append(b, sizeof(T));
}

// One u-blox RXM-RAWX epoch of six GPS satellites at GPS week 2300.
std::string UbxEpoch(int epoch) {
    std::string p;
    Put<double>(p, 345600.0 + epoch);
    Put<uint16_t>(p, 2300);
    Put<int8_t>(p, 18);
    Put<uint8_t>(p, 6);
    Put<uint8_t>(p, 1);
    Put<uint8_t>(p, 1);
    p.append(2, '\0');
    const int sats[] = {3, 7, 12, 19, 25, 31};
    for (int k = 0; k < 6; ++k) {
        const double pr = 21000000.0 + 150000.0 * k + 10.0 * epoch;
        Put<double>(p, pr);
        Put<double>(p, pr / 0.19029367279836487);
        Put<float>(p, -500.0f + k);
        Put<uint8_t>(p, 0);
        Put<uint8_t>(p, static_cast<uint8_t>(sats[k]));
        Put<uint8_t>(p, 0);
        Put<uint8_t>(p, 0);
        Put<uint16_t>(p, 10000);
        for (uint8_t b : {45, 2, 2, 2, 7, 0}) Put<uint8_t>(p, b);
    }
    std::string m = "\x02\x15";
    Put<uint16_t>(m, static_cast<uint16_t>(p.size()));
    m += p;
    uint8_t a = 0, b = 0;
    for (char c : m) {
        a = static_cast<uint8_t>(a + static_cast<uint8_t>(c));
        b = static_cast<uint8_t>(b + a);
    }
    return "\xB5\x62" + m + std::string{static_cast<char>(a), static_cast<char>(b)};
}

// str2str as caster on kCasterPort, reading the raw stream from a TCP server on
// kFeedPort and relaying what its NTRIP clients send (the GGA sentences) back to
// that feed.
class Str2str {
public:
    explicit Str2str(std::string program) : program_(std::move(program)) {}
    ~Str2str() { Kill(); }
    bool Start() {
        const std::string out = "ntripc://user:pass@:" + std::to_string(kCasterPort) +
                                "/TEST:Test;RTCM 3.2;1074(1),1005(1);2;GPS;NONE;TUR;40.99;29.01;1;0;str2str;none;N;N;"
                                "2400;#rtcm3";
        std::vector<std::string> args = {program_, "-in", "tcpsvr://:" + std::to_string(kFeedPort) + "#ubx",
                                         "-out", out, "-msg", "1074,1005(1),1006(1),1033(1)", "-sta", "2304",
                                         "-p", "40.98765432", "29.01234567", "45.67", "-a", "ANT,123,0",
                                         "-i", "RCV,1.0,SN1", "-b", "1"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid_, program_.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        return rc == 0;
    }
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    std::string program_;
    pid_t pid_ = -1;
};

// Feeds four raw epochs a second into str2str's input, reconnecting when the
// caster is restarted, and keeps what str2str relays back.
class Feeder {
public:
    Feeder() : thread_([this] { Run(); }) {}
    ~Feeder() {
        stop_ = true;
        thread_.join();
    }
    std::string Relayed() {
        std::lock_guard<std::mutex> lk(m_);
        return relayed_;
    }

private:
    void Run() {
        int epoch = 0;
        while (!stop_) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            sa.sin_port = htons(kFeedPort);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
                ::close(fd);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            while (!stop_) {
                const std::string e = UbxEpoch(epoch++);
                if (::send(fd, e.data(), e.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(e.size())) break;
                const int64_t next = NowMs() + 250;
                bool broken = false;
                while (!stop_ && NowMs() < next) {
                    pollfd p{fd, POLLIN, 0};
                    if (::poll(&p, 1, static_cast<int>(std::max<int64_t>(1, next - NowMs()))) <= 0) continue;
                    char buf[1024];
                    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                    if (n <= 0) {
                        broken = true;
                        break;
                    }
                    std::lock_guard<std::mutex> lk(m_);
                    relayed_.append(buf, static_cast<size_t>(n));
                }
                if (broken) break;
            }
            ::close(fd);
        }
    }
    std::atomic<bool> stop_{false};
    std::mutex m_;
    std::string relayed_;
    std::thread thread_;
};

bool Listening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    return ok;
}


} // namespace

TEST(NtripCaster, Str2strInAPrivateNetwork) {
    for (const char* program : {"str2str", "unshare", "ip"}) ASSERT_TRUE(testing_support::Installed(program));
    const std::string unshare = testing_support::ProgramPath("unshare");
    if (QProcess::execute(QString::fromStdString(unshare), {"-n", "true"}) != 0)
        GTEST_SKIP() << "private network namespaces are not permitted here";

    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    QProcess inner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kInsideEnv, "1");
    inner.setProcessEnvironment(env);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(QString::fromStdString(unshare),
                {"-n", "sh", "-c", "PATH=\"$PATH:/usr/sbin:/sbin\"; ip link set lo up && exec \"$0\" \"$@\"",
                 QString::fromLocal8Bit(self), "--gtest_also_run_disabled_tests",
                 "--gtest_filter=NtripCasterInside.DISABLED_*"});
    ASSERT_TRUE(inner.waitForStarted(10000));
    const bool finished = inner.waitForFinished(180000);
    const std::string output = inner.readAll().toStdString();
    std::printf("%s", output.c_str());
    ASSERT_TRUE(finished) << "the test inside the namespace did not end";
    EXPECT_EQ(inner.exitCode(), 0);
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos);
}

// Runs only inside the namespace, started by the test above.
TEST(NtripCasterInside, DISABLED_SourceTableCorrectionsGgaReconnect) {
    if (qEnvironmentVariableIsEmpty(kInsideEnv)) GTEST_SKIP() << "runs inside the private network only";
    testing_support::TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scopedPrompt(&prompt);
    InitDayFolders();
    ASSERT_TRUE(platform::MakeDirs(platform::DataRoot() + TodayString() + "/LOG"));

    Str2str caster(testing_support::ProgramPath("str2str"));
    ASSERT_TRUE(caster.Start());
    Feeder feeder;

    // The source table, a wrong password and an unknown mount point, with a bare
    // client.
    {
        TTolvexNTRIPClient c;
        EventRecord ev;
        ev.Bind(c);
        c.Host = "127.0.0.1";
        c.Port = kCasterPort;
        ASSERT_TRUE(WaitFor([] { return Listening(kCasterPort); }, 10000));
        c.FetchSourceTable();
        ASSERT_TRUE(WaitFor([&] { return !ev.tables.empty(); }));
        EXPECT_EQ(ev.tables[0], (std::vector<std::string>{"TEST"}));
        EXPECT_EQ(c.NMEARequired, (std::vector<std::string>{"1"}));
        c.Disconnect();

        // str2str answers a wrong password with the status line alone and hangs up.
        ev = EventRecord{};
        ev.Bind(c);
        c.MountPoint = "TEST";
        c.Username = "user";
        c.Password = "wrong";
        c.Connect();
        ASSERT_TRUE(WaitFor([&] { return ev.HasStatus(nsDisconnected, "Disconnected"); }));
        EXPECT_TRUE(ev.HasStatus(nsError, "401 - Invalid username or password"));
        EXPECT_FALSE(ev.HasStatus(nsDisconnected, "Connection closed"));

        // An unknown mount point gets the source table instead of data.
        ev = EventRecord{};
        ev.Bind(c);
        c.MountPoint = "NOPE";
        c.Password = "pass";
        c.Connect();
        ASSERT_TRUE(WaitFor([&] { return ev.HasStatus(nsDisconnected, "Disconnected"); }));
        EXPECT_EQ(ev.tables.size(), 1u);
        EXPECT_FALSE(c.Connected);
        c.Disconnect();
    }

    // The window: corrections into a pseudo-terminal standing in for the GNSS
    // port, the base station in the log and the event log, GGA sentences upstream.
    serial_test::Pty pty;
    auto gnss = std::make_shared<platform::SerialPort>();
    ASSERT_TRUE(gnss->Adopt(pty.DupSlave(), platform::SerialSettings{}));
    TfrmNTRIPSettings w;
    w.edtServer->setText("127.0.0.1");
    w.edtPort->setText(QString::number(kCasterPort));
    w.edtUsername->setText("user");
    w.edtPassword->setText("pass");
    w.btnFetchSources->click();
    ASSERT_TRUE(WaitFor([&] { return Logged(w, "Found 1 mount points"); }, 10000));
    EXPECT_EQ(w.boxMountpoint->currentText(), "TEST");
    w.SetGPSPort(gnss, "COM7");
    w.UpdateVesselPosition(40.9, 29.1, 12.3);
    w.Client->GGAInterval = 1;
    w.btnConnect->click();

    const std::string baseLine = "Base #2304: 40.98765432, 29.01234567, 45.67m";
    // What reached the port are the caster's whole frames, CRC intact, of every
    // message type it was told to send.
    std::string atPort;
    std::set<int> types;
    size_t parsed = 0;
    bool intact = true;
    const auto readFrames = [&] {
        const auto* d = reinterpret_cast<const uint8_t*>(atPort.data());
        while (parsed + 6 <= atPort.size()) {
            if (d[parsed] != 0xD3) {
                ++parsed;
                continue;
            }
            const size_t len = rtcm::PayloadLength(d + parsed) + 6;
            if (parsed + len > atPort.size()) break;
            intact = intact && rtcm::FrameCrcOk(d + parsed, len);
            types.insert(rtcm::MessageNumber(d + parsed + 3));
            parsed += len;
        }
    };
    const std::set<int> expectedTypes{1005, 1006, 1033, 1074};
    ASSERT_TRUE(WaitFor(
        [&] {
            atPort += pty.ReceiveAny(1);
            readFrames();
            return Logged(w, baseLine) && std::includes(types.begin(), types.end(), expectedTypes.begin(),
                                                        expectedTypes.end());
        },
        20000));
    EXPECT_TRUE(intact);
    EXPECT_EQ(types, expectedTypes);
    // The state arrives after the first data: wait for it rather than read it at once.
    EXPECT_TRUE(WaitFor([&] { return w.windowTitle() == "Tolvex NTRIP Client - Receiving Data"; }, 10000))
        << w.windowTitle().toStdString();
    EXPECT_EQ(w.BaseStationID, 2304);
    EXPECT_NE(testing_support::ReadAll(DayEventLogFile()).find("\tNTRIP Base Station #2304: 40.98765432, 29.01234567, 45.67m\r\n"),
              std::string::npos);

    // The GGA sentences reached the caster (str2str relays them to the feed).
    ASSERT_TRUE(WaitFor([&] { return feeder.Relayed().find("$GPGGA,", 0) != std::string::npos; }, 5000));
    {
        const std::string r = feeder.Relayed();
        const size_t at = r.find("$GPGGA,");
        const size_t end = r.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string gga = r.substr(at, end - at);
        EXPECT_EQ(gga.substr(13), ",4054.0000,N,02906.0000,E,1,10,1.0,12.3,M,0.0,M,,*" +
                                      NMEAChecksum(gga.substr(1, gga.size() - 4)));
    }

    // The caster dies and comes back: the client reconnects by itself, on its own
    // reconnect timer.
    EXPECT_EQ(w.Client->ReconnectTimer->interval(), 5000);
    caster.Kill();
    ASSERT_TRUE(caster.Start());
    ASSERT_TRUE(WaitFor([&] { return Logged(w, "Reconnect attempt 1/10"); }, 30000));
    EXPECT_TRUE(Logged(w, "Connection closed"));
    ASSERT_TRUE(WaitFor([&] { return CountLogged(w, "Connected to TEST") == 2; }, 10000));
    const int64_t before = w.Client->BytesReceived;
    ASSERT_TRUE(WaitFor([&] { return w.Client->BytesReceived > before + 200; }, 10000));
    EXPECT_EQ(w.Client->ReconnectCount, 0);

    // A manual disconnect while the worker waits for the caster (30 s at most)
    // comes back at once; the bound leaves room for a machine that stalls, and
    // the stop wakes the worker rather than waiting for one of its waits to run out.
    const int64_t t0 = NowMs();
    w.btnConnect->click();
    const int64_t took = NowMs() - t0;
    std::printf("[ measured ] Disconnect from str2str: %lld ms\n", static_cast<long long>(took));
    EXPECT_LT(took, 10000);
    EXPECT_EQ(w.Client->WaitsTimedOut, 0);
    EXPECT_FALSE(w.Client->HasWorker());
    EXPECT_TRUE(prompt.Texts("error").empty());
}
