// The NTRIP client against a caster on 127.0.0.1 that the test scripts: answers,
// refusals, split and endless headers, stalls, lost connections, reconnects,
// cancellation, the hand-over to the GUI thread and the forwarding into the GNSS
// port.
#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>

#include "NtripTestSupport.h"
#include "SerialPty.h"
#include "receivers/TolvexNTRIPClient.h"

using namespace ntrip_test;

namespace {

// No test may ask a name server: every client of this test program starts with a
// lookup that refuses all names (dotted addresses are never looked up).
const bool kNoNameLookups = [] {
    TTolvexNTRIPClient::SetDefaultResolver([](const std::string&, in_addr*) { return false; });
    return true;
}();

struct ClientFixture : ::testing::Test {
    TTolvexNTRIPClient client;
    EventRecord events;
    void SetUp() override {
        ASSERT_TRUE(kNoNameLookups);
        events.Bind(client);
        client.Host = "127.0.0.1";
        client.TimeoutMs = 5000;
    }
    void ConnectTo(const FakeCaster& caster, const std::string& mount) {
        client.Port = caster.Port();
        client.MountPoint = mount;
        client.Connect();
    }
    bool Ended() { return !client.Connected && events.HasStatus(nsDisconnected, "Disconnected"); }
};

const std::string kRtcm = Frame(std::string("\x3E\xD0\x01", 3) + std::string(16, '\x55'));

} // namespace

TEST_F(ClientFixture, SourceTableInPiecesEndsWithoutReconnect) {
    FakeCaster caster([](CasterLink& l, int) {
        l.ReadUntil("\r\n\r\n");
        l.Send("SOURCETABLE 200 OK\r\nServer: fake\r\n");
        l.Sleep(50);
        l.Send("Content-Type: text/plain\r\n\r\nSTR;MP1;a;b;c;d;e;f;g;h;i;1;x\r\nSTR;MP2;a\r\n");
        l.Sleep(50);
        l.Send("STR;MP3;x\r\nENDSOURCE");
        l.Sleep(50);
        l.Send("TABLE\r\n");
        l.Hold(2000);
    });
    client.Port = caster.Port();
    client.MountPoint = "OLD";
    client.FetchSourceTable();
    ASSERT_TRUE(WaitFor([&] { return Ended(); }));
    ASSERT_EQ(events.tables.size(), 1u);
    EXPECT_EQ(events.tables[0], (std::vector<std::string>{"MP1", "MP2", "MP3"}));
    EXPECT_EQ(client.NMEARequired, (std::vector<std::string>{"1", "0", "0"}));
    EXPECT_TRUE(events.HasLog("Source table parsed: 3 mount points"));
    EXPECT_EQ(events.StateCodes(), (std::vector<int>{nsConnecting, nsDisconnected}));
    EXPECT_EQ(client.MountPoint, "");
    EXPECT_FALSE(client.AutoReconnect);
    EXPECT_FALSE(client.ReconnectTimer->isActive());
    caster.Stop();
    EXPECT_EQ(caster.Received().at(0), "GET / HTTP/1.0\r\nUser-Agent: NTRIP TolvexNTRIPClient/1.0\r\n\r\n");
}

TEST_F(ClientFixture, IcyAnswerCorrectionsAndGgaUpstream) {
    client.Username = "user";
    client.Password = "pass";
    client.SetPosition(48.1173, 11.0 + 31.0 / 60.0, 545.4);
    FakeCaster caster([](CasterLink& l, int) {
        l.ReadUntil("\r\n\r\n");
        l.Send("ICY 200 OK\r\n" + kRtcm);  // data in the same chunk as the status line
        l.ReadLine("$GPGGA");
        l.Hold(3000);
    });
    ConnectTo(caster, "MP1");
    ASSERT_TRUE(WaitFor([&] { return events.HasStatus(nsReceiving, "Receiving correction data"); }));
    EXPECT_EQ(events.StateCodes(), (std::vector<int>{nsConnecting, nsConnected, nsReceiving}));
    EXPECT_TRUE(events.HasStatus(nsConnected, "Connected to MP1"));
    EXPECT_TRUE(events.data == kRtcm);
    EXPECT_TRUE(client.LastData() == kRtcm);
    EXPECT_EQ(client.BytesReceived, static_cast<int64_t>(kRtcm.size()));
    EXPECT_TRUE(client.Connected);
    ASSERT_TRUE(WaitFor([&] { return client.BytesSent > 0; }));
    client.Disconnect();
    // The caster reads to the end of the connection before it records it; a stop
    // right away could beat it to the sentence on a busy machine.
    EXPECT_TRUE(WaitFor([&] { return caster.Received().size() == 1; }));
    caster.Stop();
    const std::string got = caster.Received().at(0);
    const std::string request =
        "GET /MP1 HTTP/1.0\r\nUser-Agent: NTRIP TolvexNTRIPClient/1.0\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n";
    ASSERT_EQ(got.substr(0, request.size()), request);
    const std::string gga = got.substr(request.size());
    // "$GPGGA,hhnnss,4807.0380,N,01131.0000,E,1,10,1.0,545.4,M,0.0,M,,*CS\r\n"
    ASSERT_EQ(gga.size(), 68u) << gga;
    const size_t star = gga.find('*');
    EXPECT_EQ(gga.substr(0, 7), "$GPGGA,");
    EXPECT_EQ(gga.substr(13, star + 1 - 13), ",4807.0380,N,01131.0000,E,1,10,1.0,545.4,M,0.0,M,,*");
    EXPECT_EQ(gga.substr(star + 1, 2), NMEAChecksum(gga.substr(1, star - 1)));
    EXPECT_EQ(gga.substr(star + 3), "\r\n");
    EXPECT_EQ(client.BytesSent, 68);
}

TEST_F(ClientFixture, HttpHeaderSplitAcrossChunksDecidesAtTheBlankLine) {
    FakeCaster caster([](CasterLink& l, int) {
        l.ReadUntil("\r\n\r\n");
        l.Send("HTTP/1.1 2");
        l.Sleep(60);
        l.Send("00 OK\r\nServer: fake\r\n");
        l.Sleep(60);
        l.Send("Cache-Control: no-store\r\n\r");
        l.Sleep(60);
        l.Send("\n" + kRtcm);
        l.Hold(3000);
    });
    ConnectTo(caster, "MP1");
    ASSERT_TRUE(WaitFor([&] { return events.HasStatus(nsReceiving, "Receiving correction data"); }));
    EXPECT_TRUE(events.data == kRtcm) << "the header lines are not corrections";
    EXPECT_EQ(events.StateCodes(), (std::vector<int>{nsConnecting, nsConnected, nsReceiving}));
    client.Disconnect();
}

TEST_F(ClientFixture, RefusedAnswers) {
    struct Case {
        const char* what;
        std::string answer;
        std::string message;
        std::string logLine;
    } cases[] = {
        {"401 with blank line", "HTTP/1.0 401 Unauthorized\r\n\r\n", "401 - Invalid username or password", ""},
        {"401 and hang-up", "HTTP/1.0 401 Unauthorized\r\n", "401 - Invalid username or password", ""},
        {"404", "HTTP/1.0 404 Not Found\r\n\r\n", "404 - Mount point not found: MPX", ""},
        {"403", "HTTP/1.0 403 Forbidden\r\n\r\n", "403 - Access forbidden", ""},
        {"500", "HTTP/1.1 500 Internal Server Error\r\nX: 1\r\n\r\n", "Unknown server response",
         "Server response: HTTP/1.1 500 Internal Server Error"},
        {"endless header", "HTTP/1.0 200 OK\r\n" + std::string(40000, 'h'), "Answer header too long", ""},
        // Error pages that hold "200 OK" further down, followed by bytes that would
        // pass for corrections.
        {"401 whose realm is 200 OK",
         "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"200 OK\"\r\n\r\n" + kRtcm,
         "401 - Invalid username or password", ""},
        {"404 with X-Info: 200 OK", "HTTP/1.0 404 Not Found\r\nX-Info: 200 OK\r\n\r\n" + kRtcm,
         "404 - Mount point not found: MPX", ""},
    };
    serial_test::Pty pty;
    auto port = std::make_shared<platform::SerialPort>();
    ASSERT_TRUE(port->Adopt(pty.DupSlave(), platform::SerialSettings{}));
    client.SetSerialHandle(platform::SerialWriteHandle(port));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        events = EventRecord{};
        events.Bind(client);
        FakeCaster caster([&](CasterLink& l, int) {
            l.ReadUntil("\r\n\r\n");
            l.Send(c.answer);
        });
        client.AutoReconnect = true;
        ConnectTo(caster, "MPX");
        ASSERT_TRUE(WaitFor([&] { return Ended(); }));
        EXPECT_EQ(events.statuses, (std::vector<std::pair<int, std::string>>{
                                       {nsConnecting, "Connecting to 127.0.0.1:" + std::to_string(caster.Port())},
                                       {nsError, c.message},
                                       {nsDisconnected, "Disconnected"}}));
        if (!c.logLine.empty()) {
            EXPECT_TRUE(events.HasLog(c.logLine));
        }
        EXPECT_FALSE(events.HasLog("Connection closed"));
        // Nothing of a refused answer reaches the receiver.
        EXPECT_EQ(events.dataEvents, 0);
        EXPECT_EQ(client.BytesReceived, 0);
        EXPECT_EQ(pty.Received(), "");
        // A refusal is followed by the automatic reconnect.
        EXPECT_TRUE(client.ReconnectTimer->isActive());
        client.Disconnect();
    }
}

// The caster answers and hangs up: the client tells the lost connection, and the
// reconnect timer, at its own interval, makes one attempt that reaches the
// caster again.
TEST_F(ClientFixture, LostConnectionReconnectsAndCountsAttempts) {
    FakeCaster caster([](CasterLink& l, int index) {
        l.ReadUntil("\r\n\r\n");
        if (index > 0) {
            l.Hold(30000);
            return;
        }
        l.Send("ICY 200 OK\r\n" + kRtcm);
        // Hang up only once the client's GGA sentence is in: a close with bytes
        // unread, or bytes that come after it, resets the connection, and a reset
        // is rightly told as a lost connection rather than a hang-up.
        l.ReadLine("$GPGGA", 30000);
    });
    client.AutoReconnect = true;
    ConnectTo(caster, "MP1");
    ASSERT_TRUE(WaitFor([&] { return Ended(); }, 30000));
    EXPECT_EQ(events.StateCodes(),
              (std::vector<int>{nsConnecting, nsConnected, nsReceiving, nsDisconnected, nsDisconnected}));
    EXPECT_TRUE(events.HasStatus(nsDisconnected, "Connection closed"));
    EXPECT_TRUE(events.HasLog("Caster closed the connection"));
    EXPECT_FALSE(events.HasLog("Connection lost"));
    EXPECT_TRUE(client.ReconnectTimer->isActive());
    EXPECT_EQ(client.ReconnectTimer->interval(), 5000);
    EXPECT_EQ(client.ReconnectCount, 0);
    ASSERT_TRUE(WaitFor([&] { return caster.Connections() == 2; }, 30000));
    EXPECT_EQ(std::count(events.logs.begin(), events.logs.end(), "Reconnect attempt 1/10"), 1);
    EXPECT_FALSE(events.HasLog("Reconnect attempt 2/10"));
    EXPECT_EQ(client.ReconnectCount, 1);
    EXPECT_NE(caster.Received().at(0).find("\r\n\r\n$GPGGA,"), std::string::npos);
    client.Disconnect();
    EXPECT_FALSE(client.AutoReconnect);

    // After the last attempt no further one starts.
    events.logs.clear();
    client.AutoReconnect = true;
    client.MaxReconnectAttempts = 2;
    client.ReconnectCount = 2;
    client.ReconnectTimerTick();
    EXPECT_EQ(events.logs, (std::vector<std::string>{"Max reconnect attempts reached"}));
    EXPECT_FALSE(client.HasWorker());
}

// The reconnect timer ticks once for a lost connection: the connection it made
// stays up and receiving for well over two more of its intervals, with no further
// attempt. A timer left running would tear it down and connect again every 5 s.
TEST_F(ClientFixture, ReconnectedConnectionOutlastsTheReconnectInterval) {
    client.TimeoutMs = TTolvexNTRIPClient().TimeoutMs;  // a stalled caster thread is no lost line
    FakeCaster caster([](CasterLink& l, int index) {
        l.ReadUntil("\r\n\r\n");
        l.Send("ICY 200 OK\r\n" + kRtcm);
        if (index == 0) {
            l.ReadLine("$GPGGA", 30000);  // hang up with nothing unread: a close, not a reset
            return;
        }
        while (!l.Stopping() && !l.PeerClosed()) {
            l.ReadFor(200);
            l.Send(kRtcm);
        }
    });
    ASSERT_EQ(client.ReconnectTimer->interval(), 5000);
    client.AutoReconnect = true;
    ConnectTo(caster, "MP1");
    ASSERT_TRUE(WaitFor([&] { return events.HasLog("Reconnect attempt 1/10"); }, 30000));
    const int64_t tick = NowMs();
    ASSERT_TRUE(WaitFor([&] { return client.State == nsReceiving; }, 30000));
    const size_t logsBefore = events.logs.size();
    // 12 s after the tick, whatever the load; the corrections must still be coming.
    WaitFor([&] { return NowMs() - tick >= 12000; }, 30000);
    const int64_t received = client.BytesReceived;
    ASSERT_TRUE(WaitFor([&] { return client.BytesReceived > received; }, 30000)) << "the corrections stopped";
    EXPECT_TRUE(client.Connected);
    EXPECT_EQ(caster.Connections(), 2);
    EXPECT_EQ(events.StateCodes(), (std::vector<int>{nsConnecting, nsConnected, nsReceiving, nsDisconnected,
                                                      nsDisconnected, nsConnecting, nsConnected, nsReceiving}));
    const std::vector<std::string> later(events.logs.begin() + static_cast<std::ptrdiff_t>(logsBefore),
                                         events.logs.end());
    const auto attempt = [](const std::string& l) { return l.rfind("Reconnect attempt", 0) == 0; };
    EXPECT_EQ(std::count_if(later.begin(), later.end(), attempt), 0);
    EXPECT_EQ(std::count(later.begin(), later.end(), "Disconnected"), 0);
    EXPECT_FALSE(client.ReconnectTimer->isActive());
    client.Disconnect();
}

TEST_F(ClientFixture, QuietCasterCountsAsClosed) {
    FakeCaster caster([](CasterLink& l, int) {
        l.ReadUntil("\r\n\r\n");
        l.Send("ICY 200 OK\r\n");
        l.Hold(5000);
    });
    client.TimeoutMs = 300;
    client.AutoReconnect = false;
    ConnectTo(caster, "MP1");
    ASSERT_TRUE(WaitFor([&] { return Ended(); }));
    EXPECT_EQ(events.StateCodes(), (std::vector<int>{nsConnecting, nsConnected, nsDisconnected, nsDisconnected}));
    EXPECT_TRUE(events.HasStatus(nsDisconnected, "Connection closed"));
    EXPECT_TRUE(events.HasLog("No data from the caster for 300 ms")) << "a quiet caster is not one that hung up";
    EXPECT_EQ(client.WaitsTimedOut, 1);
    EXPECT_FALSE(events.HasLog("Caster closed the connection"));
    EXPECT_EQ(client.BytesSent > 0, true) << "the first GGA goes out right after acceptance";
}

// A caster that sends its answer header a byte every half second: each byte
// comes well within the receive time-out, but the header as a whole has the same
// time, and the client gives up when it is over.
TEST_F(ClientFixture, TrickledHeaderEndsAtTheDeadline) {
    client.TimeoutMs = TTolvexNTRIPClient().TimeoutMs;
    ASSERT_EQ(client.TimeoutMs, 30000);
    FakeCaster caster([](CasterLink& l, int) {
        l.ReadUntil("\r\n\r\n");
        const std::string header = "HTTP/1.0 200 OK\r\nX-Slow: " + std::string(200, 'a');
        for (size_t i = 0; i < header.size() && !l.Stopping() && !l.PeerClosed(); ++i) {
            l.Send(header.substr(i, 1));
            l.ReadFor(500);
        }
    });
    client.AutoReconnect = false;
    ConnectTo(caster, "MP1");
    ASSERT_TRUE(WaitFor([&] { return Ended(); }, 60000));
    EXPECT_TRUE(events.HasLog("No complete answer header from the caster within 30 s"));
    EXPECT_EQ(events.StateCodes(), (std::vector<int>{nsConnecting, nsDisconnected, nsDisconnected}));
    EXPECT_TRUE(events.HasStatus(nsDisconnected, "Connection closed"));
    EXPECT_EQ(events.dataEvents, 0);
}

// The same deadline after an "ICY 200 OK" status line, whose header lines may
// follow it: a caster that stalls inside them, a byte or a whole line at a time,
// each well within the receive time-out, is given up at the header's deadline.
// The casters run side by side.
TEST(NtripClientDeadline, IcyHeaderLinesThatNeverEndStopAtTheDeadline) {
    ASSERT_TRUE(kNoNameLookups);
    struct Row {
        const char* what;
        FakeCaster::Script script;
    };
    const Row rows[] = {
        {"a header line a byte at a time",
         [](CasterLink& l, int) {
             l.ReadUntil("\r\n\r\n");
             l.Send("ICY 200 OK\r\nServer: caster\r\nX-Slow: ");
             for (int i = 0; i < 240 && !l.Stopping() && !l.PeerClosed(); ++i) {
                 l.Send("a");
                 l.ReadFor(500);
             }
         }},
        {"whole header lines, no end",
         [](CasterLink& l, int) {
             l.ReadUntil("\r\n\r\n");
             l.Send("ICY 200 OK\r\n");
             for (int i = 0; i < 60 && !l.Stopping() && !l.PeerClosed(); ++i) {
                 l.Send("X-Line-" + std::to_string(i) + ": 1\r\n");
                 l.ReadFor(2000);
             }
         }},
    };
    struct Run {
        EventRecord events; // outlives the client, which reports to it while it ends
        std::unique_ptr<FakeCaster> caster;
        std::unique_ptr<TTolvexNTRIPClient> client;
        int64_t endedMs = -1;
    };
    std::vector<Run> runs(std::size(rows));
    const int64_t start = NowMs();
    for (size_t i = 0; i < runs.size(); ++i) {
        Run& r = runs[i];
        r.caster = std::make_unique<FakeCaster>(rows[i].script);
        r.client = std::make_unique<TTolvexNTRIPClient>();
        ASSERT_EQ(r.client->TimeoutMs, 30000);
        r.events.Bind(*r.client);
        r.client->Host = "127.0.0.1";
        r.client->Port = r.caster->Port();
        r.client->MountPoint = "MP1";
        r.client->AutoReconnect = false;
        r.client->Connect();
    }
    auto ended = [](const Run& r) { return !r.client->Connected && r.events.HasStatus(nsDisconnected, "Disconnected"); };
    WaitFor(
        [&] {
            bool all = true;
            for (Run& r : runs) {
                if (r.endedMs < 0 && ended(r)) r.endedMs = NowMs() - start;
                all = all && r.endedMs >= 0;
            }
            return all;
        },
        60000);
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(rows[i].what);
        const Run& r = runs[i];
        EXPECT_GE(r.endedMs, 0) << "still waiting for the header after 60 s";
        if (r.endedMs >= 0) {
            EXPECT_GE(r.endedMs, 29000) << "given up before the deadline";
        }
        EXPECT_TRUE(r.events.HasLog("No complete answer header from the caster within 30 s"))
            << (r.events.logs.empty() ? "" : r.events.logs.back());
        EXPECT_TRUE(r.events.HasStatus(nsDisconnected, "Connection closed"));
        EXPECT_EQ(r.events.dataEvents, 0);
    }
}

TEST_F(ClientFixture, GgaOnlyWhileDataArrive) {
    std::atomic<bool> sendData{true};
    FakeCaster caster([&](CasterLink& l, int) {
        l.ReadUntil("\r\n\r\n");
        l.Send("ICY 200 OK\r\n");
        const int64_t end = NowMs() + 2400;
        while (NowMs() < end && !l.Stopping()) {
            if (sendData) l.Send(kRtcm);
            l.ReadFor(100);
        }
        l.Hold(5000);
    });
    const int64_t gga = static_cast<int64_t>(BuildGGA(0, 0, 0, {}).size() + 2);
    client.GGAInterval = 1;
    ConnectTo(caster, "MP1");
    ASSERT_TRUE(WaitFor([&] { return client.BytesSent >= 3 * gga; }, 6000));
    const int64_t sentWhileFlowing = client.BytesSent;
    sendData = false;
    // With no data arriving no further sentence goes out.
    WaitFor([] { return false; }, 1500);
    EXPECT_LE(client.BytesSent, sentWhileFlowing + gga) << "at most one already due";
    const int64_t later = client.BytesSent;
    WaitFor([] { return false; }, 1200);
    EXPECT_EQ(client.BytesSent, later);
    client.Disconnect();
}

TEST_F(ClientFixture, LastDataKeepsTheNewest8192Bytes) {
    std::string stream;
    for (int i = 0; i < 10000; ++i) stream += static_cast<char>(i % 7 == 0 ? 0 : (i * 31) & 0xFF);
    FakeCaster caster([&](CasterLink& l, int) {
        l.ReadUntil("\r\n\r\n");
        l.Send("ICY 200 OK\r\n");
        for (size_t p = 0; p < stream.size(); p += 1000) {
            l.Send(stream.substr(p, 1000));
            l.Sleep(5);
        }
        l.Hold(3000);
    });
    ConnectTo(caster, "MP1");
    ASSERT_TRUE(WaitFor([&] { return events.data.size() == 10000; }));
    EXPECT_EQ(client.BytesReceived, 10000);
    const std::string last = client.LastData();
    EXPECT_EQ(last.size(), 8192u);
    EXPECT_TRUE(last == stream.substr(10000 - 8192));
    EXPECT_TRUE(events.data == stream);
    client.Disconnect();
}

TEST_F(ClientFixture, DisconnectReturnsAtOnceWhateverTheWorkerWaitsFor) {
    // Each case leaves the worker blocked in another wait of 20 s or more;
    // Disconnect must come back at once. The bound is half of the shortest wait,
    // room enough for a machine that stalls for a second; the measured times are
    // printed. A worker that saw the stop only when a shorter wait of its own ran
    // out would pass that bound, however long it held the GUI thread: the stop
    // must wake it, so none of its waits ends at its time-out, whatever the load.
    client.TimeoutMs = TTolvexNTRIPClient().TimeoutMs;
    ASSERT_EQ(client.TimeoutMs, 30000);
    FakeCaster stalling([](CasterLink& l, int) {
        l.ReadUntil("\r\n\r\n");
        l.Send("ICY 200 OK\r\n");
        l.Hold(60000);  // outlasts the worker's 30 s wait: only a stop ends it
    });
    // A caster that never accepts: its queue fills and further connects hang.
    FakeCaster full(nullptr, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 8; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(static_cast<uint16_t>(full.Port()));
        ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        fillers.push_back(fd);
    }
    // The blocked lookup outlives the client's interest in it: its state is shared.
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool release = false;
    };
    auto gate = std::make_shared<Gate>();
    struct Case {
        const char* what;
        std::function<void()> start;
        std::function<bool()> blocked;
    } cases[] = {
        {"receive",
         [&] { ConnectTo(stalling, "MP1"); },
         [&] { return events.HasStatus(nsConnected, "Connected to MP1"); }},
        {"name lookup",
         [&] {
             client.Resolver = [gate](const std::string&, in_addr*) {
                 std::unique_lock<std::mutex> lk(gate->m);
                 gate->cv.wait_for(lk, std::chrono::seconds(20), [&] { return gate->release; });
                 return false;
             };
             client.Host = "caster.invalid";
             client.Connect();
         },
         [&] { return events.HasStatus(nsConnecting, "Connecting to caster.invalid:2101"); }},
        {"connect",
         [&] {
             client.Host = "127.0.0.1";
             client.TimeoutMs = 20000;
             ConnectTo(full, "MP1");
         },
         [&] { return events.HasStatus(nsConnecting, "Connecting to 127.0.0.1:" + std::to_string(full.Port())); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        events = EventRecord{};
        events.Bind(client);
        client.Port = 2101;
        const int ranOut = client.WaitsTimedOut;
        c.start();
        ASSERT_TRUE(WaitFor(c.blocked));
        WaitFor([] { return false; }, 150);  // let the worker settle into its wait
        EXPECT_FALSE(events.HasStatus(nsError, "Failed to connect to 127.0.0.1")) << "the connect did not hang";
        const int64_t t0 = NowMs();
        client.Disconnect();
        const int64_t took = NowMs() - t0;
        std::printf("[ measured ] Disconnect during %s: %lld ms\n", c.what, static_cast<long long>(took));
        EXPECT_LT(took, 10000);
        EXPECT_EQ(client.WaitsTimedOut, ranOut) << "the worker was not woken: it saw the stop once its wait ran out";
        EXPECT_FALSE(client.HasWorker());
        EXPECT_FALSE(client.Connected);
        EXPECT_EQ(client.State, nsDisconnected);
        EXPECT_TRUE(events.HasLog("Disconnected"));
        // Nothing more is reported by the stopped worker.
        const size_t reported = events.statuses.size();
        WaitFor([] { return false; }, 100);
        EXPECT_EQ(events.statuses.size(), reported);
    }
    {
        std::lock_guard<std::mutex> lk(gate->m);
        gate->release = true;
    }
    gate->cv.notify_all();
    for (int fd : fillers) ::close(fd);
}

TEST_F(ClientFixture, DisconnectServesPendingHandOversWithoutRunningOtherEvents) {
    FakeCaster caster([](CasterLink& l, int) {
        l.ReadUntil("\r\n\r\n");
        l.Send("ICY 200 OK\r\n" + kRtcm);
        l.Hold(5000);
    });
    ConnectTo(caster, "MP1");
    // The worker sets its state just before it waits in its first hand-over, which
    // the GUI thread does not serve here; however late the worker starts.
    const int64_t end = NowMs() + 30000;
    while (client.State != nsConnecting && NowMs() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(client.State, nsConnecting);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    bool otherEventRan = false;
    QTimer::singleShot(0, [&] { otherEventRan = true; });
    const int64_t t0 = NowMs();
    client.Disconnect();
    EXPECT_LT(NowMs() - t0, 10000) << "the pending hand-over was served while waiting";
    EXPECT_FALSE(otherEventRan) << "waiting must not spin the event loop";
    ASSERT_FALSE(events.statuses.empty());
    EXPECT_EQ(events.statuses[0].first, nsConnecting) << "the pending status was served during the wait";
    EXPECT_FALSE(client.HasWorker());
    WaitFor([&] { return otherEventRan; }, 1000);
    EXPECT_TRUE(otherEventRan);
}

TEST_F(ClientFixture, HandlerMayDisconnectFromInsideAnEvent) {
    FakeCaster caster([](CasterLink& l, int) {
        l.ReadUntil("\r\n\r\n");
        l.Send("ICY 200 OK\r\n" + kRtcm);
        l.Hold(5000);
    });
    bool disconnected = false;
    client.OnDataReceived = [&](TTolvexNTRIPClient* c, const char*, int) {
        c->Disconnect();  // the worker waits for this very handler
        disconnected = true;
    };
    ConnectTo(caster, "MP1");
    ASSERT_TRUE(WaitFor([&] { return disconnected; }));
    EXPECT_FALSE(client.HasWorker());
    EXPECT_FALSE(client.Connected);
}

TEST_F(ClientFixture, EarlyFailuresAndEmptyHost) {
    client.AutoReconnect = true;
    client.Host = "no.such.caster";
    client.Connect();
    ASSERT_TRUE(WaitFor([&] { return events.HasStatus(nsError, "Failed to resolve host: no.such.caster"); }));
    WaitFor([] { return false; }, 100);
    EXPECT_FALSE(events.HasStatus(nsDisconnected, "Disconnected")) << "no closing status after an early failure";
    EXPECT_FALSE(client.ReconnectTimer->isActive());

    // A port nobody listens on (the caster is gone again).
    int port;
    {
        FakeCaster gone(nullptr);
        port = gone.Port();
    }
    events = EventRecord{};
    events.Bind(client);
    client.Host = "127.0.0.1";
    client.Port = port;
    client.Connect();
    ASSERT_TRUE(WaitFor([&] { return events.HasStatus(nsError, "Failed to connect to 127.0.0.1"); }));
    EXPECT_TRUE(client.HasWorker());

    events = EventRecord{};
    events.Bind(client);
    client.Host.clear();
    client.Connect();
    EXPECT_FALSE(client.HasWorker()) << "the previous worker is freed";
    EXPECT_EQ(events.logs, (std::vector<std::string>{"Disconnected", "Error: Caster address is empty"}));
    EXPECT_TRUE(events.statuses.empty());
}

TEST_F(ClientFixture, SettingsAreCopiedAtConnect) {
    FakeCaster caster([](CasterLink& l, int) {
        l.ReadUntil("\r\n\r\n");
        l.Sleep(200);
        l.Send("ICY 200 OK\r\n");
        l.Hold(3000);
    });
    ConnectTo(caster, "FIRST");
    client.MountPoint = "SECOND";  // the window edits while the worker runs
    client.Host = "elsewhere.invalid";
    ASSERT_TRUE(WaitFor([&] { return client.Connected.load(); }));
    EXPECT_TRUE(events.HasStatus(nsConnected, "Connected to FIRST"));
    client.Disconnect();
    caster.Stop();
    EXPECT_EQ(caster.Received().at(0).substr(0, 16), "GET /FIRST HTTP/");
}

TEST_F(ClientFixture, SetPositionHonoursManualMode) {
    client.SetPosition(1, 2, 3);
    client.ManualPosition = true;
    client.SetPosition(4, 5, 6);
    NtripPosition p = client.Position();
    EXPECT_EQ(p.Latitude, 1);
    EXPECT_EQ(p.Altitude, 3);
    client.StoreLatLon(7, 8);
    p = client.Position();
    EXPECT_EQ(p.Latitude, 7);
    EXPECT_EQ(p.Longitude, 8);
    EXPECT_EQ(p.Altitude, 3);
}

TEST_F(ClientFixture, CorrectionsReachTheGnssPortOnlyWhileItIsTheSamePort) {
    serial_test::Pty pty;
    auto port = std::make_shared<platform::SerialPort>();
    ASSERT_TRUE(port->Adopt(pty.DupSlave(), platform::SerialSettings{}));
    client.SetSerialHandle(platform::SerialWriteHandle(port));
    EXPECT_TRUE(events.HasLog("Serial port handle set"));

    std::atomic<int> round{0};
    FakeCaster caster([&](CasterLink& l, int) {
        l.ReadUntil("\r\n\r\n");
        l.Send("ICY 200 OK\r\n");
        int sent = 0;
        while (!l.Stopping() && sent < 3) {
            if (round > sent) {
                l.Send(kRtcm);
                ++sent;
            }
            l.ReadFor(20);
        }
        l.Hold(5000);
    });
    ConnectTo(caster, "MP1");
    ASSERT_TRUE(WaitFor([&] { return client.Connected.load(); }));

    round = 1;
    ASSERT_TRUE(WaitFor([&] { return events.dataEvents == 1; }));
    EXPECT_EQ(pty.Receive(kRtcm.size()), kRtcm);

    // Forwarding switched off (a separate output port in use): nothing goes there.
    client.ForwardToSerial = false;
    round = 2;
    ASSERT_TRUE(WaitFor([&] { return events.dataEvents == 2; }));
    EXPECT_EQ(pty.ReceiveAny(100), "");
    client.ForwardToSerial = true;

    // The navigation window closes its port; the descriptor number is reused by a
    // file. The corrections must not land in it.
    port->Close();
    char path[] = "/tmp/ntrip_reuseXXXXXX";
    const int reused = ::mkstemp(path);
    ASSERT_GE(reused, 0);
    round = 3;
    ASSERT_TRUE(WaitFor([&] { return events.dataEvents == 3; }));
    EXPECT_EQ(::lseek(reused, 0, SEEK_END), 0);
    ::close(reused);
    ::unlink(path);
    client.Disconnect();
}

namespace {

// A socket of the client's, connected to a caster on 127.0.0.1.
::testing::AssertionResult Connected(ntrip_net::Socket& s, int port, const ntrip_net::WakeSignal& wake) {
    if (!s.Create()) return ::testing::AssertionFailure() << "no socket";
    in_addr a{};
    a.s_addr = htonl(INADDR_LOOPBACK);
    if (s.Connect(a, port, wake, 30000) != ntrip_net::Wait::Ready)
        return ::testing::AssertionFailure() << "no connection";
    return ::testing::AssertionSuccess();
}

} // namespace

// A wait for the caster sleeps until bytes come, its time-out or the wake: it never
// wakes up by itself to look whether it was told to stop. The wake comes long
// after the wait began, so a wait that looked every few seconds would have
// slept more than once; the thread's count of voluntary sleeps is the kernel's,
// untouched by how busy the machine is (being put aside for another thread
// counts apart).
TEST(NtripSocket, TheWakeEndsAWaitThatSleptOnce) {
    FakeCaster quiet([](CasterLink& l, int) { l.Hold(60000); });
    ntrip_net::Socket s;
    ntrip_net::WakeSignal wake;
    ASSERT_TRUE(Connected(s, quiet.Port(), wake));
    std::atomic<long> got{0};
    std::atomic<long> sleeps{-1};
    std::atomic<int64_t> returnedMs{0};
    std::thread waiter([&] {
        rusage before{}, after{};
        ::getrusage(RUSAGE_THREAD, &before);
        char buffer[16];
        got = s.Receive(buffer, sizeof buffer, wake, 30000);
        ::getrusage(RUSAGE_THREAD, &after);
        returnedMs = NowMs();
        sleeps = after.ru_nvcsw - before.ru_nvcsw;
    });
    std::this_thread::sleep_for(std::chrono::seconds(8));
    const int64_t raisedMs = NowMs();
    wake.Raise();
    waiter.join();
    EXPECT_EQ(got, -2);
    EXPECT_LT(returnedMs - raisedMs, 15000) << "the wake did not end the wait; its time-out did";
    // None when the wait began after the wake (a machine that stalled for seconds).
    EXPECT_LE(sleeps, 1) << "the wait woke up before the wake came: it polls for the stop";
}

TEST(NtripSocket, SendToAClosedPeerRaisesNoSignal) {
    FakeCaster caster([](CasterLink& l, int) {
        // Reset only once the client knows it is connected: a reset that beats the
        // end of its connect would fail the connect instead of the send.
        l.ReadUntil("ready", 30000);
        linger lg{1, 0};
        ::setsockopt(l.Fd(), SOL_SOCKET, SO_LINGER, &lg, sizeof lg);  // reset, not FIN
    });
    ntrip_net::Socket s;
    ntrip_net::WakeSignal wake;
    ASSERT_TRUE(Connected(s, caster.Port(), wake));
    ASSERT_EQ(s.SendAll("ready", 5, wake, 30000), 5);
    // Once the record is there the caster has closed: its reset is on the way.
    ASSERT_TRUE(WaitFor([&] { return caster.Received().size() == 1; }, 30000));
    // It reaches this side some time after the caster closed: send until a send
    // fails, however long the reset takes on a loaded machine.
    const std::string text(1000, 'x');
    long last = 0;
    const int64_t end = NowMs() + 30000;
    while (last >= 0 && NowMs() < end) last = s.SendAll(text.data(), text.size(), wake, 1000);
    EXPECT_EQ(last, -1);  // and the process is still here: no SIGPIPE
}

// What follows "ICY 200 OK\r\n" before the corrections (the blank line ending the
// header, header lines) never reaches the receiver: the bytes on the GNSS port
// begin with the first correction byte, whether they come with the status line
// or after the GGA sentence.
TEST_F(ClientFixture, GnssPortGetsOnlyTheCorrectionsAfterTheHeader) {
    const std::vector<std::vector<std::string>> scripts = {
        {"ICY 200 OK\r\n\r\n" + kRtcm},
        {"ICY 200 OK\r\n", "\r\n", kRtcm},
        {"ICY 200 OK\r\nServer: c\r\n", "\r\n" + kRtcm},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.size());
        serial_test::Pty pty;
        auto port = std::make_shared<platform::SerialPort>();
        ASSERT_TRUE(port->Adopt(pty.DupSlave(), platform::SerialSettings{}));
        client.SetSerialHandle(platform::SerialWriteHandle(port));
        FakeCaster caster([&](CasterLink& l, int) {
            l.ReadUntil("\r\n\r\n");
            l.Send(script[0]);
            l.ReadUntil("$GPGGA");
            for (size_t i = 1; i < script.size(); ++i) {
                l.Sleep(50);
                l.Send(script[i]);
            }
            l.Hold(5000);
        });
        events.data.clear();
        ConnectTo(caster, "MP1");
        ASSERT_TRUE(WaitFor([&] { return events.data.size() >= kRtcm.size(); }));
        EXPECT_EQ(pty.Receive(kRtcm.size()), kRtcm);
        EXPECT_EQ(pty.ReceiveAny(100), "");
        EXPECT_TRUE(events.data == kRtcm);
        client.Disconnect();
        client.SetSerialHandle({});
    }
}

namespace {

// A port on 127.0.0.1 that nobody listens on (a caster that is down).
int PortOfAGoneCaster() {
    FakeCaster gone(nullptr);
    return gone.Port();
}

int CountStatus(const EventRecord& e, int state, const std::string& message) {
    int n = 0;
    for (const auto& s : e.statuses) n += s.first == state && s.second == message;
    return n;
}

} // namespace

// While the client reconnects on its own, a connect or name lookup that fails is
// one attempt, and the next is due after the reconnect interval; the operator's
// own connect that fails is reported and left there. The timer's ticks are
// called here rather than waited for.
TEST_F(ClientFixture, FailedConnectsOfTheAutomaticReconnectingCountAsAttempts) {
    const int gonePort = PortOfAGoneCaster();
    struct Case {
        std::string host;
        std::string failure;
    } cases[] = {
        {"127.0.0.1", "Failed to connect to 127.0.0.1"},
        {"no.such.caster", "Failed to resolve host: no.such.caster"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        client.Host = c.host;
        client.Port = gonePort;
        client.MountPoint = "MP1";
        client.ReconnectCount = 0;
        for (bool byOperator : {true, false}) {
            events = EventRecord{};
            events.Bind(client);
            client.AutoReconnect = true;
            if (byOperator) client.Connect();
            else client.ConnectRetrying();
            ASSERT_TRUE(WaitFor([&] { return events.HasStatus(nsError, c.failure); }));
            EXPECT_EQ(client.ReconnectTimer->isActive(), !byOperator);
            EXPECT_EQ(client.ReconnectTimer->interval(), 5000);
        }
        client.ReconnectTimer->stop();
    }

    // A caster that stays down: ten attempts, then the client gives up and says so
    // once, in its log and to its owner.
    int giveUps = 0;
    client.OnReconnectGiveUp = [&](TTolvexNTRIPClient*) { ++giveUps; };
    client.Host = "127.0.0.1";
    client.ReconnectCount = 0;
    events = EventRecord{};
    events.Bind(client);
    client.ConnectRetrying();
    ASSERT_TRUE(WaitFor([&] { return events.HasStatus(nsError, "Failed to connect to 127.0.0.1"); }));
    for (int k = 1; k <= 10; ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(client.ReconnectTimer->isActive());
        client.ReconnectTimerTick();
        EXPECT_TRUE(events.HasLog("Reconnect attempt " + std::to_string(k) + "/10"));
        ASSERT_TRUE(WaitFor([&] { return CountStatus(events, nsError, "Failed to connect to 127.0.0.1") == k + 1; }));
    }
    EXPECT_FALSE(client.ReconnectTimer->isActive());
    EXPECT_EQ(giveUps, 1);
    client.ReconnectTimerTick();  // a tick that was already on its way
    EXPECT_EQ(giveUps, 1);
    int told = 0;
    for (const auto& l : events.logs) told += l == "Max reconnect attempts reached";
    EXPECT_EQ(told, 1);
    EXPECT_EQ(client.ReconnectCount, 10);
    client.Disconnect();
}

// A caster that takes the connection and drops it before a byte of its answer
// (reset or closed) has refused nothing: the line was lost, and the reconnect
// applies.
TEST_F(ClientFixture, CasterThatAcceptsAndDropsTheConnectionIsALostConnection) {
    for (bool reset : {true, false}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        FakeCaster caster([reset](CasterLink& l, int) {
            l.ReadUntil("\r\n\r\n");
            if (reset) {
                linger hard{1, 0};
                ::setsockopt(l.Fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            }
        });
        events = EventRecord{};
        events.Bind(client);
        client.AutoReconnect = true;
        ConnectTo(caster, "MP1");
        ASSERT_TRUE(WaitFor([&] { return Ended(); }));
        EXPECT_EQ(events.StateCodes(), (std::vector<int>{nsConnecting, nsDisconnected, nsDisconnected}));
        EXPECT_TRUE(events.HasStatus(nsDisconnected, "Connection closed"));
        EXPECT_TRUE(events.HasLog(reset ? "Connection lost" : "Caster closed the connection"));
        for (const auto& l : events.logs) EXPECT_NE(l.rfind("Server response:", 0), 0u) << l;
        EXPECT_TRUE(client.ReconnectTimer->isActive());
        client.Disconnect();
    }
}
