#pragma once
// A temporary folder that plays the user's home and the program's folder for a
// benchmark, so that settings, day folders and event lines never reach the real ones.
#include <QTemporaryDir>
#include <memory>

#include "platform/DayFolders.h"
#include "platform/Paths.h"

struct BenchHome {
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    BenchHome() {
        qputenv("HOME", dir->path().toUtf8());
        platform::MakeDirs(dir->path().toStdString() + "/bin");
        platform::SetProgramPath(dir->path().toStdString() + "/bin/Quarnel");
        InitDayFolders();
    }
};
