// A surveyed day on the plan, laid by the real map tick with the navigation
// window shown and its plan 1920 x 1080: 1e4 to 3e6 track segments of 1.29 m
// (a boat at 5 knots, one point per tick at the default 500 ms) along survey
// lines 2 km long and 25 m apart, in the default track width of 3.
//
// BM_SurveyDayBuild: the ticks that build the day (the window hidden meanwhile,
// so they cost only the tick itself) and the resident memory per segment, each
// size built in a process of its own (see BM_SurveyDayBuild below).
// BM_SurveyDayWholeRender: a whole render of the day in view.
// BM_SurveyDayTickFollowing / BM_SurveyDayTickStill: the tick with the paint that
// follows it, following the vessel at the working zoom (1 km wide) and with the
// whole day in a still view.
// BM_SurveyDayFollow/<view>: following for 1e4 ticks in the views the operator
// uses: after Zoom to extents (the view fits the day, and its edges cut the day
// as it follows), at the working zoom, and at the scale between the two; with
// the slowest tick's own figures, the whole renders per tick, and whether the
// screen equals a whole render after 1,000 ticks.
// The tick+paint figures are medians and maxima over the measured ticks, since
// one slow tick is what the operator notices; the _cpu_ figures count only the
// processor time of the GUI thread, which the load of a shared machine disturbs
// less than the wall time.
#include <benchmark/benchmark.h>

#include "ShownPixels.h"
#include "TestGeodesy.h"
#include "BenchFix.h"
#include "BenchHome.h"
#include "canvas/TolvexCanvas.h"
#include "navigation/unavigation.h"
#include "receivers/TolvexSerialGPS.h"
#include "survey/unavset.h"

#include <QApplication>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QCheckBox>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kLat0 = 40.9666666, kLon0 = 29.01;
constexpr double kStepM = 5 * 1852.0 / 3600 * 0.5; // metres per tick along a line: 5 kn, 500 ms
constexpr int kPerLine = 1555;                       // segments per survey line: 2 km
constexpr double kLineGapM = 25.0; // between lines
constexpr double kMPerDegLat = 111000.0;

// The thread's own processor time: on a shared machine the wall time of one tick
// also holds the time other processes had the core.
double ThreadMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

size_t ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

// The boat's position after `tick` ticks of the survey pattern.
void PositionAt(long tick, double& lat, double& lon) {
    const long line = tick / kPerLine, k = tick % kPerLine;
    const double along = (line % 2 ? kPerLine - k : k) * kStepM;
    lat = kLat0 + line * kLineGapM / kMPerDegLat;
    lon = kLon0 + along / (kMPerDegLat * std::cos(kLat0 * M_PI / 180));
}

struct Day {
    BenchHome home;
    long ticks = 0;
    long segments = 0;
    double buildWorstMs = 0, buildWorstCpuMs = 0;
    long buildOver5 = 0;
    double bytesPerSegment = 0;

    explicit Day(long n) {
        WriteTestGeodesySettings();
        FNav = new TFNav();
        // The navigation settings: a segment on every tick, drawn as lines of width 3.
        Navset = new TNavset();
        Navset->TrackWidth->setText(QStringLiteral("3"));
        Navset->TrackDistance->setText(QStringLiteral("0"));
        Navset->cLineOrDot->setChecked(true);
        FNav->EnsureStandardLayers(FNav->fcad);
        FNav->WriteGeodesySessionLog(); // fixes the projection, as a real-time start does
        FollowVesselOn = false;
        QApplication::processEvents();
        const size_t before = ResidentBytes();
        // The day, tick by tick, with the window hidden: no paint runs meanwhile.
        TTolvexCanvas* cad = FNav->fcad;
        const int fix = cad->LayerFindByName(QStringLiteral("track_fix"));
        QElapsedTimer t;
        for (;;) {
            if (cad->ShapeCount >= n + 5 && long(cad->LayerShapeIds(fix).size()) >= n) break;
            if (ticks == 1000 && cad->LayerShapeIds(fix).empty()) {
                std::fprintf(stderr, "No track after 1000 ticks: the map tick found no current fix\n");
                std::abort();
            }
            Fix(ticks++);
            t.start();
            const double cpu0 = ThreadMs();
            FNav->tMapTimer();
            const double ms = t.nsecsElapsed() / 1e6;
            const double cpu = ThreadMs() - cpu0;
            QApplication::processEvents(); // between ticks, as the event loop runs
            buildWorstCpuMs = std::max(buildWorstCpuMs, cpu);
            buildWorstMs = std::max(buildWorstMs, ms);
            buildOver5 += ms > 5;
        }
        segments = long(cad->LayerShapeIds(fix).size());
        bytesPerSegment = double(ResidentBytes() - before) / double(segments);
        // Shown, with the plan at 1920 x 1080 through a real resize.
        FNav->show();
        QApplication::processEvents();
        for (int i = 0; i < 3 && (cad->Width != 1920 || cad->Height != 1080); ++i) {
            FNav->resize(FNav->width() + 1920 - cad->width(), FNav->height() + 1080 - cad->height());
            QApplication::processEvents();
        }
    }
    // The fix the receiver sends before tick `tick`: outside the measured time,
    // as the GNSS line is an event of its own.
    static void Fix(long tick) {
        double lat, lon;
        PositionAt(tick, lat, lon);
        GiveFix(lat, lon);
    }
    ~Day() {
        delete FNav;
        FNav = nullptr;
        delete Navset;
        Navset = nullptr;
    }
    // One more tick of the survey and the paint the event loop gives it; the
    // milliseconds of each.
    struct Times {
        double tick, paint, cpu;
        double sysMs;   // of cpu, in the kernel on the thread's behalf
        long faults;    // page faults the thread took meanwhile
    };
    Times TickAndPaint() {
        Fix(ticks++);
        QElapsedTimer t;
        t.start();
        const double cpu0 = ThreadMs();
        rusage u0{};
        getrusage(RUSAGE_THREAD, &u0);
        FNav->tMapTimer();
        const double tick = t.nsecsElapsed() / 1e6;
        t.start();
        // What the event loop does next: the canvas's queued flush, then the
        // paint of the pixels it asked for.
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents();
        const double paint = t.nsecsElapsed() / 1e6;
        const double cpu = ThreadMs() - cpu0;
        rusage u1{};
        getrusage(RUSAGE_THREAD, &u1);
        QApplication::processEvents(); // the rest of the event loop's work until the next tick
        const double sys = (u1.ru_stime.tv_sec - u0.ru_stime.tv_sec) * 1e3 + (u1.ru_stime.tv_usec - u0.ru_stime.tv_usec) / 1e3;
        return {tick, paint, cpu, sys, (u1.ru_minflt - u0.ru_minflt) + (u1.ru_majflt - u0.ru_majflt)};
    }
};

// The day stays until a benchmark needs another size; the last one is left for
// the process's end, which comes after the application object is gone.
struct DayHolder {
    Day* day = nullptr;
    void reset(Day* d = nullptr) {
        delete day;
        day = d;
    }
    Day* operator->() const { return day; }
    explicit operator bool() const { return day; }
};

DayHolder& Current() {
    static DayHolder day;
    return day;
}

Day& DayOf(long n) {
    auto& d = Current();
    if (!d || d->segments < n || d->segments > n + n / 10 + 2048) {
        d.reset();
        d.reset(new Day(n));
    }
    return *d.day;
}

// The build's figures measured in this process.
void BuildHere(benchmark::State& state) {
    for (auto _ : state) {
        Current().reset();
        Day& d = DayOf(state.range(0));
        state.counters["segments"] = double(d.segments);
        state.counters["bytes_per_segment"] = d.bytesPerSegment;
        state.counters["build_worst_tick_ms"] = d.buildWorstMs;
        state.counters["build_worst_tick_cpu_ms"] = d.buildWorstCpuMs;
        state.counters["build_ticks_over_5ms"] = double(d.buildOver5);
        state.counters["plan_w"] = FNav->fcad->Width;
        state.counters["plan_h"] = FNav->fcad->Height;
    }
}

// The day is built in a process of its own: this executable started again with
// this benchmark alone (and kSurveyDayApart set), whose counters are read back
// from its JSON output. In a process that has built a day before, freed shapes
// stay in their pools and the next day reuses them, so the resident memory per
// segment read here would be a fraction of what the day takes.
constexpr const char* kSurveyDayApart = "QUARNEL_SURVEY_DAY_APART";

void BM_SurveyDayBuild(benchmark::State& state) {
    if (qEnvironmentVariableIsSet(kSurveyDayApart)) return BuildHere(state);
    for (auto _ : state) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kSurveyDayApart), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--benchmark_filter=^BM_SurveyDayBuild/%1/").arg(state.range(0)),
                     QStringLiteral("--benchmark_format=json")});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            state.SkipWithError("the day's own process failed");
            return;
        }
        const QJsonArray runs = QJsonDocument::fromJson(child.readAllStandardOutput()).object()["benchmarks"].toArray();
        if (runs.isEmpty()) {
            state.SkipWithError("the day's own process reported nothing");
            return;
        }
        const QJsonObject run = runs.first().toObject();
        for (const char* name : {"segments", "bytes_per_segment", "build_worst_tick_ms", "build_worst_tick_cpu_ms",
                                 "build_ticks_over_5ms", "plan_w", "plan_h"})
            state.counters[name] = run[QLatin1String(name)].toDouble();
    }
}

// What a zoom or pan costs: the whole day rendered at 1920 x 1080.
void BM_SurveyDayWholeRender(benchmark::State& state) {
    Day& d = DayOf(state.range(0));
    TTolvexCanvas* cad = FNav->fcad;
    cad->WorldExtents();
    cad->repaint();
    for (auto _ : state) {
        cad->Refresh();
        cad->RenderIfNeeded();
    }
    state.counters["segments"] = double(d.segments);
}

void TickAndPaintRun(benchmark::State& state, bool follow) {
    Day& d = DayOf(state.range(0));
    TTolvexCanvas* cad = FNav->fcad;
    FollowVesselOn = follow;
    if (follow) { // the default view, 1 km wide, with the plan's aspect
        const double h = 1000.0 * cad->Height / cad->Width;
        cad->WorldSet(CurrentEasting - 500, CurrentNorthing + h / 2, CurrentEasting + 500, CurrentNorthing - h / 2);
    } else {
        cad->WorldExtents();
    }
    d.TickAndPaint();
    d.TickAndPaint();
    std::vector<double> ms, tickMs, paintMs, cpuMs;
    ms.reserve(size_t(state.max_iterations));
    const int renders = cad->RenderCount;
    for (auto _ : state) {
        const Day::Times t = d.TickAndPaint();
        ms.push_back(t.tick + t.paint);
        tickMs.push_back(t.tick);
        paintMs.push_back(t.paint);
        cpuMs.push_back(t.cpu);
    }
    for (auto* v : {&ms, &tickMs, &paintMs, &cpuMs}) std::sort(v->begin(), v->end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["worst_ms"] = ms.back();
    state.counters["p999_ms"] = ms[std::min(ms.size() - 1, ms.size() * 999 / 1000)];
    state.counters["over_5ms"] = double(ms.end() - std::upper_bound(ms.begin(), ms.end(), 5.0));
    state.counters["median_cpu_ms"] = cpuMs[ms.size() / 2];
    state.counters["worst_cpu_ms"] = cpuMs.back();
    state.counters["median_tick_ms"] = tickMs[ms.size() / 2];
    state.counters["median_paint_ms"] = paintMs[ms.size() / 2];
    state.counters["renders_per_tick"] = double(cad->RenderCount - renders) / double(ms.size());
    state.counters["segments"] = double(d.segments);
    FollowVesselOn = false;
}

void BM_SurveyDayTickFollowing(benchmark::State& state) { TickAndPaintRun(state, true); }
void BM_SurveyDayTickStill(benchmark::State& state) { TickAndPaintRun(state, false); }

// The views the operator follows the vessel in: the whole day after Zoom to
// extents, whose edges cut the day as the view moves; the working zoom, 1 km
// wide; and the scale halfway between the two (their geometric mean).
enum class FollowView { Extents, Working, Between };

void SetFollowView(TTolvexCanvas* cad, FollowView view) {
    FNav->ZoomextentsClick(nullptr);
    const double extents = cad->GetWorldWidth();
    if (view == FollowView::Extents) return;
    const double w = view == FollowView::Working ? 1000.0 : std::sqrt(1000.0 * extents);
    const double h = w * cad->Height / cad->Width;
    cad->WorldSet(CurrentEasting - w / 2, CurrentNorthing + h / 2, CurrentEasting + w / 2, CurrentNorthing - h / 2);
}

// Following the vessel for 1e4 ticks, each with its paint. After the first
// thousand ticks what the screen shows is compared with a whole render of the
// same model. Target: median tick+paint within 3 ms and the worst tick within
// 10 ms of the GUI thread's own processor time, in every view, as in a still one.
void BM_SurveyDayFollow(benchmark::State& state, FollowView view) {
    Day& d = DayOf(state.range(0));
    TTolvexCanvas* cad = FNav->fcad;
    SetFollowView(cad, view);
    FollowVesselOn = true;
    d.TickAndPaint(); // the jump onto the vessel renders the plan whole
    d.TickAndPaint();
    std::vector<double> ms, cpuMs;
    ms.reserve(size_t(state.max_iterations));
    cpuMs.reserve(size_t(state.max_iterations));
    const int renders = cad->RenderCount;
    double equal = -1;
    // What the tick that took the most of the GUI thread's processor time did:
    // its wall times, its whole renders, and how much of its time the kernel
    // spent on its behalf (page faults) rather than the program's own code.
    double worstCpu = -1, worstOwnCpu = 0, worstTickMs = 0, worstPaintMs = 0, worstSysMs = 0;
    int worstRenders = 0;
    long worstAt = 0, worstFaults = 0;
    for (auto _ : state) {
        const int before = cad->RenderCount;
        const Day::Times t = d.TickAndPaint();
        ms.push_back(t.tick + t.paint);
        cpuMs.push_back(t.cpu);
        if (t.cpu > worstCpu) {
            worstCpu = t.cpu;
            worstOwnCpu = t.cpu;
            worstTickMs = t.tick;
            worstPaintMs = t.paint;
            worstRenders = cad->RenderCount - before;
            worstAt = long(ms.size()) - 1;
            worstSysMs = t.sysMs;
            worstFaults = t.faults;
        }
        if (ms.size() == 1000) {
            state.PauseTiming();
            const QImage shown = ShownPixels(cad);
            QImage whole(cad->Width, cad->Height, QImage::Format_RGB32);
            cad->Dirty = true;
            {
                QPainter p(&whole);
                cad->Paint(p);
            }
            equal = shown == whole;
            // What the grab and the whole render leave to the event loop is no tick's work.
            for (int i = 0; i < 3; ++i) QApplication::processEvents();
            state.ResumeTiming();
        }
    }
    const int rendered = cad->RenderCount - renders - (equal >= 0 ? 1 : 0); // less the comparison's own
    const double widthM = cad->GetWorldWidth();
    state.counters["view_width_m"] = widthM;
    state.counters["metres_per_pixel"] = widthM / cad->Width;
    state.counters["worst_tick"] = double(worstAt);
    state.counters["worst_tick_own_cpu_ms"] = worstOwnCpu;
    state.counters["worst_tick_tick_ms"] = worstTickMs;
    state.counters["worst_tick_paint_ms"] = worstPaintMs;
    state.counters["worst_tick_renders"] = worstRenders;
    state.counters["worst_tick_sys_ms"] = worstSysMs;
    state.counters["worst_tick_page_faults"] = double(worstFaults);
    std::sort(ms.begin(), ms.end());
    std::sort(cpuMs.begin(), cpuMs.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters["worst_ms"] = ms.back();
    state.counters["median_cpu_ms"] = cpuMs[cpuMs.size() / 2];
    state.counters["worst_cpu_ms"] = cpuMs.back();
    state.counters["renders_per_tick"] = double(rendered) / double(ms.size());
    state.counters["screen_equals_whole_render_after_1000"] = equal;
    state.counters["segments"] = double(d.segments);
    FollowVesselOn = false;
}
// One size after the other, so that each day is built once.
#define FOLLOW_VIEWS(size)                                                                                       \
    BENCHMARK_CAPTURE(BM_SurveyDayFollow, extents, FollowView::Extents)                                          \
        ->Arg(size)->Iterations(10000)->Unit(benchmark::kMillisecond);                                           \
    BENCHMARK_CAPTURE(BM_SurveyDayFollow, between, FollowView::Between)                                          \
        ->Arg(size)->Iterations(10000)->Unit(benchmark::kMillisecond);                                           \
    BENCHMARK_CAPTURE(BM_SurveyDayFollow, working, FollowView::Working)                                          \
        ->Arg(size)->Iterations(10000)->Unit(benchmark::kMillisecond)
FOLLOW_VIEWS(1000000);
FOLLOW_VIEWS(3000000);

#define SURVEY_SIZES Arg(10000)->Arg(100000)->Arg(1000000)->Arg(3000000)
BENCHMARK(BM_SurveyDayBuild)->SURVEY_SIZES->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_SurveyDayWholeRender)->SURVEY_SIZES->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurveyDayTickFollowing)->SURVEY_SIZES->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurveyDayTickStill)->SURVEY_SIZES->Iterations(300)->Unit(benchmark::kMillisecond);
// The worst of 1e5 ticks, each painted, on the day of 1e5 segments in a still view.
BENCHMARK(BM_SurveyDayTickStill)->Name("BM_SurveyDayWorstOf100kTicks")->Arg(100000)->Iterations(100000)
    ->Unit(benchmark::kMillisecond);
// The same while following the vessel at the default view.
BENCHMARK(BM_SurveyDayTickFollowing)->Name("BM_SurveyDayWorstOf100kTicksFollowing")->Arg(100000)
    ->Iterations(100000)->Unit(benchmark::kMillisecond);

} // namespace
