#pragma once
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <string>
#include <type_traits>
#include <vector>

#include "BenchFiles.h"
#include "platform/VectorState.h"

// GDAL's own readers, in the benchmark's process through GDAL's C API: every
// feature of every layer read with its geometry, beside ours. libgdal is looked
// up at run time, so the benchmarks build without its headers; the functions are
// declared as GDAL's C API documents them.
struct GdalReader {
    void* lib = nullptr;
    void (*AllRegister)() = nullptr;
    void* (*OpenEx)(const char*, unsigned, const char* const*, const char* const*, const char* const*) = nullptr;
    int (*LayerCount)(void*) = nullptr;
    void* (*Layer)(void*, int) = nullptr;
    void* (*NextFeature)(void*) = nullptr;
    void* (*Geometry)(void*) = nullptr;
    void (*DestroyFeature)(void*) = nullptr;
    void (*Close)(void*) = nullptr;
    int (*RasterXSize)(void*) = nullptr;
    int (*RasterYSize)(void*) = nullptr;
    void* (*RasterBand)(void*, int) = nullptr;
    int (*RasterIO)(void*, int, int, int, int, int, void*, int, int, int, int, int) = nullptr;
    GdalReader() {
        for (const char* name : {"libgdal.so", "libgdal.so.32", "libgdal.so.33", "libgdal.so.34", "libgdal.so.31"})
            if ((lib = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
        if (!lib) return;
        auto get = [&](auto& f, const char* symbol) { f = reinterpret_cast<std::decay_t<decltype(f)>>(dlsym(lib, symbol)); };
        get(AllRegister, "GDALAllRegister");
        get(OpenEx, "GDALOpenEx");
        get(LayerCount, "GDALDatasetGetLayerCount");
        get(Layer, "GDALDatasetGetLayer");
        get(NextFeature, "OGR_L_GetNextFeature");
        get(Geometry, "OGR_F_GetGeometryRef");
        get(DestroyFeature, "OGR_F_Destroy");
        get(Close, "GDALClose");
        get(RasterXSize, "GDALGetRasterXSize");
        get(RasterYSize, "GDALGetRasterYSize");
        get(RasterBand, "GDALGetRasterBand");
        get(RasterIO, "GDALRasterIO");
    }
    static const GdalReader& Get() {
        static const GdalReader gdal;
        return gdal;
    }
    bool Ready() const {
        return AllRegister && OpenEx && LayerCount && Layer && NextFeature && Geometry && DestroyFeature && Close &&
               RasterXSize && RasterYSize && RasterBand && RasterIO;
    }
    // Registers the drivers once; false when libgdal is missing.
    bool Start() const {
        if (!Ready()) return false;
        static const bool registered = (AllRegister(), true);
        return registered;
    }
    // Features read, and how many of them carried a geometry; -1 when the file did not open.
    long Read(const std::string& path, long& withGeometry) const {
        constexpr unsigned kVector = 0x04; // GDAL_OF_VECTOR, read-only
        void* ds = OpenEx(path.c_str(), kVector, nullptr, nullptr, nullptr);
        if (!ds) return -1;
        long n = 0;
        withGeometry = 0;
        for (int l = 0, layers = LayerCount(ds); l < layers; ++l) {
            void* layer = Layer(ds, l);
            while (void* f = NextFeature(layer)) {
                ++n;
                withGeometry += Geometry(f) != nullptr;
                DestroyFeature(f);
            }
        }
        Close(ds);
        return n;
    }
    // A regular grid read as a raster (GDAL's XYZ driver): the cells of the first
    // band, and the sum of their values; -1 when the file did not open as a grid.
    long ReadGrid(const std::string& path, double& sum) const {
        constexpr unsigned kRaster = 0x02; // GDAL_OF_RASTER, read-only
        constexpr int kRead = 0, kFloat64 = 7;
        void* ds = OpenEx(path.c_str(), kRaster, nullptr, nullptr, nullptr);
        if (!ds) return -1;
        const int w = RasterXSize(ds), h = RasterYSize(ds);
        void* band = RasterBand(ds, 1);
        std::vector<double> cells(static_cast<size_t>(w) * static_cast<size_t>(h));
        const bool ok = band && RasterIO(band, kRead, 0, 0, w, h, cells.data(), w, h, kFloat64, 0, 0) == 0;
        Close(ds);
        if (!ok) return -1;
        sum = 0;
        for (double v : cells) sum += v;
        return static_cast<long>(cells.size());
    }
};

// A benchmark of one of benchfiles::RunWork's works (ours or GDAL's), in the
// state the running program reads in, timed on the one clock both sides are
// timed on: processor time of the reading thread. Wall time and page faults
// stand beside it as counters.
inline void TimedWork(benchmark::State& state, const char* work) {
    double wall = 0, faults = 0;
    for (auto _ : state) {
        benchfiles::PaintedGui();
        benchfiles::WorkCost cost;
        if (!benchfiles::RunWork(work, cost)) {
            state.SkipWithError("the file was not read");
            return;
        }
        state.SetIterationTime(cost.threadCpu);
        wall += cost.wall;
        faults += static_cast<double>(cost.minorFaults);
    }
    state.counters["wall_s"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
    state.counters["minor_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}

// GDAL reading a file: work "gdal-kml", "gdal-dxf" or "gdal-xyz".
inline void GdalReadEveryFeature(benchmark::State& state, const char* work) {
    if (!GdalReader::Get().Start()) {
        state.SkipWithError("libgdal not found");
        return;
    }
    TimedWork(state, work);
}
