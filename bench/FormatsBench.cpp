// Background readers at the size of a real background: a KML of a million
// placemarks (through the same datum and projection the map uses) and a point
// file of a million soundings on a grid.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "canvas/CanvasModel.h"
#include "formats/Tolvexkmzloader.h"
#include "formats/XYZLoad.h"
#include "survey/Geodesy.h"

namespace {

constexpr int kCount = 1000000;

QTemporaryDir& Dir() {
    static QTemporaryDir dir;
    return dir;
}

std::string PlacemarkFile() {
    static std::string path;
    if (path.empty()) {
        path = Dir().path().toStdString() + "/big.kml";
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml><Document>\n", f);
        for (int i = 0; i < kCount; ++i)
            std::fprintf(f,
                         "<Placemark id=\"p.%d\"><name>Sounding %d</name><Point><coordinates>%.7f,%.7f,0"
                         "</coordinates></Point></Placemark>\n",
                         i, i, 29.0 + (i % 1000) * 1e-4, 40.9 + (i / 1000) * 1e-4);
        std::fputs("</Document></kml>\n", f);
        std::fclose(f);
    }
    return path;
}

std::string GridFile() {
    static std::string path;
    if (path.empty()) {
        path = Dir().path().toStdString() + "/grid.xyz";
        FILE* f = std::fopen(path.c_str(), "wb");
        for (int i = 0; i < kCount; ++i)
            std::fprintf(f, "%.2f %.2f %.2f\n", 500000.0 + (i % 1000) * 2.0, 4500000.0 + (i / 1000) * 2.0,
                         5.0 + (i % 997) * 0.01);
        std::fclose(f);
    }
    return path;
}

// Target: at most 3 s.
void BM_KmlMillionPlacemarks(benchmark::State& state) {
    const std::string path = PlacemarkFile();
    const geodesy::LocalGrid grid(geodesy::Ellipsoid(6378388, 1 / 297.0),
                                  geodesy::HelmertParameters{1.05, -1.2, -0.3, 0.47, -84.1, -101.8, -129.7},
                                  geodesy::TMParameters{30, 0, 1, 500000, 0});
    for (auto _ : state) {
        TTolvexKMZLoader k;
        k.OnConvertCoordinate = [&](double* x, double* y, double lat, double lon) {
            if (auto g = grid.FromWgs84(lat, lon)) {
                *x = g->easting;
                *y = g->northing;
            }
        };
        if (!k.LoadFromFile(path) || k.Placemarks.size() != kCount) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(k.Placemarks.data());
    }
}
BENCHMARK(BM_KmlMillionPlacemarks)->Unit(benchmark::kMillisecond)->Iterations(3);

// Target: at most 1.5 s.
void BM_XYZLoadMillionPoints(benchmark::State& state) {
    const std::string path = GridFile();
    for (auto _ : state) {
        auto canvas = std::make_unique<TCanvasModel>();
        if (!XYZLoad(*canvas, path, 0, 0, 0) || canvas->LiveShapeCount() != kCount)
            state.SkipWithError("load failed");
        state.PauseTiming();
        canvas.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_XYZLoadMillionPoints)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
