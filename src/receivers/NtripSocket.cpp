/*
 * Implements network waits that another thread can cancel. Every wait goes through PollWith, which
 * polls the target descriptor together with a WakeSignal's eventfd and lets the signal win.
 * ResolveHost hands name lookups to a detached thread that reports back through its own
 * WakeSignal. Socket keeps a non-blocking descriptor, so connect, send and receive only ever wait
 * inside PollWith. Raising one WakeSignal from another thread ends whichever of these waits is
 * running.
 */
#include "receivers/NtripSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ntrip_net {
namespace {

// The steady clock makes deadlines immune to changes of the wall clock.
int64_t MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits for `events` on fd or for the wake signal, at most timeoutMs in total
// (EINTR does not restart the clock).
Wait PollWith(int fd, short events, const WakeSignal& wake, int timeoutMs, short* revents = nullptr) {
    const int64_t deadline = MonotonicMs() + timeoutMs;
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {wake.Fd(), POLLIN, 0}};
        // The remaining time is recomputed on each round. With timeoutMs 5000 and an EINTR after
        // 2000 ms, the next poll gets about 3000 ms.
        const int64_t left = deadline - MonotonicMs();
        if (left <= 0) return Wait::TimedOut;
        const int n = ::poll(fds, 2, static_cast<int>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Wait::Failed;
        }
        if (n == 0) return Wait::TimedOut;
        // The wake signal is checked before the socket, so when both are ready the wait counts as
        // cancelled. An error or hang-up on fd without a wake still gives Ready; the caller's next
        // system call then sees the error.
        if (fds[1].revents) return Wait::Cancelled;
        if (revents) *revents = fds[0].revents;
        return Wait::Ready;
    }
}

// The answer of one lookup, shared by the worker and the helper thread; the last
// of the two to let go frees it, so a worker that walked away leaves nothing behind.
struct Lookup {
    WakeSignal done;
    std::mutex mutex;
    bool ok = false;
    in_addr address{};
};

} // namespace

bool SystemResolve(const std::string& host, in_addr* out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // out is written only when an IPv4 entry is found, and the first such entry in the list is
    // taken.
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return false;
    bool ok = false;
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            *out = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr;
            ok = true;
            break;
        }
    }
    ::freeaddrinfo(list);
    return ok;
}

// When eventfd fails, fd_ is -1, which Raise skips and ResolveHost reports as Failed.
WakeSignal::WakeSignal() { fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

WakeSignal::~WakeSignal() {
    if (fd_ >= 0) ::close(fd_);
}

void WakeSignal::Raise() {
    // The counter is never read back, so once raised the eventfd stays readable and every later
    // poll on it returns at once.
    const uint64_t one = 1;
    if (fd_ >= 0) {
        ssize_t r = ::write(fd_, &one, sizeof one);
        (void)r;
    }
}

Wait ResolveHost(const std::string& host, const Resolver& resolver, const WakeSignal& wake, in_addr* out) {
    // A dotted address is converted in place, with no thread and no wait.
    if (::inet_pton(AF_INET, host.c_str(), out) == 1) return Wait::Ready;
    auto lookup = std::make_shared<Lookup>();
    // Both descriptors must exist; otherwise poll could never see the answer or the cancellation.
    if (lookup->done.Fd() < 0 || wake.Fd() < 0) return Wait::Failed;
    Resolver resolve = resolver ? resolver : Resolver(SystemResolve);
    // The lambda copies the shared pointer, the resolver and the host, so the helper owns
    // everything it touches after the worker has returned.
    std::thread([lookup, resolve, host] {
        in_addr a{};
        const bool ok = resolve(host, &a);
        {
            std::lock_guard<std::mutex> lk(lookup->mutex);
            lookup->ok = ok;
            lookup->address = a;
        }
        lookup->done.Raise();
    }).detach();
    // A lookup has no time limit of its own beyond the resolver's.
    for (;;) {
        Wait w = PollWith(lookup->done.Fd(), POLLIN, wake, 60 * 60 * 1000);
        // A timeout only starts another hour, so the loop ends only on the answer, a cancellation
        // or a poll failure.
        if (w == Wait::TimedOut) continue;
        if (w != Wait::Ready) return w;
        // The mutex makes the helper's writes of ok and address visible here. done is raised only
        // after they are stored.
        std::lock_guard<std::mutex> lk(lookup->mutex);
        if (!lookup->ok) return Wait::Failed;
        *out = lookup->address;
        return Wait::Ready;
    }
}

bool Socket::Create() {
    // Closing first keeps a repeated Create from leaking the previous descriptor.
    Close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    return fd_ >= 0;
}

void Socket::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Wait Socket::Connect(const in_addr& address, int port, const WakeSignal& wake, int timeoutMs) {
    if (fd_ < 0 || port < 0 || port > 65535) return Wait::Failed;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr = address;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return Wait::Ready;
    // EINTR counts like EINPROGRESS, since an interrupted connect goes on in the background. In
    // both cases the result is read from SO_ERROR once the socket turns writable.
    if (errno != EINPROGRESS && errno != EINTR) return Wait::Failed;
    short rev = 0;
    Wait w = PollWith(fd_, POLLOUT, wake, timeoutMs, &rev);
    if (w != Wait::Ready) return w;
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return Wait::Failed;
    return Wait::Ready;
}

long Socket::SendAll(const char* data, size_t length, const WakeSignal& wake, int timeoutMs) {
    if (fd_ < 0) return -1;
    size_t sent = 0;
    while (sent < length) {
        const ssize_t n = ::send(fd_, data + sent, length - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // If some bytes already went out, their count is returned even on a cancel or timeout,
            // so -1 means that nothing was sent.
            if (PollWith(fd_, POLLOUT, wake, timeoutMs) != Wait::Ready) return sent ? static_cast<long>(sent) : -1;
            continue;
        }
        return sent ? static_cast<long>(sent) : -1;
    }
    return static_cast<long>(sent);
}

long Socket::Receive(char* buffer, size_t max, const WakeSignal& wake, int timeoutMs) {
    if (fd_ < 0) return -1;
    for (;;) {
        Wait w = PollWith(fd_, POLLIN, wake, timeoutMs);
        if (w == Wait::Cancelled) return -2;
        if (w == Wait::TimedOut) return -3;
        if (w != Wait::Ready) return -1;
        const ssize_t n = ::recv(fd_, buffer, max, 0);
        if (n >= 0) return static_cast<long>(n);
        // Readiness that ends in EAGAIN goes back to poll, and each round grants the full
        // timeoutMs again.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return -1;
    }
}

} // namespace ntrip_net
