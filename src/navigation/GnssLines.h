#pragma once
// What the navigation window reads from each GNSS line by itself, before the
// serial-port object parses it: gyro heading, speed over ground, the RTK antenna
// height, and whether the receiver reports a fix at all. Pure functions of the
// line text, so that they are tested without a port.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Colors.h"

namespace gnsslines {

// HDT: the heading after the first seven characters; nullopt when none is read.
std::optional<double> HdtHeading(std::string_view line);
// RMC: the speed over ground in knots, from its own field whatever the others
// hold. A line without a speed (the field empty, missing or no number, as a
// receiver without a fix sends it) gives 0: the receiver no longer gives the
// speed that was shown. nullopt only for a negative speed, which leaves the last
// one standing.
std::optional<double> RmcSpeed(std::string_view line);
// VTG: the same for the speed in knots of a VTG line (the field before "N").
std::optional<double> VtgSpeed(std::string_view line);

// GGA fields used for the RTK antenna height: the number of values the scan
// assigned (UTC time, fix quality, altitude, geoid separation, in this order).
struct GgaHeights {
    int assigned = 0;
    int quality = 0;
    double altitude = 0;
    double separation = 0;
};
GgaHeights GgaScan(std::string_view line);
// The RTK antenna height of a GGA line: altitude plus geoid separation for an RTK
// fixed solution (altitude alone when the separation is empty); nullopt for any
// other line or fix quality.
std::optional<double> RtkAntennaHeightOf(std::string_view line);

// Whether a line says anything about the fix: a GGA line with a fix quality above
// 0 and a position, or an RMC line with status "A" and a position, says Fix; a
// GGA line with quality 0 or without a position, or an RMC line with status "V"
// or without a position, says NoFix; every other line says nothing.
enum class FixReport { None, Fix, NoFix };
FixReport ReportedFix(std::string_view line);

// Colour of the fix indicator for a fix quality.
TColor FixIndicatorColor(int quality);
// Name of a fix quality in the position status line.
std::string FixName(int quality);

// Track layer of a fix quality: "track_fix", "track_float" or "track_nofix".
const char* TrackLayerName(int quality);

// XOR checksum of the characters between "$" and "*" (or the end).
int NmeaChecksum(std::string_view sentence);
// "$" + body + "*" + two upper-case hex digits.
std::string WithChecksum(std::string_view body);

} // namespace gnsslines
