#pragma once
// Pieces of the NTRIP tests: a small caster on 127.0.0.1 (port chosen by the
// system) that plays a script per connection, a recorder of the client's events,
// and RTCM 3 frames built for the tests.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "receivers/TolvexNTRIPClient.h"
#include "receivers/uRTCMParsing.h"
#include "receivers/uNTRIPSettings.h"

#include <QPlainTextEdit>

namespace ntrip_test {

inline int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Serves the GUI thread's events until pred holds or waitMs ran out.
template <class Pred>
bool WaitFor(Pred pred, int waitMs = 5000) {
    const int64_t end = NowMs() + waitMs;
    while (!pred()) {
        if (NowMs() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One accepted connection, as the script sees it.
class CasterLink {
public:
    CasterLink(int fd, const std::atomic<bool>& stop, int stopFd) : fd_(fd), stop_(stop), stopFd_(stopFd) {}
    int Fd() const { return fd_; }
    bool Stopping() const { return stop_; }

    void Send(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
    // Reads until `marker` appears in what arrived (or waitMs passed / the peer
    // closed); returns everything read.
    std::string ReadUntil(const std::string& marker, int waitMs = 3000) {
        const int64_t end = NowMs() + waitMs;
        while (inbox_.find(marker) == std::string::npos) {
            if (!ReadSome(static_cast<int>(end - NowMs()))) break;
        }
        return inbox_;
    }
    // Reads until a line that begins with `start` has come whole, CR LF and all
    // (or waitMs passed / the peer closed); returns that line without its CR LF,
    // or "" when it did not come.
    std::string ReadLine(const std::string& start, int waitMs = 3000) {
        const int64_t end = NowMs() + waitMs;
        for (;;) {
            const size_t at = inbox_.find(start);
            const size_t eol = at == std::string::npos ? at : inbox_.find("\r\n", at);
            if (eol != std::string::npos) return inbox_.substr(at, eol - at);
            if (!ReadSome(static_cast<int>(end - NowMs()))) return "";
        }
    }
    // Reads whatever arrives within waitMs.
    std::string ReadFor(int waitMs) {
        const int64_t end = NowMs() + waitMs;
        while (NowMs() < end)
            if (!ReadSome(static_cast<int>(end - NowMs()))) break;
        return inbox_;
    }
    const std::string& Inbox() const { return inbox_; }
    // Waits until the caster is told to stop or the peer closed, at most waitMs.
    void Hold(int waitMs = 30000) {
        const int64_t end = NowMs() + waitMs;
        while (!stop_ && NowMs() < end)
            if (!ReadSome(static_cast<int>(std::min<int64_t>(50, end - NowMs())))) {
                if (peerClosed_) return;
            }
    }
    void Sleep(int ms) {
        pollfd p{stopFd_, POLLIN, 0};
        ::poll(&p, 1, ms);
    }
    bool PeerClosed() const { return peerClosed_; }

private:
    bool ReadSome(int waitMs) {
        if (waitMs <= 0 || stop_) return false;
        pollfd p[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(p, 2, waitMs) <= 0) return false;
        if (p[1].revents) return false;
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) {
            peerClosed_ = true;
            return false;
        }
        inbox_.append(buf, static_cast<size_t>(n));
        return true;
    }

    int fd_;
    const std::atomic<bool>& stop_;
    int stopFd_;
    std::string inbox_;
    bool peerClosed_ = false;
};

// A caster on 127.0.0.1 that runs `script` for every connection, one after the
// other, and closes the connection when the script returns.
class FakeCaster {
public:
    using Script = std::function<void(CasterLink& link, int connectionIndex)>;

    // port 0: one the system chooses; another: that one (a caster coming back
    // where it was).
    explicit FakeCaster(Script script, int backlog = 8, int port = 0) : script_(std::move(script)) {
        stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(static_cast<uint16_t>(port));
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listen_, backlog) != 0) {
            ADD_FAILURE() << "caster cannot listen: " << std::strerror(errno);
            return;
        }
        socklen_t len = sizeof sa;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        if (script_) thread_ = std::thread([this] { Loop(); });
    }
    ~FakeCaster() { Stop(); }

    int Port() const { return port_; }
    int Connections() const { return connections_; }
    int ListenFd() const { return listen_; }
    // Ends the script under way (its waits return) and closes the caster.
    void Stop() {
        if (stopped_.exchange(true)) return;
        const uint64_t one = 1;
        ssize_t r = ::write(stopFd_, &one, sizeof one);
        (void)r;
        if (thread_.joinable()) thread_.join();
        if (listen_ >= 0) ::close(listen_);
        listen_ = -1;
        ::close(stopFd_);
    }
    // What the script recorded per connection (the bytes read from the client),
    // each once its connection is closed.
    std::vector<std::string> Received() {
        std::lock_guard<std::mutex> lk(mutex_);
        return received_;
    }

private:
    void Loop() {
        for (int index = 0; !stopped_; ++index) {
            pollfd p[2] = {{listen_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
            if (::poll(p, 2, -1) <= 0 || p[1].revents) return;
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++connections_;
            CasterLink link(fd, stopped_, stopFd_);
            script_(link, index);
            // Closed before it is published: a test that sees the record knows the
            // client has been hung up on (or reset) already.
            ::close(fd);
            {
                std::lock_guard<std::mutex> lk(mutex_);
                received_.push_back(link.Inbox());
            }
        }
    }

    Script script_;
    int listen_ = -1;
    int stopFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopped_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> received_;
};

// Everything the client told its owner, in order.
struct EventRecord {
    std::vector<std::pair<int, std::string>> statuses;
    std::vector<std::string> logs;
    std::string data;
    int dataEvents = 0;
    std::vector<std::vector<std::string>> tables;

    void Bind(TTolvexNTRIPClient& c) {
        c.OnStatusChange = [this](TTolvexNTRIPClient*, int s, const std::string& m) { statuses.emplace_back(s, m); };
        c.OnLog = [this](TTolvexNTRIPClient*, const std::string& m) { logs.push_back(m); };
        c.OnDataReceived = [this](TTolvexNTRIPClient*, const char* d, int n) {
            data.append(d, static_cast<size_t>(n));
            ++dataEvents;
        };
        c.OnSourceTable = [this](TTolvexNTRIPClient*, const std::vector<std::string>& l) { tables.push_back(l); };
    }
    bool HasStatus(int s, const std::string& m) const {
        for (const auto& e : statuses)
            if (e.first == s && e.second == m) return true;
        return false;
    }
    bool HasLog(const std::string& m) const {
        for (const auto& l : logs)
            if (l == m) return true;
        return false;
    }
    std::vector<int> StateCodes() const {
        std::vector<int> out;
        for (const auto& e : statuses) out.push_back(e.first);
        return out;
    }
};

// An RTCM 3 frame around a payload, with its CRC-24Q (or a broken one).
inline std::string Frame(const std::string& payload, bool goodCrc = true) {
    std::string f;
    f += static_cast<char>(0xD3);
    f += static_cast<char>((payload.size() >> 8) & 0x03);
    f += static_cast<char>(payload.size() & 0xFF);
    f += payload;
    uint32_t crc = rtcm::Crc24q(reinterpret_cast<const uint8_t*>(f.data()), f.size());
    if (!goodCrc) crc ^= 0x000001;
    f += static_cast<char>((crc >> 16) & 0xFF);
    f += static_cast<char>((crc >> 8) & 0xFF);
    f += static_cast<char>(crc & 0xFF);
    return f;
}

// Big-endian bit writer for payloads.
class BitWriter {
public:
    void Put(uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (bit_ % 8 == 0) bytes_.push_back('\0');
            if ((value >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (bit_ % 8)));
            ++bit_;
        }
    }
    void PutSigned(int64_t value, int bits) { Put(static_cast<uint64_t>(value) & ((uint64_t(1) << bits) - 1), bits); }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
    size_t bit_ = 0;
};

// A 1005 (or 1006 with antenna height) payload for an ECEF point in metres.
inline std::string StationPayload(int type, int id, double x, double y, double z, double antennaHeight = 0) {
    BitWriter w;
    w.Put(static_cast<uint64_t>(type), 12);
    w.Put(static_cast<uint64_t>(id), 12);
    w.Put(0, 6);   // ITRF year
    w.Put(1, 1);   // GPS
    w.Put(0, 1);   // GLONASS
    w.Put(0, 1);   // Galileo
    w.Put(0, 1);   // reference station
    w.PutSigned(std::llround(x * 10000.0), 38);
    w.Put(0, 2);
    w.PutSigned(std::llround(y * 10000.0), 38);
    w.Put(0, 2);
    w.PutSigned(std::llround(z * 10000.0), 38);
    if (type == 1006) w.Put(static_cast<uint64_t>(std::llround(antennaHeight * 10000.0)), 16);
    return w.Bytes();
}

// The ECEF point of a WGS-84 latitude, longitude (degrees) and height.
inline void Wgs84ToEcef(double lat, double lon, double h, double& x, double& y, double& z) {
    const double a = 6378137.0, f = 1 / 298.257223563, e2 = 2 * f - f * f;
    const double pi = 3.141592653589793;
    const double p = lat * pi / 180, l = lon * pi / 180;
    const double n = a / std::sqrt(1 - e2 * std::sin(p) * std::sin(p));
    x = (n + h) * std::cos(p) * std::cos(l);
    y = (n + h) * std::cos(p) * std::sin(l);
    z = (n * (1 - e2) + h) * std::sin(p);
}

// The settings window's log lines without their "hh:nn:ss " stamps.
inline std::vector<std::string> LogLines(TfrmNTRIPSettings& w) {
    std::vector<std::string> out;
    for (const QString& l : w.memoLog->toPlainText().split('\n')) out.push_back(l.mid(9).toStdString());
    return out;
}
inline bool Logged(TfrmNTRIPSettings& w, const std::string& line) {
    for (const auto& l : LogLines(w))
        if (l == line) return true;
    return false;
}
inline int CountLogged(TfrmNTRIPSettings& w, const std::string& line) {
    int n = 0;
    for (const auto& l : LogLines(w)) n += l == line;
    return n;
}
// The base-station lines of the window's log.
inline int CountBaseLines(TfrmNTRIPSettings& w) {
    int n = 0;
    for (const auto& l : LogLines(w)) n += l.rfind("Base #", 0) == 0;
    return n;
}

} // namespace ntrip_test
