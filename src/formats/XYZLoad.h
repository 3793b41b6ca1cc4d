#pragma once
// The canvas's own point-file loader: a text file of "x y z" lines drawn as
// depth-coloured points or, when the points lie on a regular grid, as filled
// cells so that a gridded bathymetry shows as one coloured surface.
#include <string>

#include "platform/Colors.h"

class TCanvasModel;

// Colour of z on a five-colour ramp over [zMin, zMax]: red, yellow, green, cyan,
// blue, by quarters. A range of 0 or less counts as 1; z outside takes the end
// colour; a z that is not a number counts as zMin.
TColor DepthToColor(double z, double zMin, double zMax);

// Reads the point file at path and appends one shape per point on the layer (an
// id without a layer puts them on "Default"), coloured over [zMin, zMax] or, when
// both are 0, over the file's own depth range. Lines: "x y z" separated by
// blanks, tabs or commas, anything after the third value ignored; empty lines,
// lines starting with '#' or ';', lines without three finite numbers and lines
// longer than 64 KiB are skipped. True when at least one shape was added; then
// the world window is fitted to all shapes. A file that is no regular file or
// holds more than 1 GiB is refused, why (when given) saying so.
bool XYZLoad(TCanvasModel& canvas, const std::string& path, int layer, double zMin, double zMax,
             std::string* why = nullptr);
