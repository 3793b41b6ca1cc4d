#pragma once
// Blocking TCP operations for the NTRIP worker that another thread can cancel at
// any moment: every wait polls the socket together with a wake-up descriptor, and
// a name lookup runs on a helper thread that the worker can walk away from.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <netinet/in.h>

namespace ntrip_net {

// Resolves a host name to an IPv4 address; runs on a helper thread. False when
// the name cannot be resolved.
using Resolver = std::function<bool(const std::string& host, in_addr* out)>;
// getaddrinfo for IPv4 stream sockets.
bool SystemResolve(const std::string& host, in_addr* out);

// A one-shot cancellation signal that poll() can wait on.
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;
    void Raise();
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
};

enum class Wait { Ready, Cancelled, TimedOut, Failed };

// Resolves host: a dotted IPv4 address directly, anything else through the
// resolver on a detached helper thread. Cancelled when the wake signal rises first
// (the helper then finishes on its own and its answer is dropped).
Wait ResolveHost(const std::string& host, const Resolver& resolver, const WakeSignal& wake, in_addr* out);

// A connected TCP socket with cancellable waits. Sends never raise SIGPIPE.
class Socket {
public:
    Socket() = default;
    ~Socket() { Close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Creates the socket; false when the system refuses one.
    bool Create();
    // Connects within timeoutMs.
    Wait Connect(const in_addr& address, int port, const WakeSignal& wake, int timeoutMs);
    // Sends all bytes (waiting for room up to timeoutMs): the count sent, or -1.
    // Cancelled is reported as -1 as well; the caller checks its own stop flag.
    long SendAll(const char* data, size_t length, const WakeSignal& wake, int timeoutMs);
    // Waits up to timeoutMs for bytes and reads at most max of them: the count read
    // (> 0), 0 when the peer closed, -1 on an error, -2 when cancelled, -3 when
    // nothing came within timeoutMs.
    long Receive(char* buffer, size_t max, const WakeSignal& wake, int timeoutMs);
    bool IsOpen() const { return fd_ >= 0; }
    void Close();

private:
    int fd_ = -1;
};

} // namespace ntrip_net
