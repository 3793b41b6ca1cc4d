#pragma once
// Input files of a million records that several benchmarks read, made once in
// the temporary folder and kept there for later runs; and the program's work on
// them, callable from a process with a GUI and from one without.
#include <string>

#include <sys/resource.h>
#include <time.h>

namespace benchfiles {

constexpr int kMillion = 1000000;

// A harbour-plan-sized DXF drawing: lines, light polylines, circles, arcs,
// points and texts at projected coordinates, written the way CAD programs write R2000.
const std::string& DxfDrawing();
// A KML of a million point placemarks.
const std::string& PlacemarkFile();
// A point file of a million soundings on a grid.
const std::string& GridFile();

// What one run of a work cost, on every clock the comparisons use: processor
// time of the working thread and of the whole process, wall time, and the
// minor page faults of the thread (each one a 4 KiB page met for the first time).
struct WorkCost {
    double threadCpu = -1, processCpu = -1, wall = -1;
    long minorFaults = 0;
};

// Times one run on all the clocks at once, from its making to Stop. The
// processor time of the working thread is the figure the comparisons quote: the
// wall time on a shared machine also holds the time other processes had the core.
struct Meter {
    static double Seconds(clockid_t clock) {
        timespec ts{};
        clock_gettime(clock, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }
    static long MinorFaults() {
        rusage ru{};
        getrusage(RUSAGE_THREAD, &ru);
        return ru.ru_minflt;
    }
    double thread = Seconds(CLOCK_THREAD_CPUTIME_ID), process = Seconds(CLOCK_PROCESS_CPUTIME_ID),
           wall = Seconds(CLOCK_MONOTONIC);
    long faults = MinorFaults();
    bool Stop(WorkCost& cost) const {
        cost.threadCpu = Seconds(CLOCK_THREAD_CPUTIME_ID) - thread;
        cost.processCpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - process;
        cost.wall = Seconds(CLOCK_MONOTONIC) - wall;
        cost.minorFaults = MinorFaults() - faults;
        return true;
    }
};

// The program's work on them: the KML read and converted through the map's
// datum and projection, the DXF read onto a plan, the point file read onto a
// plan, and a million positions converted to the grid; and GDAL reading the same
// files ("gdal-kml", "gdal-dxf", "gdal-xyz": every feature with its geometry, or
// the whole grid's band). False on a failure.
bool RunWork(const std::string& name, WorkCost& cost);
// The same in seconds of the thread's processor time; negative on a failure.
double WorkSeconds(const std::string& name);
// Puts the process in the state the running program is in whenever it works:
// a plan canvas shown and just painted, which leaves the wide vector registers
// dirty. Needs the application object; the import and geodesy benchmarks call
// it before each timed run.
void PaintedGui();

// The plain side of the comparison with the GUI process: runs the work named
// on each line of the standard input and prints its seconds. Runs without an
// application object.
int RunPlainWork();

// A fresh process's side of the first-import comparison: reads the work named
// (RunWork's names) three times, printing each run's costs on a line. Runs
// without an application object.
int RunFirstImport(const std::string& work);

// The names WorkSeconds knows.
const char* const kWorks[] = {"kml", "dxf", "xyz", "geodesy"};

} // namespace benchfiles
