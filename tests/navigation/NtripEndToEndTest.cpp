// RTK corrections through the program's own windows at their defaults: the
// receiver's port is a pseudo-terminal, the caster runs on 127.0.0.1 and sends a
// numbered RTCM frame every 100 ms, and the NTRIP window connects by itself at
// start-up as it does once corrections have flowed. Real time is stopped and
// started, the caster goes away and comes back, and the checks are on what
// reaches the receiver, byte for byte. Every wait is a real one: the reconnect
// interval (5 s), the attempt limit (10) and the 30 s time-out are the
// program's own.
#include "NavTestSupport.h"
#include "ProgramWindows.h"
#include "../receivers/NtripTestSupport.h"

#include "app/Startup.h"
#include "receivers/TolvexNTRIPClient.h"
#include "receivers/TolvexSerialGPS.h"
#include "receivers/uNTRIPSettings.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <memory>

using namespace navtest;
using ntrip_test::CasterLink;
using ntrip_test::FakeCaster;

namespace {

// A caster that answers a request for MP1 with "ICY 200 OK" and then sends an RTCM
// frame every 100 ms, each carrying its own running number, so that a stretch of
// the stream is found in one place only. It can go down (listener and connection
// closed) and come back on the same port, and it can hang: stop sending and stop
// taking connections, without closing the one it serves.
class StreamingCaster {
public:
    explicit StreamingCaster(int port = 0) { Up(port); }
    ~StreamingCaster() { Down(); }

    void Up(int port) {
        caster_ = std::make_unique<FakeCaster>([this](CasterLink& l, int) { Serve(l); }, 8, port);
        port_ = caster_->Port();
    }
    void Down() { caster_.reset(); }
    int Port() const { return port_; }
    // Every byte sent so far, over all connections.
    std::string Sent() {
        std::lock_guard<std::mutex> lk(mutex_);
        return sent_;
    }
    // The connection being served goes quiet for ms, then is closed.
    void Hang(int ms) { hangMs_ = ms; }
    std::atomic<bool> paused{false};

private:
    void Serve(CasterLink& l) {
        l.ReadUntil("\r\n\r\n");
        if (l.Inbox().rfind("GET /MP1 HTTP/1.0\r\n", 0) != 0) return;
        l.Send("ICY 200 OK\r\n");
        while (!l.Stopping() && !l.PeerClosed()) {
            if (const int ms = hangMs_.exchange(0)) {
                l.Sleep(ms);
                return;
            }
            if (!paused) {
                std::string payload("\xFF\xE0", 2);  // a proprietary message number
                const uint32_t n = ++frames_;
                for (int shift : {24, 16, 8, 0}) payload += static_cast<char>((n >> shift) & 0xFF);
                payload += std::string(10, static_cast<char>(n * 7));
                const std::string frame = ntrip_test::Frame(payload);
                {
                    std::lock_guard<std::mutex> lk(mutex_);
                    sent_ += frame;
                }
                l.Send(frame);
            }
            l.ReadFor(100);  // the GGA sentences going upstream
        }
    }

    std::unique_ptr<FakeCaster> caster_;
    int port_ = 0;
    std::mutex mutex_;
    std::string sent_;
    std::atomic<uint32_t> frames_{0};
    std::atomic<int> hangMs_{0};
};

constexpr size_t kFrameSize = 3 + 16 + 3;

// A port on 127.0.0.1 where no caster listens yet.
int FreePort() {
    FakeCaster probe(nullptr);
    return probe.Port();
}

class NtripEndToEnd : public ::testing::Test {
protected:
    void TearDown() override {
        DestroyProgramWindows();
        EXPECT_TRUE(prompt.Texts("error").empty());
    }

    // The program with the caster stored and its automatic connect at start-up
    // armed, as a day that had corrections leaves the settings file.
    void StartProgram(int casterPort) {
        InitDayFolders();
        WriteSurveySettings(gnss.Path(), sounder.Path(), "5");
        WriteTestGeodesySettings();
        {
            platform::IniFile ini;
            ini.WriteString("NTRIP", "Server", "127.0.0.1");
            ini.WriteString("NTRIP", "Port", std::to_string(casterPort));
            ini.WriteString("NTRIP", "MountPoint", "MP1");
            ini.WriteBool("NTRIP", "AutoConnect", true);
        }
        CreateWindows();
        ASSERT_TRUE(FNav && frmNTRIPSettings && frmNTRIPSettings->Client);
        FNav->show();
        EXPECT_FALSE(frmNTRIPSettings->isVisible());
    }
    TTolvexNTRIPClient& Client() { return *frmNTRIPSettings->Client; }

    void StartRealtime() {
        ASSERT_EQ(RealtimeRunning, 0);
        FNav->Realtime->click();
        ASSERT_EQ(RealtimeRunning, 1);
        ASSERT_TRUE(FNav->ZGPS1->Connected);
    }
    void StopRealtime() {
        ASSERT_EQ(RealtimeRunning, 1);
        FNav->Realtime->click();
        ASSERT_EQ(RealtimeRunning, 0);
    }

    // Processes events and gathers what reaches the receiver until cond() holds.
    template <class F>
    bool Until(F cond, int ms) {
        return WaitFor([&] {
            atReceiver += gnss.Received();
            return cond();
        }, ms);
    }
    void RunFor(int ms) { Until([] { return false; }, ms); }
    // What the caster sent before it went quiet may still be on its way (socket
    // buffers, the client, the terminal), later on a busy machine: the count of
    // bytes at the receiver once nothing has come for a second, ten frames' time.
    size_t SettledAtReceiver() {
        size_t seen = atReceiver.size();
        int64_t since = ntrip_test::NowMs();
        const int64_t giveUp = since + 15000;
        while (ntrip_test::NowMs() - since < 1000 && ntrip_test::NowMs() < giveUp) {
            RunFor(100);
            if (atReceiver.size() != seen) {
                seen = atReceiver.size();
                since = ntrip_test::NowMs();
            }
        }
        return seen;
    }

    // The caster stops sending; once the last frame is through, what reached the
    // receiver since `from` must be the caster's stream from some frame on to its
    // very end: nothing lost, doubled or changed. At least `frames` frames.
    void ExpectStreamTailSince(StreamingCaster& caster, size_t from, size_t frames) {
        ASSERT_TRUE(Until([&] { return atReceiver.size() >= from + frames * kFrameSize; }, 20000))
            << (atReceiver.size() - from) << " bytes reached the receiver";
        caster.paused = true;
        RunFor(600);
        const std::string got = atReceiver.substr(from);
        const std::string sent = caster.Sent();
        ASSERT_LE(got.size(), sent.size());
        EXPECT_TRUE(sent.compare(sent.size() - got.size(), got.size(), got) == 0)
            << "the receiver's bytes are not the end of the caster's stream";
        EXPECT_EQ(got.size() % kFrameSize, 0u);
        caster.paused = false;
    }

    // The program started with real time running and the caster's corrections
    // reaching the receiver.
    void SurveyWithCorrections(StreamingCaster& caster) {
        ASSERT_NO_FATAL_FAILURE(StartProgram(caster.Port()));
        ASSERT_NO_FATAL_FAILURE(StartRealtime());
        ExpectStreamTailSince(caster, 0, 10);
    }

    testing_support::TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scopedPrompt{&prompt};
    Pty gnss, sounder;
    std::string atReceiver;  // every byte that reached the receiver's port
};

} // namespace

TEST_F(NtripEndToEnd, RealTimeStoppedAndStartedWhileConnected) {
    StreamingCaster caster;
    ASSERT_NO_FATAL_FAILURE(StartProgram(caster.Port()));
    ASSERT_TRUE(Until([&] { return Client().Connected.load(); }, 5000));
    ASSERT_NO_FATAL_FAILURE(StartRealtime());
    ExpectStreamTailSince(caster, 0, 10);

    // Stopped: the port is closed, the caster goes on sending, and nothing is
    // counted as having reached a port.
    StopRealtime();
    const size_t beforeStop = SettledAtReceiver();
    const int64_t forwarded = Client().BytesForwarded;
    const int64_t received = Client().BytesReceived;
    RunFor(1500);
    EXPECT_GT(Client().BytesReceived, received + int64_t(5 * kFrameSize));
    EXPECT_EQ(Client().BytesForwarded, forwarded);
    EXPECT_TRUE(ntrip_test::Logged(*frmNTRIPSettings, "Serial port handle released"));

    // Started again without touching the NTRIP window: the new port gets the
    // corrections, and the window's count is what the receiver got.
    ASSERT_NO_FATAL_FAILURE(StartRealtime());
    const size_t afterStart = atReceiver.size();
    EXPECT_EQ(afterStart, beforeStop) << "nothing may reach the terminal while the port was closed";
    ExpectStreamTailSince(caster, afterStart, 10);
    EXPECT_EQ(Client().BytesForwarded, int64_t(atReceiver.size()));
    EXPECT_TRUE(Until([&] {
        return frmNTRIPSettings->lblBytesForwardedValue->text().remove(',').toLongLong() ==
               int64_t(atReceiver.size());
    }, 2000));
    EXPECT_EQ(frmNTRIPSettings->windowTitle(), "Tolvex NTRIP Client - Receiving Data");
    EXPECT_FALSE(frmNTRIPSettings->isVisible());
}

TEST_F(NtripEndToEnd, CasterDownFor9SecondsCorrectionsResumeByThemselves) {
    StreamingCaster caster;
    ASSERT_NO_FATAL_FAILURE(SurveyWithCorrections(caster));

    caster.Down();
    const size_t downAt = SettledAtReceiver();
    RunFor(8000);
    EXPECT_EQ(atReceiver.size(), downAt);
    EXPECT_TRUE(ntrip_test::Logged(*frmNTRIPSettings, "Reconnect attempt 1/10"));
    EXPECT_TRUE(ntrip_test::Logged(*frmNTRIPSettings, "Failed to connect to 127.0.0.1"));
    caster.Up(caster.Port());

    // An attempt 5 s after the failed one finds the caster back.
    ASSERT_TRUE(Until([&] { return Client().Connected.load(); }, 12000));
    ExpectStreamTailSince(caster, downAt, 10);
    EXPECT_EQ(Client().ReconnectCount, 0);
}

// The caster stops answering for a minute (hung, or the network between gone):
// the connection falls quiet and new ones get no answer. The client counts the
// quiet connection as lost after 30 s, and its attempts carry it past the
// minute.
TEST_F(NtripEndToEnd, CasterSilentFor60SecondsCorrectionsResumeByThemselves) {
    StreamingCaster caster;
    ASSERT_NO_FATAL_FAILURE(SurveyWithCorrections(caster));

    const int64_t hungAt = ntrip_test::NowMs();
    caster.Hang(60000);
    const size_t quietAt = SettledAtReceiver();
    ASSERT_TRUE(Until([&] { return ntrip_test::Logged(*frmNTRIPSettings, "Reconnect attempt 1/10"); }, 40000));
    EXPECT_TRUE(ntrip_test::Logged(*frmNTRIPSettings, "No data from the caster for 30 s"));
    EXPECT_TRUE(frmNTRIPSettings->isVisible()) << "a lost connection brings the window to the front";
    ASSERT_TRUE(Until([&] { return atReceiver.size() > quietAt; }, 45000));
    EXPECT_GE(ntrip_test::NowMs() - hungAt, 59000);
    ExpectStreamTailSince(caster, quietAt, 10);
    EXPECT_FALSE(ntrip_test::Logged(*frmNTRIPSettings, "Max reconnect attempts reached"));
}

TEST_F(NtripEndToEnd, CasterUp10SecondsAfterTheAutoConnectAtStartCorrectionsArriveWithoutAClick) {
    const int port = FreePort();
    ASSERT_NO_FATAL_FAILURE(StartProgram(port));
    ASSERT_NO_FATAL_FAILURE(StartRealtime());
    ASSERT_TRUE(Until([&] { return ntrip_test::Logged(*frmNTRIPSettings, "Failed to connect to 127.0.0.1"); },
                      3000));
    EXPECT_TRUE(ntrip_test::Logged(*frmNTRIPSettings, "Auto-reconnecting..."));
    RunFor(10000);
    StreamingCaster caster(port);
    ASSERT_TRUE(Until([&] { return Client().Connected.load(); }, 12000));
    ExpectStreamTailSince(caster, 0, 10);
    EXPECT_TRUE(ntrip_test::Logged(*frmNTRIPSettings, "Reconnect attempt 1/10"));
    EXPECT_EQ(frmNTRIPSettings->btnConnect->text(), "Disconnect");
}

TEST_F(NtripEndToEnd, AttemptsRunOutTheOperatorIsTold) {
    StreamingCaster caster;
    ASSERT_NO_FATAL_FAILURE(SurveyWithCorrections(caster));
    caster.Down();
    // The lost connection shows the window; the operator closes it again.
    ASSERT_TRUE(Until([&] { return frmNTRIPSettings->isVisible(); }, 5000));
    frmNTRIPSettings->btnClose->click();
    ASSERT_FALSE(frmNTRIPSettings->isVisible());

    // Ten attempts 5 s apart.
    ASSERT_TRUE(Until([&] { return ntrip_test::Logged(*frmNTRIPSettings, "Max reconnect attempts reached"); },
                      70000));
    EXPECT_TRUE(ntrip_test::Logged(*frmNTRIPSettings, "Reconnect attempt 10/10"));
    EXPECT_EQ(ntrip_test::CountLogged(*frmNTRIPSettings, "Failed to connect to 127.0.0.1"), 10);
    EXPECT_TRUE(frmNTRIPSettings->isVisible());
    EXPECT_EQ(ntrip_test::CountLogged(*frmNTRIPSettings, "Reconnect attempts used up - showing NTRIP settings"), 1);
    RunFor(6000);
    EXPECT_FALSE(ntrip_test::Logged(*frmNTRIPSettings, "Reconnect attempt 11/10"));
    const std::string events = testing_support::ReadAll(DayEventLogFile());
    const std::string line = "\tNTRIP Connection lost: reconnect attempts used up\r\n";
    const size_t at = events.find(line);
    EXPECT_NE(at, std::string::npos) << events;
    EXPECT_EQ(events.find(line, at + 1), std::string::npos) << "one line";
}
