// DXF import of a harbour-plan-sized drawing: a million entities (lines, light
// polylines, circles, arcs, points and texts at projected coordinates, written
// the way CAD programs write R2000), read onto a plan. GDAL's reader through its
// API and ezdxf read the same file in the same run for comparison.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "BenchFiles.h"
#include "GdalReader.h"
#include "Programs.h"
#include "canvas/CanvasModel.h"
#include "formats/DXFExport.h"
#include "formats/DXFImport.h"
#include "platform/VectorState.h"

namespace {

constexpr int kEntities = benchfiles::kMillion;

size_t HeapInUse() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// Wall time of a whole external command reading the file, output discarded.
double RunSeconds(const QString& program, const QStringList& args) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForFinished(-1);
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

// Timed on the clock GDAL's reader beside it is timed on: processor time of the
// reading thread, with the wall time and the page faults as counters. The first
// run in a fresh process is BM_FirstImport's.
void BM_DXFLoad1e6(benchmark::State& state) {
    const QString path = QString::fromStdString(benchfiles::DxfDrawing());
    size_t shapes = 0, heap = 0;
    double wall = 0, faults = 0;
    for (auto _ : state) {
        auto c = std::make_unique<TCanvasModel>();
        benchfiles::PaintedGui(); // the state the running program reads in
        const size_t before = HeapInUse();
        benchfiles::WorkCost cost;
        const benchfiles::Meter m;
        if (!DXFLoad(*c, path)) {
            state.SkipWithError("the drawing did not load");
            return;
        }
        m.Stop(cost);
        state.SetIterationTime(cost.threadCpu);
        wall += cost.wall;
        faults += static_cast<double>(cost.minorFaults);
        heap = HeapInUse() - before;
        shapes = c->Shapes().size();
    }
    state.counters["shapes"] = static_cast<double>(shapes);
    state.counters["heap_MB_after"] = static_cast<double>(heap) / (1 << 20);
    state.counters["wall_s"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
    state.counters["minor_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DXFLoad1e6)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same file through GDAL's DXF reader.
void BM_GdalApiSameFile(benchmark::State& state) { GdalReadEveryFeature(state, "gdal-dxf"); }
BENCHMARK(BM_GdalApiSameFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// ezdxf reading the same file, for the record (it takes a while).
void BM_EzdxfReadfileSameFile(benchmark::State& state) {
    if (const std::string missing = testing_support::MissingTool("ezdxf"); !missing.empty()) {
        state.SkipWithError(missing.c_str());
        return;
    }
    const std::string path = benchfiles::DxfDrawing();
    for (auto _ : state) {
        const double s = RunSeconds(
            "/usr/bin/python3", {"-c", "import ezdxf, sys; ezdxf.readfile(sys.argv[1])", QString::fromStdString(path)});
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_EzdxfReadfileSameFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

namespace {

// The export of a survey-day plan: a million shapes, mostly track points and
// segments, some polylines, circles and texts.
void BM_DXFSave1e6(benchmark::State& state) {
    TCanvasModel c;
    const int track = c.LayerOpen("track_fix"), plan = c.LayerOpen(QString::fromUtf8("Kıyı"));
    for (int i = 0; i < kEntities; ++i) {
        const double e = 500000.0 + (i % 1000) * 1.25, n = 4500000.0 + (i / 1000) * 2.5;
        switch (i % 10) {
        case 0: case 1: case 2: case 3: case 4: c.DrawPoint(e, n, track); break;
        case 5: case 6: case 7: c.DrawLine(e, n, e + 1, n + 0.5, track); break;
        case 8: c.DrawPolyline({{e, n}, {e + 0.2, n + 0.1}, {e + 0.4, n}, {e + 0.6, n + 0.1}}, plan, false); break;
        default: c.TextAdd(plan, QStringLiteral("12.5 m"), e, n, -1); break;
        }
    }
    const QString path = QDir::tempPath() + "/quarnel_bench_export.dxf";
    for (auto _ : state) benchmark::DoNotOptimize(DXFSave(c, path));
    state.counters["MB"] = static_cast<double>(QFileInfo(path).size()) / (1 << 20);
    QFile::remove(path);
}
BENCHMARK(BM_DXFSave1e6)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
