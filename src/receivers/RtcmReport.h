#pragma once
// The RTCM report behind the NTRIP window's button "RTCM Parsing": the newest
// received bytes in, report lines out. A scan counts the frames by message
// number and decodes the reference station, its antenna and receiver; the
// sections then describe the station, the signals, the vessel position sent
// upstream with its distance and bearing to the base, and the message counts.
// Plain functions of their inputs, so that tests drive them without a window.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace rtcm_report {

struct ReportState {
    std::map<int, int> counts;  // message number -> frames counted
    int total = 0;
    int skipped = 0;            // candidates whose CRC-24Q failed: neither counted nor decoded

    int stationId = 0;
    int itrfYear = 0;
    bool gpsIndicator = false, glonassIndicator = false, galileoIndicator = false;
    bool physicalStation = false;
    double x = 0, y = 0, z = 0;
    bool positionValid = false;
    double latitude = 0, longitude = 0, height = 0;
    double antennaHeight = 0;

    std::string antennaDescriptor, antennaSerial;
    int setupId = 0;
    std::string receiverType, receiverFirmware, receiverSerial;

    bool gps = false, glonass = false, galileo = false, beidou = false, qzss = false, sbas = false, navic = false;
    bool gpsL1 = false, gpsL2 = false, gpsL5 = false, gloG1 = false, gloG2 = false;
    bool galE1 = false, galE5 = false, bdsB1 = false, bdsB2 = false;
};

// "GMT+hh:mm" or "GMT-hh:mm" for an offset of local time from UTC in minutes.
std::string ZoneLabel(int minutesEastOfUtc);

// Scans the bytes: a frame that starts with 0xD3, fits in the bytes and passes
// its CRC is counted and decoded, and the scan jumps past it; anything else
// moves the scan on by one byte. An implausible reference position adds a
// WARNING line to `warnings` and changes nothing.
void Scan(const uint8_t* data, size_t n, ReportState& state, std::vector<std::string>& warnings);

// Descriptor and serial bytes as shown: control bytes as "?", bytes above 0x7F
// as the Latin-1 letters (in UTF-8).
std::string ShownText(const uint8_t* bytes, size_t n);

// The position the client sends upstream.
struct Vessel {
    bool hasClient = false;
    double latitude = 0, longitude = 0, altitude = 0;
    bool manual = false;
};

// Haversine distance in metres on the sphere of radius 6 371 000 m, and the
// initial bearing in degrees clockwise from north, [0, 360).
double DistanceMetres(double lat1, double lon1, double lat2, double lon2);
double BearingDegrees(double lat1, double lon1, double lat2, double lon2);

// The sections written after the scan (station to the total line).
std::vector<std::string> SectionLines(const ReportState& state, const Vessel& vessel);

// The whole report: header (with the local time `now` and its zone offset),
// WARNING lines, sections.
struct Report {
    ReportState state;
    std::vector<std::string> lines;
};
Report MakeReport(const std::string& bytes, const platform::DateTime& now, int zoneMinutes, const Vessel& vessel);

// Whether the report's station differs from the stored base: a stored position
// of 0, 0, or a change by the watch's rule (rtcm::StationChanged).
bool BaseChanged(const ReportState& state, int storedId, double storedLatitude, double storedLongitude);

} // namespace rtcm_report
