#pragma once
// Input files of a million records that several benchmarks read, made once in
// the temporary folder and kept there for later runs; and the program's work on
// them, callable from a process with a GUI and from one without.
#include <string>

namespace benchfiles {

constexpr int kMillion = 1000000;

// A harbour-plan-sized DXF drawing: lines, light polylines, circles, arcs,
// points and texts at projected coordinates, written the way CAD programs write R2000.
const std::string& DxfDrawing();
// A KML of a million point placemarks.
const std::string& PlacemarkFile();
// A point file of a million soundings on a grid.
const std::string& GridFile();

// The program's work on them, in seconds of the thread's processor time: the KML read and converted through the
// map's datum and projection, the DXF read onto a plan, the point file read onto
// a plan, and a million positions converted to the grid. Negative on a failure.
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

// The names WorkSeconds knows.
const char* const kWorks[] = {"kml", "dxf", "xyz", "geodesy"};

} // namespace benchfiles
