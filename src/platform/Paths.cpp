/*
 * Finds the executable (or a path a test set), the home and data folders, and builds, splits and
 * checks '/' paths with stat, mkdir and readdir. The settings file name is derived from the
 * program path, and OneSpelling picks an existing file whose name differs only in case.
 */
#include "platform/Paths.h"

#include <dirent.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {
std::string& ProgramPathOverride() {
    static std::string p;
    return p;
}
} // namespace

std::string ProgramPath() {
    // A non-empty override wins; an empty one falls back to the kernel's link to the running
    // executable.
    if (!ProgramPathOverride().empty()) return ProgramPathOverride();
    char buf[PATH_MAX];
    // readlink writes no terminator, so the string is built from the length it returns.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./Quarnel";
    return std::string(buf, static_cast<size_t>(n));
}

void SetProgramPath(const std::string& path) { ProgramPathOverride() = path; }

std::string ProgramDir() { return ExtractFileDir(ProgramPath()) + "/"; }

std::string BesideProgram(const std::string& name) { return JoinPath(ProgramDir(), name); }

std::string HomeDir() {
    const char* h = std::getenv("HOME");
    // An unset or empty HOME gives /tmp; the trailing '/' is added only when missing.
    std::string s = (h && *h) ? h : "/tmp";
    if (s.back() != '/') s += '/';
    return s;
}

std::string DataRoot() { return HomeDir() + "QJD/"; }

std::string JoinPath(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    bool aSlash = a.back() == '/';
    bool bSlash = b.front() == '/';
    // "a/" and "/b" give "a/b"; "a" and "b" also give "a/b".
    if (aSlash && bSlash) return a + b.substr(1);
    if (aSlash || bSlash) return a + b;
    return a + "/" + b;
}

bool FileExists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool NothingAt(const std::string& path) {
    struct stat st{};
    // errno is read right after the failed stat; a denied or looping lookup counts as something
    // present.
    return ::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool DirExists(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDir(const std::string& path) {
    if (DirExists(path)) return true;
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // EEXIST passes only when what now exists is a folder, as when another process made it first.
    return ::mkdir(p.c_str(), 0777) == 0 || (errno == EEXIST && DirExists(p));
}

bool MakeDirs(const std::string& path) {
    if (path.empty()) return false;
    if (DirExists(path)) return true;
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // Parents are made first: "/a/b/c" recurses to "/a/b", then "/a"; slash 0 stops at the root.
    auto slash = p.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        if (!MakeDirs(p.substr(0, slash))) return false;
    }
    return MakeDir(p);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder: "dir.v/file" with ".INI" gives
    // "dir.v/file.INI".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ext;
    return path.substr(0, dot) + ext;
}

std::string ExtractFileName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileDir(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // "/x" yields "/", and a bare "x" yields ".".
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string SettingsFileName() { return ChangeFileExt(ProgramPath(), ".INI"); }

std::string OneSpelling(const std::string& path) {
    // An exact spelling that exists is returned without reading the folder.
    if (FileExists(path)) return path;
    const std::string dir = ExtractFileDir(path);
    const std::string name = ExtractFileName(path);
    // ASCII only: under a Turkish locale tolower('I') is not 'i'.
    auto lower = [](std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    };
    const std::string want = lower(name);
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return path;
    std::string found;
    // The first entry in directory order whose lowered name matches is taken.
    while (const dirent* e = ::readdir(d))
        if (lower(e->d_name) == want) {
            found = e->d_name;
            break;
        }
    ::closedir(d);
    // With no match the path is kept, so a new file is created under the given spelling.
    return found.empty() ? path : JoinPath(dir, found);
}

} // namespace platform
