#pragma once
// The translation table: captions are written in English in the windows, and a
// language file beside the program maps each English caption (the key) to the
// text shown in that language. Texts are held as UTF-8; both maps are ordered by
// the bytes of their keys, which is also the order of a saved language file.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

using TranslationTable = std::map<std::string, std::string>;

// Reads a language file's bytes (UTF-8, an optional byte-order mark, one JSON
// object of strings) into table, inserting or overwriting member by member in
// file order. Stops quietly at the first error, keeping what was read so far.
// A number, true or false yields its literal text, null an empty text; a member
// holding an object or an array is skipped.
void ParseLanguageJson(std::string_view bytes, TranslationTable& table);
// The bytes of a language file: byte-order mark, "{", one line per entry in key
// order, "}", every line ending in CR LF.
std::string FormatLanguageJson(const TranslationTable& table);
// A JSON string literal, quotes included. Control characters without a short
// escape are written as \u00XX so that every saved file stays valid JSON.
std::string JsonQuote(std::string_view text);

// A language code names a file in the languages folder, so it may hold letters,
// digits, "-" and "_" only.
bool IsLanguageCode(std::string_view code);
// The code itself when it is one, else "en" (the keys themselves).
std::string SafeLanguageCode(const std::string& code);

class TTolvexTranslation {
public:
    TTolvexTranslation();

    TranslationTable Translations;
    TranslationTable ReverseMap;
    std::string CurrentLanguage = "en";
    std::string LanguagesFolder; // ends in '/'
    std::vector<std::string> Languages;

    void ScanLanguages();
    void LoadLanguageFile(const std::string& code, TranslationTable& target) const;
    std::string TranslateText(const std::string& text);
    // A code that is no language code (IsLanguageCode) switches to "en".
    void SetLanguage(const std::string& code);
    void RebuildReverseMap();
    std::vector<std::string> GetMasterKeys() const;
    std::string TranslateFor(const std::string& code, const std::string& key) const;
    void SetEntry(const std::string& code, const std::string& key, const std::string& text);
    // True when the file was written. Nothing is written for "en" or for a
    // language that is not current; a failed write leaves the old file whole.
    bool SaveLanguage(const std::string& code);
    void ReloadLanguages();
    // Adds a key to "missing.log" once. The list is read once after each language
    // switch and followed in memory from then on. Never throws: a failure to read or write
    // the list must not stop a language switch half-way. The first failure is
    // handed to OnMissingLogFailure, once for the object's life ("Unable to read
    // <path>", "Unable to write to <path>"); nothing is shown here. False when
    // the key could not be recorded.
    bool LogMissing(const std::string& key);
    // Whoever owns the translation tells the operator; unset, a failure is passed over.
    std::function<void(const std::string& why)> OnMissingLogFailure;

    std::string LanguageFileName(const std::string& code) const { return LanguagesFolder + code + ".json"; }
    std::string MissingLogFileName() const { return LanguagesFolder + "missing.log"; }

private:
    void ReportMissingLogFailure(const std::string& what);
    bool missingLogReported_ = false;
    // The list as read after the last switch ("\n" + its lines, each ended by
    // "\n"), and whether its last line lacks a line end.
    bool missingRead_ = false;
    bool missingUnreadable_ = false;
    std::string missingText_;
    bool missingOpenEnd_ = false;
};

// The program-wide translation object; null until the navigation window makes it.
extern TTolvexTranslation* Translation;
