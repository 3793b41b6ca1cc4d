#pragma once
// Shared pieces of the test suite: a temporary folder that plays the user's home
// and the program's own folder, and small file helpers.
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

#include "Programs.h"

#include "platform/Clock.h"
#include "platform/Prompt.h"

namespace testing_support {

// A fresh temporary folder with HOME pointing at it and the program's path set to
// <tmp>/bin/Quarnel, so that the settings file is <tmp>/bin/Quarnel.INI and the
// day folders appear under <tmp>/QJD/. Everything is put back on destruction.
class TempHome {
public:
    TempHome();
    ~TempHome();
    std::string Root() const;        // ends in '/'
    std::string ProgramDir() const;  // <tmp>/bin/
    std::string SettingsFile() const;
    std::string Path(const std::string& rel) const { return Root() + rel; }

private:
    QTemporaryDir dir_;
    std::string oldHome_;
    bool hadHome_ = false;
};

// Lowers the largest file size this process may write (RLIMIT_FSIZE, which binds
// root as well) for the life of a scope: writes beyond it fail as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    long long old_;
};

// The built program, started as the operator starts it: a copy of it in home's
// program folder (it keeps its settings beside itself), run from home's root
// with HOME there and env's other variables. Empty when the copy failed.
QString CopyProgramInto(const TempHome& home);
void StartProgram(QProcess& program, const QString& path, const TempHome& home, QProcessEnvironment env);

// Success when the program or Python module of tests/common/Programs.h can be
// started; otherwise a failure that names it and its package. A test that starts
// one asserts this first: ASSERT_TRUE(testing_support::Installed("xdotool")).
::testing::AssertionResult Installed(const std::string& name);

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);

} // namespace testing_support
