// Decoding and plain-text rules of DXF text values. The MTEXT and TEXT rules
// follow the reading of the common open DXF libraries, so that a drawing's texts
// read the same here as in the tools a surveyor checks a drawing with.
#include "formats/DXFText.h"

#include <QList>
#include <QStringDecoder>
#include <iconv.h>

#include <cctype>
#include <string>
#include <vector>

namespace dxf {

namespace {

// "ANSI_1254" -> "CP1254", "DOS850" -> "CP850"; anything else -> "".
std::string IconvName(const std::string& codePage) {
    // The prefix test uses an upper-cased copy, so "ansi_1254" and "Dos850" are recognised too.
    std::string up;
    for (char c : codePage) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string digits;
    for (const char* prefix : {"ANSI_", "DOS"}) {
        if (up.rfind(prefix, 0) == 0) {
            digits = up.substr(std::char_traits<char>::length(prefix));
            break;
        }
    }
    // One to five decimal digits must follow the prefix. "ANSI_" alone or "ANSI_12a4" gives "",
    // and the constructor then uses CP1252.
    if (digits.empty() || digits.size() > 5) return {};
    for (char c : digits)
        if (c < '0' || c > '9') return {};
    return "CP" + digits;
}

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

} // namespace

TextDecoder::TextDecoder(const std::string& codePage) {
    std::string name = IconvName(codePage);
    // If the name is unknown, or iconv cannot open it, CP1252 is tried. If that fails as well, cd_
    // stays null and DecodeCodePage reads the bytes as Latin-1.
    if (name.empty()) name = "CP1252";
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-8", "CP1252");
    if (cd != reinterpret_cast<iconv_t>(-1)) cd_ = cd;
}

TextDecoder::~TextDecoder() {
    if (cd_) iconv_close(static_cast<iconv_t>(cd_));
}

QString TextDecoder::Decode(std::string_view bytes) {
    // Pure ASCII skips both the UTF-8 check and iconv; every path would give the same characters.
    if (IsAscii(bytes)) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Stateless: each value is checked on its own. A single invalid sequence anywhere sends the
    // whole value through the code page.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (!utf8.hasError()) return s;
    return DecodeCodePage(bytes);
}

QString TextDecoder::DecodeCodePage(std::string_view bytes) {
    if (!cd_) return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    iconv_t cd = static_cast<iconv_t>(cd_);
    // Resets the shift state, so that state left by an earlier value cannot change how this one is
    // read.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    // Four output bytes per input byte plus slack. If the buffer still fills, E2BIG makes the loop
    // keep what was converted and go on with the same buffer.
    std::vector<char> buf(4 * bytes.size() + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* o = buf.data();
        size_t oLeft = buf.size();
        const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        // The output made before a stop is kept first, so the text up to a bad byte survives.
        out.append(buf.data(), static_cast<size_t>(o - buf.data()));
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // A byte the code page leaves undefined, or a cut multi-byte character.
        out += "\xEF\xBF\xBD";
        // One input byte is skipped for each error, and the state is reset, so three bad bytes in
        // a row give three replacement characters.
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

QString DecodeUnicodeEscapes(const QString& s) {
    if (!s.contains(QLatin1String("\\U+"))) return s;
    QString out;
    out.reserve(s.size());
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n;) {
        // The test i + 7 <= n makes sure "\U+" and four more characters exist before indexes i+3
        // to i+6 are read.
        if (s[i] == u'\\' && i + 7 <= n && s[i + 1] == u'U' && s[i + 2] == u'+') {
            char16_t v = 0;
            bool ok = true;
            for (int k = 3; k < 7 && ok; ++k) {
                const char16_t c = s[i + k].unicode();
                // Only 0-9 and upper-case A-F count. In "\U+00fc" ok turns false, the backslash is
                // copied as a plain character, and scanning goes on at the 'U'.
                if (c >= u'0' && c <= u'9') v = static_cast<char16_t>(v * 16 + (c - u'0'));
                else if (c >= u'A' && c <= u'F') v = static_cast<char16_t>(v * 16 + (c - u'A' + 10));
                else ok = false;
            }
            if (ok) {
                // Four hex digits give at most 0xFFFF, one UTF-16 unit. "\U+00B0" becomes the
                // degree sign and i moves on by 7.
                out += QChar(v);
                i += 7;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

namespace {

// "^I" -> tab, as the libraries decode caret notation: the character's code minus
// 64, modulo 126 taken non-negative. A caret before a line feed stays.
std::u32string CaretDecode(const std::u32string& t) {
    std::u32string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        // "^I": 'I' is 73, 73 - 64 = 9, a tab. "^ ": 32 - 64 = -32, and ((-32 % 126) + 126) % 126
        // = 94, a caret. A caret at the very end also stays.
        if (t[i] == U'^' && i + 1 < t.size() && t[i + 1] != U'\n') {
            const long long c = static_cast<long long>(t[i + 1]);
            out += static_cast<char32_t>(((c - 64) % 126 + 126) % 126);
            ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

// Code points, so that a character outside the BMP is one position for the parsers below.
std::u32string ToU32(const QString& s) {
    const QList<uint> v = s.toUcs4();
    return std::u32string(v.begin(), v.end());
}

QString FromU32(const std::u32string& s) {
    return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size()));
}

// Zero means no special character; callers test the result as a boolean.
char32_t SpecialChar(char32_t code) {
    switch (code) {
    case U'c': case U'C': return U'\u00D8';
    case U'd': case U'D': return U'\u00B0';
    case U'p': case U'P': return U'\u00B1';
    default: return 0;
    }
}

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Length of a number argument of an inline code ([+-]digits[.digits][e[+-]digits],
// and an "x" when relative), 0 when there is none. *odd is set when the form is
// one the libraries match but cannot convert (a ':' before the point or exponent).
size_t NumberLength(const std::u32string& t, size_t i, bool relative, bool* odd) {
    // Relative "1.5x;": the digits "1", the '.', the digits "5" and the 'x' give length 4, so i
    // stops on the ';'. ".5" has no digit before the point and gives 0.
    size_t j = i;
    if (j < t.size() && (t[j] == U'+' || t[j] == U'-')) ++j;
    const size_t d0 = j;
    while (j < t.size() && IsDigit(t[j])) ++j;
    if (j == d0) return 0;
    // An optional ':' and then a character that pred accepts. It returns the index after that
    // character, or 0; a ':' that is taken sets *odd.
    auto colonThen = [&](auto pred) {
        size_t k = j;
        bool colon = false;
        if (k < t.size() && t[k] == U':') {
            colon = true;
            ++k;
        }
        if (k < t.size() && pred(t[k])) {
            if (colon) *odd = true;
            return k + 1;
        }
        return size_t(0);
    };
    if (size_t k = colonThen([](char32_t c) { return c == U'.'; })) {
        j = k;
        while (j < t.size() && IsDigit(t[j])) ++j;
    }
    {
        // An exponent counts only when digits follow. For "2:e;", *odd is put back to its earlier
        // value, and j stays after "2".
        const bool before = *odd;
        size_t k = colonThen([](char32_t c) { return c == U'e' || c == U'E'; });
        if (k) {
            if (k < t.size() && (t[k] == U'+' || t[k] == U'-')) ++k;
            const size_t e0 = k;
            while (k < t.size() && IsDigit(t[k])) ++k;
            if (k > e0) j = k;
            else *odd = before;
        }
    }
    if (relative && j < t.size() && t[j] == U'x') ++j;
    return j - i;
}

} // namespace

QString StripMTextFormatting(const QString& s) {
    // Caret notation is decoded before any code is read, so "^I" becomes a tab, which turns into
    // four blanks below.
    const std::u32string t = CaretDecode(ToU32(s));
    const size_t n = t.size();
    std::u32string out;
    std::u32string para;
    // Finished paragraphs go into content, and para is the one being built. They are joined with
    // '\n' at the end.
    std::vector<std::u32string> content;
    size_t i = 0;
    auto optionalSemicolon = [&] {
        if (i < n && t[i] == U';') ++i;
    };
    // Up to the next ';' (skipping "\;" when escaped) or the end; the ';' is consumed.
    auto expression = [&](bool escaped) {
        // From "1/2;rest" it returns "1/2" and leaves i on 'r'; without a ';' it takes the rest of
        // the text.
        size_t j = i;
        while (j < n && t[j] != U';') {
            if (escaped && t[j] == U'\\' && j + 1 < n && t[j + 1] == U';') j += 2;
            else ++j;
        }
        std::u32string e = t.substr(i, j - i);
        i = j < n ? j + 1 : n;
        return e;
    };
    while (i < n) {
        char32_t letter = t[i];
        bool escape = false;
        if (letter == U'\\') {
            const char32_t next = i + 1 < n ? t[i + 1] : 0;
            // These three set escape, so the brace or backslash is kept below instead of being
            // treated as a code or dropped.
            if (next == U'\\' || next == U'{' || next == U'}') {
                escape = true;
                ++i;
                letter = next;
            } else {
                ++i;
                if (i >= n) {
                    // The libraries read a lone trailing backslash as a blank.
                    para += U' ';
                    break;
                }
                const char32_t cmd = t[i++];
                bool odd = false;
                switch (cmd) {
                case U'~': para += U' '; break;
                // An empty paragraph is kept, so "a\P\Pb" gives "a\n\nb".
                case U'P': case U'N':
                    content.push_back(para);
                    para.clear();
                    break;
                case U'X': case U'L': case U'l': case U'O': case U'o': case U'K': case U'k': break;
                // "\S1/2;" becomes upper "1", divider "/" and lower "2", giving "1/2". A divider
                // escaped with a backslash stays in upper. Without a divider, everything is upper.
                case U'S': {
                    const std::u32string e = expression(true);
                    std::u32string upper, lower, divider;
                    size_t k = 0;
                    auto nextChar = [&](bool& esc) {
                        esc = false;
                        char32_t c = e[k];
                        if (c < 32) c = U' ';
                        if (c == U'\\' && k + 1 < e.size()) {
                            esc = true;
                            ++k;
                            c = e[k] < 32 ? U' ' : e[k];
                        }
                        ++k;
                        return c;
                    };
                    while (k < e.size()) {
                        bool esc;
                        const char32_t c = nextChar(esc);
                        if (!esc && (c == U'^' || c == U'/' || c == U'#')) {
                            divider = c;
                            break;
                        }
                        upper += c;
                    }
                    if (!divider.empty())
                        while (k < e.size()) {
                            bool esc;
                            lower += nextChar(esc);
                        }
                    para += upper + divider + lower;
                    break;
                }
                // \A drops one character, its value, and an optional ';'.
                case U'A':
                    if (i < n) ++i;
                    optionalSemicolon();
                    break;
                case U'H': case U'W': case U'T': case U'Q': {
                    // Only \Q takes no trailing 'x'. In the odd form the number is still passed
                    // over, the code letters are written back as text, and no ';' is consumed.
                    i += NumberLength(t, i, cmd != U'Q', &odd);
                    if (odd) {
                        para += U'\\';
                        para += cmd;
                        break;
                    }
                    optionalSemicolon();
                    break;
                }
                case U'C': case U'c':
                    while (i < n && IsDigit(t[i])) ++i;
                    optionalSemicolon();
                    break;
                // \p, \f and \F drop everything up to and including the next ';'.
                case U'p': case U'f': case U'F':
                    expression(false);
                    break;
                default: // not a code: shown as written
                    para += U'\\';
                    para += cmd;
                    break;
                }
                // A code has been handled, so the plain character steps below are skipped.
                continue;
            }
        }
        // A tab becomes four blanks, a line feed ends the paragraph, and any other control
        // character becomes a blank.
        if (letter < U' ') {
            if (letter == U'\t') {
                para += U"    ";
                ++i;
                continue;
            }
            if (letter == U'\n') {
                content.push_back(para);
                para.clear();
                ++i;
                continue;
            }
            letter = U' ';
        } else if (letter == U'%' && i + 1 < n && t[i + 1] == U'%' && i + 2 < n && SpecialChar(t[i + 2])) {
            letter = SpecialChar(t[i + 2]);
            i += 2;
        }
        ++i;
        // Unescaped braces are dropped: "{abc}" gives "abc".
        if (!escape && (letter == U'{' || letter == U'}')) continue;
        para += letter;
    }
    // An empty last paragraph is not added, so "a\P" gives "a" with no trailing line feed.
    if (!para.empty()) content.push_back(para);
    for (size_t k = 0; k < content.size(); ++k) {
        if (k) out += U'\n';
        out += content[k];
    }
    return FromU32(out);
}

QString StripTextFormatting(const QString& s) {
    std::u32string t = CaretDecode(ToU32(s));
    std::u32string u;
    u.reserve(t.size());
    // Line ends are removed before "%%" is matched, so a "%%d" split by a line end still becomes a
    // degree sign.
    for (char32_t c : t)
        if (c != U'\n' && c != U'\r') u += c;
    while (!u.empty() && u.back() == U'^') u.pop_back();
    std::u32string out;
    out.reserve(u.size());
    for (size_t i = 0; i < u.size();) {
        if (u[i] == U'%' && i + 1 < u.size() && u[i + 1] == U'%') {
            if (i + 2 >= u.size()) break; // a trailing "%%" is dropped with nothing after it
            const char32_t code = u[i + 2];
            if (char32_t sc = SpecialChar(code)) {
                out += sc;
                i += 3;
                continue;
            }
            // Only these toggles are removed. Any other "%%x" stays as written: "%%z" keeps all
            // three characters.
            if (code == U'k' || code == U'K' || code == U'o' || code == U'O' || code == U'u' || code == U'U') {
                i += 3;
                continue;
            }
        }
        out += u[i++];
    }
    return FromU32(out);
}

} // namespace dxf
