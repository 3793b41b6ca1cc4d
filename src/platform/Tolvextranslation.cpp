/*
 * Loads, edits and saves per-language translation tables kept as JSON files in a Languages folder
 * beside the program, and translates captions through them. A small JSON reader takes the string
 * members of the top-level object and forces keys and texts to valid UTF-8; FormatLanguageJson
 * writes a table back in a form that reader reads again. TTolvexTranslation holds the current
 * language's table and a reverse map from translated text to key, so a caption already shown
 * translated can be traced back to its key. Each method that reloads Translations from a file
 * rebuilds that map afterwards. Keys a non-English language lacks are appended once each to a
 * missing-text log, read once per switch or reload and then tracked in memory.
 */
#include "platform/Tolvextranslation.h"

#include "platform/Guard.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <dirent.h>
#include <unistd.h>

TTolvexTranslation* Translation = nullptr;

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// The largest language file taken: a full translation is well below 1 MiB.
constexpr int64_t kMaxLanguageFileBytes = int64_t(16) << 20;

// Encodes cp in one to four bytes by its range, for example 0xE9: 0xC0|(0xE9>>6)=0xC3, then
// 0x80|(0xE9&0x3F)=0xA9.
void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Length of the well-formed UTF-8 sequence at s[i], 0 when it is not one
// (overlong forms, surrogates and code points above U+10FFFF included).
size_t Utf8SequenceLength(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned c = b(i);
    if (c < 0x80) return 1;
    size_t n;
    unsigned lo = 0x80, hi = 0xBF;
    // Lead bytes 0xC0 and 0xC1 are refused because they could only start overlong two-byte forms.
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // Narrowed second-byte ranges reject overlong forms (0xE0, 0xF0), surrogates (0xED) and
        // code points above U+10FFFF (0xF4).
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string is invalid, never read past it.
    if (i + n > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; ++k)
        if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
    return n;
}

// Bytes that are not UTF-8 become U+FFFD, so that a damaged file can never make
// the program write a file that other JSON readers refuse.
std::string ValidUtf8(std::string s) {
    // First pass: when every sequence is valid, the string is returned unchanged without a copy.
    size_t i = 0;
    while (i < s.size()) {
        size_t n = Utf8SequenceLength(s, i);
        if (n == 0) break;
        i += n;
    }
    if (i == s.size()) return s;
    std::string out = s.substr(0, i);
    while (i < s.size()) {
        size_t n = Utf8SequenceLength(s, i);
        // Each invalid byte is replaced on its own, so "a", 0xFF, "b" becomes "a", U+FFFD (three
        // bytes), "b", and resynchronisation happens at the next byte.
        if (n == 0) {
            AppendUtf8(out, 0xFFFD);
            ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    return out;
}

class JsonReader {
public:
    explicit JsonReader(std::string_view s) : s_(s) {}

    // Reads one flat object of members into table; nested objects or arrays as values are skipped,
    // not entered. It stops at the first syntax error but keeps the members already stored, and a
    // repeated key overwrites the earlier one.
    void Members(TranslationTable& table) {
        SkipWs();
        if (!Take('{')) return;
        SkipWs();
        if (Take('}')) return;
        for (;;) {
            std::string key, text;
            SkipWs();
            if (!String(key)) return;
            SkipWs();
            if (!Take(':')) return;
            SkipWs();
            // Set to false only by Value for an object or array, whose key is then left out of the
            // table.
            bool keep = true;
            if (!Value(text, keep)) return;
            if (keep) table[ValidUtf8(std::move(key))] = ValidUtf8(std::move(text));
            SkipWs();
            if (Take(',')) continue;
            return; // '}' or an error: either way the load ends here
        }
    }

private:
    bool AtEnd() const { return i_ >= s_.size(); }
    bool Take(char c) {
        if (AtEnd() || s_[i_] != c) return false;
        ++i_;
        return true;
    }
    void SkipWs() {
        while (!AtEnd() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
    }
    bool Hex4(unsigned& v) {
        if (i_ + 4 > s_.size()) return false;
        v = 0;
        for (int k = 0; k < 4; ++k) {
            char c = s_[i_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
            else return false;
        }
        return true;
    }
    // Appends the unescaped content of a quoted string; raw bytes, control bytes included, pass
    // through unchanged, and an unknown escape or a missing closing quote fails.
    bool String(std::string& out) {
        if (!Take('"')) return false;
        for (;;) {
            if (AtEnd()) return false;
            char c = s_[i_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (AtEnd()) return false;
            char e = s_[i_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned cp;
                if (!Hex4(cp)) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF && i_ + 6 <= s_.size() && s_[i_] == '\\' && s_[i_ + 1] == 'u') {
                    size_t save = i_;
                    i_ += 2;
                    unsigned lo;
                    if (Hex4(lo) && lo >= 0xDC00 && lo <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else {
                        i_ = save; // a lone high surrogate; the next escape stands on its own
                    }
                }
                // A surrogate left unpaired cannot be encoded as UTF-8 and becomes U+FFFD.
                if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
                AppendUtf8(out, cp);
                break;
            }
            default:
                return false;
            }
        }
    }
    // Skips an object or array, strings inside it included.
    bool SkipContainer() {
        // Counts bracket depth from the opening bracket at i_; strings are read through String so
        // that brackets inside them are not counted.
        int depth = 0;
        while (!AtEnd()) {
            char c = s_[i_];
            if (c == '"') {
                std::string ignored;
                if (!String(ignored)) return false;
                continue;
            }
            ++i_;
            if (c == '{' || c == '[') ++depth;
            else if (c == '}' || c == ']') {
                if (--depth == 0) return true;
            }
        }
        return false;
    }
    bool Value(std::string& out, bool& keep) {
        if (AtEnd()) return false;
        char c = s_[i_];
        if (c == '"') return String(out);
        if (c == '{' || c == '[') {
            keep = false;
            return SkipContainer();
        }
        // A bare literal runs up to the next delimiter or whitespace.
        size_t start = i_;
        while (!AtEnd() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ']' && s_[i_] != ' ' && s_[i_] != '\t' &&
               s_[i_] != '\r' && s_[i_] != '\n')
            ++i_;
        std::string_view lit = s_.substr(start, i_ - start);
        // A null value stores an empty text under its key.
        if (lit == "null") return true;
        // true, false and numbers are stored as their literal text.
        if (lit == "true" || lit == "false") {
            out = lit;
            return true;
        }
        if (!IsNumber(lit)) return false;
        out = lit;
        return true;
    }
    // Checks the JSON number grammar: optional minus, digits, optional fraction, optional
    // exponent, with nothing left over, so "1." and "-" fail.
    static bool IsNumber(std::string_view t) {
        size_t k = 0;
        auto digits = [&] {
            size_t b = k;
            while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k;
            return k > b;
        };
        if (k < t.size() && t[k] == '-') ++k;
        if (!digits()) return false;
        if (k < t.size() && t[k] == '.') {
            ++k;
            if (!digits()) return false;
        }
        if (k < t.size() && (t[k] == 'e' || t[k] == 'E')) {
            ++k;
            if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
            if (!digits()) return false;
        }
        return k == t.size();
    }

    std::string_view s_;
    size_t i_ = 0;
};

// Tells a missing log, which counts as empty, from one that exists but cannot be read.
bool PathExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

} // namespace

void ParseLanguageJson(std::string_view bytes, TranslationTable& table) {
    // The leading kBom bytes that FormatLanguageJson writes are skipped before parsing.
    if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
    JsonReader(bytes).Members(table);
}

std::string JsonQuote(std::string_view text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

// Writes one member per line with CRLF endings and a comma after all but the last, which the
// reader above accepts again.
std::string FormatLanguageJson(const TranslationTable& table) {
    std::string out(kBom);
    out += "{\r\n";
    size_t n = 0;
    for (const auto& [key, text] : table) {
        out += "  ";
        out += JsonQuote(key);
        out += ": ";
        out += JsonQuote(text);
        if (++n < table.size()) out += ',';
        out += "\r\n";
    }
    out += "}\r\n";
    return out;
}

// Only letters, digits, '-' and '_' are allowed, so a code can hold no '/' or '.' and its file
// name stays inside the languages folder.
bool IsLanguageCode(std::string_view code) {
    if (code.empty()) return false;
    for (char c : code)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

// Anything that fails IsLanguageCode falls back to English.
std::string SafeLanguageCode(const std::string& code) { return IsLanguageCode(code) ? code : "en"; }

TTolvexTranslation::TTolvexTranslation() {
    LanguagesFolder = platform::BesideProgram("Languages/");
    platform::MakeDirs(LanguagesFolder); // a read-only program folder simply has no languages
    ScanLanguages();
    CurrentLanguage = "en";
    // The "tr" table is loaded although the current language is English, so ReverseMap can map its
    // texts back to their keys.
    LoadLanguageFile("tr", Translations);
    RebuildReverseMap();
}

// Lists every name ending in ".json" in directory order without checking it as a code, then adds
// "en" and "tr" when no file supplies them.
void TTolvexTranslation::ScanLanguages() {
    Languages.clear();
    if (DIR* d = ::opendir(LanguagesFolder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            constexpr std::string_view ext = ".json";
            if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
                Languages.push_back(name.substr(0, name.size() - ext.size()));
        }
        ::closedir(d);
    }
    auto has = [&](const char* code) {
        for (const auto& l : Languages)
            if (l == code) return true;
        return false;
    };
    if (!has("en")) Languages.push_back("en");
    if (!has("tr")) Languages.push_back("tr");
}

// Leaves target empty on any failure; a missing file is silent, while other refusals are reported.
void TTolvexTranslation::LoadLanguageFile(const std::string& code, TranslationTable& target) const {
    target.clear();
    if (!IsLanguageCode(code)) return;  // never a file outside the languages folder
    std::string path = LanguageFileName(code);
    std::string bytes;
    std::string why;
    if (!platform::ReadFileBytes(path, bytes, &why, kMaxLanguageFileBytes)) {
        if (!platform::IsFileMissing(why)) platform::ReportRefusedFile(why + " (the language is left untranslated)");
        return;
    }
    ParseLanguageJson(bytes, target);
}

// Text first goes through ReverseMap so a caption already showing a translation yields its key. In
// English that key is returned; otherwise an empty or absent translation is logged as missing and
// the key is shown.
std::string TTolvexTranslation::TranslateText(const std::string& text) {
    auto r = ReverseMap.find(text);
    std::string key = r != ReverseMap.end() ? r->second : text;
    if (CurrentLanguage == "en") return key;
    auto t = Translations.find(key);
    if (t != Translations.end() && !t->second.empty()) return t->second;
    LogMissing(key);
    return key;
}

void TTolvexTranslation::SetLanguage(const std::string& wanted) {
    const std::string code = SafeLanguageCode(wanted);
    if (code == CurrentLanguage) return;
    CurrentLanguage = code;
    missingRead_ = false;
    // Switching to English keeps Translations and ReverseMap, so captions still showing the old
    // language can find their keys.
    if (code != "en") {
        LoadLanguageFile(code, Translations);
        RebuildReverseMap();
    }
}

void TTolvexTranslation::RebuildReverseMap() {
    ReverseMap.clear();
    for (const auto& [key, text] : Translations)
        if (!text.empty()) ReverseMap[text] = key; // key order: a later key sharing a text wins
}

// Reads the "tr" file from disk on each call rather than using Translations.
std::vector<std::string> TTolvexTranslation::GetMasterKeys() const {
    TranslationTable tr;
    LoadLanguageFile("tr", tr);
    std::vector<std::string> keys;
    keys.reserve(tr.size());
    for (const auto& kv : tr) keys.push_back(kv.first);
    return keys;
}

// For the current language the stored text is returned even when empty; any other language is read
// from its file on every call.
std::string TTolvexTranslation::TranslateFor(const std::string& code, const std::string& key) const {
    if (code == "en" || !IsLanguageCode(code)) return key;
    if (code == CurrentLanguage) {
        auto t = Translations.find(key);
        return t != Translations.end() ? t->second : key;
    }
    TranslationTable other;
    LoadLanguageFile(code, other);
    auto t = other.find(key);
    return t != other.end() ? t->second : key;
}

void TTolvexTranslation::SetEntry(const std::string& code, const std::string& key, const std::string& text) {
    // Only the current non-English table can be edited, so the table that SaveLanguage writes is
    // the one that was changed.
    if (code == "en" || code != CurrentLanguage) return;
    Translations[key] = text;
    // Keep the reverse map current without dropping the entry of the old text:
    // captions on screen still show it until the next pass, and a switch back to
    // English must find their key.
    if (!text.empty()) {
        auto r = ReverseMap.find(text);
        // The greater key wins a shared text, matching what RebuildReverseMap would give.
        if (r == ReverseMap.end() || r->second < key) ReverseMap[text] = key;
    }
}

bool TTolvexTranslation::SaveLanguage(const std::string& code) {
    if (code == "en" || code != CurrentLanguage || !IsLanguageCode(code)) return false;
    // The whole table is rewritten through a temporary file, so a failure leaves the old language
    // file as it was.
    return platform::AtomicWriteFile(LanguageFileName(code), FormatLanguageJson(Translations));
}

void TTolvexTranslation::ReloadLanguages() {
    ScanLanguages();
    // Clearing missingRead_ makes the next missing key read the log again from disk.
    missingRead_ = false;
    if (CurrentLanguage != "en") {
        LoadLanguageFile(CurrentLanguage, Translations);
        RebuildReverseMap();
    }
}

// Returns true when the key is already in the log or has just been appended, false on a read or
// write failure.
bool TTolvexTranslation::LogMissing(const std::string& key) {
    // Compare line by line; a key that spans several lines is compared as a block.
    auto unixLines = [](std::string_view s) {
        std::string out;
        out.reserve(s.size() + 2);
        for (size_t i = 0; i < s.size(); ++i)
            if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
        return out;
    };
    const std::string path = MissingLogFileName();
    if (!missingRead_) {
        // Once per switch: a language without translations asks for every
        // caption of every window.
        missingRead_ = true;
        std::string content;
        // An unreadable log disables logging until missingRead_ is next cleared; only its first
        // failure is reported.
        missingUnreadable_ = PathExists(path) && !platform::ReadFileBytes(path, content);
        if (missingUnreadable_) {
            ReportMissingLogFailure("Unable to read " + path);
            return false;
        }
        // Wrapping the text in newlines lets one search find a key only as whole lines: a log
        // "a\r\nbc" becomes "\na\nbc\n", so key "b" searches "\nb\n" and is not found.
        missingText_ = "\n" + unixLines(content);
        if (missingText_.back() != '\n') missingText_ += '\n';
        // A log whose last line lacks a newline gets a CRLF first, so the new key does not join
        // that line.
        missingOpenEnd_ = !content.empty() && content.back() != '\n';
    }
    if (missingUnreadable_) return false;
    const std::string k = unixLines(key);
    if (missingText_.find("\n" + k + "\n") != std::string::npos) return true;

    std::string record;
    if (missingOpenEnd_) record = "\r\n";
    record += platform::ToCrLf(k + "\n");
    if (!platform::AppendRecord(path, record)) {
        ReportMissingLogFailure("Unable to write to " + path);
        return false;
    }
    missingOpenEnd_ = false;
    // The in-memory copy is kept current, so the same key is not appended twice before the next
    // reread.
    missingText_ += k + "\n";
    return true;
}

void TTolvexTranslation::ReportMissingLogFailure(const std::string& what) {
    // missingLogReported_ is set here and no method above clears it, so only the first failure
    // reaches OnMissingLogFailure.
    if (missingLogReported_) return;
    missingLogReported_ = true;
    if (OnMissingLogFailure) OnMissingLogFailure(what);
}
