// The translation table, its language files and the list of missing keys.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TranslationTestSupport.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "platform/Tolvextranslation.h"

#include <QByteArray>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using testing_support::ReadAll;
using testing_support::TempHome;
using testing_support::WriteAll;
using namespace translation_test;

namespace {

// Every kind of text a language file must carry unchanged: accelerator marks,
// doubled ampersands, quotes, backslashes, the five short escapes, other control
// characters, DEL, Turkish letters, a character outside the BMP, an empty text.
TranslationTable AwkwardTable() {
    return {
        {"&File", "&Dosya"},
        {"Back\\slash", "Ters\\eğik"},
        {"Ctrl\x01" "char\x1f", "x\x7f"},
        {"Quote \"q\"", "Tırnak \"t\""},
        {"Save && Exit", "Kaydet && Çık"},
        {"Tab\tNew\nLine\rFeed\fBack\b", "Sekme\tYeni\nSatır\rSayfa\fGeri\b"},
        {"Turkish", "çğıİöşüÇĞÖŞÜ"},
        {"empty", ""},
        {"zz €😀", "😀"},
    };
}

// The same table as the bytes the program writes, spelled out by hand.
std::string AwkwardFileBytes() {
    return kBom +
           "{\r\n"
           "  \"&File\": \"&Dosya\",\r\n"
           "  \"Back\\\\slash\": \"Ters\\\\eğik\",\r\n"
           "  \"Ctrl\\u0001char\\u001f\": \"x\x7f\",\r\n"
           "  \"Quote \\\"q\\\"\": \"Tırnak \\\"t\\\"\",\r\n"
           "  \"Save && Exit\": \"Kaydet && Çık\",\r\n"
           "  \"Tab\\tNew\\nLine\\rFeed\\fBack\\b\": \"Sekme\\tYeni\\nSatır\\rSayfa\\fGeri\\b\",\r\n"
           "  \"Turkish\": \"çğıİöşüÇĞÖŞÜ\",\r\n"
           "  \"empty\": \"\",\r\n"
           "  \"zz €😀\": \"😀\"\r\n"
           "}\r\n";
}

// Member names and values in file order, as Python's json module reads the
// file (empty when it refuses the file).
void PythonPairs(const std::string& path, std::vector<std::pair<std::string, std::string>>& out, std::string& err) {
    QProcess p;
    p.start("/usr/bin/python3",
            {"-c",
             "import json,sys\n"
             "d=json.load(open(sys.argv[1],encoding='utf-8-sig'))\n"
             "assert isinstance(d,dict)\n"
             "print(json.dumps(list(d.items())))",
             QString::fromStdString(path)});
    p.waitForFinished(30000);
    err = p.readAllStandardError().toStdString();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return;
    QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
    for (const auto& pair : doc.array()) {
        QJsonArray a = pair.toArray();
        out.emplace_back(a[0].toString().toStdString(), a[1].toString().toStdString());
    }
}

} // namespace

TEST(TranslationFile, SavedFileIsByteExactAndValidJson) {
    TempHome home;
    LanguagesDir(home);
    TTolvexTranslation t;
    t.SetLanguage("tr");
    for (const auto& [key, text] : AwkwardTable()) t.SetEntry("tr", key, text);
    ASSERT_TRUE(t.SaveLanguage("tr"));
    const std::string path = t.LanguageFileName("tr");
    EXPECT_EQ(ReadAll(path), AwkwardFileBytes());

    // Loaded again and saved again: the very same bytes.
    TTolvexTranslation again;
    again.SetLanguage("tr");
    EXPECT_EQ(again.Translations, AwkwardTable());
    WriteAll(path, "stale");
    ASSERT_TRUE(again.SaveLanguage("tr"));
    EXPECT_EQ(ReadAll(path), AwkwardFileBytes());

    // Qt's JSON reader agrees on every member.
    std::string bytes = ReadAll(path).substr(kBom.size());
    QJsonParseError perr{};
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(bytes), &perr);
    ASSERT_EQ(perr.error, QJsonParseError::NoError) << perr.errorString().toStdString();
    QJsonObject obj = doc.object();
    EXPECT_EQ(obj.size(), static_cast<qsizetype>(AwkwardTable().size()));
    for (const auto& [key, text] : AwkwardTable())
        EXPECT_EQ(obj.value(QString::fromStdString(key)).toString().toStdString(), text) << key;

    // So does Python's, member order included.
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string err;
    ASSERT_TRUE(testing_support::Installed("python3"));
    PythonPairs(path, pairs, err);
    ASSERT_FALSE(pairs.empty()) << err;
    const TranslationTable table = AwkwardTable();
    std::vector<std::pair<std::string, std::string>> expected(table.begin(), table.end());
    EXPECT_EQ(pairs, expected);
}

TEST(TranslationFile, ShippedTurkishFileIsCanonicalAndComplete) {
    const std::string shipped = std::string(QUARNEL_SOURCE_DIR) + "/resources/Languages/tr.json";
    std::string bytes = ReadAll(shipped);
    ASSERT_FALSE(bytes.empty());
    TranslationTable t;
    ParseLanguageJson(bytes, t);
    EXPECT_EQ(FormatLanguageJson(t), bytes); // written the way the editor would write it
    // Every text translated, and no two keys sharing a text (which would turn a
    // caption back into the wrong key).
    std::vector<std::string> texts;
    for (const auto& [key, text] : t) {
        EXPECT_FALSE(text.empty()) << key;
        texts.push_back(text);
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end());
    for (const char* key : {"File", "Translation Editor", "About Quarnel", "OK", "Realtime", "Stop", "Follow Vessel",
                            "Do Not Follow", "Connect", "Runline", "Save && Exit", "Acoustics Waterfall"})
        EXPECT_TRUE(t.count(key)) << key;
}

TEST(TranslationFile, ReaderCases) {
    struct Case {
        const char* name;
        std::string input;
        TranslationTable expected;
    };
    const std::string ff = "\xEF\xBF\xBD"; // U+FFFD
    const Case cases[] = {
        {"compact without byte-order mark", R"({"a":"b","c":"d"})", {{"a", "b"}, {"c", "d"}}},
        {"blanks of every kind", "{\n\t\"a\" : \"b\" ,\r\n \"c\":\"d\"\n}", {{"a", "b"}, {"c", "d"}}},
        {"a key twice takes its last value", R"({"a":"1","b":"x","a":"2"})", {{"a", "2"}, {"b", "x"}}},
        {"unicode escapes", R"({"u":"\u00e7\u0130 \ud83d\ude00 \/"})", {{"u", "çİ 😀 /"}}},
        {"a lone surrogate", R"({"s":"\ud800x"})", {{"s", ff + "x"}}},
        {"cut off half-way keeps what was read", R"({"a":"b","c":"d)", {{"a", "b"}}},
        {"a trailing comma", R"({"a":"b",})", {{"a", "b"}}},
        {"not an object", R"(["a","b"])", {}},
        {"other value kinds",
         R"({"n":-12.5e3,"t":true,"f":false,"z":null,"o":{"x":"}"},"arr":[1,"]"],"k":"v"})",
         {{"n", "-12.5e3"}, {"t", "true"}, {"f", "false"}, {"z", ""}, {"k", "v"}}},
        {"a broken number stops the load", R"({"a":"b","n":01x,"c":"d"})", {{"a", "b"}}},
        {"bytes that are not UTF-8", "{\"a\":\"\xff\xc3\"}", {{"a", ff + ff}}},
        {"byte-order mark and an empty object", kBom + "{}", {}},
        {"nothing at all", "", {}},
    };
    for (const auto& c : cases) {
        TranslationTable t;
        ParseLanguageJson(c.input, t);
        EXPECT_EQ(t, c.expected) << c.name;
    }
    EXPECT_EQ(FormatLanguageJson({}), kBom + "{\r\n}\r\n");
}

TEST(TranslationTable, NewFolderListsEnglishAndTurkishAndRecordsMissingKeysOnce) {
    TempHome home;
    const std::string dir = home.ProgramDir() + "Languages/";
    ASSERT_FALSE(platform::DirExists(dir));
    TTolvexTranslation t;
    EXPECT_TRUE(platform::DirExists(dir));
    EXPECT_EQ(t.LanguagesFolder, dir);
    EXPECT_EQ(t.Languages, (std::vector<std::string>{"en", "tr"}));
    EXPECT_EQ(t.CurrentLanguage, "en");
    EXPECT_EQ(t.TranslateText("Start"), "Start");
    EXPECT_FALSE(platform::FileExists(dir + "missing.log")); // English records nothing

    t.SetLanguage("tr");
    for (int i = 0; i < 10; ++i) EXPECT_EQ(t.TranslateText("Start"), "Start");
    EXPECT_EQ(t.TranslateText("Save && Exit"), "Save && Exit");
    EXPECT_EQ(t.TranslateText("Start"), "Start");
    EXPECT_EQ(ReadAll(dir + "missing.log"), "Start\r\nSave && Exit\r\n");

    // A list written by hand without a final line end still gets whole lines. The
    // list is read once per switch, so the hand-written one counts from the next.
    WriteAll(dir + "missing.log", "Alpha\r\nBeta");
    t.SetLanguage("en");
    t.SetLanguage("tr");
    t.TranslateText("Beta");
    t.TranslateText("Gamma");
    EXPECT_EQ(ReadAll(dir + "missing.log"), "Alpha\r\nBeta\r\nGamma\r\n");
}

TEST(TranslationTable, LanguageListFollowsTheFolder) {
    TempHome home;
    const std::string dir = LanguagesDir(home);
    WriteAll(dir + "de.json", "{}");
    WriteAll(dir + "tr.json", "{}");
    WriteAll(dir + "notes.txt", "");
    TTolvexTranslation t;
    ASSERT_EQ(t.Languages.size(), 3u);
    std::vector<std::string> found(t.Languages.begin(), t.Languages.begin() + 2);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"de", "tr"}));
    EXPECT_EQ(t.Languages[2], "en");

    ::unlink((dir + "de.json").c_str());
    ::unlink((dir + "tr.json").c_str());
    WriteAll(dir + "TR.json", "{}");
    t.ScanLanguages();
    EXPECT_EQ(t.Languages, (std::vector<std::string>{"TR", "en", "tr"}));
}

TEST(TranslationTable, TranslatesBothWaysAndKeepsTheLoadedTableInEnglish) {
    TempHome home;
    WriteLanguage(home, "tr", {{"Start", "Başlat"}, {"&File", "&Dosya"}, {"Blank", ""}});
    TTolvexTranslation t;
    EXPECT_EQ(t.Translations.size(), 3u); // a new object holds Turkish while it speaks English
    EXPECT_EQ(t.TranslateText("Başlat"), "Start");
    t.SetLanguage("tr");
    EXPECT_EQ(t.TranslateText("Start"), "Başlat");
    EXPECT_EQ(t.TranslateText("Başlat"), "Başlat");
    EXPECT_EQ(t.TranslateText("&File"), "&Dosya");
    EXPECT_EQ(t.TranslateText("File"), "File"); // exact lookups: marks are part of the key
    t.SetLanguage("en");
    EXPECT_EQ(t.TranslateText("Başlat"), "Start");
    EXPECT_EQ(t.TranslateText("&Dosya"), "&File");

    // An empty text counts as missing for captions but is a text for the editor.
    t.SetLanguage("tr");
    EXPECT_EQ(t.TranslateText("Blank"), "Blank");
    EXPECT_EQ(t.TranslateFor("tr", "Blank"), "");
    EXPECT_EQ(t.TranslateFor("tr", "Unknown"), "Unknown");
    EXPECT_EQ(t.TranslateFor("en", "Start"), "Start");
    std::string log = ReadAll(t.MissingLogFileName());
    EXPECT_NE(log.find("Blank\r\n"), std::string::npos);
    EXPECT_EQ(log.find("Unknown"), std::string::npos); // the editor's lookups record nothing
    ASSERT_TRUE(t.SaveLanguage("tr"));
    EXPECT_NE(ReadAll(t.LanguageFileName("tr")).find("\"Blank\": \"\""), std::string::npos);

    // Another language's text is read from its file, the current table untouched.
    WriteLanguage(home, "de", {{"Start", "Starten"}});
    EXPECT_EQ(t.TranslateFor("de", "Start"), "Starten");
    EXPECT_EQ(t.TranslateFor("de", "&File"), "&File");
    EXPECT_EQ(t.Translations.at("Start"), "Başlat");
}

TEST(TranslationTable, SharedTextTurnsIntoTheLaterKey) {
    TempHome home;
    WriteLanguage(home, "tr", {{"Close", "Kapat"}, {"Exit", "Kapat"}});
    TTolvexTranslation t;
    EXPECT_EQ(t.TranslateText("Kapat"), "Exit");
    t.SetLanguage("tr");
    EXPECT_EQ(t.TranslateText("Close"), "Kapat");
    EXPECT_EQ(t.TranslateText("Kapat"), "Kapat");
}

TEST(TranslationTable, OnlyTheCurrentLanguageIsChangedOrSaved) {
    TempHome home;
    WriteLanguage(home, "tr", {{"Start", "Başlat"}});
    WriteLanguage(home, "de", {{"Start", "Starten"}});
    TTolvexTranslation t;
    const std::string trBefore = ReadAll(t.LanguageFileName("tr"));
    t.SetEntry("en", "Start", "Go");
    t.SetEntry("tr", "Start", "Git"); // "tr" is loaded but not current
    EXPECT_EQ(t.Translations.at("Start"), "Başlat");
    EXPECT_FALSE(t.SaveLanguage("en"));
    EXPECT_FALSE(t.SaveLanguage("tr"));
    EXPECT_FALSE(platform::FileExists(t.LanguageFileName("en")));
    EXPECT_EQ(ReadAll(t.LanguageFileName("tr")), trBefore);

    t.SetLanguage("de");
    EXPECT_FALSE(t.SaveLanguage("tr"));
    EXPECT_EQ(ReadAll(t.LanguageFileName("tr")), trBefore);
    // The editor's master keys are always Turkish ones.
    EXPECT_EQ(t.GetMasterKeys(), (std::vector<std::string>{"Start"}));
}

TEST(TranslationTable, EditedEntryKeepsBothTextsTurningBackIntoTheKey) {
    TempHome home;
    WriteLanguage(home, "tr", {{"Start", "Başlat"}});
    TTolvexTranslation t;
    t.SetLanguage("tr");
    t.SetEntry("tr", "Start", "Başla");    // a caption may still show "Başlat"
    t.SetEntry("tr", "Depth", "Derinlik"); // a key the file did not have
    EXPECT_EQ(t.TranslateText("Start"), "Başla");
    EXPECT_EQ(t.TranslateText("Başlat"), "Başla");
    t.SetLanguage("en");
    EXPECT_EQ(t.TranslateText("Başlat"), "Start");
    EXPECT_EQ(t.TranslateText("Başla"), "Start");
    EXPECT_EQ(t.TranslateText("Derinlik"), "Depth");
}

TEST(TranslationTable, ReloadRereadsTheFolderAndTheCurrentFile) {
    TempHome home;
    WriteLanguage(home, "tr", {{"Start", "Başlat"}});
    TTolvexTranslation t;
    t.SetLanguage("tr");
    WriteLanguage(home, "tr", {{"Start", "Başla"}});
    WriteLanguage(home, "de", {});
    t.ReloadLanguages();
    EXPECT_EQ(t.TranslateText("Start"), "Başla");
    EXPECT_NE(std::find(t.Languages.begin(), t.Languages.end(), "de"), t.Languages.end());
}

TEST(TranslationTable, MissingListFailuresNeverStopALookupAndAreHandedUpOnce) {
    TempHome home;
    const std::string dir = LanguagesDir(home);
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scoped(&prompt);
    std::vector<std::string> told;
    {
        // Unwritable: the name leads into a folder that does not exist.
        ASSERT_EQ(::symlink((home.Root() + "nowhere/missing.log").c_str(), (dir + "missing.log").c_str()), 0);
        TTolvexTranslation t;
        t.OnMissingLogFailure = [&](const std::string& why) { told.push_back(why); };
        t.SetLanguage("tr");
        for (const char* caption : {"One", "Two", "Three"}) EXPECT_EQ(t.TranslateText(caption), caption);
        EXPECT_FALSE(t.LogMissing("Four"));
        EXPECT_EQ(told, std::vector<std::string>{"Unable to write to " + dir + "missing.log"});
        ::unlink((dir + "missing.log").c_str());
    }
    told.clear();
    {
        // Unreadable: a folder where the list should be.
        ASSERT_TRUE(platform::MakeDir(dir + "missing.log"));
        TTolvexTranslation t;
        t.OnMissingLogFailure = [&](const std::string& why) { told.push_back(why); };
        t.SetLanguage("tr");
        EXPECT_EQ(t.TranslateText("One"), "One");
        EXPECT_EQ(t.TranslateText("Two"), "Two");
        EXPECT_EQ(told, std::vector<std::string>{"Unable to read " + dir + "missing.log"});
        // Without an owner to tell, the lookups go on all the same.
        t.OnMissingLogFailure = nullptr;
        EXPECT_EQ(t.TranslateText("Three"), "Three");
    }
    EXPECT_TRUE(prompt.log.empty()); // the translation object shows nothing itself
}

TEST(TranslationTable, FailedSaveKeepsTheOldFile) {
    TempHome home;
    WriteLanguage(home, "tr", {{"Start", "Başlat"}});
    TTolvexTranslation t;
    t.SetLanguage("tr");
    const std::string before = ReadAll(t.LanguageFileName("tr"));
    t.SetEntry("tr", "Long", std::string(4000, 'x'));

    struct rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool ok = t.SaveLanguage("tr");
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadAll(t.LanguageFileName("tr")), before);
    // No temporary file left behind.
    EXPECT_EQ(QDir(QString::fromStdString(t.LanguagesFolder)).entryList(QDir::Files | QDir::Hidden),
              QStringList{"tr.json"});
}

TEST(TranslationTable, LanguageCodeNeverLeavesTheLanguagesFolder) {
    TempHome home;
    const std::string dir = LanguagesDir(home);
    WriteLanguage(home, "tr", {{"Start", "Ba\xC5\x9Fla"}});
    // Files a path in the code would reach.
    const std::string outside = home.ProgramDir() + "x.json";
    const std::string evil = FormatLanguageJson({{"Start", "EVIL"}});
    WriteAll(outside, evil);
    platform::MakeDirs(dir + "tr");
    const struct {
        const char* code;
        const char* current;
        const char* start;
    } cases[] = {
        {"tr", "tr", "Ba\xC5\x9Fla"}, {"en", "en", "Start"},         {"../x", "en", "Start"},
        {"/tmp/x", "en", "Start"},     {"tr/../../x", "en", "Start"}, {"", "en", "Start"},
        {"tr.json", "en", "Start"},    {"t r", "en", "Start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        TTolvexTranslation t;
        t.SetLanguage("de");  // from a language other than the one asked for
        t.SetLanguage(c.code);
        EXPECT_EQ(t.CurrentLanguage, c.current);
        EXPECT_EQ(t.TranslateText("Start"), c.start);
        EXPECT_EQ(t.TranslateFor(c.code, "Start"), std::string(c.code) == "tr" ? c.start : "Start");
        // The editor saves through the same object: nothing outside the folder.
        t.SetEntry(c.code, "Start", "changed");
        EXPECT_EQ(t.SaveLanguage(c.code), std::string(c.code) == "tr");
        EXPECT_EQ(ReadAll(outside), evil);
        EXPECT_FALSE(platform::FileExists(home.Root() + "x.json"));
        EXPECT_FALSE(platform::FileExists(dir + "tr/x.json"));
        WriteLanguage(home, "tr", {{"Start", "Ba\xC5\x9Fla"}});
    }
    EXPECT_EQ(SafeLanguageCode("pt-BR_2"), "pt-BR_2");
    EXPECT_EQ(SafeLanguageCode("..\\x"), "en");
}
