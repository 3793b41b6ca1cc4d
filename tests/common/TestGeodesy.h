#pragma once
// The datum and projection the navigation tests and benchmarks project with:
// the parameters of the PROJ fixtures, Transverse Mercator on 30 degrees east,
// or the Lambert projection of the Lambert fixtures. Either saved in the settings
// file, where the settings dialog restores them when it is made, or typed into
// the dialog's fields as the operator does, unsaved.
#include "platform/IniFile.h"
#include "survey/UGPS.h"

#include <QCheckBox>
#include <QLineEdit>
#include <stdexcept>
#include <string>
#include <utility>

// One parameter: its settings key, the dialog's edit that shows it, its text.
struct TestGeodesyField {
    const char* key;
    const char* edit;
    const char* text;
};

inline constexpr TestGeodesyField kTestGeodesy[] = {
    {"SemiMajorAxis", "edSMA", "6378388"},
    {"InverseFlattening", "edIF", "0.0033670033670033670"},
    {"X_Rotation", "edRX", "-1.2"},
    {"Y_Rotation", "edRY", "-0.3"},
    {"Z_Rotation", "edRZ", "0.47"},
    {"X_Shift", "edSX", "-84.1"},
    {"Y_Shift", "edSY", "-101.8"},
    {"Z_Shift", "edSZ", "-129.7"},
    {"Scale_PPM", "edPPM", "1.05"},
    {"Central_Meridian", "edCM", "30"},
    {"Reference_Latitude", "edRL", "0"},
    {"Scale_Factor", "edSF", "0.9996"},
    {"False_Easting", "edFE", "500000"},
    {"False_Northing", "edFN", "0"},
    {"Name of Datum", "edNameOfDatum", "ED50 test"},
    {"eLCCSP1", "eLCCSP1", "40"},
    {"eLCCSP2", "eLCCSP2", "42"},
    {"eLCCSF", "eLCCSF", "1"},
    {"eLCCCP", "eLCCCP", "41"},
    {"eLCCM", "eLCCM", "29"},
    {"eLCCFE", "eLCCFE", "500000"},
    {"eLCCFN", "eLCCFN", "100000"},
};

inline void WriteTestGeodesySettings(bool lambert = false) {
    platform::IniFile ini;
    const char* sec = "GEODETIC_PARAMETERS";
    platform::IniUpdate batch(ini);
    for (const auto& p : kTestGeodesy) ini.WriteString(sec, p.key, p.text);
    ini.WriteBool(sec, "Use Projection", !lambert);
    ini.WriteBool(sec, "Use DTP", true);
    ini.WriteBool(sec, "cbUseLCCProjection", lambert);
    ini.WriteBool(sec, "cLambert1", false);
}

// Parameters other than the test's saved in the settings file: WGS 84 without a
// transformation, Transverse Mercator on 27 degrees east, Lambert about 35 north.
// Nothing the tests expect is projected with them.
inline void WriteOtherGeodesySettings() {
    WriteTestGeodesySettings();
    platform::IniFile ini;
    const char* sec = "GEODETIC_PARAMETERS";
    platform::IniUpdate batch(ini);
    for (const auto& [key, text] : {std::pair{"SemiMajorAxis", "6378137"}, {"InverseFlattening", "0.0033528106647474"},
                                    {"X_Rotation", "0"}, {"Y_Rotation", "0"}, {"Z_Rotation", "0"}, {"X_Shift", "0"},
                                    {"Y_Shift", "0"}, {"Z_Shift", "0"}, {"Scale_PPM", "0"},
                                    {"Central_Meridian", "27"}, {"Name of Datum", "WGS 84"}, {"eLCCCP", "35"},
                                    {"eLCCSP1", "34"}, {"eLCCSP2", "36"}, {"eLCCM", "33"}})
        ini.WriteString(sec, key, text);
}

// Types the same parameters into the settings dialog's fields and ticks its boxes,
// without saving anything.
inline void TypeTestGeodesy(TFGPS& dialog, bool lambert = false) {
    for (const auto& p : kTestGeodesy) {
        auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(p.edit));
        if (!edit) throw std::logic_error(std::string("the settings dialog has no edit ") + p.edit);
        edit->setText(QString::fromLatin1(p.text));
    }
    dialog.cbUseDTP->setChecked(true);
    dialog.cbUseLCCProjection->setChecked(lambert); // the dialog unticks Transverse Mercator with it
    dialog.cbUseTMProjection->setChecked(!lambert);
    dialog.cLambert1->setChecked(false);
}
