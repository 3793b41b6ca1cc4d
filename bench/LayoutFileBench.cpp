// The layout file at survey-day scale: a million shapes, a fifth of them
// 10-vertex polylines, saved and loaded, beside what zlib alone takes to deflate
// the same record text at the same level (the floor of any save).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

#include "canvas/CanvasModel.h"
#include "formats/LayoutFile.h"

namespace {

constexpr int kShapes = 1000000;

// Survey lines 20 m apart with fixes 1 m apart: track segments and points, a
// planned polyline every fifth shape, a label now and then.
TCanvasModel& Plan() {
    static std::unique_ptr<TCanvasModel> c;
    if (c) return *c;
    c = std::make_unique<TCanvasModel>();
    const int tracks = c->LayerOpen("track_fix"), points = c->LayerOpen("soundings"),
              plan = c->LayerOpen("tolvex_usershape"), events = c->LayerOpen("event_number");
    for (int i = 0; i < kShapes; ++i) {
        const double e = 500000.0 + (i % 10000) * 1.013, n = 4500000.0 + (i / 10000) * 20.0 + (i % 7) * 0.001;
        if (i % 5 == 0) {
            TPointPairVector v;
            for (int k = 0; k < 10; ++k) v.push_back({e + k * 2.5, n + (k % 3) * 0.125});
            c->SetShapePenFg(c->DrawPolyline(v, plan, false), 0x00FF00);
        } else if (i % 1000 == 1) {
            c->TextAdd(events, QString::number(i), e, n, -1);
        } else if (i % 2) {
            c->SetShapePenFg(c->DrawLine(e, n, e + 1.013, n + 0.002, tracks), 0x0000FF);
        } else {
            c->DrawPoint(e, n, points);
        }
    }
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
