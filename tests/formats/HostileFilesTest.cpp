// Every reader of a file that someone else may have put in place, given what is
// not a file it can take: a FIFO without a writer, /dev/zero, a folder, a sparse
// file just past the reader's bound, and a symbolic link to each. Each is refused
// with a message naming it, before a byte is read: a FIFO would hang the read
// (the test would never return) and /dev/zero or the sparse file would fill the
// memory, so that the test simply returning is the check.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "canvas/CanvasModel.h"
#include "formats/InputFile.h"
#include "formats/LayoutFile.h"
#include "formats/Tolvexkmzloader.h"
#include "formats/XYZLoad.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"
#include "platform/TextFile.h"
#include "platform/Tolvextranslation.h"
#include "receivers/NtripProfiles.h"

namespace {

// Runs a reader on path; returns the message it gave (what it reported to the
// operator, or its own error text) and whether it took the file.
struct Outcome {
    bool took = false;
    std::string message;
};

// The texts the error display got from the refusals the readers reported.
std::string ReportedRefusal(platform::ScriptedPrompt& prompt) {
    QCoreApplication::processEvents();
    const auto errors = prompt.Texts("error");
    prompt.log.clear();
    return errors.empty() ? std::string() : errors.back().toStdString();
}

struct Reader {
    const char* what;
    std::string name;  // the file name the reader expects
    int64_t bound;
    std::string suffix;  // what the reader adds to a refusal
    std::function<Outcome(const std::string& path, platform::ScriptedPrompt& prompt)> read;
};

std::vector<Reader> Readers() {
    return {
        {"settings file", "Quarnel.INI", platform::kMaxSettingsFileBytes, " (the settings are at their defaults)",
         [](const std::string& path, platform::ScriptedPrompt& prompt) {
             platform::IniFile ini(path);
             const bool defaulted = ini.ReadString("SETTINGS", "Language", "en") == "en";
             return Outcome{!defaulted, ReportedRefusal(prompt)};
         }},
        {"language file", "de.json", int64_t(16) << 20, " (the language is left untranslated)",
         [](const std::string& path, platform::ScriptedPrompt& prompt) {
             TTolvexTranslation t;
             t.LanguagesFolder = path.substr(0, path.rfind('/') + 1);
             TranslationTable table;
             table["x"] = "y";
             t.LoadLanguageFile("de", table);
             return Outcome{!table.empty(), ReportedRefusal(prompt)};
         }},
        {"profiles file", "profiles.txt", ntrip_profiles::kMaxProfilesFileBytes, "",
         [](const std::string& path, platform::ScriptedPrompt& prompt) {
             std::vector<std::string> lines;
             const bool took = ntrip_profiles::ReadLines(path, lines);
             return Outcome{took, ReportedRefusal(prompt)};
         }},
        {"layout", "plan.qjd", layoutfile::kMaxRecordText, "",
         [](const std::string& path, platform::ScriptedPrompt&) {
             TCanvasModel canvas;
             return Outcome{CadLoad(canvas, QString::fromStdString(path)), ""};
         }},
        {"point file", "points.xyz", formats::kMaxPointFileBytes, "",
         [](const std::string& path, platform::ScriptedPrompt&) {
             TCanvasModel canvas;
             std::string why;
             const bool took = XYZLoad(canvas, path, 0, 0, 0, &why);
             return Outcome{took, why};
         }},
        {"KML file", "drawing.kml", formats::kMaxKmlFileBytes, "",
         [](const std::string& path, platform::ScriptedPrompt&) {
             TTolvexKMZLoader k;
             const bool took = k.LoadFromFile(path);
             return Outcome{took, k.LastError};
         }},
        {"KMZ archive", "drawing.kmz", TTolvexKMZLoader::kMaxInflatedBytes, "",
         [](const std::string& path, platform::ScriptedPrompt&) {
             TTolvexKMZLoader k;
             const bool took = k.LoadFromFile(path);
             return Outcome{took, k.LastError};
         }},
    };
}

TEST(HostileFiles, EveryReaderRefusesWhatIsNoFileItCanTake) {
    platform::ScriptedPrompt prompt;
    platform::SetPrompt(&prompt);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string root = dir.path().toStdString();
    int folders = 0;
    const auto folder = [&] {
        const std::string f = root + "/" + std::to_string(++folders);
        EXPECT_EQ(::mkdir(f.c_str(), 0700), 0);
        return f;
    };

    for (const Reader& r : Readers()) {
        SCOPED_TRACE(r.what);
        // The things that are not a file to take, each where the reader looks.
        const auto fifo = [&](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); };
        const auto directory = [&](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0700), 0); };
        const auto tooLarge = [&](const std::string& p) {
            const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, r.bound + 1), 0);  // sparse: no disk, no memory
            ::close(fd);
        };
        const auto zero = [&](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); };
        struct Kind {
            const char* what;
            std::function<void(const std::string&)> make;
            const char* reason;
        };
        const Kind kinds[] = {
            {"FIFO", fifo, "Not a regular file: "},
            {"/dev/zero", zero, "Not a regular file: "},
            {"folder", directory, "Not a regular file: "},
            {"past the bound", tooLarge, "File too large: "},
        };
        for (const Kind& k : kinds) {
            for (bool viaLink : {false, true}) {
                SCOPED_TRACE(std::string(k.what) + (viaLink ? " behind a symbolic link" : ""));
                const std::string path = folder() + "/" + r.name;
                if (viaLink) {
                    const std::string target = folder() + "/target";
                    k.make(target);
                    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
                } else {
                    k.make(path);
                }
                const Outcome o = r.read(path, prompt);
                EXPECT_FALSE(o.took);
                if (std::string(r.what) != "layout") {
                    // The layout's caller names the file ("Layout not read completely").
                    EXPECT_EQ(o.message, k.reason + path + r.suffix);
                }
            }
        }
        // /dev/zero by its own name, for the readers that take any name.
        if (r.name != "de.json" && r.name != "drawing.kmz") {
            const Outcome o = r.read("/dev/zero", prompt);
            EXPECT_FALSE(o.took);
            if (std::string(r.what) != "layout") {
                EXPECT_EQ(o.message, "Not a regular file: /dev/zero" + r.suffix);
            }
        }
    }
    platform::SetPrompt(nullptr);
}

// A file of exactly a reader's bound is no file too large: the readers whose
// bound a test can fill without gigabytes of memory, given a sparse file of that
// size, and the line reader of the point files at bounds around its own chunk.
TEST(HostileFiles, AFileOfExactlyTheBoundIsTaken) {
    platform::ScriptedPrompt prompt;
    platform::SetPrompt(&prompt);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int n = 0;
    for (const Reader& r : Readers()) {
        if (r.bound > platform::kMaxSettingsFileBytes) continue;
        SCOPED_TRACE(r.what);
        const std::string folder = dir.path().toStdString() + "/" + std::to_string(++n);
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        const std::string path = folder + "/" + r.name;
        for (int64_t size : {r.bound, r.bound + 1}) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, size), 0);
            ::close(fd);
            const Outcome o = r.read(path, prompt);
            EXPECT_EQ(o.message.rfind("File too large: ", 0) == 0, size > r.bound) << size << ": " << o.message;
        }
    }
    platform::SetPrompt(nullptr);

    const std::string path = dir.path().toStdString() + "/points.xyz";
    for (int64_t bound : {int64_t(0), int64_t(1), int64_t(4096), int64_t(1) << 20, (int64_t(1) << 20) + 1}) {
        for (int64_t size : {bound, bound + 1}) {
            SCOPED_TRACE("bound " + std::to_string(bound) + ", file of " + std::to_string(size));
            std::string bytes;
            for (int i = 0; static_cast<int64_t>(bytes.size()) < size; ++i) bytes += std::to_string(i) + " 2 3\n";
            bytes.resize(static_cast<size_t>(size));
            testing_support::WriteAll(path, bytes);
            std::string why;
            long long lines = 0;
            const long long got = formats::ForEachLine(path, formats::kMaxPointLine, [&](std::string_view) { ++lines; },
                                                       &why, bound);
            if (size <= bound) {
                EXPECT_EQ(got, lines) << why;
                EXPECT_EQ(got, static_cast<long long>(std::count(bytes.begin(), bytes.end(), '\n') +
                                                      (bytes.empty() || bytes.back() == '\n' ? 0 : 1)));
            } else {
                EXPECT_EQ(got, -1);
                EXPECT_EQ(why, "File too large: " + path);
            }
        }
    }
}

} // namespace
