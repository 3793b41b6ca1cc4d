// WGS 84 latitude/longitude -> local grid (seven-parameter datum shift + Transverse
// Mercator), per point: this program's numeric route, its text route, and PROJ's
// API with the same pipeline. "AgainstProjApi" times our route and PROJ's batch
// call proj_trans_generic over the same points in the same run and reports
// proj_trans_generic_ns / quarnel_ns as "proj_api_over_quarnel".
//
// Each runs in the state the running program computes in: a canvas shown and
// painted, then the clean of the wide vector registers that the map tick and
// the importers make on entry.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "BenchFiles.h"
#include "platform/VectorState.h"
#include "survey/Geodesy.h"

#ifdef QUARNEL_HAVE_PROJ
#include <proj.h>
#endif

namespace {

using namespace geodesy;

// An ED50-like datum on International 1924 and a 3-degree zone.
const Ellipsoid kLocal(6378388.0, 0.0033670033670033670);
const HelmertParameters kSet{1.05, -1.2, -0.3, 0.47, -84.1, -101.8, -129.7};
const TMParameters kTm{30, 0, 1, 500000, 0};

const char* kPipeline =
    "+proj=pipeline +step +proj=axisswap +order=2,1 "
    "+step +proj=unitconvert +xy_in=deg +xy_out=rad "
    "+step +proj=cart +a=6378137.0 +f=0.0033528106647474 "
    "+step +inv +proj=helmert +x=-84.1 +y=-101.8 +z=-129.7 +rx=-1.2 +ry=-0.3 +rz=0.47 +s=1.05 "
    "+convention=coordinate_frame +exact "
    "+step +inv +proj=cart +a=6378388.0 +f=0.0033670033670033670 "
    "+step +proj=tmerc +lat_0=0 +lon_0=30 +k_0=1 +x_0=500000 +y_0=0 +a=6378388.0 +f=0.0033670033670033670";

struct LatLon {
    double lat, lon;
};

// The program's state when it converts positions.
void AsTheProgram() {
    benchfiles::PaintedGui();
    platform::CleanVectorState();
}

const std::vector<LatLon>& Points() {
    static const std::vector<LatLon> pts = [] {
        std::vector<LatLon> v;
        for (int i = 0; i < 32; ++i)
            for (int j = 0; j < 32; ++j) v.push_back({36.0 + i * 0.2 + j * 0.0013, 26.6 + j * 0.21 + i * 0.0017});
        return v;
    }();
    return pts;
}

void BM_Wgs84ToLocalGrid_Quarnel(benchmark::State& state) {
    const LocalGrid grid(kLocal, kSet, kTm);
    const auto& pts = Points();
    AsTheProgram();
    for (auto _ : state) {
        for (const auto& p : pts) {
            auto g = grid.FromWgs84(p.lat, p.lon);
            benchmark::DoNotOptimize(g);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pts.size()));
}
BENCHMARK(BM_Wgs84ToLocalGrid_Quarnel);

void BM_Wgs84ToLocalGrid_QuarnelText(benchmark::State& state) {
    const std::string datum = "6378137.0  0.0033528106647474  0.0  0.0  0.0  0.0  0.0  0.0  0.0 "
                              "6378388 0.0033670033670033670 1.05 -1.2 -0.3 0.47 -84.1 -101.8 -129.7";
    const std::string proj = "30 0 1 500000 0";
    const std::string ell = "6378137.0 0.0033528106647474 6378388 0.0033670033670033670";
    std::vector<std::string> texts;
    for (const auto& p : Points()) texts.push_back(FormatGeneral15(p.lat) + " " + FormatGeneral15(p.lon));
    AsTheProgram();
    for (auto _ : state) {
        for (const auto& t : texts) {
            std::string r = WGSToLocalGrid(t, datum, proj, ell);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(BM_Wgs84ToLocalGrid_QuarnelText);

#ifdef QUARNEL_HAVE_PROJ

struct Proj {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* pj = proj_create(ctx, kPipeline);
    ~Proj() {
        if (pj) proj_destroy(pj);
        proj_context_destroy(ctx);
    }
    GridPoint Forward(const LatLon& p) const {
        const PJ_COORD out = proj_trans(pj, PJ_FWD, proj_coord(p.lat, p.lon, 0, 0));
        return {out.xy.x, out.xy.y};
    }
};

void BM_Wgs84ToLocalGrid_Proj(benchmark::State& state) {
    const Proj proj;
    if (!proj.pj) {
        state.SkipWithError("proj_create failed");
        return;
    }
    const auto& pts = Points();
    AsTheProgram();
    for (auto _ : state) {
        for (const auto& p : pts) {
            auto g = proj.Forward(p);
            benchmark::DoNotOptimize(g);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * pts.size()));
}
BENCHMARK(BM_Wgs84ToLocalGrid_Proj);

// Both routes over the same points in each iteration; also checks that they agree.
// PROJ converts the whole batch in one proj_trans_generic call, its fastest API.
void BM_Wgs84ToLocalGrid_AgainstProjApi(benchmark::State& state) {
    const Proj proj;
    if (!proj.pj) {
        state.SkipWithError("proj_create failed");
        return;
    }
    const LocalGrid grid(kLocal, kSet, kTm);
    const auto& pts = Points();
    double worst = 0;
    for (const auto& p : pts) {
        const auto a = grid.FromWgs84(p.lat, p.lon);
        const GridPoint b = proj.Forward(p);
        if (!a) {
            state.SkipWithError("our route gave no position");
            return;
        }
        worst = std::max({worst, std::fabs(a->easting - b.easting), std::fabs(a->northing - b.northing)});
    }
    std::vector<double> x(pts.size()), y(pts.size());
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, theirs{};
    AsTheProgram();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const auto& p : pts) {
            auto g = grid.FromWgs84(p.lat, p.lon);
            benchmark::DoNotOptimize(g);
        }
        const auto t1 = Clock::now();
        for (size_t i = 0; i < pts.size(); ++i) {
            x[i] = pts[i].lat;
            y[i] = pts[i].lon;
        }
        proj_trans_generic(proj.pj, PJ_FWD, x.data(), sizeof(double), x.size(), y.data(), sizeof(double), y.size(),
                           nullptr, 0, 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(x.data());
        const auto t2 = Clock::now();
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations()) * static_cast<double>(pts.size());
    const double oursNs = std::chrono::duration<double, std::nano>(ours).count() / n;
    const double theirsNs = std::chrono::duration<double, std::nano>(theirs).count() / n;
    state.counters["quarnel_ns"] = oursNs;
    state.counters["proj_trans_generic_ns"] = theirsNs;
    state.counters["proj_api_over_quarnel"] = theirsNs / oursNs;
    state.counters["max_diff_mm"] = worst * 1000;
}
BENCHMARK(BM_Wgs84ToLocalGrid_AgainstProjApi);

#endif

} // namespace
