// The one writer of whole files: links followed, groups replaced all or none, and
// the temporary files a killed save left removed again.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <QDir>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testing_support::ReadAll;
using testing_support::TempHome;
using testing_support::WriteAll;

namespace {

QStringList Entries(const std::string& folder) {
    return QDir(QString::fromStdString(folder)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
}

bool IsLink(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST(AtomicFile, ASymbolicLinkStaysAndItsTargetIsReplaced) {
    TempHome home;
    ASSERT_TRUE(MakeDirs(home.Path("drive/conf")));
    WriteAll(home.Path("drive/conf/real.INI"), "old");
    ::chmod(home.Path("drive/conf/real.INI").c_str(), 0600);
    // A relative link to a relative link: each resolved against its own folder.
    ASSERT_EQ(::symlink("conf/real.INI", home.Path("drive/hop.INI").c_str()), 0);
    ASSERT_EQ(::symlink("drive/hop.INI", home.Path("link.INI").c_str()), 0);
    // A link whose target is not there yet: the target is made.
    ASSERT_EQ(::symlink(home.Path("drive/new.txt").c_str(), home.Path("dangling.txt").c_str()), 0);
    ASSERT_EQ(::symlink("loop.b", home.Path("loop.a").c_str()), 0);
    ASSERT_EQ(::symlink("loop.a", home.Path("loop.b").c_str()), 0);

    EXPECT_TRUE(AtomicWriteFile(home.Path("link.INI"), "new"));
    EXPECT_TRUE(IsLink(home.Path("link.INI")));
    EXPECT_TRUE(IsLink(home.Path("drive/hop.INI")));
    EXPECT_EQ(ReadAll(home.Path("drive/conf/real.INI")), "new");
    struct stat st{};
    ASSERT_EQ(::stat(home.Path("drive/conf/real.INI").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "the target keeps its mode";

    EXPECT_TRUE(AtomicWriteFile(home.Path("dangling.txt"), "made"));
    EXPECT_TRUE(IsLink(home.Path("dangling.txt")));
    EXPECT_EQ(ReadAll(home.Path("drive/new.txt")), "made");

    EXPECT_FALSE(AtomicWriteFile(home.Path("loop.a"), "x"));
    EXPECT_TRUE(IsLink(home.Path("loop.a")));
    EXPECT_EQ(Entries(home.Root()).size(), 6) << Entries(home.Root()).join(' ').toStdString();
    EXPECT_EQ(Entries(home.Path("drive/conf")), QStringList{"real.INI"});
}

TEST(AtomicFile, AGroupIsReplacedWholeOrNotAtAll) {
    TempHome home;
    std::vector<FileBytes> files;
    for (const char* name : {"a.INI", "b.INI", "c.INI", "d.INI"}) {
        WriteAll(home.Path(name), std::string("old ") + name);
        files.push_back({home.Path(name), std::string("new ") + name});
    }
    // Each way the third file can fail before anything is replaced: a folder or
    // a read-only file in its place, a folder that is not there.
    const std::vector<std::pair<const char*, std::function<void()>>> faults = {
        {"folder in its place", [&] { ::unlink(files[2].path.c_str()); MakeDirs(files[2].path); }},
        {"read-only", [&] { ::chmod(files[2].path.c_str(), 0444); }},
        {"no folder", [&] { files[2].path = home.Path("gone/c.INI"); }},
    };
    for (const auto& [name, fault] : faults) {
        SCOPED_TRACE(name);
        const std::string third = files[2].path;
        fault();
        std::string failed;
        EXPECT_FALSE(AtomicWriteFiles(files, &failed));
        EXPECT_EQ(failed, files[2].path);
        for (const char* other : {"a.INI", "b.INI", "d.INI"})
            EXPECT_EQ(ReadAll(home.Path(other)), std::string("old ") + other);
        EXPECT_EQ(Entries(home.Root()).filter(QString::fromLatin1(kTemporaryMark.data(), kTemporaryMark.size())), QStringList{});
        // Put back.
        files[2].path = third;
        QDir(QString::fromStdString(third)).removeRecursively();
        ::chmod(third.c_str(), 0644);
        WriteAll(third, "old c.INI");
    }
    std::string failed;
    EXPECT_TRUE(AtomicWriteFiles(files, &failed));
    for (const FileBytes& f : files) EXPECT_EQ(ReadAll(f.path), f.bytes);
}

// Only the program's own temporary files go: the operator's files that merely
// look like temporaries, and those an older version left, stay.
TEST(AtomicFile, StaleTemporaryFilesOfItsOwnFormGoAtStart) {
    TempHome home;
    const std::string dir = home.Path("d/");
    ASSERT_TRUE(MakeDirs(dir));
    // What a save leaves when it is killed half-way.
    std::string left = dir + "Quarnel.INI";
    {
        AtomicFile f(left);
        ASSERT_TRUE(f.Write("half"));
        for (const QString& name : Entries(dir))
            if (name.startsWith("Quarnel.INI")) left = dir + name.toStdString();
        ::link(left.c_str(), (left + ".keep").c_str());
    }
    ::rename((left + ".keep").c_str(), left.c_str());
    ASSERT_TRUE(FileExists(left));
    ASSERT_TRUE(IsTemporaryName(left.substr(dir.size()))) << left;

    const std::vector<std::pair<std::string, bool>> names = {
        {"2026-01-15 0930.qjd.quarnel-tmp-000000", true},
        {"Quarnel.INI.quarnel-tmp-Ab3xZ9", true},
        {"survey.tmpbackup", false},      // the operator's own
        {"Harbour.tmp2024ab", false},
        {"readme.tmpnotes1", false},
        {"Quarnel.INI.tmpAb3xZ9", false}, // an older version's: may stay
        {".quarnel-tmp-abcdef", false},   // no name before it
        {"notes.quarnel-tmp-ABCDE", false},
        {"notes.quarnel-tmp-ABCDEFG", false},
        {"notes.quarnel-tmp-ABC-EF", false},
        {"notes.QUARNEL-TMP-ABCDEF", false},
        {"Quarnel.INI", false},
    };
    for (const auto& [name, stale] : names) WriteAll(dir + name, "x");
    ASSERT_TRUE(MakeDirs(dir + "folder.quarnel-tmp-ABCDEF"));
    ASSERT_EQ(::symlink((dir + "Quarnel.INI").c_str(), (dir + "link.quarnel-tmp-ABCDEF").c_str()), 0);

    EXPECT_EQ(RemoveStaleTemporaries(dir), 3);
    EXPECT_FALSE(FileExists(left));
    for (const auto& [name, stale] : names) EXPECT_EQ(FileExists(dir + name), !stale) << name;
    EXPECT_TRUE(QDir(QString::fromStdString(dir + "folder.quarnel-tmp-ABCDEF")).exists());
    EXPECT_TRUE(IsLink(dir + "link.quarnel-tmp-ABCDEF"));
    EXPECT_EQ(RemoveStaleTemporaries(home.Path("missing")), 0);
}

} // namespace
