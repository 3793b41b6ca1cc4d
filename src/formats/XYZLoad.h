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

// One line of a point file, without its line end: "x y z" or "number x y z",
// separated by blanks, tabs or commas, anything after the values ignored. Nothing
// for a line that does not start with a digit, "-" or "+" (comments "#", ";" and
// "/", blank-led lines, words), does not hold three or four numbers, or holds a
// value that is not finite.
std::optional<XYZPoint> ReadPointLine(std::string_view line);

// Calls point for every point line of the regular file (a UTF-8 byte-order mark
// before the first line is passed over; lines longer than 64 KiB are skipped) and
// returns the number of lines read, or -1 with why set when the file cannot be
// opened or read, is no regular file or holds more than 1 GiB.
long long ForEachPoint(const std::string& path, const std::function<void(const XYZPoint&)>& point,
                       std::string* why);

} // namespace formats

// Colour of z on a five-colour ramp over [zMin, zMax]: red, yellow, green, cyan,
// blue, by quarters. A range of 0 or less counts as 1; z outside takes the end
// colour; a z that is not a number counts as zMin.
TColor DepthToColor(double z, double zMin, double zMax);

// Reads the point file at path and appends one shape per point on the layer (an
// id without a layer puts them on "Default"), coloured over [zMin, zMax] or, when
// both are 0, over the file's own depth range. The lines are read as
// formats::ReadPointLine reads them. True when at least one shape was added; then
// the world window is fitted to all shapes. A file that is no regular file or
// holds more than 1 GiB is refused, why (when given) saying so.
bool XYZLoad(TCanvasModel& canvas, const std::string& path, int layer, double zMin, double zMax,
             std::string* why = nullptr);
