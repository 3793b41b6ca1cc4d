// The layout file at survey-day scale: a million shapes, a fifth of them
// 10-vertex polylines, saved and loaded, beside what zlib alone takes to deflate
// the same record text at the same level (the floor of any save).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include "BenchPlan.h"
#include "canvas/CanvasModel.h"
#include "formats/LayoutFile.h"

namespace {

constexpr int kShapes = 1000000;

TCanvasModel& Plan() {
    static std::unique_ptr<TCanvasModel> c;
    if (c) return *c;
    c = std::make_unique<TCanvasModel>();
    DrawSurveyPlan(*c, kShapes);
    return *c;
}

const QString& Path() {
    static QTemporaryDir dir;
    static const QString p = dir.path() + "/bench.qjd";
    return p;
}

void BM_LayoutSave(benchmark::State& state) {
    TCanvasModel& c = Plan();
    for (auto _ : state)
        if (!CadSave(c, Path())) state.SkipWithError("save failed");
    state.counters["shapes"] = c.LiveShapeCount();
}
BENCHMARK(BM_LayoutSave)->Unit(benchmark::kMillisecond)->Iterations(3);

// What a save holds the GUI thread for: the copy of the plan that the worker
// then makes the text of, deflates and writes.
void BM_LayoutSaveGuiThreadPart(benchmark::State& state) {
    layoutfile::Snapshot copy;
    layoutfile::TakeSnapshot(Plan(), copy); // the memory of the save before
    for (auto _ : state) layoutfile::TakeSnapshot(Plan(), copy);
    state.counters["shapes"] = double(copy.shapes.size());
}
BENCHMARK(BM_LayoutSaveGuiThreadPart)->Unit(benchmark::kMillisecond)->Iterations(3);

// zlib alone on the same text: what a save cannot go below.
void BM_LayoutSaveFloorDeflate(benchmark::State& state) {
    const std::string text = layoutfile::RecordText(Plan(), {2026, 1, 15, 9, 30, 5, 0});
    size_t out = 0;
    for (auto _ : state)
        layoutfile::Deflate(text, [&](const char*, size_t n) {
            out += n;
            return true;
        });
    state.counters["text_MB"] = double(text.size()) / 1e6;
    benchmark::DoNotOptimize(out);
}
BENCHMARK(BM_LayoutSaveFloorDeflate)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LayoutLoad(benchmark::State& state) {
    if (!CadSave(Plan(), Path())) state.SkipWithError("save failed");
    for (auto _ : state) {
        state.PauseTiming();
        auto c = std::make_unique<TCanvasModel>();
        state.ResumeTiming();
        if (!CadLoad(*c, Path(), -1, -1, 0)) state.SkipWithError("load failed");
        state.PauseTiming();
        if (c->LiveShapeCount() != kShapes) state.SkipWithError("shapes missing");
        c.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LayoutLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
