// The program's own work inside the GUI process against the same work in a
// process without a GUI: a KML of a million placemarks, a DXF of a million
// entities, a point file of a million soundings and a million positions to the
// grid. This process shows a canvas and paints it before each run, as the
// running program does; the plain process is this executable started again with
// "--plain-work NAME", which makes no application object and paints nothing.
// Each side reports the best of three runs, in processor time of the working
// thread; "gui_over_plain" should stay near 1.
// "geodesy_uncleaned_s" is the geodesy run here without the clean that the
// program's entries make: it shows what the painting costs the SSE code.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <string>

#include "BenchFiles.h"

namespace {

// Every work once, so that both processes start the measured runs with the
// files in the page cache and a heap grown by the same work before.
void WarmUp() {
    for (const char* name : benchfiles::kWorks) benchfiles::WorkSeconds(name);
}

double Best(const std::string& name, bool painted) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        if (painted) benchfiles::PaintedGui();
        const double s = benchfiles::WorkSeconds(name);
        if (s < 0) return -1;
        best = std::min(best, s);
    }
    return best;
}

double PlainProcessSeconds(const char* name) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--plain-work"), QString::fromLatin1(name)});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return -1;
    bool ok = false;
    const double s = QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? s : -1;
}

void BM_GuiProcessAgainstPlain(benchmark::State& state) {
    WarmUp();
    for (auto _ : state) {
        for (const char* name : benchfiles::kWorks) {
            const double gui = Best(name, true), plain = PlainProcessSeconds(name);
            if (gui < 0 || plain < 0) {
                state.SkipWithError("a run failed");
                return;
            }
            state.counters[std::string(name) + "_gui_s"] = gui;
            state.counters[std::string(name) + "_plain_s"] = plain;
            state.counters[std::string(name) + "_gui_over_plain"] = gui / plain;
        }
        state.counters["geodesy_uncleaned_s"] = Best("geodesy-uncleaned", true);
    }
}
BENCHMARK(BM_GuiProcessAgainstPlain)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

namespace benchfiles {

// The plain side: called by main before any application object exists.
int RunPlainWork(const char* name) {
    WarmUp();
    const double s = Best(name, false);
    if (s < 0) return 1;
    std::printf("%.6f\n", s);
    return 0;
}

} // namespace benchfiles
