// How long File > Save holds the program's GUI thread, seen from another process.
// The program's own windows run in a child process (this executable started again
// with "--save-child"), with a plan of a million shapes; a thread of this process
// pings the child over a socket that only the child's GUI thread answers (a
// socket notifier in its event loop), one ping after the other, and the child
// clicks File > Save three times when told to. A ping's round trip is the time
// the GUI thread took to come back to its event loop: the longest round trip from
// the click until the save's result is shown (the window title) plus a third of
// a second for the repaint after it, is the GUI thread's part of the save,
// whatever it was spent on (the copy, freeing memory, the settings file, a paint).
// The quiet round trips are those of the seconds before the first save.
// With argument 1 real time runs throughout: the receiver (GGA and RMC, 5 Hz)
// and the sounder (10 Hz) on pseudo-terminals fed from this process, the plan
// standing still (the operator's Follow off); with argument 2 the plan follows
// the vessel as well, whose own pauses then show among the save's.
// Target: save_gap_max_ms at most 50 at a million shapes, real time on or off.
#include <benchmark/benchmark.h>

#include "BenchFeed.h"
#include "BenchHome.h"
#include "BenchPlan.h"
#include "LayoutSaveOutside.h"
#include "ProgramWindows.h"
#include "TestGeodesy.h"
#include "app/Startup.h"
#include "canvas/TolvexCanvas.h"
#include "receivers/TolvexSerialGPS.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr int kShapes = 1000000;
constexpr int kSaves = 3;

double Ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool WriteByte(int fd, char c) {
    for (;;) {
        const ssize_t n = ::write(fd, &c, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        return false;
    }
}

// The next byte within timeoutMs, or 0.
char ReadByte(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return 0;
    char c = 0;
    return ::read(fd, &c, 1) == 1 ? c : 0;
}

struct Ping {
    SteadyClock::time_point sent, back;
};

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

void BM_LayoutSaveSeenFromOutside(benchmark::State& state) {
    const bool realtime = state.range(0) != 0;
    for (auto _ : state) {
        int control[2], ping[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, control) != 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, ping) != 0) {
            state.SkipWithError("no socket pair");
            return;
        }
        ::fcntl(control[0], F_SETFD, FD_CLOEXEC);
        ::fcntl(ping[0], F_SETFD, FD_CLOEXEC);
        BenchPty gnss, sounder;
        const std::string self = QCoreApplication::applicationFilePath().toStdString();
        std::vector<std::string> args = {self, "--save-child", std::to_string(control[1]), std::to_string(ping[1]),
                                         realtime ? gnss.path : "", realtime ? sounder.path : "",
                                         state.range(0) == 2 ? "follow" : "fixed"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t child = -1;
        if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("child not started");
            return;
        }
        ::close(control[1]);
        ::close(ping[1]);
        const int ctl = control[0], pin = ping[0];
        auto finish = [&] {
            WriteByte(ctl, 'Q');
            int status = 0;
            ::waitpid(child, &status, 0);
            ::close(ctl);
            ::close(pin);
        };
        if (ReadByte(ctl, 300000) != 'R') {
            state.SkipWithError("child not ready");
            ::kill(child, SIGKILL);
            finish();
            return;
        }

        std::atomic<bool> stop{false};
        std::vector<Ping> pings;
        pings.reserve(200000);
        std::thread pinger([&] {
            while (!stop) {
                Ping p;
                p.sent = SteadyClock::now();
                if (!WriteByte(pin, 'p') || ReadByte(pin, 60000) != 'p') break;
                p.back = SteadyClock::now();
                pings.push_back(p);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        std::thread feeder;
        if (realtime)
            feeder = std::thread([&] {
                const auto start = SteadyClock::now();
                for (int e = 0; !stop; ++e) {
                    auto at = [&](int ms) {
                        std::this_thread::sleep_until(start + std::chrono::milliseconds(e * 200 + ms));
                    };
                    at(0);
                    gnss.Send(EpochFixLines(e));
                    for (int k : {0, 1}) {
                        at(50 + 100 * k);
                        sounder.Send(DepthLine(DepthRaw((2 * e + k) % 10000)));
                    }
                }
            });

        // Quiet seconds first (the copy for the next save is made ready in them),
        // then the saves, each given time to settle.
        const auto quietFrom = SteadyClock::now() + std::chrono::seconds(1);
        std::this_thread::sleep_for(std::chrono::seconds(4));
        const auto quietTo = SteadyClock::now();
        std::vector<std::pair<SteadyClock::time_point, SteadyClock::time_point>> saves;
        bool failed = false;
        for (int s = 0; s < kSaves && !failed; ++s) {
            const auto click = SteadyClock::now();
            WriteByte(ctl, 'S');
            if (ReadByte(ctl, 120000) != 'D') failed = true;
            saves.push_back({click, SteadyClock::now()});
            std::this_thread::sleep_for(std::chrono::seconds(3));
        }
        stop = true;
        pinger.join();
        if (feeder.joinable()) feeder.join();
        finish();
        if (failed) {
            state.SkipWithError("a save's result was not shown");
            return;
        }

        std::vector<double> quiet, saveGaps, shownMs;
        for (const Ping& p : pings)
            if (p.sent >= quietFrom && p.back <= quietTo) quiet.push_back(Ms(p.back - p.sent));
        for (const auto& [click, shown] : saves) {
            // A round trip counts when it overlaps the save, repaint after it included.
            const auto to = shown + std::chrono::milliseconds(300);
            double worst = 0;
            for (const Ping& p : pings)
                if (p.back > click && p.sent < to) worst = std::max(worst, Ms(p.back - p.sent));
            saveGaps.push_back(worst);
            shownMs.push_back(Ms(shown - click));
        }
        state.SetIterationTime(*std::max_element(saveGaps.begin(), saveGaps.end()) / 1000);
        state.counters["save_gap_max_ms"] = *std::max_element(saveGaps.begin(), saveGaps.end());
        state.counters["save_gap_median_ms"] = Percentile(saveGaps, 0.5);
        state.counters["first_save_gap_ms"] = saveGaps.front();
        state.counters["click_to_shown_median_ms"] = Percentile(shownMs, 0.5);
        state.counters["quiet_median_ms"] = Percentile(quiet, 0.5);
        state.counters["quiet_p99_ms"] = Percentile(quiet, 0.99);
        state.counters["quiet_max_ms"] = Percentile(quiet, 1.0);
        state.counters["pings"] = double(pings.size());
    }
}
BENCHMARK(BM_LayoutSaveSeenFromOutside)
    ->ArgName("realtime")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int RunSaveChild(int argc, char** argv) {
    if (argc < 7) return 2;
    const int ctl = std::atoi(argv[2]), pin = std::atoi(argv[3]);
    const std::string gnssPath = argv[4], sounderPath = argv[5];
    const bool realtime = !gnssPath.empty();
    BenchHome home;
    if (realtime) WriteSurveySettings(gnssPath, sounderPath, "5");
    WriteTestGeodesySettings();
    CreateWindows();
    if (!FNav || !FNav->fcad) return 3;
    FNav->show();
    if (Offsets) {
        Offsets->OffsetA->setText("0.5");
        Offsets->SV->setText("1480");
        Offsets->hide();
    }
    DrawSurveyPlan(*FNav->fcad, kShapes, 411000.0, 4534000.0); // where the vessel sails
    if (realtime) {
        // The plan's own following of the vessel is timed by the survey-day
        // benchmarks; here only with argument 2.
        if (std::strcmp(argv[6], "follow") != 0) FNav->ToolButton13Click();
        FNav->Realtime->click();
        if (!FNav->ZGPS1->Connected || !FNav->ZSENSOR->Connected) return 4;
    }

    // The round trips: every byte comes back once the GUI thread has read it.
    ::fcntl(pin, F_SETFL, ::fcntl(pin, F_GETFL) | O_NONBLOCK);
    QSocketNotifier pings(pin, QSocketNotifier::Read);
    QObject::connect(&pings, &QSocketNotifier::activated, [pin] {
        char buf[64];
        const ssize_t n = ::read(pin, buf, sizeof buf);
        if (n > 0) (void)!::write(pin, buf, size_t(n));
    });
    // The saves: 'S' clicks File > Save, the title's change says its result is shown.
    // Two saves in one minute write the same name, so the title is cleared first.
    bool saving = false;
    QObject::connect(FNav, &QWidget::windowTitleChanged, [ctl, &saving](const QString& title) {
        if (saving && title.startsWith(QStringLiteral("Quarnel - "))) {
            saving = false;
            WriteByte(ctl, 'D');
        }
    });
    QSocketNotifier commands(ctl, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [ctl, &saving] {
        char c = 0;
        if (::read(ctl, &c, 1) != 1 || c == 'Q') {
            QCoreApplication::quit();
        } else if (c == 'S') {
            FNav->setWindowTitle(QStringLiteral("Quarnel"));
            saving = true;
            FNav->Save1->trigger();
        }
    });
    WriteByte(ctl, 'R');
    QCoreApplication::exec();
    if (realtime) FNav->Realtime->click();
    FNav->FinishSaves();
    DestroyProgramWindows();
    return 0;
}
