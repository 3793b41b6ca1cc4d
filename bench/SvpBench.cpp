// The sound-velocity profile: a long probe cast (100,000 lines) through the three
// steps into the window's memos with Max Depth 200 (budget 1 s), and a paint of
// the graph editor after 1000 notches out (budget 50 ms).
#include <benchmark/benchmark.h>

#include "platform/DayFolders.h"
#include "platform/Paths.h"
#include "survey/uSVP.h"
#include "survey/uSVPGraph.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QLineEdit>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Times only the three button steps on list 1, with HOME and the program path moved into a
// temporary folder for InitDayFolders, and both restored afterwards.
void BM_SvpStepsIntoTheMemos(benchmark::State& state) {
    const QByteArray oldHome = qgetenv("HOME");
    const std::string oldProgram = platform::ProgramPath();
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    platform::MakeDirs(home.path().toStdString() + "/bin");
    platform::SetProgramPath(home.path().toStdString() + "/bin/Quarnel");
    InitDayFolders();
    svp::Lines probe;
    probe.reserve(100000);
    char line[80];
    for (int i = 0; i < 100000; ++i) {
        // Sample i=61234 gives minute 1, second 1, millisecond 234, speed 1480+27*0.25=1486.75 and
        // depth 1234*0.1=123.4, so depths cycle through 0 to 199.9.
        std::snprintf(line, sizeof line, "2026-01-15T09:%02d:%02d.%03d %.3f,%.3f", (i / 60000) % 60, (i / 1000) % 60,
                      i % 1000, 1480.0 + (i % 97) * 0.25, (i % 2000) * 0.1);
        probe.push_back(line);
    }
    auto* w = new TfSVP();
    w->eMaxDepth->setText(QStringLiteral("200"));
    for (auto _ : state) {
        state.PauseTiming(); // the file's load is not a step
        // Reloading list 1 outside the timed part starts every pass from the same raw cast.
        w->SetList(1, probe);
        state.ResumeTiming();
        w->bRawToSVV->click();
        w->bSVVtoAveragedSV->click();
        w->bAveragedSVtoSVP->click();
    }
    // 201 lines in list 4 match depths 0 through 200 for Max Depth 200.
    if (w->List(4).size() != 201) state.SkipWithError("no column");
    delete w;
    // An absent HOME is unset rather than set empty, so later benchmarks see the original
    // environment.
    if (oldHome.isNull()) qunsetenv("HOME");
    else qputenv("HOME", oldHome);
    platform::SetProgramPath(oldProgram);
    InitDayFolders();
}
BENCHMARK(BM_SvpStepsIntoTheMemos)->Unit(benchmark::kMillisecond);

void BM_SvpGraphPaintZoomedOut(benchmark::State& state) {
    TfSVPGraph g;
    g.resize(900, 550);
    g.show();
    svp::Lines lines;
    // 201 profile lines, depth 0 to 200, with speeds cycling 1480 to 1492.
    for (int d = 0; d <= 200; ++d) lines.push_back(std::to_string(d) + "," + std::to_string(1480 + d % 13) + ".00,1");
    g.LoadFromStrings(lines);
    // Each -120 wheel step at (300, 200) is one notch out.
    for (int i = 0; i < 1000; ++i) g.FormMouseWheel(-120, 300, 200);
    QImage img(g.PaintBox1->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&img);
        g.PaintBox1Paint(p);
    }
    // Reports the grid line count from the last paint.
    state.counters["grid_lines"] = g.LastGridLines;
}
BENCHMARK(BM_SvpGraphPaintZoomedOut)->Unit(benchmark::kMillisecond);

} // namespace
