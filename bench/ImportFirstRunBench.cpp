// The first import in a fresh process against the later ones, ours beside
// GDAL's, for the DXF drawing, the KML of a million placemarks and the grid of
// a million soundings. The first import is the one an operator meets, and its
// memory is fresh: every page it writes is met for the first time. The in-process
// benchmarks average one such run with warm ones and hide it.
//
// Each round starts this executable twice more with "--first-import NAME": once
// for our reader and once for GDAL's (which side goes first alternates), each
// child reading the file three times and reporting every run. Both sides are
// timed the same way: processor time of the whole child process over the read
// (GDAL's library is loaded and its drivers registered before), wall time and
// minor page faults beside it. A child makes no application and paints nothing;
// the in-process benchmarks read in the painted GUI's state. The figures are
// medians: of the first runs over the rounds, of the later runs over all.
// Ours carries more work than GDAL's: the KML's positions are converted to the
// map's grid and the drawing's and grid's records become shapes on a plan.
//
// A third child writes 100 MiB of fresh memory in large pages and nothing else
// ("fresh_100MiB_*"): what a first run pays for its memory on this machine. On a
// virtual machine that hands freed memory back to its host it is dear.
// Targets: "*_ours_first_over_warm" at most 1.5; the files' GDAL ratios
// ("*_gdal_over_ours_*", GDAL's time over ours) as README states them. The load
// average is given as "loadavg": on a busy machine compare the sides of one run,
// not runs of different days.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchFiles.h"
#include "GdalReader.h"

extern char** environ;

namespace {

constexpr int kRunsPerProcess = 3;
constexpr int kRounds = 5;

struct Child {
    std::vector<benchfiles::WorkCost> runs;
    double maxRssMB = 0;
};

// Starts this executable with "--first-import work" and collects what it reports.
bool RunChild(const std::string& work, Child& out) {
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFd[1]);
    char self[] = "/proc/self/exe";
    std::string flag = "--first-import";
    std::string name = work;
    char* argv[] = {self, flag.data(), name.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFd[1]);
    if (rc != 0) {
        ::close(pipeFd[0]);
        return false;
    }
    std::string text;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) != 0;) {
        if (n < 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(pipeFd[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    out.runs.clear();
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        benchfiles::WorkCost c;
        long peakKiB = 0;
        if (std::sscanf(line.c_str(), "peak %ld", &peakKiB) == 1) out.maxRssMB = static_cast<double>(peakKiB) / 1024.0;
        else if (std::sscanf(line.c_str(), "%lf %lf %lf %ld", &c.threadCpu, &c.processCpu, &c.wall, &c.minorFaults) == 4)
            out.runs.push_back(c);
    }
    return out.runs.size() == kRunsPerProcess;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Side {
    std::vector<double> firstCpu, warmCpu, firstWall, warmWall, firstFaults, warmFaults, rss;
    void Add(const Child& c) {
        firstCpu.push_back(c.runs[0].processCpu);
        firstWall.push_back(c.runs[0].wall);
        firstFaults.push_back(static_cast<double>(c.runs[0].minorFaults));
        for (size_t i = 1; i < c.runs.size(); ++i) {
            warmCpu.push_back(c.runs[i].processCpu);
            warmWall.push_back(c.runs[i].wall);
            warmFaults.push_back(static_cast<double>(c.runs[i].minorFaults));
        }
        rss.push_back(c.maxRssMB);
    }
};

void BM_FirstImport(benchmark::State& state, const std::string& work) {
    // Made here, so that no child's first run writes the file.
    if (work == "dxf") benchfiles::DxfDrawing();
    else if (work == "kml") benchfiles::PlacemarkFile();
    else benchfiles::GridFile();
    const bool gdal = GdalReader::Get().Ready();
    double load[1] = {0};
    getloadavg(load, 1);
    Side ours, theirs, fresh;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            Child a, b, c;
            const bool oursFirst = round % 2 == 0;
            bool ok = true;
            if (oursFirst) ok = RunChild(work, a);
            if (ok && gdal) ok = RunChild("gdal-" + work, b);
            if (ok && !oursFirst) ok = RunChild(work, a);
            if (ok) ok = RunChild("fresh-memory", c);
            if (!ok) {
                state.SkipWithError("a child process failed");
                return;
            }
            ours.Add(a);
            if (gdal) theirs.Add(b);
            fresh.Add(c);
        }
    }
    auto& k = state.counters;
    k["loadavg"] = load[0];
    auto report = [&](const std::string& who, const Side& side) {
        k[who + "_first_s"] = Median(side.firstCpu);
        k[who + "_warm_s"] = Median(side.warmCpu);
        k[who + "_first_over_warm"] = Median(side.firstCpu) / Median(side.warmCpu);
        k[who + "_first_wall_s"] = Median(side.firstWall);
        k[who + "_warm_wall_s"] = Median(side.warmWall);
        k[who + "_first_faults"] = Median(side.firstFaults);
        k[who + "_warm_faults"] = Median(side.warmFaults);
        k[who + "_maxrss_MB"] = Median(side.rss);
    };
    report("ours", ours);
    // The machine's own price of fresh memory, to read the first import's extra
    // time against: a first import writes its shapes into memory the process
    // never had, the later ones into what the earlier ones gave back.
    k["fresh_100MiB_first_s"] = Median(fresh.firstCpu);
    k["fresh_100MiB_warm_s"] = Median(fresh.warmCpu);
    if (!gdal) return; // the counters say what was measured
    report("gdal", theirs);
    k["gdal_over_ours_first"] = Median(theirs.firstCpu) / Median(ours.firstCpu);
    k["gdal_over_ours_warm"] = Median(theirs.warmCpu) / Median(ours.warmCpu);
}

// GDAL reads the point file with its XYZ driver, as the regular grid it is.
BENCHMARK_CAPTURE(BM_FirstImport, dxf, std::string("dxf"))->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_FirstImport, kml, std::string("kml"))->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_FirstImport, xyz, std::string("xyz"))->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

namespace benchfiles {

// The child: the work read three times in this fresh process, one line per run.
int RunFirstImport(const std::string& work) {
    if (work.rfind("gdal-", 0) == 0 && !GdalReader::Get().Start()) return 1;
    for (int i = 0; i < kRunsPerProcess; ++i) {
        WorkCost c;
        if (!RunWork(work, c)) return 1;
        std::printf("%.6f %.6f %.6f %ld\n", c.threadCpu, c.processCpu, c.wall, c.minorFaults);
        std::fflush(stdout);
    }
    // The peak of this process's own memory (the rusage of a spawned child also
    // counts the parent's memory it started from).
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        long kib = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) std::printf("peak %ld\n", kib);
        std::fclose(f);
    }
    return 0;
}

} // namespace benchfiles
