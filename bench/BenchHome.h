#pragma once
// A temporary home for the benchmarks that run the navigation window: the day
// folders, the program's own folder and the benchmarks' datum and projection in
// the settings file.
#include <QTemporaryDir>
#include <memory>

#include "BenchGeodesy.h"
#include "platform/DayFolders.h"
#include "platform/Paths.h"

inline std::unique_ptr<QTemporaryDir> MakeSurveyHome() {
    auto home = std::make_unique<QTemporaryDir>();
    qputenv("HOME", home->path().toUtf8());
    platform::MakeDirs(home->path().toStdString() + "/bin");
    platform::SetProgramPath(home->path().toStdString() + "/bin/Quarnel");
    InitDayFolders();
    WriteBenchGeodesySettings();
    return home;
}
