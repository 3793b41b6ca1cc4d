#pragma once
// The programs and Python modules that tests and benchmarks start, each with the
// Debian package tools/deps.sh installs it from. A missing one is said at once by
// name and package, instead of a test waiting out its time-outs for output that
// never comes. Header only: the benchmarks use it without GoogleTest.
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace testing_support {

// Python and its modules are Debian's (/usr/bin/python3, as the tests start it),
// whatever other python3 comes first in PATH.
inline constexpr const char* kPython = "/usr/bin/python3";

struct NeededTool {
    const char* name;    // the program, or the module for "/usr/bin/python3 -c 'import <name>'"
    const char* package; // what tools/deps.sh installs
    bool pythonModule;
};

// Every entry's package is in tools/deps.sh; a new program gets a row here and its
// package there.
inline constexpr NeededTool kNeededTools[] = {
    {"Xvfb", "xvfb", false},
    {"xdotool", "xdotool", false},
    {"xrandr", "x11-xserver-utils", false},
    {"str2str", "rtklib", false},
    {"unshare", "util-linux", false},
    {"ip", "iproute2", false},
    {"ogr2ogr", "gdal-bin", false},
    {"zlib-flate", "qpdf", false},
    {"python3", "python3", false},
    {"ezdxf", "python3-ezdxf", true},
    // Started by the sanitizers' runtime to put file and line into a report.
    {"llvm-symbolizer", "llvm", false},
};

// The program's full path, searched in PATH and then in the system folders that
// an ordinary user's PATH leaves out (ip, for one); python3 is kPython. Empty
// when it is nowhere.
inline std::string ProgramPath(const std::string& name) {
    if (name == "python3") return ::access(kPython, X_OK) == 0 ? kPython : std::string();
    std::string dirs = std::getenv("PATH") ? std::getenv("PATH") : "";
    dirs += ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
    size_t from = 0;
    while (from <= dirs.size()) {
        const size_t to = std::min(dirs.find(':', from), dirs.size());
        const std::string dir = dirs.substr(from, to - from);
        if (!dir.empty()) {
            const std::string p = dir + "/" + name;
            if (::access(p.c_str(), X_OK) == 0) return p;
        }
        from = to + 1;
    }
    return {};
}

// Empty when the program (or Python module) can be started; otherwise what to
// tell: its name and the package that brings it. A name missing from the table
// above is a fault of the test that asks.
inline std::string MissingTool(const std::string& name) {
    for (const NeededTool& t : kNeededTools) {
        if (name != t.name) continue;
        bool present = false;
        if (!t.pythonModule) {
            present = !ProgramPath(name).empty();
        } else if (::access(kPython, X_OK) == 0) {
            QProcess p;
            p.start(kPython, {"-c", QString::fromStdString("import " + name)});
            present = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        }
        if (present) return {};
        return std::string(t.pythonModule ? "the Python module " : "the program ") + name +
               " is missing: install the Debian package " + t.package + " (bash tools/deps.sh installs it)";
    }
    return name + " is not in tests/common/Programs.h: add it with its package, and the package to tools/deps.sh";
}

} // namespace testing_support
