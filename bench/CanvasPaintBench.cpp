// Rendering the plan's back buffer on a 1920 x 1080 client, and a paint that only
// redraws the overlays over it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <random>
#include <algorithm>
#include <ctime>
#include <vector>

#include "canvas/CanvasModel.h"
#include "navigation/unavigation.h"

namespace {

constexpr int kW = 1920, kH = 1080;

std::unique_ptr<TCanvasModel> NewPlan() {
    auto c = std::make_unique<TCanvasModel>();
    c->Width = kW;
    c->Height = kH;
    return c;
}

// Survey lines: `lines` runs of `perLine` fixes 1 m apart, 20 m between runs,
// walked back and forth as a boat logs them, in projected metres.
template <class F>
void SurveyFixes(int lines, int perLine, F f) {
    for (int line = 0; line < lines; ++line)
        for (int i = 0; i < perLine; ++i) {
            const int along = line % 2 ? perLine - 1 - i : i;
            f(500000.0 + along, 4500000.0 + line * 20.0);
        }
}

void Render(benchmark::State& state, TCanvasModel& c) {
    c.Dirty = true;
    c.RenderIfNeeded(); // allocates the buffer outside the timing
    for (auto _ : state) {
        c.Dirty = true;
        c.RenderIfNeeded();
    }
}

// 1e5 shapes of every kind, all in view: track points and segments, run lines,
// circles, filled cells and texts.
void BM_Render100kMixed(benchmark::State& state) {
    auto c = NewPlan();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ux(500000, 502000), uy(4500000, 4501125);
    const int track = c->LayerOpen("track_fix"), runs = c->LayerOpen("runlines"), cells = c->LayerOpen("cells"),
              marks = c->LayerOpen("marks");
    c->SetLayerPenWidth(cells, 0);
    c->SetLayerBrushStyle(cells, bsSolid);
    c->SetLayerBrushFg(cells, clAqua);
    c->SetLayerPenFg(runs, clBlue);
    double lastE = 500000, lastN = 4500000;
    SurveyFixes(67, 1500, [&](double e, double n) {
        const int k = c->ShapeCount;
        if (k >= 100000) return;
        if (k % 100 < 60) {
            c->DrawPoint(e, n, track);
        } else if (k % 100 < 85) {
            c->DrawLine(lastE, lastN, e, n, track);
        } else if (k % 100 < 90) {
            TPointPairVector v; // a short run line or outline near the track
            const double x = ux(rng), y = uy(rng);
            for (int i = 0; i < 10; ++i) v.emplace_back(x + i * 2.0, y + (i % 2) * 3.0);
            c->DrawPolyline(v, runs, false);
        } else if (k % 100 < 94) {
            c->DrawCircle(ux(rng), uy(rng), 5, marks);
        } else if (k % 100 < 98) {
            const double x = ux(rng), y = uy(rng);
            c->DrawRectangle(x, y, x + 4, y + 4, cells);
        } else {
            c->TextAdd(marks, QString::number(k), ux(rng), uy(rng), 0);
        }
        lastE = e;
        lastN = n;
    });
    c->WorldSet(499990, 4501135, 502010, 4499990);
    state.counters["shapes"] = c->LiveShapeCount();
    Render(state, *c);
}
BENCHMARK(BM_Render100kMixed)->Unit(benchmark::kMillisecond);

// A million logged points in view.
void BM_Render1MPoints(benchmark::State& state) {
    auto c = NewPlan();
    const int track = c->LayerOpen("track_fix");
    SurveyFixes(100, 10000, [&](double e, double n) { c->DrawPoint(e, n, track); });
    c->WorldExtents();
    Render(state, *c);
}
BENCHMARK(BM_Render1MPoints)->Unit(benchmark::kMillisecond);

// The same day as a million track segments in view.
void BM_Render1MSegments(benchmark::State& state) {
    auto c = NewPlan();
    const int track = c->LayerOpen("track_fix");
    bool first = true;
    double le = 0, ln = 0;
    SurveyFixes(100, 10000, [&](double e, double n) {
        if (!first) c->DrawLine(le, ln, e, n, track);
        first = false;
        le = e;
        ln = n;
    });
    c->WorldExtents();
    state.counters["shapes"] = c->LiveShapeCount();
    Render(state, *c);
}
BENCHMARK(BM_Render1MSegments)->Unit(benchmark::kMillisecond);

// A million short segments (about ten pixels) in random order: no two runs of
// neighbours share a place, so nothing is gained from the order of the list.
void BM_Render1MRandomShortSegments(benchmark::State& state) {
    auto c = NewPlan();
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0, 1000), d(-3, 3);
    for (int i = 0; i < 1000000; ++i) {
        const double x = u(rng), y = u(rng);
        c->DrawLine(x, y, x + d(rng), y + d(rng), 0);
    }
    c->WorldSet(0, 1000, 1000, 0);
    c->Resize(kW, kH);
    Render(state, *c);
}
BENCHMARK(BM_Render1MRandomShortSegments)->Unit(benchmark::kMillisecond);

// A surveyed day as the map tick lays it: track segments of half a metre along
// lines 2 km long and 25 m apart, in the default track width of 3, the whole day
// in view.
void BM_Render1MWideSegmentsDay(benchmark::State& state) {
    auto c = NewPlan();
    const int track = c->LayerOpen("track_fix");
    c->SetLayerPenWidth(track, 3);
    c->SetLayerPenFg(track, clBlue);
    double le = 0, ln = 0;
    for (int i = 0; i <= 1000000; ++i) {
        const int line = i / 4000, k = i % 4000;
        const double e = 500000.0 + (line % 2 ? 4000 - k : k) * 0.5, n = 4500000.0 + line * 25.0;
        if (k) c->DrawLine(e, n, le, ln, track);
        le = e;
        ln = n;
    }
    c->WorldExtents();
    state.counters["shapes"] = c->LiveShapeCount();
    Render(state, *c);
}
BENCHMARK(BM_Render1MWideSegmentsDay)->Unit(benchmark::kMillisecond);

// A million shapes with about 1 % of them in view: zoomed in on a few lines.
void BM_Render1MOnePercentInView(benchmark::State& state) {
    auto c = NewPlan();
    const int track = c->LayerOpen("track_fix");
    int k = 0;
    bool first = true;
    double le = 0, ln = 0;
    SurveyFixes(100, 10000, [&](double e, double n) {
        if (k++ % 2)
            c->DrawPoint(e, n, track);
        else if (!first)
            c->DrawLine(le, ln, e, n, track);
        first = false;
        le = e;
        ln = n;
    });
    // 10 % of the width and 10 % of the height of the survey.
    c->WorldSet(504000, 4500000 + 1100, 505000, 4500000 + 900);
    c->Resize(kW, kH);
    int64_t inView = 0;
    for (TKShape* s : c->Shapes())
        inView += !(s->XMax < c->WorldLeft || s->XMin > c->WorldRight || s->YMax < c->WorldBottom ||
                    s->YMin > c->WorldTop);
    state.counters["in_view"] = double(inView);
    state.counters["shapes"] = c->LiveShapeCount();
    Render(state, *c);
}
BENCHMARK(BM_Render1MOnePercentInView)->Unit(benchmark::kMillisecond);

// A paint after an overlay changed: the cached plan of a million shapes is copied
// and every overlay is drawn over it.
void BM_PaintOverlaysOnly(benchmark::State& state) {
    auto c = NewPlan();
    const int track = c->LayerOpen("track_fix");
    SurveyFixes(100, 10000, [&](double e, double n) { c->DrawPoint(e, n, track); });
    c->WorldExtents();
    for (int i = 0; i < 200; ++i) c->AddDepthLabel(500000 + i * 50.0, 4500000 + (i % 100) * 20.0, 10 + i * 0.1);
    for (int i = 0; i < 20; ++i) c->AddEventLabel(500000 + i * 500.0, 4501000, i + 1);
    const std::string savedText = GGAOverlayText;
    GGAOverlayText = "RTK Fix | Spd: 5.5 kn | SV: 12 | Ant: 2.30 m | Tide: 0.30 m | Depth: 8.25 m";
    c->SetCurrentDepth(8.25, 0, true);
    c->SetCurrentSpeed(5.5, true);
    c->StartDistanceMeasure(501000, 4500500);
    c->UpdateDistanceMeasure(503000, 4501500, 2236.07, 63.4);
    QImage screen(kW, kH, QImage::Format_RGB32);
    {
        QPainter p(&screen);
        c->Paint(p);
    }
    const int renders = c->RenderCount;
    for (auto _ : state) {
        c->SetCurrentDepth(8.25 + state.iterations() * 0.01, 0, true);
        QPainter p(&screen);
        c->Paint(p);
    }
    state.counters["renders"] = c->RenderCount - renders;
    GGAOverlayText = savedText;
}
BENCHMARK(BM_PaintOverlaysOnly)->Unit(benchmark::kMillisecond);

} // namespace

// The cached plan moved by one pixel north or south, as following the vessel scrolls it:
// what the model does for the scroll alone (moving the pixels, finding the
// shapes along the edges and drawing the uncovered strip), without a window, on
// a 1848 x 977 plan (the navigation window's at 1920 x 1080) with its grid,
// zoomed to extents, in the GUI thread's own processor time. Two days of track segments in width 3:
//   ns: 1000 survey lines running north-south, 25 m segments, 25 m apart, each
//       line as long as the view (25 km at 1e6 segments, 75 km at 3e6);
//   ew: lines 2 km long running east-west, 1.29 m segments, 25 m apart.
// Under the render cap a whole day of 1e6 is more than a plan draws, so the
// view is also taken at half the extents, around the day's middle.
enum class DayShape { NorthSouth, EastWest };

void BM_ScrollOnePixel(benchmark::State& state, DayShape shape) {
    const long segments = state.range(0);
    const bool half = state.range(1) != 0;
    auto c = std::make_unique<TCanvasModel>();
    c->Width = 1848;
    c->Height = 977;
    c->GridVisible = true; // as the navigation window shows it
    const int track = c->LayerOpen("track_fix");
    c->SetLayerPen(track, clBlue, 3);
    if (shape == DayShape::NorthSouth) {
        const long perLine = segments / 1000;
        for (long line = 0; line < 1000; ++line)
            for (long k = 0; k < perLine; ++k) {
                const double e = 500000.0 + line * 25.0;
                const long a = line % 2 ? perLine - k : k, b = line % 2 ? a - 1 : a + 1;
                c->DrawLine(e, 4500000.0 + a * 25.0, e, 4500000.0 + b * 25.0, track);
            }
    } else {
        constexpr long kPerLine = 1555;
        constexpr double kStep = 5 * 1852.0 / 3600 * 0.5;
        for (long i = 0; i < segments; ++i) {
            const long line = i / kPerLine, k = i % kPerLine;
            const double n = 4500000.0 + line * 25.0;
            const double a = (line % 2 ? kPerLine - k : k) * kStep, b = (line % 2 ? a - kStep : a + kStep);
            c->DrawLine(500000.0 + a, n, 500000.0 + b, n, track);
        }
    }
    c->WorldExtents();
    if (half) {
        const double cx = (c->WorldLeft + c->WorldRight) / 2, cy = (c->WorldTop + c->WorldBottom) / 2;
        const double w = c->GetWorldWidth() / 4, h = c->GetWorldHeight() / 4;
        c->WorldSet(cx - w, cy + h, cx + w, cy - h);
    }
    c->Dirty = true;
    c->RenderIfNeeded();
    const int renders = c->RenderCount;
    const double pixel = c->GetWorldWidth() / c->Width;
    std::vector<double> ms;
    long step = 0;
    for (auto _ : state) {
        // North and back again by turns of 100 pixels, so that the view stays on the day.
        c->WorldPanWhole(0, (step++ / 100) % 2 ? -pixel : pixel);
        timespec t0{}, t1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
        c->RenderIfNeeded();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
        ms.push_back((t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_cpu_ms"] = ms[ms.size() / 2];
    state.counters["worst_cpu_ms"] = ms.back();
    state.counters["whole_renders"] = c->RenderCount - renders;
    state.counters["metres_per_pixel"] = pixel;
    state.counters["shapes"] = c->LiveShapeCount();
}
BENCHMARK_CAPTURE(BM_ScrollOnePixel, ns, DayShape::NorthSouth)
    ->Args({1000000, 0})->Args({1000000, 1})->Args({3000000, 0})->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScrollOnePixel, ew, DayShape::EastWest)
    ->Args({1000000, 0})->Args({1000000, 1})->Args({3000000, 0})->Iterations(200)->Unit(benchmark::kMillisecond);
