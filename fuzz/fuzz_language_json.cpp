// Arbitrary bytes as a language file: the reader must never crash or loop, every
// text it keeps must be UTF-8, and what the writer makes of the table must read
// back as the same table and be written again as the very same bytes.
#include "platform/Tolvextranslation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}

bool IsUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TranslationTable table;
    ParseLanguageJson(std::string_view(reinterpret_cast<const char*>(data), size), table);
    for (const auto& [key, text] : table) Check(IsUtf8(key) && IsUtf8(text));
    const std::string written = FormatLanguageJson(table);
    TranslationTable again;
    ParseLanguageJson(written, again);
    Check(again == table);
    Check(FormatLanguageJson(again) == written);
    return 0;
}
