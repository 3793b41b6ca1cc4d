#pragma once
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <string>
#include <type_traits>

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
    }
    static const GdalReader& Get() {
        static const GdalReader gdal;
        return gdal;
    }
    bool Ready() const {
        return AllRegister && OpenEx && LayerCount && Layer && NextFeature && Geometry && DestroyFeature && Close;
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
};

// A benchmark of GDAL reading the file at path, in the state the running program
// reads in.
inline void GdalReadEveryFeature(benchmark::State& state, const std::string& path) {
    const GdalReader& gdal = GdalReader::Get();
    if (!gdal.Ready()) {
        state.SkipWithError("libgdal not found");
        return;
    }
    gdal.AllRegister();
    long n = 0, geometries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        benchfiles::PaintedGui();
        platform::CleanVectorState(); // as our readers do on entry: the same state for both
        state.ResumeTiming();
        n = gdal.Read(path, geometries);
    }
    if (n < 0) state.SkipWithError("GDAL did not open the file");
    state.counters["features"] = static_cast<double>(n);
    state.counters["with_geometry"] = static_cast<double>(geometries);
}
