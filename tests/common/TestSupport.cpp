/*
 * Implements the shared test helpers. TempHome swaps HOME for a fresh temporary folder, makes its
 * bin folder and sets the program path there, and its destructor clears the path and restores
 * HOME. CopyProgramInto and StartProgram put a copy of the built program in that folder and run it
 * with HOME and the working directory at the folder's root. Installed turns MissingTool's message
 * into a GoogleTest result, ReadAll and WriteAll move whole files, and FileSizeLimit lowers the
 * soft file-size limit for a scope and puts the earlier value back.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>

#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <fstream>
#include <stdexcept>

namespace testing_support {

TempHome::TempHome() {
    // Throws before HOME is touched, so a failed folder leaves the environment as it was.
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
    const char* h = std::getenv("HOME");
    // Tells an unset HOME from an empty one, so the destructor can unset it again instead of
    // setting it to "".
    hadHome_ = h != nullptr;
    if (h) oldHome_ = h;
    setenv("HOME", dir_.path().toStdString().c_str(), 1);
    // The bin folder must exist before the settings file beside the program path can be written
    // there.
    platform::MakeDirs(Root() + "bin");
    platform::SetProgramPath(Root() + "bin/Quarnel");
}

TempHome::~TempHome() {
    platform::SetProgramPath("");
    if (hadHome_) setenv("HOME", oldHome_.c_str(), 1); else unsetenv("HOME");
}

std::string TempHome::Root() const { return dir_.path().toStdString() + "/"; }
std::string TempHome::ProgramDir() const { return Root() + "bin/"; }
std::string TempHome::SettingsFile() const { return ProgramDir() + "Quarnel.INI"; }

QString CopyProgramInto(const TempHome& home) {
    const QString program = QString::fromStdString(home.ProgramDir() + "Quarnel");
    // QFile::copy does not overwrite an existing file, so a second copy into the same home returns
    // the empty string.
    if (!QFile::copy(QCoreApplication::applicationDirPath() + "/Quarnel", program)) return {};
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return program;
}

void StartProgram(QProcess& program, const QString& path, const TempHome& home, QProcessEnvironment env) {
    env.insert("HOME", QString::fromStdString(home.Root()));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QString::fromStdString(home.Root()));
    program.start(path, {});
}

::testing::AssertionResult Installed(const std::string& name) {
    const std::string missing = MissingTool(name);
    if (missing.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << missing;
}

std::string ReadAll(const std::string& path) {
    std::string s;
    // Reads at most 1 GiB, which is 1 << 30 bytes.
    platform::ReadFileBytes(path, s, nullptr, int64_t(1) << 30);
    return s;
}

void WriteAll(const std::string& path, const std::string& bytes) {
    // Truncates, so any earlier content is replaced; a failed open or write is not reported.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

FileSizeLimit::FileSizeLimit(long long bytes) {
    // The signal a write past the limit raises would end the test run.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit r {};
    getrlimit(RLIMIT_FSIZE, &r);
    // Only the soft limit is changed and the hard limit is left alone, so the lowering needs no
    // privileges and the destructor can raise it back.
    old_ = static_cast<long long>(r.rlim_cur);
    r.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &r);
}

FileSizeLimit::~FileSizeLimit() {
    struct rlimit r {};
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = static_cast<rlim_t>(old_);
    setrlimit(RLIMIT_FSIZE, &r);
}

} // namespace testing_support
