// The program's own work inside the GUI process against the same work in a
// process without a GUI: a KML of a million placemarks, a DXF of a million
// entities, a point file of a million soundings and a million positions to the
// grid. This process shows a canvas and paints it before each run, as the
// running program does; the plain process is this executable started again with
// "--plain-work NAME", which makes no application object and paints nothing.
// Each side reports the best of five runs, in processor time of the working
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

// The plain process, started once and warmed up like this one; it runs one
// work for each name written to it and answers with its seconds.
struct PlainProcess {
    QProcess p;
    PlainProcess() {
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--plain-work")});
        p.waitForStarted(-1);
    }
    ~PlainProcess() {
        p.closeWriteChannel();
        p.waitForFinished(-1);
    }
    double Seconds(const char* name) {
        p.write(QByteArray(name) + '\n');
        p.waitForBytesWritten(-1);
        while (!p.canReadLine())
            if (!p.waitForReadyRead(-1)) return -1;
        bool ok = false;
        const double s = QString::fromLatin1(p.readLine()).trimmed().toDouble(&ok);
        return ok ? s : -1;
    }
};

void BM_GuiProcessAgainstPlain(benchmark::State& state) {
    PlainProcess plain;
    WarmUp();
    for (auto _ : state) {
        // The two sides take turns, so that the load of a shared machine falls
        // on both alike; each keeps its best run.
        for (const char* name : benchfiles::kWorks) {
            double gui = 1e30, other = 1e30;
            for (int i = 0; i < 5; ++i) {
                benchfiles::PaintedGui();
                const double g = benchfiles::WorkSeconds(name), o = plain.Seconds(name);
                if (g < 0 || o < 0) {
                    state.SkipWithError("a run failed");
                    return;
                }
                gui = std::min(gui, g);
                other = std::min(other, o);
            }
            state.counters[std::string(name) + "_gui_s"] = gui;
            state.counters[std::string(name) + "_plain_s"] = other;
            state.counters[std::string(name) + "_gui_over_plain"] = gui / other;
        }
        double uncleaned = 1e30;
        for (int i = 0; i < 5; ++i) {
            benchfiles::PaintedGui();
            uncleaned = std::min(uncleaned, benchfiles::WorkSeconds("geodesy-uncleaned"));
        }
        state.counters["geodesy_uncleaned_s"] = uncleaned;
    }
}
BENCHMARK(BM_GuiProcessAgainstPlain)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

namespace benchfiles {

// The plain side: called by main before any application object exists; reads
// work names, one a line, until the input ends.
int RunPlainWork() {
    WarmUp();
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        std::string name(line);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        std::printf("%.6f\n", benchfiles::WorkSeconds(name));
        std::fflush(stdout);
    }
    return 0;
}

} // namespace benchfiles
