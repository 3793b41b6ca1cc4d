#pragma once
// Pieces shared by the translation tests: a language folder beside the test's
// program path and a program-wide translation object that is put back afterwards.
#include <memory>
#include <string>

#include "TestSupport.h"
#include "platform/Paths.h"
#include "platform/Tolvextranslation.h"

namespace translation_test {

inline const std::string kBom = "\xEF\xBB\xBF";

// The languages folder of a TempHome (created on demand).
inline std::string LanguagesDir(const testing_support::TempHome& home) {
    std::string d = home.ProgramDir() + "Languages/";
    platform::MakeDirs(d);
    return d;
}

// Writes a language file from "key", "text" pairs in the program's own layout.
inline void WriteLanguage(const testing_support::TempHome& home, const std::string& code, const TranslationTable& t) {
    testing_support::WriteAll(LanguagesDir(home) + code + ".json", FormatLanguageJson(t));
}

// Installs a fresh object as the program-wide `Translation` for one test.
class ScopedTranslation {
public:
    ScopedTranslation() : own_(std::make_unique<TTolvexTranslation>()), old_(Translation) { Translation = own_.get(); }
    ~ScopedTranslation() { Translation = old_; }
    TTolvexTranslation* operator->() const { return own_.get(); }
    TTolvexTranslation& operator*() const { return *own_; }
    ScopedTranslation(const ScopedTranslation&) = delete;
    ScopedTranslation& operator=(const ScopedTranslation&) = delete;

private:
    std::unique_ptr<TTolvexTranslation> own_;
    TTolvexTranslation* old_;
};

} // namespace translation_test
