#pragma once
// Texts inside DXF files: the bytes of a value turned into a string, the "\U+XXXX"
// escapes, and the inline codes of TEXT and MTEXT reduced to what a reader sees.
#include <QString>
#include <string>
#include <string_view>

namespace dxf {

// Decodes one value. Drawings of R2007 on are UTF-8; older ones are in the code
// page their header names ($DWGCODEPAGE, "ANSI_1252" when absent). A value that is
// valid UTF-8 is taken as UTF-8 (plain ASCII reads the same either way), any other
// through the code page; bytes the code page does not define become U+FFFD.
class TextDecoder {
public:
    explicit TextDecoder(const std::string& codePage = "ANSI_1252");
    ~TextDecoder();
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;
    QString Decode(std::string_view bytes);
    // Decodes through the code page alone, for callers that know the text is no UTF-8.
    QString DecodeCodePage(std::string_view bytes);

private:
    void* cd_ = nullptr; // iconv descriptor, or null for Latin-1
};

// "\U+00FC" (upper-case hex, four digits) becomes the character it names.
QString DecodeUnicodeEscapes(const QString& s);

// The plain content of an MTEXT: "\P" breaks the line, "\S1/2;" stacks to "1/2",
// "\~" is a blank, braces and the formatting codes go, "\\", "\{" and "\}" stay
// as the character, "%%d", "%%p" and "%%c" become the degree, plus-minus and
// diameter signs, caret notation ("^I") is decoded first.
QString StripMTextFormatting(const QString& s);

// The plain content of a TEXT: caret notation decoded, line ends removed, "%%d",
// "%%p" and "%%c" mapped, the stroke toggles "%%k", "%%o" and "%%u" removed;
// backslashes are ordinary characters.
QString StripTextFormatting(const QString& s);

} // namespace dxf
