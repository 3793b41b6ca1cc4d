#pragma once
// Texts the navigation window shows: the position status line, the status bar's
// position panels, and the geodesy log's start block.
#include <string>
#include <vector>

#include "platform/Clock.h"

struct GeodesyTexts;

namespace navtexts {

// "%s | Spd: %s kn | SV: %d | Ant: %s m | Tide: %s m", with " | Depth: %.2f m"
// appended when depth > 0 and withDepth.
std::string StatusLine(int fixQuality, const std::string& speedText, int satellites, double antennaHeight,
                       const std::string& tideText, bool withDepth, double depth);

// Degrees, minutes and seconds: 40°30'0.000"N (UTF-8 degree sign).
std::string DmsText(double value, bool latitude);
// Status panel 0: latitude text, ", ", longitude text.
std::string LatLonPanel(double latitude, double longitude);
// Status panel 1: "E1.50, N2.25".
std::string GridPanel(double easting, double northing);
// Status panel 1 while a current fix has no grid position: "Not projected (...)"
// with the reason: the geodetic parameters are not usable, or the position lies
// outside the projection.
std::string GridPanelNotProjected(bool parametersUsable);

// The folder above the one that holds the file, with its trailing '/'
// ("/data/proj/a.qjd" gives "/data/"); the file's own folder when there is none
// above it ("/a.qjd" gives "/").
std::string FolderAboveFile(const std::string& path);

// The geodesy log: the file's header, and one start block stating the texts the
// run's projection is built from, as they stand in the settings dialog.
std::vector<std::string> GeodesyLogHeader(const std::string& date);
std::vector<std::string> GeodesyStartBlock(const GeodesyTexts& t, const std::string& time);
// The block of a change of projection during a run, laid out as a start block:
// the parameters in force from then on, under "=== PROJECTION CHANGE: <time> ===",
// so that every row of the day can be told the grid it was projected on.
std::vector<std::string> GeodesyChangeBlock(const GeodesyTexts& t, const std::string& time);
// Appends a start block to the file (writing the header first when the file is
// new), replacing the file atomically. Throws std::runtime_error when the file
// cannot be written.
void AppendGeodesyBlock(const std::string& path, const std::string& date, const std::vector<std::string>& block);

} // namespace navtexts
