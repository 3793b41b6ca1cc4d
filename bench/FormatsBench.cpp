// Background readers at the size of a real background: a KML of a million
// placemarks (through the same datum and projection the map uses) and a point
// file of a million soundings on a grid, each read in the state the running
// program reads them in (a canvas shown and just painted).
#include <benchmark/benchmark.h>

#include "BenchFiles.h"
#include "GdalReader.h"

namespace {

// Timed in processor time of the reading thread, as GDAL's readers beside them are.
void Work(benchmark::State& state, const char* name) { TimedWork(state, name); }

// Target: at most 3 s.
void BM_KmlMillionPlacemarks(benchmark::State& state) { Work(state, "kml"); }
BENCHMARK(BM_KmlMillionPlacemarks)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same placemarks through GDAL's KML reader, for comparison (GDAL converts
// nothing to the grid).
void BM_GdalApiKmlSameFile(benchmark::State& state) { GdalReadEveryFeature(state, "gdal-kml"); }
BENCHMARK(BM_GdalApiKmlSameFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Target: at most 1.5 s.
void BM_XYZLoadMillionPoints(benchmark::State& state) { Work(state, "xyz"); }
BENCHMARK(BM_XYZLoadMillionPoints)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The same grid through GDAL's XYZ driver, which reads a regular grid as a raster.
void BM_GdalApiXyzSameFile(benchmark::State& state) { GdalReadEveryFeature(state, "gdal-xyz"); }
BENCHMARK(BM_GdalApiXyzSameFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
