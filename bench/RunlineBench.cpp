// A run-line regeneration, as every keystroke in the spacing or length field
// runs it: 10,000 lines on the plan (target 50 ms), and a spacing that would make
// too many, which draws nothing.
#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <QTemporaryDir>
#include <memory>

#include "canvas/TolvexCanvas.h"
#include "navigation/URunlines.h"
#include "platform/DayFolders.h"
#include "platform/Paths.h"

namespace {

struct RunlineBench {
    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<TTolvexCanvas> canvas;
    std::unique_ptr<TfRunline1> window;

    RunlineBench() {
        // The event lines go into a temporary day folder, not the user's.
        home = std::make_unique<QTemporaryDir>();
        qputenv("HOME", home->path().toUtf8());
        platform::MakeDirs(home->path().toStdString() + "/bin");
        platform::SetProgramPath(home->path().toStdString() + "/bin/Quarnel");
        InitDayFolders();
        canvas = std::make_unique<TTolvexCanvas>();
        canvas->resize(1200, 800);
        canvas->show(); // the clear repaints at once, as on the screen
        canvas->WorldSet(499900, 4502600, 502600, 4499900);
        canvas->LayerOpen(QStringLiteral("track_fix"));
        window = std::make_unique<TfRunline1>();
        window->SetCanvas(canvas.get());
        window->eLength->setText(QStringLiteral("100"));
        window->eSpacing->setText(QStringLiteral("1"));
    }
};

// A 5-vertex route whose segments of 2499, 2500, 2500 and 2497 m take 10,000
// lines across it at a spacing of 1 m.
const std::vector<runlines::Point> kRoute = {
    {500000, 4500000}, {502499, 4500000}, {502499, 4502500}, {499999, 4502500}, {499999, 4500003}};

void BM_RunlineRegenerate10000(benchmark::State& state) {
    RunlineBench b;
    b.window->SetRoute(kRoute);
    for (auto _ : state) b.window->GenerateRunlines();
    state.counters["shapes"] = double(b.canvas->LiveShapeCount());
}
BENCHMARK(BM_RunlineRegenerate10000)->Unit(benchmark::kMillisecond);

void BM_RunlineTooMany(benchmark::State& state) {
    RunlineBench b;
    b.window->SetRoute(kRoute);
    b.window->eSpacing->setText(QStringLiteral("0.001"));
    for (auto _ : state) b.window->GenerateRunlines();
    state.counters["shapes"] = double(b.canvas->LiveShapeCount());
}
BENCHMARK(BM_RunlineTooMany)->Unit(benchmark::kMillisecond);

} // namespace
