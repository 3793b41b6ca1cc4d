// The translation editor window: filling, editing, saving, adding keys, reloading
// and the question before a language change drops edits.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TranslationTestSupport.h"
#include "frame/UTranslationEditor.h"
#include "platform/Prompt.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <csignal>
#include <sys/resource.h>

using platform::Answer;
using testing_support::ReadAll;
using testing_support::TempHome;
using testing_support::WriteAll;
using namespace translation_test;

namespace {

// Each test gets a fresh temporary home and scripted prompt, Turkish and German language files,
// and a translation object switched to Turkish before the editor is made and shown. Showing is
// what fills the grid. Members are destroyed in reverse order, so the editor goes before the
// translation object it reads and before the prompt scope ends.
struct EditorFixture {
    TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scopedPrompt{&prompt};
    std::unique_ptr<ScopedTranslation> tr;
    std::unique_ptr<TfTranslationEditor> ed;

    // With false, only the German file exists, so Turkish has no entries.
    explicit EditorFixture(bool withTurkish = true) {
        if (withTurkish)
            WriteLanguage(home, "tr",
                          {{"Add Key", "Anahtar Ekle"},
                           {"Edit Language:", "Düzenlenecek Dil:"},
                           {"Reload", "Yeniden Yükle"},
                           {"Save Changes", "Değişiklikleri Kaydet"},
                           {"Start", "Başlat"},
                           {"Stop", "Durdur"},
                           {"Translation Editor", "Çeviri Düzenleyici"}});
        // German translates only "Start", which lets the tests tell a translated cell from one
        // that shows its key.
        WriteLanguage(home, "de", {{"Start", "Starten"}});
        tr = std::make_unique<ScopedTranslation>();
        (*tr)->SetLanguage("tr");
        ed = std::make_unique<TfTranslationEditor>();
        ed->show();
    }

    QTableWidget* grid() const { return ed->sgTranslations; }
    // Grid coordinates: row 0 is the header.
    QString Cell(int col, int row) const {
        // Grid row r is table row r - 1; a missing item reads as an empty string.
        QTableWidgetItem* item = grid()->item(row - 1, col);
        return item ? item->text() : QString();
    }
    // Returns -1 when no key cell matches, which the ASSERT in Edit reports by name.
    int RowOf(const QString& key) const {
        for (int r = 1; r <= grid()->rowCount(); ++r)
            if (Cell(0, r) == key) return r;
        return -1;
    }
    void Edit(const QString& key, int col, const QString& text) {
        int r = RowOf(key);
        ASSERT_GT(r, 0) << key.toStdString();
        // Setting an item's text is the edit the editor sees: Modified turns true and the status
        // reads "Modified".
        grid()->item(r - 1, col)->setText(text);
    }
    void Choose(const QString& code) {
        int i = ed->cbLanguage->findText(code);
        ASSERT_GE(i, 0);
        ed->cbLanguage->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, so the signal is sent by hand, as a user's
        // choice would send it.
        Q_EMIT ed->cbLanguage->activated(i);
    }
    // The path comes from the translation object, so it always matches the file the editor writes.
    std::string TrFile() const { return ReadAll((*tr)->LanguageFileName("tr")); }
    std::string Status() const { return ed->LabelStatus->text().toStdString(); }
};

} // namespace

TEST(TranslationEditor, ShowingFillsTheGridAndTranslatesItsOwnCaptions) {
    EditorFixture f;
    EXPECT_EQ(f.ed->windowTitle(), "Çeviri Düzenleyici");
    EXPECT_EQ(f.ed->LabelLanguage->text(), "Düzenlenecek Dil:");
    EXPECT_EQ(f.ed->btReload->text(), "Yeniden Yükle");
    EXPECT_EQ(f.ed->btSave->text(), "Değişiklikleri Kaydet");
    EXPECT_EQ(f.ed->btAddKey->text(), "Anahtar Ekle");
    EXPECT_EQ(f.ed->width(), 750);
    EXPECT_EQ(f.ed->height(), 450);

    ASSERT_EQ(f.ed->cbLanguage->count(), static_cast<int>((*f.tr)->Languages.size()));
    EXPECT_EQ(f.ed->cbLanguage->currentText(), "tr");
    EXPECT_EQ(f.ed->cbLanguage->width(), 80);
    EXPECT_FALSE(f.ed->cbLanguage->isEditable());

    QStringList headers;
    for (int c = 0; c < f.grid()->columnCount(); ++c) headers << f.grid()->horizontalHeaderItem(c)->text();
    // The third column's header is the language code of the language being edited.
    EXPECT_EQ(headers, (QStringList{"Key", "English", "tr"}));
    EXPECT_EQ(f.grid()->columnWidth(0), 200);
    EXPECT_EQ(f.grid()->columnWidth(1), 250);
    EXPECT_EQ(f.grid()->columnWidth(2), 250);
    ASSERT_EQ(f.grid()->rowCount(), 7);
    // Rows follow key order: "Add Key" first, "Translation Editor" last of the seven.
    EXPECT_EQ(f.Cell(0, 1), "Add Key"); // key order
    EXPECT_EQ(f.Cell(0, 7), "Translation Editor");
    EXPECT_EQ(f.Cell(1, 5), "Start");
    EXPECT_EQ(f.Cell(2, 5), "Başlat");
    // Key cells cannot be edited; translation cells can.
    EXPECT_FALSE(f.grid()->item(0, 0)->flags() & Qt::ItemIsEditable); // keys are fixed
    EXPECT_TRUE(f.grid()->item(0, 2)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(f.ed->Modified);
    EXPECT_EQ(f.Status(), "");

    // Closing and showing again drops unsaved edits.
    f.Edit("Start", 2, "Başla");
    EXPECT_TRUE(f.ed->Modified);
    EXPECT_EQ(f.Status(), "Modified");
    // Showing again refills from the files, so the saved "Başlat" returns without any question.
    f.ed->hide();
    f.ed->show();
    EXPECT_EQ(f.Cell(2, f.RowOf("Start")), "Başlat");
    EXPECT_FALSE(f.ed->Modified);
    EXPECT_TRUE(f.prompt.log.empty());
}

TEST(TranslationEditor, SaveWritesTheCurrentLanguageAndKeepsCaptionsReversible) {
    EditorFixture f;
    f.Edit("Start", 2, "Başla");
    // An edit to the English column is neither written nor added to Translations.
    f.Edit("Stop", 1, "Halt"); // the English column is never stored
    f.ed->btSave->click();
    EXPECT_EQ(f.Status(), "Saved!");
    EXPECT_FALSE(f.ed->Modified);
    const std::string file = f.TrFile();
    // Members are written with a two-space indent and CR LF line ends.
    EXPECT_NE(file.find("  \"Start\": \"Başla\",\r\n"), std::string::npos);
    EXPECT_EQ(file.find("Halt"), std::string::npos);
    EXPECT_EQ((*f.tr)->Translations.count("Halt"), 0u);

    // Captions still showing the old text, and those showing the new one, both
    // turn back into the key when the program switches to English.
    (*f.tr)->SetLanguage("en");
    // After switching to English, both the old and the new Turkish caption map back to the key
    // "Start".
    EXPECT_EQ((*f.tr)->TranslateText("Başlat"), "Start");
    EXPECT_EQ((*f.tr)->TranslateText("Başla"), "Start");
}

TEST(TranslationEditor, LanguageChangeAsksBeforeDroppingEdits) {
    struct Case {
        Answer answer;
        bool trWritten;
        const char* gridLanguage;
        bool modified;
    };
    // Yes saves Turkish and then loads German. No drops the edit and loads German. Cancel keeps
    // the Turkish grid and its edit, though the combo already shows "de".
    const Case cases[] = {
        {Answer::Yes, true, "de", false},
        {Answer::No, false, "de", false},
        {Answer::Cancel, false, "tr", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        EditorFixture f;
        const std::string before = f.TrFile();
        f.Edit("Start", 2, "Başla");
        // One scripted answer serves the single question.
        f.prompt.answers = {c.answer};
        f.Choose("de");
        ASSERT_EQ(f.prompt.Texts("ask"), (std::vector<QString>{"Do you want to save changes?"}));
        EXPECT_EQ(f.TrFile() != before, c.trWritten);
        EXPECT_EQ(f.ed->GridLanguage(), c.gridLanguage);
        EXPECT_EQ(f.ed->Modified, c.modified);
        EXPECT_EQ(f.ed->cbLanguage->currentText(), "de");
        if (c.modified) {
            // After Cancel, a save still writes the grid's language, Turkish, even though the
            // combo shows German.
            EXPECT_EQ(f.Cell(2, f.RowOf("Start")), "Başla");
            // A later save still writes the grid's language, Turkish.
            f.ed->btSave->click();
            EXPECT_EQ(f.Status(), "Saved!");
            EXPECT_NE(f.TrFile().find("\"Başla\""), std::string::npos);
        } else {
            EXPECT_EQ(f.grid()->horizontalHeaderItem(2)->text(), "de");
            // German has "Start" translated; "Stop" has no German entry and shows its key.
            EXPECT_EQ(f.Cell(2, f.RowOf("Start")), "Starten");
            EXPECT_EQ(f.Cell(2, f.RowOf("Stop")), "Stop");
            EXPECT_EQ(f.Status(), "");
        }
    }
    // No edits, no question.
    EditorFixture f;
    f.Choose("de");
    EXPECT_TRUE(f.prompt.log.empty());
    EXPECT_EQ(f.ed->GridLanguage(), "de");
}

TEST(TranslationEditor, NothingSavedIsNeverReportedAsSaved) {
    EditorFixture f;
    const std::string trBefore = f.TrFile();
    const std::string deBefore = ReadAll((*f.tr)->LanguageFileName("de"));
    // The grid is on German while the program stays on Turkish. The save below then writes neither
    // file, keeps Modified, and the status contains "Nothing saved".
    f.Choose("de"); // "tr" stays the program's language
    f.Edit("Start", 2, "Beginnen");
    f.ed->btSave->click();
    EXPECT_NE(f.Status(), "Saved!");
    EXPECT_NE(f.Status().find("Nothing saved"), std::string::npos);
    EXPECT_TRUE(f.ed->Modified);
    EXPECT_EQ(f.TrFile(), trBefore);
    EXPECT_EQ(ReadAll((*f.tr)->LanguageFileName("de")), deBefore);

    // "Yes, save" that cannot save keeps the edits on screen.
    f.prompt.answers = {Answer::Yes};
    f.Choose("tr");
    EXPECT_EQ(f.ed->GridLanguage(), "de");
    EXPECT_EQ(f.Cell(2, f.RowOf("Start")), "Beginnen");
    EXPECT_TRUE(f.ed->Modified);

    // No drops the edits and loads English. Saving English then creates no en file.
    f.prompt.answers = {Answer::No};
    f.Choose("en");
    EXPECT_EQ(f.ed->GridLanguage(), "en");
    f.Edit("Start", 2, "Begin");
    f.ed->btSave->click();
    EXPECT_NE(f.Status(), "Saved!");
    EXPECT_FALSE(platform::FileExists((*f.tr)->LanguageFileName("en")));
}

TEST(TranslationEditor, FailedWriteSaysSoAndKeepsTheOldFile) {
    EditorFixture f;
    const std::string before = f.TrFile();
    // A 4000-character value makes the file far larger than the 64-byte limit set below.
    f.Edit("Start", 2, std::string(4000, 'x').c_str());

    struct rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // SIGXFSZ is ignored so that writing past the limit fails as an error instead of ending the
    // process. The limit and the handler are restored right after the click, before any check
    // runs.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    f.ed->btSave->click();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(f.Status(), "Save failed!");
    EXPECT_TRUE(f.ed->Modified);
    // The failed write leaves the old file as it was, and the prompt names the path.
    EXPECT_EQ(f.TrFile(), before);
    EXPECT_EQ(f.prompt.Texts("error"),
              (std::vector<QString>{QString::fromStdString("Unable to write to " + (*f.tr)->LanguageFileName("tr"))}));
}

TEST(TranslationEditor, AddKeyTrimsRefusesDuplicatesAndIsSavedEmpty) {
    EditorFixture f;
    // The key is trimmed, the English cell copies it, the Turkish cell starts empty, and the input
    // is cleared.
    f.ed->edNewKey->setText("  Speed  ");
    f.ed->btAddKey->click();
    const int last = f.grid()->rowCount();
    EXPECT_EQ(last, 8);
    EXPECT_EQ(f.Cell(0, last), "Speed");
    EXPECT_EQ(f.Cell(1, last), "Speed");
    EXPECT_EQ(f.Cell(2, last), "");
    EXPECT_EQ(f.ed->edNewKey->text(), "");
    EXPECT_TRUE(f.ed->Modified);
    EXPECT_EQ(f.Status(), "Key added - don't forget to save");

    f.ed->edNewKey->setText("Speed");
    f.ed->btAddKey->click();
    EXPECT_EQ(f.Status(), "Key already exists");
    EXPECT_EQ(f.grid()->rowCount(), 8);

    f.ed->edNewKey->setText(" \t\x01 ");
    f.ed->btAddKey->click();
    // Blanks around a control character add no row.
    EXPECT_EQ(f.grid()->rowCount(), 8);
    EXPECT_EQ(f.Status(), "Key already exists");

    EXPECT_EQ((*f.tr)->Translations.count("Speed"), 0u); // only a save stores it
    f.ed->btSave->click();
    // The new key is stored with an empty value.
    EXPECT_NE(f.TrFile().find("  \"Speed\": \"\",\r\n"), std::string::npos);
}

TEST(TranslationEditor, ReloadRereadsFilesAndDropsEdits) {
    EditorFixture f;
    f.Edit("Start", 2, "Başla");
    // The files change under the open editor. Reload rereads them without asking, drops the edit,
    // lists the new fr language, and updates Translations with "Zoom".
    WriteLanguage(f.home, "tr", {{"Start", "Harekete Geç"}, {"Zoom", "Yakınlaştırma"}});
    WriteAll(LanguagesDir(f.home) + "fr.json", "{}");
    f.ed->btReload->click();
    EXPECT_TRUE(f.prompt.log.empty());
    EXPECT_EQ(f.Status(), "Reloaded");
    EXPECT_FALSE(f.ed->Modified);
    EXPECT_EQ(f.grid()->rowCount(), 2);
    EXPECT_EQ(f.Cell(2, f.RowOf("Start")), "Harekete Geç");
    EXPECT_GE(f.ed->cbLanguage->findText("fr"), 0);
    EXPECT_EQ(f.ed->cbLanguage->currentText(), "tr");
    EXPECT_EQ((*f.tr)->TranslateText("Zoom"), "Yakınlaştırma");
}

TEST(TranslationEditor, WithoutTurkishFileOneEmptyRowThatIsNoEntry) {
    // With no Turkish file the grid keeps one empty row, and that row is not written on save.
    EditorFixture f(false);
    ASSERT_EQ(f.grid()->rowCount(), 1);
    EXPECT_EQ(f.Cell(0, 1), "");
    f.ed->edNewKey->setText("Depth");
    f.ed->btAddKey->click();
    f.Edit("Depth", 2, "Derinlik");
    f.ed->btSave->click();
    EXPECT_EQ(f.Status(), "Saved!");
    // The exact bytes are a byte-order mark, braces on their own lines, CR LF everywhere, and no
    // comma after the last member.
    EXPECT_EQ(f.TrFile(), kBom + "{\r\n  \"Depth\": \"Derinlik\"\r\n}\r\n");
}

// Without a translation object the editor shows its English captions, an empty combo and one row.
// Save and Reload do nothing and set no status. The global is restored afterwards.
TEST(TranslationEditor, WithoutTranslationObjectShowsNothingAndDoesNothing) {
    TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scoped(&prompt);
    TTolvexTranslation* old = Translation;
    Translation = nullptr;
    {
        TfTranslationEditor ed;
        ed.show();
        EXPECT_EQ(ed.windowTitle(), "Translation Editor");
        EXPECT_EQ(ed.cbLanguage->count(), 0);
        EXPECT_EQ(ed.sgTranslations->rowCount(), 1);
        ed.btSave->click();
        ed.btReload->click();
        EXPECT_EQ(ed.LabelStatus->text(), "");
    }
    Translation = old;
    EXPECT_TRUE(prompt.log.empty());
}

namespace {

// The shipped file's form as the editor's save writes it, told as the first
// place that differs: the byte-order mark, CR LF after every line, one member per
// line between "{" and "}", and the keys in the save's order (that of the
// table, std::map<std::string>: byte by byte, unsigned, so "Z" before "a" and
// "Ç" after both; no locale takes part).
std::string FormProblem(const std::string& bytes) {
    // Returns an empty string when the form is right, otherwise the first problem found.
    if (bytes.compare(0, kBom.size(), kBom) != 0) return "no byte-order mark";
    std::vector<std::string> lines;
    for (size_t at = kBom.size(); at < bytes.size();) {
        const size_t lf = bytes.find('\n', at);
        if (lf == std::string::npos || lf == at || bytes[lf - 1] != '\r')
            return "line " + std::to_string(lines.size() + 1) + " does not end with CR LF";
        // Lines are stored without their CR, so the braces compare exactly.
        lines.push_back(bytes.substr(at, lf - 1 - at));
        at = lf + 1;
    }
    if (lines.size() < 2 || lines.front() != "{" || lines.back() != "}") return "not one object of one member a line";
    std::string previous;
    // Every line between the braces must parse as exactly one member once a trailing comma is
    // dropped.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        std::string member = lines[i];
        if (!member.empty() && member.back() == ',') member.pop_back();
        TranslationTable one;
        ParseLanguageJson("{" + member + "}", one);
        if (one.size() != 1) return "line " + std::to_string(i + 1) + " is not one member";
        const std::string& key = one.begin()->first;
        // Keys must be strictly increasing, so a repeated key is reported as coming after itself.
        if (i > 1 && !(previous < key))
            return "line " + std::to_string(i + 1) + ": \"" + key + "\" comes after \"" + previous + "\"";
        previous = key;
    }
    return {};
}

} // namespace

// The shipped file must pass the form check, and saving it unchanged in the editor must write the
// same bytes again.
TEST(TranslationEditor, ShippedTurkishFileIsWhatTheEditorsSaveWrites) {
    const std::string shipped = ReadAll(std::string(QUARNEL_SOURCE_DIR) + "/resources/Languages/tr.json");
    ASSERT_FALSE(shipped.empty());
    EXPECT_EQ(FormProblem(shipped), "");

    // The editor, opened on the shipped file and saved unchanged, writes it again
    // byte for byte.
    TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scopedPrompt{&prompt};
    WriteAll(LanguagesDir(home) + "tr.json", shipped);
    ScopedTranslation tr;
    tr->SetLanguage("tr");
    TfTranslationEditor ed;
    ed.show();
    // More than one row shows that the file was read into real keys, not the single empty row.
    ASSERT_GT(ed.sgTranslations->rowCount(), 1);
    ed.btSave->click();
    EXPECT_EQ(ed.LabelStatus->text().toStdString(), "Saved!");
    EXPECT_TRUE(ReadAll(tr->LanguageFileName("tr")) == shipped) << "the shipped file is not as the editor saves it";
    EXPECT_TRUE(prompt.log.empty());
}

TEST(TranslationEditor, TheFormCheckNamesTheFirstSlip) {
    // "Zoom", "about" and "Çık" are in byte order: capital letters before small ones, and the
    // multi-byte Ç after both.
    const std::string good = kBom + "{\r\n  \"Add\": \"Ekle\",\r\n  \"Zoom\": \"Yakınlaştır\",\r\n"
                                    "  \"about\": \"hakkında\",\r\n  \"Çık\": \"x\"\r\n}\r\n";
    ASSERT_EQ(FormProblem(good), "");
    const std::pair<std::string, std::string> slips[] = {
        {good.substr(kBom.size()), "no byte-order mark"},
        {kBom + "{\r\n  \"Add\": \"Ekle\",\n  \"Zoom\": \"x\"\r\n}\r\n", "line 2 does not end with CR LF"},
        {kBom + "{\r\n  \"Add\": \"Ekle\"\r\n}", "line 3 does not end with CR LF"},
        {kBom + "{\r\n  \"Zoom\": \"x\",\r\n  \"Add\": \"Ekle\"\r\n}\r\n", "line 3: \"Add\" comes after \"Zoom\""},
        {kBom + "{\r\n  \"about\": \"x\",\r\n  \"Zoom\": \"y\"\r\n}\r\n", "line 3: \"Zoom\" comes after \"about\""},
        {kBom + "{\r\n  \"Add\": \"x\",\r\n  \"Add\": \"y\"\r\n}\r\n", "line 3: \"Add\" comes after \"Add\""},
    };
    for (const auto& [bytes, problem] : slips) EXPECT_EQ(FormProblem(bytes), problem) << bytes;
}
