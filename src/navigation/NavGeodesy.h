#pragma once
// The datum and projection the map tick projects with. They are taken at each
// real-time start from the settings file's GEODETIC_PARAMETERS section, the same
// values that start writes to the day's geodesy log, so that the log always
// states the parameters in force.
#include <optional>
#include <string>

#include "survey/Geodesy.h"
#include "survey/Lambert.h"

namespace platform {
class IniFile;
}

struct NavProjected {
    double easting = 0, northing = 0;
    double convergence = 0; // degrees, added to a true heading to get the grid heading
};

class TNavGeodesy {
public:
    // Reads the parameters; on failure returns false with a reason naming the
    // first key whose text is not a usable number, and the object projects nothing.
    bool Load(const platform::IniFile& ini, std::string* why);
    bool Ready() const { return tm_.has_value() || lcc_.has_value(); }
    bool UsesLambert() const { return useLcc_; }
    void Clear();

    // WGS 84 latitude, longitude (degrees) and height (m) to the grid; nullopt when
    // the position cannot be projected.
    std::optional<NavProjected> Project(double lat, double lon, double h) const;

private:
    bool useLcc_ = false;
    std::optional<geodesy::LocalGrid> tm_;
    std::optional<geodesy::DatumShift> datum_;
    std::optional<geodesy::LambertConformalConic> lcc_;
};
