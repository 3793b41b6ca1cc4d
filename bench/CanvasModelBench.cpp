// The plan canvas model at survey-day scale: a million shapes made, found by id
// and by layer, and a hit test that finds nothing.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <random>

#include "BenchPlan.h"
#include "canvas/CanvasModel.h"

namespace {

constexpr int kShapes = 1000000;

// Bytes the allocator hands out at the moment (heap and mapped blocks).
size_t HeapInUse() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// A survey day: points logged along 100 lines of 10000 fixes, 1 m apart along a
// line and 20 m between lines, in projected metres; most on the track layer, a
// few on three others.
void FillSurvey(TCanvasModel& c, std::vector<int>& layers) {
    layers = {c.LayerOpen("track_fix"), c.LayerOpen("track_float"), c.LayerOpen("track_nofix"),
              c.LayerOpen("event_number")};
    for (int i = 0; i < kShapes; ++i) {
        const int line = i / 10000, along = i % 10000;
        const double e = 500000.0 + (line % 2 ? 9999 - along : along);
        const double n = 4500000.0 + line * 20.0;
        const int layer = layers[i % 100 == 0 ? 1 + (i / 100) % 3 : 0];
        c.DrawPoint(e, n, layer);
    }
}

// A canvas the size of a screen showing the whole of what fill draws.
template <class Fill>
std::unique_ptr<TCanvasModel> Filled(Fill fill) {
    auto c = std::make_unique<TCanvasModel>();
    c->Width = 1920;
    c->Height = 1080;
    fill(*c);
    c->WorldExtents();
    return c;
}

TCanvasModel& Survey() {
    static std::vector<int> layers;
    static const std::unique_ptr<TCanvasModel> c = Filled([](TCanvasModel& m) { FillSurvey(m, layers); });
    return *c;
}

void BM_CreatePoints(benchmark::State& state) {
    double perShape = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t before = HeapInUse();
        auto c = std::make_unique<TCanvasModel>();
        std::vector<int> layers;
        state.ResumeTiming();
        FillSurvey(*c, layers);
        state.PauseTiming();
        // The shape pools keep what they once took, so the first round shows the cost.
        perShape = std::max(perShape, double(HeapInUse() - before) / kShapes);
        c.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_shape"] = perShape;
    state.counters["ns_per_shape"] =
        benchmark::Counter(double(kShapes) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CreatePoints)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CreateLines(benchmark::State& state) {
    double perShape = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const size_t before = HeapInUse();
        auto c = std::make_unique<TCanvasModel>();
        const int layer = c->LayerOpen("track_fix");
        state.ResumeTiming();
        for (int i = 0; i < kShapes; ++i) c->DrawLine(500000.0 + i, 4500000.0, 500001.0 + i, 4500000.5, layer);
        state.PauseTiming();
        // The shape pools keep what they once took, so the first round shows the cost.
        perShape = std::max(perShape, double(HeapInUse() - before) / kShapes);
        c.reset();
        state.ResumeTiming();
    }
    state.counters["bytes_per_shape"] = perShape;
}
BENCHMARK(BM_CreateLines)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindShapeById(benchmark::State& state) {
    TCanvasModel& c = Survey();
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> id(1, kShapes);
    int64_t found = 0;
    for (auto _ : state) found += c.FindShape(id(rng)) != nullptr;
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_FindShapeById);

void BM_LayerFindByName(benchmark::State& state) {
    TCanvasModel& c = Survey();
    const QString name = QStringLiteral("event_number");
    int64_t sum = 0;
    for (auto _ : state) sum += c.LayerFindByName(name);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_LayerFindByName);

// The shapes of a small layer among a million (one in a hundred).
void BM_LayerShapeIds(benchmark::State& state) {
    TCanvasModel& c = Survey();
    const int layer = c.LayerFindByName("track_float");
    size_t n = 0;
    for (auto _ : state) n += c.LayerShapeIds(layer).size();
    state.counters["shapes"] = double(n) / state.iterations();
}
BENCHMARK(BM_LayerShapeIds)->Unit(benchmark::kMicrosecond);

// The map tick sets the track layer's pen every tick.
void BM_SetLayerPenUnchanged(benchmark::State& state) {
    TCanvasModel& c = Survey();
    const int layer = c.LayerFindByName("track_fix");
    for (auto _ : state) {
        c.SetLayerPenFg(layer, clBlue);
        c.SetLayerPenWidth(layer, 2);
    }
}
BENCHMARK(BM_SetLayerPenUnchanged)->Unit(benchmark::kMicrosecond);

// The first segment of a day's track recolours the track layer of a plan whose
// lines were drawn in another pen (yesterday's file, or a colour changed in the
// settings): every shape of a layer of 400000 among a million, on the GUI
// thread, with the next use of the culling blocks (a selection away from the plan).
void BM_SetLayerPenChanged(benchmark::State& state) {
    static const std::unique_ptr<TCanvasModel> c = Filled([](TCanvasModel& m) { DrawSurveyPlan(m, kShapes); });
    const int layer = c->LayerFindByName("track_fix");
    const std::vector<TPointF> away = {{0, 0}, {1, 0}, {0, 1}};
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        c->SetLayerPenFg(layer, flip ? clGreen : clRed);
        c->SetLayerPenWidth(layer, flip ? 3 : 1);
        c->SelectShapesInPolygon(away, {layer});
    }
}
BENCHMARK(BM_SetLayerPenChanged)->Unit(benchmark::kMillisecond);

// A click between two survey lines, where nothing is within the pick tolerance.
void BM_HitTestMissBetweenLines(benchmark::State& state) {
    TCanvasModel& c = Survey();
    c.WorldSet(500000, 4500100 + 200, 501000, 4500100 - 200); // zoomed in on a few lines
    int64_t hits = 0;
    for (auto _ : state) hits += c.GetShapeAt(500500, 4500110) >= 0;
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_HitTestMissBetweenLines)->Unit(benchmark::kMicrosecond);

// A click outside the surveyed area.
void BM_HitTestMissOutside(benchmark::State& state) {
    TCanvasModel& c = Survey();
    c.WorldExtents();
    int64_t hits = 0;
    for (auto _ : state) hits += c.GetShapeAt(490000, 4490000) >= 0;
    state.counters["hits"] = double(hits);
}
BENCHMARK(BM_HitTestMissOutside)->Unit(benchmark::kMicrosecond);

// Clearing and redrawing the vessel symbol on its own layer, as each map tick does,
// with a million shapes on the plan.
void BM_VesselLayerRedraw(benchmark::State& state) {
    TCanvasModel& c = Survey();
    const int vessel = c.LayerOpen("~~Tolvex Vessel");
    for (auto _ : state) {
        c.CadClearShapes(vessel);
        for (int i = 0; i < 5; ++i) c.DrawLine(500000, 4500000, 500010 + i, 4500010, vessel);
    }
}
BENCHMARK(BM_VesselLayerRedraw)->Unit(benchmark::kMicrosecond);

} // namespace
