#include "platform/ShutdownSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {
// Only what a signal handler may touch.
volatile sig_atomic_t shutdownBegun = 0;
int signalWriteFd = -1;

void OnSignal(int sig) {
    // A handler, not SIG_IGN: an ignored signal would stay ignored in the programs
    // this one starts (a restart, the file manager).
    if (shutdownBegun) return;
    shutdownBegun = 1;
    const int saved = errno;
    const char c = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(signalWriteFd, &c, 1);
    errno = saved;
}
} // namespace

void ShutdownHasBegun() { shutdownBegun = 1; }

void RunOnShutdownSignals(std::function<void()> shutdown) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    signalWriteFd = fds[1];
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, fd = fds[0], shutdown = std::move(shutdown)] {
                         char c;
                         [[maybe_unused]] const ssize_t n = ::read(fd, &c, 1);
                         // Two signals taken at once on two threads may both
                         // have written: the shutdown still runs once.
                         notifier->setEnabled(false);
                         if (shutdown) shutdown();
                     });
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
}

} // namespace platform
