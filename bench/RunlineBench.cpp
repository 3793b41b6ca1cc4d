// A run-line regeneration, as every keystroke in the spacing or length field
// runs it: 10,000 lines on the plan (target 50 ms), and a spacing that would make
// too many, which draws nothing.
#include <benchmark/benchmark.h>

#include <QLineEdit>
#include <memory>

#include "BenchHome.h"

#include "canvas/TolvexCanvas.h"
#include "navigation/URunlines.h"

namespace {

struct RunlineBench {
    BenchHome home; // the event lines go into a temporary day folder
    std::unique_ptr<TTolvexCanvas> canvas;
    std::unique_ptr<TfRunline1> window;

    RunlineBench() {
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
