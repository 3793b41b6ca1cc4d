// Selections on a survey day's plan: track points picked by a drawn polygon, a
// polygon over a drawing of every shape class, and deleting what was picked.
// Targets: 100 ms, 100 ms and 200 ms.
#include <benchmark/benchmark.h>

#include <QString>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "canvas/CanvasModel.h"

namespace {

constexpr int kShapes = 1000000;

// A ten-vertex star of the given radius about a point.
std::vector<TPointF> Star(double cx, double cy, double r) {
    std::vector<TPointF> poly;
    for (int j = 0; j < 10; ++j) {
        const double a = j * 0.6283185307179586, rr = r * (j % 2 ? 0.5 : 1.0);
        poly.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    return poly;
}

// Survey lines of 10000 fixes, 1 m apart along a line and 20 m between lines; the
// fix quality changes now and then, so the three track layers take turns.
void FillTracks(TCanvasModel& c, std::vector<int>& layers) {
    layers = {c.LayerOpen("track_fix"), c.LayerOpen("track_float"), c.LayerOpen("track_nofix")};
    for (int i = 0; i < kShapes; ++i) {
        const int line = i / 10000, along = i % 10000;
        c.DrawPoint(500000.0 + (line % 2 ? 9999 - along : along), 4500000.0 + line * 20.0, layers[(i / 700) % 3]);
    }
}

void BM_SelectShapesInPolygonTracks(benchmark::State& state) {
    TCanvasModel c;
    std::vector<int> layers;
    FillTracks(c, layers);
    // A quarter of the survey: 250000 points inside.
    const std::vector<TPointF> poly = Star(505000, 4501000, 4000);
    size_t selected = 0;
    for (auto _ : state) {
        c.SelectShapesInPolygon(poly, layers);
        selected = c.SelectedIds.size();
    }
    state.counters["selected"] = double(selected);
}
BENCHMARK(BM_SelectShapesInPolygonTracks)->Unit(benchmark::kMillisecond);

// Every class along a wandering track, texts among them.
void FillMixed(TCanvasModel& c) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    const int layers[] = {c.LayerOpen("track_fix"), c.LayerOpen("shapes"), c.LayerOpen("Tolvex_SelectPoly")};
    double x = 500000, y = 4500000;
    for (int i = 0; i < kShapes; ++i) {
        x += 3 * u(rng);
        y += 3 * u(rng);
        const int layer = layers[i % 101 == 0 ? 2 : i % 4 == 0 ? 1 : 0];
        switch (i % 10) {
        case 0: c.DrawLine(x, y, x + 5, y + 3, layer); break;
        case 1: c.DrawPolyline({{x, y}, {x + 4, y + 1}, {x + 6, y - 2}, {x + 9, y}}, layer, i % 3 == 0); break;
        case 2: c.DrawRectangle(x, y, x + 8, y + 5, layer); break;
        case 3: c.DrawCircle(x, y, 4, layer); break;
        case 4: c.DrawTwoPointEllipse(x, y, x + 6, y + 3, layer); break;
        case 5: c.TextAdd(layer, QStringLiteral("12.3"), x, y, 0); break;
        case 6: c.DrawThreePointArc(x, y, x + 2, y + 2, x + 4, y, layer); break;
        default: c.DrawPoint(x, y, layer); break;
        }
    }
}

void BM_SelectAllShapesInPolygonMixed(benchmark::State& state) {
    TCanvasModel c;
    FillMixed(c);
    double cx = 0, cy = 0;
    for (const TKShape* s : c.Shapes()) {
        cx += s->XMin / kShapes;
        cy += s->YMin / kShapes;
    }
    const std::vector<TPointF> poly = Star(cx, cy, 300);
    size_t selected = 0;
    for (auto _ : state) {
        c.SelectAllShapesInPolygon(poly);
        selected = c.SelectedIds.size();
    }
    state.counters["selected"] = double(selected);
}
BENCHMARK(BM_SelectAllShapesInPolygonMixed)->Unit(benchmark::kMillisecond);

// The same with a polygon over the whole drawing: nothing can be passed over.
void BM_SelectAllShapesInPolygonMixedAll(benchmark::State& state) {
    TCanvasModel c;
    FillMixed(c);
    c.WorldExtents();
    const double cx = (c.WorldLeft + c.WorldRight) / 2, cy = (c.WorldBottom + c.WorldTop) / 2;
    const std::vector<TPointF> poly = Star(cx, cy, 4 * std::max(c.GetWorldWidth(), c.GetWorldHeight()));
    size_t selected = 0;
    for (auto _ : state) {
        c.SelectAllShapesInPolygon(poly);
        selected = c.SelectedIds.size();
    }
    state.counters["selected"] = double(selected);
}
BENCHMARK(BM_SelectAllShapesInPolygonMixedAll)->Unit(benchmark::kMillisecond);

void BM_CadClearSelectedShapes(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto c = std::make_unique<TCanvasModel>();
        std::vector<int> layers;
        FillTracks(*c, layers);
        // Half of the survey, lines 0 to 49, as the track selection picks it.
        c->SelectShapesInPolygon({{499000, 4499990}, {511000, 4499990}, {511000, 4500990}, {499000, 4500990}},
                                 layers);
        if (c->SelectedShapeCount() != kShapes / 2) state.SkipWithError("selection is not half the points");
        state.ResumeTiming();
        c->CadClearSelectedShapes();
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CadClearSelectedShapes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
