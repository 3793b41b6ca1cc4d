#pragma once
// The datum and projection the navigation tests and benchmarks project with:
// the parameters of the PROJ fixtures, Transverse Mercator on 30 degrees east,
// or the Lambert projection of the Lambert fixtures.
#include "platform/IniFile.h"

inline void WriteTestGeodesySettings(bool lambert = false) {
    platform::IniFile ini;
    const char* sec = "GEODETIC_PARAMETERS";
    const char* kv[][2] = {{"SemiMajorAxis", "6378388"},     {"InverseFlattening", "0.0033670033670033670"},
                           {"X_Rotation", "-1.2"},           {"Y_Rotation", "-0.3"},
                           {"Z_Rotation", "0.47"},           {"X_Shift", "-84.1"},
                           {"Y_Shift", "-101.8"},            {"Z_Shift", "-129.7"},
                           {"Scale_PPM", "1.05"},            {"Central_Meridian", "30"},
                           {"Reference_Latitude", "0"},      {"Scale_Factor", "0.9996"},
                           {"False_Easting", "500000"},      {"False_Northing", "0"},
                           {"Name of Datum", "ED50 test"},   {"eLCCSP1", "40"},
                           {"eLCCSP2", "42"},                {"eLCCSF", "1"},
                           {"eLCCCP", "41"},                 {"eLCCM", "29"},
                           {"eLCCFE", "500000"},             {"eLCCFN", "100000"}};
    platform::IniUpdate batch(ini);
    for (const auto& p : kv) ini.WriteString(sec, p[0], p[1]);
    ini.WriteBool(sec, "Use Projection", !lambert);
    ini.WriteBool(sec, "Use DTP", true);
    ini.WriteBool(sec, "cbUseLCCProjection", lambert);
    ini.WriteBool(sec, "cLambert1", false);
}
