// A whole-file save is on the disk before it replaces the old file: after a
// power cut the target is the old file or the complete new one, never an empty
// one. The sync is watched where it is made: this test program defines fsync and
// fdatasync itself, so every call of the program's code reaches them first; they
// note what is synced and pass the call on to the C library, or fail it as a
// failing disk would.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"

#include <QDir>
#include <cerrno>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Synced {
    std::string path; // the name the file had when it was synced
    int64_t size = 0;
    ino_t inode = 0;
};

// What the syncs of regular files below a folder did, and whether they fail.
struct SyncWatch {
    std::mutex m;
    std::string folder; // empty: nothing is watched
    bool fail = false;
    std::vector<Synced> synced;
};
SyncWatch& Watch() {
    static SyncWatch w;
    return w;
}

// False when the call is to fail; notes a watched regular file.
bool Note(int fd) {
    SyncWatch& w = Watch();
    std::lock_guard<std::mutex> lock(w.m);
    if (w.folder.empty()) return true;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
    char buf[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
    if (n <= 0) return true;
    const std::string path(buf, static_cast<size_t>(n));
    if (path.rfind(w.folder, 0) != 0) return true;
    if (w.fail) return false;
    w.synced.push_back({path, static_cast<int64_t>(st.st_size), st.st_ino});
    return true;
}

using SyncCall = int (*)(int);

// The C library's call of that name, run unless the watch fails it.
int Watched(int fd, const char* name) {
    const auto real = reinterpret_cast<SyncCall>(::dlsym(RTLD_NEXT, name));
    if (!Note(fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

} // namespace

extern "C" int fsync(int fd) { return Watched(fd, "fsync"); }
extern "C" int fdatasync(int fd) { return Watched(fd, "fdatasync"); }

namespace {

using testing_support::ReadAll;
using testing_support::TempHome;
using testing_support::WriteAll;

class AtomicSync : public ::testing::Test {
protected:
    TempHome home;
    void SetUp() override { Arm(false); }
    void TearDown() override {
        std::lock_guard<std::mutex> lock(Watch().m);
        Watch().folder.clear();
        Watch().fail = false;
        Watch().synced.clear();
    }
    // Syncs below the temporary home are noted, or fail when failing.
    void Arm(bool failing) {
        // The name the kernel gives the folder, as /proc shows the descriptors.
        char* real = ::realpath(home.Root().c_str(), nullptr);
        ASSERT_NE(real, nullptr);
        std::lock_guard<std::mutex> lock(Watch().m);
        Watch().folder = std::string(real) + "/";
        ::free(real);
        Watch().fail = failing;
        Watch().synced.clear();
    }
    std::vector<Synced> SyncedFiles() {
        std::lock_guard<std::mutex> lock(Watch().m);
        return Watch().synced;
    }
    QStringList Leftovers() {
        return QDir(QString::fromStdString(home.Root())).entryList(QDir::Files).filter(QStringLiteral(".tmp"));
    }
    // The real name of path's folder and path's own name.
    std::string RealName(const std::string& path) {
        char* real = ::realpath(path.substr(0, path.rfind('/')).c_str(), nullptr);
        const std::string out = std::string(real ? real : "") + path.substr(path.rfind('/'));
        ::free(real);
        return out;
    }
};

// Each writer of whole files, on a target that holds an old version.
struct Writer {
    const char* what;
    std::vector<std::string> names;                  // the files it replaces
    std::function<bool(const TempHome&)> write;      // false: it says the save failed
    std::function<std::string(int)> newBytes;        // what file i holds after a good save
};

// What file n held before the save.
std::string Old(const std::string& n) { return "[FILE]\r\nLast File Saved=old " + n + "\r\n"; }

std::vector<Writer> Writers() {
    const std::string big(300 * 1024, 'x'); // beyond any buffer a writer keeps
    return {
        {"one file", {"layout.qjd"},
         [big](const TempHome& h) { return platform::AtomicWriteFile(h.Path("layout.qjd"), "new " + big); },
         [big](int) { return "new " + big; }},
        {"a group", {"a.INI", "b.INI", "c.INI"},
         [](const TempHome& h) {
             std::vector<platform::FileBytes> files;
             for (const char* n : {"a.INI", "b.INI", "c.INI"}) files.push_back({h.Path(n), std::string("new ") + n});
             std::string failed;
             return platform::AtomicWriteFiles(files, &failed);
         },
         [](int i) { return std::string("new ") + "abc"[i] + ".INI"; }},
        {"the settings file", {"bin/Quarnel.INI"},
         [](const TempHome&) {
             try {
                 platform::IniFile().WriteString("FILE", "Last File Saved", "new");
                 return true;
             } catch (const platform::SettingsWriteError&) {
                 return false;
             }
         },
         [](int) { return std::string("[FILE]\r\nLast File Saved=new\r\n"); }},
    };
}

TEST_F(AtomicSync, ASaveThatCannotBeSyncedFailsAndKeepsTheOldFile) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.what);
        for (const std::string& n : w.names) WriteAll(home.Path(n), Old(n));
        Arm(true);
        EXPECT_FALSE(w.write(home)) << "a save that was never on the disk is reported as made";
        Arm(false);
        for (const std::string& n : w.names)
            EXPECT_TRUE(ReadAll(home.Path(n)) == Old(n)) << n << " was replaced";
        EXPECT_EQ(Leftovers(), QStringList{});
    }
}

// The new bytes are synced whole, under the temporary name, and that very file
// then becomes the target: a power cut at any moment leaves the old file or the
// whole new one.
TEST_F(AtomicSync, TheWholeNewFileIsSyncedBeforeItReplacesTheTarget) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.what);
        for (const std::string& n : w.names) WriteAll(home.Path(n), Old(n));
        Arm(false);
        ASSERT_TRUE(w.write(home));
        const std::vector<Synced> synced = SyncedFiles();
        for (size_t i = 0; i < w.names.size(); ++i) {
            const std::string target = home.Path(w.names[i]);
            const std::string bytes = ReadAll(target);
            EXPECT_TRUE(bytes == w.newBytes(static_cast<int>(i))) << target << " is not the new file";
            struct stat st{};
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            const Synced* last = nullptr;
            for (const Synced& s : synced)
                if (s.inode == st.st_ino) last = &s;
            ASSERT_NE(last, nullptr) << target << " was never synced";
            EXPECT_EQ(last->size, static_cast<int64_t>(bytes.size())) << "synced before the last write";
            EXPECT_EQ(last->path.rfind(RealName(target) + std::string(platform::kTemporaryMark), 0), 0u)
                << "synced as " << last->path << ", after it had replaced the target";
        }
    }
}

} // namespace
