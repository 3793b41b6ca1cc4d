// A surveyed day on the plan, with the navigation window shown at 1920 x 1080 on
// a screen of that size (BenchMain gives the offscreen platform one), which makes
// the plan about 1848 x 977; every run fails, naming both sizes, when the plan's
// size after its timed ticks or renders differs from the size they started at,
// and reports that size (plan_w_px, plan_h_px).
//
// The east-west day ("lines2km"), laid by the real map tick: 1e4 to 3e6 track
// segments of 1.29 m (a boat at 5 knots, one point per tick at the default
// 500 ms) along survey lines 2 km long and 25 m apart, in the default track
// width of 3.
// The north-south day ("ns25km"): 1000 lines running grid north, 25 m apart, of
// 25 m segments, 1000 to a line (25 km) for 1e6 segments and 3000 (75 km, lines
// as long as the view at extents: the hard case) for 3e6. A million ticks and
// more through the map tick take minutes, so its segments are laid straight onto
// the track layer the way the tick's track step lays them ("track_fix", the fix
// colour of the settings, width 3, a line from the new point back to the last);
// the vessel then lays a new line north 25 m east of the last one, starting at
// its south end, with the real map tick.
//
// BM_SurveyDayBuild: the ticks that build the day (the window hidden meanwhile,
// so they cost only the tick itself) and the resident memory per segment, each
// size built in a process of its own (see BM_SurveyDayBuild below); apart from
// it, what the copy kept ready for the next layout save adds
// (save_copy_bytes_per_segment; none below 131072 shapes). The plan's size is
// held over some ticks following the vessel. Target: at most 150 bytes a
// segment at 1e6, the copy apart.
// BM_SurveyDayWholeRender: a whole render of the day in view.
// BM_SurveyDayTickFollowing / BM_SurveyDayTickStill: the tick with the paint that
// follows it, following the vessel at the working zoom (1 km wide) and with the
// whole day in a still view.
// BM_SurveyDayFollow/<view>: following for 1e4 ticks in the views the operator
// uses: after Zoom to extents (the view fits the day, and its edges cut the day
// as it follows), at the working zoom, and at the scale between the two; with
// the slowest tick's own figures, the whole renders per tick, and whether the
// screen equals a whole render after 1,000 ticks and after the last.
// BM_SurveyDayScroll/<day>/<metres a tick>/<segments>: following after Zoom to
// extents at 0.5, 5 and 25 m a tick, on both days at 1e6 and 3e6 segments, the
// ticks that scroll the plan (the world window's left or top edge moved) apart
// from the still ones: for each their count, median and worst tick+paint and
// GUI-thread processor time, and whole renders per tick; then whether the screen
// equals a whole render. At real speeds only one tick in tens scrolls at the
// whole day's scale, so a median over all ticks describes the still ones. The
// ticks per run give every run at least about 50 scrolling ticks. Targets (GUI
// thread's processor time): scrolling ticks at most 3 ms median and 10 ms worst
// on both days at 1e6, at most 5 ms median at 3e6; no whole render per tick; the
// screen equal to a whole render after the ticks.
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
#include "navigation/NavGeodesy.h"
#include "navigation/NavLinks.h"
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
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kLat0 = 40.9666666, kLon0 = 29.01;
constexpr double kStepM = 5 * 1852.0 / 3600 * 0.5; // metres per tick along a line: 5 kn, 500 ms
constexpr int kPerLine = 1555;                       // segments per survey line: 2 km
constexpr double kLineGapM = 25.0; // between lines
constexpr double kMPerDegLat = 111000.0;
// The north-south day: lines of 25 m segments, 25 m apart.
constexpr int kNsLines = 1000;
constexpr double kNsSegmentM = 25.0;
constexpr int kPlanWindowW = 1920, kPlanWindowH = 1080; // the navigation window, the whole screen

// The two days the vessel is followed over. Lines2km: survey lines of 2 km
// running east-west, 25 m apart, laid by the real map tick. Ns: 1000 lines
// running grid north-south, 25 m apart, laid straight onto the track layer (see
// Day); the vessel lays a new line north along the day's east edge.
enum class DayShape { Lines2km, Ns };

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

// Where a boustrophedon pattern of lines `length` long is after `along` metres:
// the line, and the distance from the line's start (its west or south end).
void AlongPattern(double along, double length, long& line, double& at) {
    line = long(std::floor(along / length + 1e-9));
    const double k = std::max(0.0, along - double(line) * length);
    at = line % 2 ? length - k : k;
}

// The boat's position after `along` metres of the east-west survey pattern
// (the day is laid at kStepM a tick).
void PositionAt(double along, double& lat, double& lon) {
    long line;
    double at;
    AlongPattern(along, kPerLine * kStepM, line, at);
    lat = kLat0 + line * kLineGapM / kMPerDegLat;
    lon = kLon0 + at / (kMPerDegLat * std::cos(kLat0 * M_PI / 180));
}

// The grid point the projection the map tick uses gives for a position.
bool Grid(double lat, double lon, double& e, double& n) {
    const auto p = FNav->Projection().Project(lat, lon, 45.4);
    if (!p) return false;
    e = p->easting;
    n = p->northing;
    return true;
}

// The position whose grid point is (e, n), by Newton's method on the map tick's
// own projection, so that the track the tick lays runs on the grid lines.
void LatLonOf(double e, double n, double& lat, double& lon) {
    lat = kLat0;
    lon = kLon0;
    constexpr double d = 1e-5;
    for (int i = 0; i < 8; ++i) {
        double e0, n0, e1, n1, e2, n2;
        if (!Grid(lat, lon, e0, n0) || !Grid(lat + d, lon, e1, n1) || !Grid(lat, lon + d, e2, n2)) std::abort();
        const double a = (e1 - e0) / d, b = (e2 - e0) / d, c = (n1 - n0) / d, f = (n2 - n0) / d;
        const double det = a * f - b * c, de = e - e0, dn = n - n0;
        lat += (f * de - b * dn) / det;
        lon += (a * dn - c * de) / det;
        if (std::hypot(de, dn) < 1e-5) break;
    }
}

struct Day {
    BenchHome home;
    DayShape shape;
    long ticks = 0;     // of the map tick since the day began
    double along = 0;   // metres the vessel has come along the day's pattern
    long segments = 0;
    double buildWorstMs = 0, buildWorstCpuMs = 0;
    long buildOver5 = 0;
    double bytesPerSegment = 0;
    double saveCopyBytesPerSegment = 0; // of the copy kept ready for the next layout save
    // The north-south day: its south-west corner on the grid and its lines' length.
    double nsE0 = 0, nsN0 = 0, nsLineM = 0;

    Day(long n, DayShape s) : shape(s) {
        // The settings dialog with the test's datum typed in (the start takes it
        // from there), made before the navigation window so that it leaves the
        // plan's grid off, as these figures have always been taken.
        FGPS = new TFGPS();
        TypeTestGeodesy(*FGPS);
        FNav = new TFNav();
        // The navigation settings: a segment on every tick, drawn as lines of width 3.
        Navset = new TNavset();
        Navset->TrackWidth->setText(QStringLiteral("3"));
        Navset->TrackDistance->setText(QStringLiteral("0"));
        Navset->cLineOrDot->setChecked(true);
        FNav->EnsureStandardLayers(FNav->fcad);
        FNav->WriteGeodesySessionLog(); // takes the projection, as a real-time start does
        FollowVesselOn = false;
        // The track starts afresh, not from where an earlier day's vessel was.
        TrackStarted = false;
        LastTrackEasting = LastTrackNorthing = 0;
        // The copy of the plan that the next layout save will use is kept paged
        // in, and made again larger whenever the plan outgrew it, by a timer of
        // one second: made during the build it would count in the day's memory
        // by as much as the plan itself or not at all, as the timer's second
        // fell. It is made once the day is built and measured apart.
        auto* copyTimer = FNav->findChild<QTimer*>(QStringLiteral("tLayoutCopy"));
        if (!copyTimer) {
            std::fprintf(stderr, "The navigation window has no timer tLayoutCopy\n");
            std::abort();
        }
        copyTimer->stop();
        QApplication::processEvents();
        const size_t before = ResidentBytes();
        TTolvexCanvas* cad = FNav->fcad;
        const int fix = cad->LayerFindByName(QStringLiteral("track_fix"));
        if (shape == DayShape::Lines2km) {
            // The day, tick by tick, with the window hidden: no paint runs meanwhile.
            QElapsedTimer t;
            for (;;) {
                if (cad->ShapeCount >= n + 5 && long(cad->LayerShapeIds(fix).size()) >= n) break;
                if (ticks == 1000 && cad->LayerShapeIds(fix).empty()) {
                    std::fprintf(stderr, "No track after 1000 ticks: the map tick found no current fix\n");
                    std::abort();
                }
                Fix(ticks * kStepM);
                ++ticks;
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
            along = ticks * kStepM;
        } else {
            // A million ticks and more through the map tick take minutes, so the
            // day's segments are laid straight onto the track layer as the tick's
            // track step lays them: on "track_fix", in the fix colour and the
            // track width of the settings, each a line from the new point back to
            // the last. The vessel then lays its own line with the real tick.
            if (!Grid(kLat0, kLon0, nsE0, nsN0)) std::abort();
            const long per = n / kNsLines;
            nsLineM = double(per) * kNsSegmentM;
            cad->SetLayerPen(fix, NavLinks::NavsetValues().fixColor, 3);
            for (int line = 0; line < kNsLines; ++line) {
                const double e = nsE0 + line * kLineGapM;
                for (long k = 1; k <= per; ++k) {
                    const long from = line % 2 ? per - k + 1 : k - 1, to = line % 2 ? per - k : k;
                    cad->DrawLine(e, nsN0 + double(to) * kNsSegmentM, e, nsN0 + double(from) * kNsSegmentM, fix);
                }
            }
            along = kNsLines * nsLineM; // the south end of the next line east
            Fix(along);
            FNav->tMapTimer(); // the vessel in place; its track starts here
            ++ticks;
            if (std::hypot(CurrentEasting - (nsE0 + kNsLines * kLineGapM), CurrentNorthing - nsN0) > 0.01) {
                std::fprintf(stderr, "The vessel is not at the start of its line: the map tick projected %.3f %.3f\n",
                             CurrentEasting, CurrentNorthing);
                std::abort();
            }
            QApplication::processEvents();
        }
        segments = long(cad->LayerShapeIds(fix).size());
        const size_t built = ResidentBytes();
        bytesPerSegment = double(built - before) / double(segments);
        // The copy for the next save, made as the timer makes it, before any
        // tick is timed.
        FNav->PrepareLayoutCopy();
        FNav->FinishSaves();
        const size_t copied = ResidentBytes();
        saveCopyBytesPerSegment = copied > built ? double(copied - built) / double(segments) : 0;
        copyTimer->start();
        // Shown filling a screen of 1920 x 1080 (BenchMain's offscreen
        // configuration): a window larger than its screen was seen shrunk back
        // some ticks later.
        FNav->resize(kPlanWindowW, kPlanWindowH);
        FNav->show();
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    // The north-south day's vessel back at the south end of its line, its track
    // starting afresh there: each run on that day starts from the same place, the
    // view's north edge inside the day all along (at the day's north end the
    // strips a scroll uncovers would be empty).
    void StartNewLine() {
        if (shape != DayShape::Ns) return;
        along = kNsLines * nsLineM;
        TrackStarted = false;
    }
    // The fix the receiver sends before a tick, `at` metres along the day's
    // pattern: outside the measured time, as the GNSS line is an event of its own.
    void Fix(double at) const {
        double lat, lon;
        if (shape == DayShape::Lines2km) {
            PositionAt(at, lat, lon);
        } else {
            long line;
            double north;
            AlongPattern(at, nsLineM, line, north);
            LatLonOf(nsE0 + double(line) * kLineGapM, nsN0 + north, lat, lon);
        }
        GiveFix(lat, lon);
    }
    ~Day() {
        delete FNav;
        FNav = nullptr;
        delete FGPS;
        delete Navset;
        Navset = nullptr;
    }
    // One more tick of the survey, `step` metres on, and the paint the event loop
    // gives it; the milliseconds of each.
    struct Times {
        double tick, paint, cpu;
        double sysMs;   // of cpu, in the kernel on the thread's behalf
        long faults;    // page faults the thread took meanwhile
    };
    Times TickAndPaint(double step = kStepM) {
        Fix(along);
        along += step;
        ++ticks;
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

Day& DayOf(long n, DayShape shape = DayShape::Lines2km) {
    auto& d = Current();
    if (!d || d->shape != shape || d->segments < n || d->segments > n + n / 10 + 2048) {
        d.reset();
        d.reset(new Day(n, shape));
    }
    return *d.day;
}

// The plan's size when a run's timed ticks start, to hold against its size at
// their end: a plan that changed size meanwhile was timed at two sizes.
struct PlanSize {
    int w, h;
    PlanSize() : w(FNav->fcad->Width), h(FNav->fcad->Height) {}
    // False, and the run marked failed, when the plan is no longer this size.
    bool Kept(benchmark::State& state) const {
        const int w1 = FNav->fcad->Width, h1 = FNav->fcad->Height;
        if (w1 == w && h1 == h) return true;
        state.SkipWithError(QStringLiteral("the plan was %1 x %2 px when the timed ticks started and %3 x %4 px "
                                           "after them")
                                .arg(w).arg(h).arg(w1).arg(h1).toStdString().c_str());
        return false;
    }
    void Report(benchmark::State& state) const {
        state.counters["plan_w_px"] = w;
        state.counters["plan_h_px"] = h;
    }
};

// Whether what the screen shows of the plan equals a whole render of the same
// model, drawn apart; what the grab and the render leave to the event loop is
// handled here, as no tick's work. The render counts one in RenderCount.
bool ScreenEqualsWholeRender(TTolvexCanvas* cad) {
    const QImage shown = ShownPixels(cad);
    QImage whole(cad->Width, cad->Height, QImage::Format_RGB32);
    cad->Dirty = true;
    {
        QPainter p(&whole);
        cad->Paint(p);
    }
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    return shown == whole;
}

// The build's figures measured in this process; the plan's size is read after a
// few ticks following the vessel, so that a window the platform shrinks back
// shows here.
void BuildHere(benchmark::State& state) {
    for (auto _ : state) {
        Current().reset();
        Day& d = DayOf(state.range(0));
        state.counters["segments"] = double(d.segments);
        state.counters["bytes_per_segment"] = d.bytesPerSegment;
        state.counters["build_worst_tick_ms"] = d.buildWorstMs;
        state.counters["build_worst_tick_cpu_ms"] = d.buildWorstCpuMs;
        state.counters["build_ticks_over_5ms"] = double(d.buildOver5);
        state.counters["save_copy_bytes_per_segment"] = d.saveCopyBytesPerSegment;
        FollowVesselOn = true;
        d.TickAndPaint();
        const PlanSize size;
        for (int i = 0; i < 20; ++i) d.TickAndPaint();
        FollowVesselOn = false;
        if (!size.Kept(state)) return;
        size.Report(state);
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
        for (const char* name : {"segments", "bytes_per_segment", "save_copy_bytes_per_segment", "build_worst_tick_ms",
                                 "build_worst_tick_cpu_ms", "build_ticks_over_5ms", "plan_w_px", "plan_h_px"})
            state.counters[name] = run[QLatin1String(name)].toDouble();
    }
}

// What a zoom or pan costs: the whole day rendered on the plan.
void BM_SurveyDayWholeRender(benchmark::State& state) {
    Day& d = DayOf(state.range(0));
    TTolvexCanvas* cad = FNav->fcad;
    cad->WorldExtents();
    cad->repaint();
    const PlanSize size;
    for (auto _ : state) {
        cad->Refresh();
        cad->RenderIfNeeded();
    }
    if (!size.Kept(state)) return;
    size.Report(state);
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
    const PlanSize size;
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
    if (!size.Kept(state)) {
        FollowVesselOn = false;
        return;
    }
    size.Report(state);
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
// thousand ticks and after the last what the screen shows is compared with a
// whole render of the same model. Target: median tick+paint within 3 ms and the
// worst tick within 10 ms of the GUI thread's own processor time, in every view,
// as in a still one.
void BM_SurveyDayFollow(benchmark::State& state, FollowView view) {
    Day& d = DayOf(state.range(0));
    TTolvexCanvas* cad = FNav->fcad;
    SetFollowView(cad, view);
    FollowVesselOn = true;
    d.TickAndPaint(); // the jump onto the vessel renders the plan whole
    d.TickAndPaint();
    const PlanSize size;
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
            equal = ScreenEqualsWholeRender(cad);
            state.ResumeTiming();
        }
    }
    const int rendered = cad->RenderCount - renders - (equal >= 0 ? 1 : 0); // less the comparison's own
    if (!size.Kept(state)) {
        FollowVesselOn = false;
        return;
    }
    state.counters["screen_equals_whole_render_at_end"] = ScreenEqualsWholeRender(cad);
    const double widthM = cad->GetWorldWidth();
    size.Report(state);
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

// The median and the worst of a set of tick figures; -1 for a set without ticks.
double MedianOf(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double WorstOf(const std::vector<double>& v) { return v.empty() ? -1 : *std::max_element(v.begin(), v.end()); }

// Following the vessel after Zoom to extents at `step` metres a tick, the ticks
// that scroll the plan apart from the still ones: at a vessel's real speed only
// one tick in tens moves the view by a whole pixel at the whole day's scale, and
// a median over all ticks describes the still ones. A tick scrolls when the
// world window's left or top edge differs after it from before it.
void BM_SurveyDayScroll(benchmark::State& state, DayShape shape, double step, long n) {
    Day& d = DayOf(n, shape);
    d.StartNewLine();
    TTolvexCanvas* cad = FNav->fcad;
    FNav->ZoomextentsClick(nullptr);
    FollowVesselOn = true;
    d.TickAndPaint(step); // the jump onto the vessel
    d.TickAndPaint(step);
    const PlanSize size;
    struct Kind {
        std::vector<double> ms, cpuMs;
        long renders = 0;
        double px = 0; // pixels scrolled, across and down
        // The tick of this kind that took the most processor time: its place
        // among them, and what the kernel did on its behalf.
        long worstAt = -1, worstFaults = 0;
        double worstCpuMs = -1, worstSysMs = 0;
    } scroll, still;
    for (auto _ : state) {
        const double left = cad->WorldLeft, top = cad->WorldTop;
        const double mppX = cad->GetWorldWidth() / cad->Width, mppY = cad->GetWorldHeight() / cad->Height;
        const int before = cad->RenderCount;
        const Day::Times t = d.TickAndPaint(step);
        const bool moved = cad->WorldLeft != left || cad->WorldTop != top;
        Kind& k = moved ? scroll : still;
        if (t.cpu > k.worstCpuMs) {
            k.worstCpuMs = t.cpu;
            k.worstAt = long(k.cpuMs.size());
            k.worstFaults = t.faults;
            k.worstSysMs = t.sysMs;
        }
        k.ms.push_back(t.tick + t.paint);
        k.cpuMs.push_back(t.cpu);
        k.renders += cad->RenderCount - before;
        k.px += std::abs(cad->WorldLeft - left) / mppX + std::abs(cad->WorldTop - top) / mppY;
    }
    if (!size.Kept(state)) {
        FollowVesselOn = false;
        return;
    }
    const double widthM = cad->GetWorldWidth();
    state.counters["segments"] = double(d.segments);
    state.counters["m_per_tick"] = step;
    size.Report(state);
    state.counters["view_width_m"] = widthM;
    state.counters["metres_per_pixel"] = widthM / cad->Width;
    for (auto [name, k] : {std::pair<const char*, Kind*>{"scroll", &scroll}, {"still", &still}}) {
        const std::string p = name;
        const double count = double(k->ms.size());
        state.counters[p + "_ticks"] = count;
        state.counters[p + "_median_ms"] = MedianOf(k->ms);
        state.counters[p + "_worst_ms"] = WorstOf(k->ms);
        state.counters[p + "_median_cpu_ms"] = MedianOf(k->cpuMs);
        state.counters[p + "_worst_cpu_ms"] = WorstOf(k->cpuMs);
        state.counters[p + "_renders_per_tick"] = count > 0 ? double(k->renders) / count : -1;
        state.counters[p + "_worst_at"] = double(k->worstAt);
        state.counters[p + "_worst_sys_ms"] = k->worstSysMs;
        state.counters[p + "_worst_page_faults"] = double(k->worstFaults);
    }
    state.counters["px_per_scroll"] = scroll.ms.empty() ? 0 : scroll.px / double(scroll.ms.size());
    state.counters["screen_equals_whole_render"] = ScreenEqualsWholeRender(cad);
    FollowVesselOn = false;
}

// Ticks per run at each speed: at least about 50 that scroll on every day, the
// coarsest scale being the north-south day of 3e6 segments at extents (about
// 84 m a pixel), while the view's north edge stays inside the day of 1e6 (25 km
// lines, the edge 13.7 km north of the vessel) for the longest run (10 km).
struct ScrollSpeed {
    const char* name;
    double step;
    int ticks;
};
constexpr ScrollSpeed kScrollSpeeds[] = {{"0.5m", 0.5, 10000}, {"5m", 5.0, 1500}, {"25m", 25.0, 400}};

// BM_SurveyDayScroll/<shape>/<metres a tick>/<segments>, one day built for each
// shape and size and the three speeds run on it in turn.
const bool kScrollRegistered = [] {
    const std::pair<const char*, DayShape> shapes[] = {{"lines2km", DayShape::Lines2km}, {"ns25km", DayShape::Ns}};
    for (long n : {1000000L, 3000000L})
        for (const auto& [shapeName, shape] : shapes)
            for (const ScrollSpeed& sp : kScrollSpeeds)
                benchmark::RegisterBenchmark(
                    QStringLiteral("BM_SurveyDayScroll/%1/%2/%3").arg(shapeName, sp.name).arg(n).toStdString().c_str(),
                    [shape = shape, step = sp.step, n](benchmark::State& st) { BM_SurveyDayScroll(st, shape, step, n); })
                    ->Iterations(sp.ticks)
                    ->Unit(benchmark::kMillisecond);
    return true;
}();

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
