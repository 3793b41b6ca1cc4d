/*
 * Reports failures so the program is never ended or stalled silently. Exception texts go to the
 * error display. Refused files are told once, on stderr and in the display, and fatal ends are
 * written to stderr with a backtrace. ReportRefusedFile and PostPendingRefusals share one
 * mutex-guarded record: texts told before the application object exists wait there until
 * PostPendingRefusals queues them on the event loop. InstallFatalReporting sets a terminate
 * handler and signal handlers that write their report and then let the default action end the
 * program.
 */
#include "platform/Guard.h"

#include "platform/Prompt.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <unistd.h>
#include <mutex>
#include <set>
#include <vector>

namespace platform {

void ShowErrorText(const std::string& text) {
    try {
        GetPrompt().Error(QString::fromStdString(text));
    } catch (...) {
        // The error display itself must never throw into the event loop.
    }
}

namespace {
// told holds every text ever reported, so a repeat is dropped; pending holds only texts told while
// no application object existed.
struct Refusals {
    std::mutex m;
    std::set<std::string> told;
    std::vector<std::string> pending;  // told before the application existed
};
Refusals& TheRefusals() {
    static Refusals r;
    return r;
}
void Post(const std::string& text) {
    QCoreApplication* app = QCoreApplication::instance();
    // With a queued connection, ShowErrorText runs later on the event loop of the application
    // object's thread, not inside the caller.
    QMetaObject::invokeMethod(app, [text] { ShowErrorText(text); }, Qt::QueuedConnection);
}
} // namespace

namespace {
void WriteText(const char* text) {
    // A raw write(2) is async-signal-safe, unlike stdio; a failed or short write is ignored.
    ssize_t r = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)r;
}

void WriteBacktrace() {
    void* frames[64];
    // At most 64 frames are shown; backtrace_symbols_fd writes straight to the descriptor instead
    // of building strings in memory.
    const int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
}

// Only async-signal-safe calls: the names of the signals are fixed texts.
extern "C" void OnFatalSignal(int sig) {
    const char* name = sig == SIGABRT ? "SIGABRT" : sig == SIGSEGV ? "SIGSEGV" : sig == SIGBUS ? "SIGBUS"
                     : sig == SIGFPE  ? "SIGFPE"  : sig == SIGILL  ? "SIGILL"  : "a fatal signal";
    WriteText("Quarnel: ended by ");
    WriteText(name);
    WriteText("; backtrace:\n");
    WriteBacktrace();
    // The default action ends the program as it would have ended (core dump).
    std::signal(sig, SIG_DFL);
    ::raise(sig);
}

void OnTerminate() {
    std::string what = "an exception of unknown type";
    if (std::exception_ptr e = std::current_exception()) {
        try {
            // The current exception is rethrown only to read its what(); a type not derived from
            // std::exception keeps the "unknown type" text.
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            what = std::string("exception: ") + x.what();
        } catch (...) {
        }
    } else {
        what = "std::terminate without an exception";
    }
    std::fprintf(stderr, "Quarnel: ended by %s; backtrace:\n", what.c_str());
    std::fflush(stderr);
    WriteBacktrace();
    // SIGABRT goes back to its default before abort(), so OnFatalSignal does not print a second
    // report.
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}
} // namespace

void InstallFatalReporting() {
    // backtrace() loads its unwinder on first use: not inside a signal handler.
    void* warm[1];
    ::backtrace(warm, 1);
    std::set_terminate(OnTerminate);
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESETHAND restores the default action on entry; SA_NODEFER lets the handler's own
    // raise(sig) be delivered at once instead of being blocked.
    sa.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) ::sigaction(sig, &sa, nullptr);
}

void ReportRefusedFile(const std::string& why) {
    Refusals& r = TheRefusals();
    {
        std::lock_guard<std::mutex> lk(r.m);
        // A text told before returns here, before anything is written.
        if (!r.told.insert(why).second) return;
        if (!QCoreApplication::instance()) r.pending.push_back(why);
    }
    // The stderr write happens outside the lock, so printing never holds up other reporters.
    std::fprintf(stderr, "Quarnel: %s\n", why.c_str());
    if (QCoreApplication::instance()) Post(why);
}

void PostPendingRefusals() {
    Refusals& r = TheRefusals();
    std::vector<std::string> texts;
    {
        std::lock_guard<std::mutex> lk(r.m);
        // Swapping empties pending under the lock; the texts are posted after the lock is
        // released.
        texts.swap(r.pending);
    }
    for (const std::string& t : texts) Post(t);
}

} // namespace platform
