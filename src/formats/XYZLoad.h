#pragma once
// The canvas's own point-file loader: a text file of "x y z" lines drawn as
// depth-coloured points or, when the points lie on a regular grid, as filled
// cells so that a gridded bathymetry shows as one coloured surface.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Colors.h"

class TCanvasModel;

namespace formats {

struct XYZPoint {
    double X = 0, Y = 0, Z = 0;
};

// The two ways of reading the lines of a point file.
enum class PointLineRules {
    // File > Import: "x y z" or "number x y z", separated by blanks, tabs or
    // commas, anything after the values ignored. Nothing for a line that does not
    // start with a digit, "-" or "+" (comments "#", ";" and "/", blank-led lines,
    // words) or does not hold three or four numbers.
    Import,
    // The canvas's own loader: an empty line and one starting with "#" or ";" are
    // skipped; every "," counts as a blank; then x, y and z, separated by blanks
    // or tabs, leading white space allowed, anything after z ignored.
    CanvasLoader,
};

// One line of a point file, without its line end, read by rules. Nothing as the
// rules say, and for a line holding a value that is not finite.
std::optional<XYZPoint> ReadPointLine(std::string_view line, PointLineRules rules);

// Calls point for every point line of the regular file (a UTF-8 byte-order mark
// before the first line is passed over; lines longer than 64 KiB are skipped) and
// returns the number of lines read, or -1 with why set when the file cannot be
// opened or read, is no regular file or holds more than 1 GiB.
long long ForEachPoint(const std::string& path, PointLineRules rules,
                       const std::function<void(const XYZPoint&)>& point, std::string* why);

} // namespace formats

// Colour of z on a five-colour ramp over [zMin, zMax]: red, yellow, green, cyan,
// blue, by quarters. A range of 0 or less counts as 1; z outside takes the end
// colour; a z that is not a number counts as zMin.
TColor DepthToColor(double z, double zMin, double zMax);

// Reads the point file at path and appends one shape per point on the layer (the
// caller's id as it is given), coloured over [zMin, zMax] or, when both are 0,
// over the file's own depth range. The lines are read by
// formats::PointLineRules::CanvasLoader. True when at least one shape was added; then
// the world window is fitted to all shapes. A file that is no regular file or
// holds more than 1 GiB is refused, why (when given) saying so.
bool XYZLoad(TCanvasModel& canvas, const std::string& path, int layer, double zMin, double zMax,
             std::string* why = nullptr);
