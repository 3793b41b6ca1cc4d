#pragma once
// The datum and projection the navigation benchmarks project with: the test
// datum of the PROJ fixtures and Transverse Mercator on 30 degrees east.
#include "platform/IniFile.h"

inline void WriteBenchGeodesySettings() {
    platform::IniFile ini;
    platform::IniUpdate batch(ini);
    const char* kv[][2] = {{"SemiMajorAxis", "6378388"}, {"InverseFlattening", "0.0033670033670033670"},
                           {"X_Rotation", "-1.2"},       {"Y_Rotation", "-0.3"},
                           {"Z_Rotation", "0.47"},       {"X_Shift", "-84.1"},
                           {"Y_Shift", "-101.8"},        {"Z_Shift", "-129.7"},
                           {"Scale_PPM", "1.05"},        {"Central_Meridian", "30"},
                           {"Reference_Latitude", "0"},  {"Scale_Factor", "0.9996"},
                           {"False_Easting", "500000"},  {"False_Northing", "0"}};
    for (const auto& p : kv) ini.WriteString("GEODETIC_PARAMETERS", p[0], p[1]);
    ini.WriteBool("GEODETIC_PARAMETERS", "Use Projection", true);
}
