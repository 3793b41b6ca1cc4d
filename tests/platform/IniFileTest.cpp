#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/IniFile.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

using platform::IniFile;
using testing_support::ReadAll;
using testing_support::TempHome;
using testing_support::WriteAll;

TEST(IniFile, PaddedKeysAndCaseMeet) {
    TempHome home;
    WriteAll(home.SettingsFile(),
             "[GPS1 COMUNICATION SETTINGS]\r\nPort No         =COM3\r\n  Baud Rate = 9600 \r\n[ECHOSOUNDER_OFFSETS]\r\nOffset A     =0.35\r\n");
    IniFile ini;
    EXPECT_EQ(ini.ReadString("gps1 comunication settings", "port no", ""), "COM3");
    EXPECT_EQ(ini.ReadString("GPS1 COMUNICATION SETTINGS", "Baud Rate", ""), "9600");
    EXPECT_EQ(ini.ReadString("ECHOSOUNDER_OFFSETS", "Offset A", ""), "0.35");
    // A padded writer replaces the same key instead of adding a second one.
    ini.WriteString("ECHOSOUNDER_OFFSETS", "Offset A     ", "0.40");
    IniFile again;
    EXPECT_EQ(again.ReadString("ECHOSOUNDER_OFFSETS", "OFFSET A", ""), "0.40");
    EXPECT_EQ(again.ReadSection("ECHOSOUNDER_OFFSETS").size(), 1u);
}

TEST(IniFile, ValueKinds) {
    TempHome home;
    struct Case {
        const char* stored;
        int asInt;
        bool asBool;
        double asReal;
        const char* asText;
    };
    // Defaults: int -7, bool false, real -1.5, text "def".
    const Case cases[] = {
        {"12", 12, true, 12, "12"},
        {"-3", -3, true, -3, "-3"},
        {"0", 0, false, 0, "0"},
        {"5", 5, true, 5, "5"},
        {"yes", -7, false, -1.5, "yes"},
        {"0x1F", 31, true, -1.5, "0x1F"},
        {"$1F", 31, true, -1.5, "$1F"},
        {"0x", -7, false, -1.5, "0x"},
        {"", -7, false, -1.5, ""},
        {"1E-5", -7, false, 1e-5, "1E-5"},
        {"0.35", -7, false, 0.35, "0.35"},
        {"\"quoted text\"", -7, false, -1.5, "quoted text"},
        {"'single'", -7, false, -1.5, "single"},
        {"4294967295", -7, false, 4294967295.0, "4294967295"},
    };
    for (const auto& c : cases) {
        WriteAll(home.SettingsFile(), std::string("[S]\r\nk=") + c.stored + "\r\n");
        IniFile ini;
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(ini.ReadInteger("S", "k", -7), c.asInt);
        EXPECT_EQ(ini.ReadBool("S", "k", false), c.asBool);
        EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "k", -1.5), c.asReal);
        EXPECT_EQ(ini.ReadString("S", "k", "def"), c.asText);
    }
    IniFile ini;
    EXPECT_EQ(ini.ReadString("S", "missing", "def"), "def");
    EXPECT_EQ(ini.ReadString("Missing", "k", "def"), "def");
}

TEST(IniFile, WrittenFormsReadBackByPlainReaders) {
    TempHome home;
    {
        IniFile ini;
        platform::IniUpdate batch(ini);
        ini.WriteBool("A", "flag", true);
        ini.WriteBool("A", "off", false);
        ini.WriteInteger("A", "colour", 8388608);
        ini.WriteInteger("A", "neg", -42);
        ini.WriteFloat("A", "r1", 0.1);
        ini.WriteFloat("A", "r2", 1e-5);
        ini.WriteFloat("A", "r3", 6378137.0);
        ini.WriteFloat("A", "r4", 0.0033528106647474);
        ini.WriteFloat("A", "r5", 1.5e20);
        ini.WriteFloat("A", "r6", -0.0001);
        ini.WriteString("B", "Port No         ", "COM3");
    }
    EXPECT_EQ(ReadAll(home.SettingsFile()),
              "[A]\r\nflag=1\r\noff=0\r\ncolour=8388608\r\nneg=-42\r\nr1=0.1\r\nr2=1E-5\r\nr3=6378137\r\n"
              "r4=0.0033528106647474\r\nr5=1.5E20\r\nr6=-0.0001\r\n[B]\r\nPort No=COM3\r\n");
    IniFile ini;
    EXPECT_DOUBLE_EQ(ini.ReadFloat("A", "r4", 0), 0.0033528106647474);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("A", "r2", 0), 1e-5);
}

TEST(IniFile, LineBreakInValueCannotInjectKeys) {
    TempHome home;
    IniFile ini;
    ini.WriteString("S", "Name", "Harbour\r\n[EVIL]\r\nkey=1");
    IniFile again;
    EXPECT_FALSE(again.SectionExists("EVIL"));
    EXPECT_EQ(again.ReadString("S", "Name", ""), "Harbour  [EVIL]  key=1");
}

TEST(IniFile, NewKeyGoesToTheEndOfItsSectionAndOtherLinesStay) {
    TempHome home;
    WriteAll(home.SettingsFile(), "; note\r\n[S]\r\na=1\r\n\r\n[T]\r\nb=2\r\n");
    IniFile ini;
    ini.WriteString("S", "c", "3");
    ini.WriteString("U", "d", "4");
    EXPECT_EQ(ReadAll(home.SettingsFile()), "; note\r\n[S]\r\na=1\r\nc=3\r\n\r\n[T]\r\nb=2\r\n[U]\r\nd=4\r\n");
}

TEST(IniFile, FailedWriteRaisesAndLeavesTheOldFile) {
    TempHome home;
    const std::string old = "[S]\r\na=1\r\n";
    WriteAll(home.SettingsFile(), old);
    IniFile ini;
    // A write cut off half-way (as a full disk or a crash does): the file size
    // limit stops the temporary file before it is renamed over the settings file.
    struct rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    try {
        ini.WriteString("S", "b", std::string(200, 'x'));
    } catch (const platform::SettingsWriteError& e) {
        error = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(error, "Unable to write to " + home.SettingsFile());
    EXPECT_EQ(ReadAll(home.SettingsFile()), old);

    // A settings file whose folder is gone cannot be written either.
    IniFile missing(home.Root() + "gone/Quarnel.INI");
    EXPECT_THROW(missing.WriteInteger("S", "a", 1), platform::SettingsWriteError);

    // Nor one made read-only, though its folder allows the replacing rename (and
    // root passes every permission check).
    namespace fs = std::filesystem;
    fs::permissions(home.SettingsFile(), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_THROW(ini.WriteString("S", "b", "2"), platform::SettingsWriteError);
    EXPECT_EQ(ReadAll(home.SettingsFile()), old);
    EXPECT_EQ(fs::status(home.SettingsFile()).permissions(), fs::perms::owner_read | fs::perms::group_read);
    fs::permissions(home.SettingsFile(), fs::perms::owner_write, fs::perm_options::add);
    ini.WriteString("S", "b", "2");
    EXPECT_EQ(ReadAll(home.SettingsFile()), "[S]\r\na=1\r\nb=2\r\n");
}

TEST(IniFile, LookupStopsAtTheEndOfItsSection) {
    TempHome home;
    const std::string text = "[S]\r\na=1\r\n[T]\r\nb=2\r\n[S2]\r\n";
    WriteAll(home.SettingsFile(), text);
    IniFile ini;
    EXPECT_EQ(ini.ReadString("S", "b", "none"), "none");
    EXPECT_FALSE(ini.ValueExists("S", "b"));
    EXPECT_EQ(ini.ReadSection("S"), std::vector<std::string>{"a"});
    // Writing S's own b adds it to S; T's b stays as it was.
    ini.WriteString("S", "b", "3");
    EXPECT_EQ(ReadAll(home.SettingsFile()), "[S]\r\na=1\r\nb=3\r\n[T]\r\nb=2\r\n[S2]\r\n");
    ini.DeleteKey("S", "b");
    ini.DeleteKey("S2", "b");
    EXPECT_EQ(ReadAll(home.SettingsFile()), text);
    EXPECT_EQ(IniFile().ReadString("T", "b", ""), "2");
}

TEST(IniFile, SeesEveryChangeOnDiskAndKeepsItsSnapshot) {
    TempHome home;
    // Rewritten in place with the same length, as an editor may do within one
    // tick of the file system's clock: the next object still reads the new value.
    WriteAll(home.SettingsFile(), "[S]\r\nk=1\r\n");
    EXPECT_EQ(IniFile().ReadString("S", "k", ""), "1");
    WriteAll(home.SettingsFile(), "[S]\r\nk=2\r\n");
    IniFile first;
    EXPECT_EQ(first.ReadString("S", "k", ""), "2");
    // Two objects open at once: each reads the file as it was when opened, and
    // the writes of both reach the file.
    IniFile second;
    second.WriteString("S", "k", "3");
    EXPECT_EQ(first.ReadString("S", "k", ""), "2");
    EXPECT_EQ(IniFile().ReadString("S", "k", ""), "3");
    first.WriteString("S", "other", "4");
    EXPECT_EQ(ReadAll(home.SettingsFile()), "[S]\r\nk=2\r\nother=4\r\n");
    EXPECT_EQ(second.ReadString("S", "other", "none"), "none");
    // A section erased and written again goes to the end and is found again.
    IniFile third;
    third.EraseSection("s");
    third.WriteString("S", "k", "5");
    EXPECT_EQ(IniFile().ReadString("S", "K", ""), "5");
}

// The file holds the caster's password: once written it is its owner's alone,
// also when it was made or copied readable by others.
TEST(IniFile, TheFileIsItsOwnersOnceWritten) {
    TempHome home;
    IniFile().WriteString("NTRIP", "Password", "secret");
    struct stat st{};
    ASSERT_EQ(::stat(home.SettingsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const mode_t byHand : {0640, 0644, 0666, 0400 | 0200 | 0004}) {
        ASSERT_EQ(::chmod(home.SettingsFile().c_str(), byHand), 0);
        IniFile().WriteString("NTRIP", "Password", "other");
        ASSERT_EQ(::stat(home.SettingsFile().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << std::oct << byHand;
    }
    // Its owner's own bits stay as they were.
    ASSERT_EQ(::chmod(home.SettingsFile().c_str(), 0744), 0);
    IniFile().WriteString("NTRIP", "Password", "third");
    ASSERT_EQ(::stat(home.SettingsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}
