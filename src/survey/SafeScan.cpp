/*
 * Compile turns the operator's pattern into a list of Directives, merging runs of blanks and
 * counting the conversions that store a value. When it refuses a pattern, its message names where
 * the problem is. A Scanner then runs that list over one line with a single read cursor, stepping
 * back at most one character after a look-ahead. It stores each converted number into the caller's
 * array and counts them in done_. SafeScanValueCount and SafeScanCheck only compile. SafeScan
 * compiles afresh on every call and refuses a pattern storing more than maxOut values before
 * reading anything.
 */
#include "survey/SafeScan.h"

#include <bitset>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

namespace {

enum class Op : unsigned char {
    Space,    // white space in the pattern
    Literal,  // one character that must match
    Percent,  // %%
    Float,    // %f family: float precision
    Double,   // %lf family
    Word,     // %*s
    Chars,    // %*c
    Whole,    // %*d
    Set,      // %*[...]
};

// One compiled step: literal is read only for Literal, set and setNegated only for Set, and width
// -1 means no limit.
struct Directive {
    Op op = Op::Literal;
    bool suppress = false;
    int width = -1; // -1: none given
    char literal = 0;
    bool setNegated = false;
    std::bitset<256> set;
};

constexpr int kEof = -1;
// Digits of a width stop accumulating once the value passes this, so "%123456789lf" cannot
// overflow the long and is refused as too wide.
constexpr int kMaxWidth = 9999;

// Fixed ASCII classes instead of <cctype>, so scanning never depends on the process locale.
bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsXDigit(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int ToLower(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// The position is 1-based: Quote("a%5q", 1, 4) gives "\"%5q\" at position 2".
std::string Quote(std::string_view pattern, size_t from, size_t to) {
    return "\"" + std::string(pattern.substr(from, to - from)) + "\" at position " + std::to_string(from + 1);
}

// Compiles the pattern; false with a reason when it is outside the subset.
bool Compile(std::string_view p, std::vector<Directive>& out, int& values, std::string& error) {
    out.clear();
    values = 0;
    size_t i = 0;
    while (i < p.size()) {
        const unsigned char ch = static_cast<unsigned char>(p[i]);
        // Only space and tab count as pattern blanks, and a newline is refused by the next check.
        // Consecutive blanks make a single Space.
        if (ch == ' ' || ch == '\t') {
            if (out.empty() || out.back().op != Op::Space) out.push_back(Directive{Op::Space, false, -1, 0, false, {}});
            ++i;
            continue;
        }
        // Bytes from 0x7F up are refused, including every byte of a multi-byte UTF-8 character.
        if (ch < 0x20 || ch >= 0x7F) {
            error = "The character at position " + std::to_string(i + 1) +
                    " is not allowed in a scan pattern: use plain text, blanks and % conversions.";
            return false;
        }
        if (ch != '%') {
            Directive d;
            d.op = Op::Literal;
            d.literal = static_cast<char>(ch);
            out.push_back(d);
            ++i;
            continue;
        }
        // start marks the '%', so every error quotes the whole conversion from there.
        const size_t start = i++;
        if (i >= p.size()) {
            error = "The pattern ends with a lone \"%\" at position " + std::to_string(start + 1) +
                    ": write \"%%\" for a percent sign.";
            return false;
        }
        if (p[i] == '%') {
            out.push_back(Directive{Op::Percent, false, -1, 0, false, {}});
            ++i;
            continue;
        }
        Directive d;
        if (p[i] == '*') {
            d.suppress = true;
            ++i;
        }
        size_t digitsFrom = i;
        long width = 0;
        while (i < p.size() && IsDigit(p[i])) {
            if (width <= kMaxWidth) width = width * 10 + (p[i] - '0');
            ++i;
        }
        if (i < p.size() && p[i] == '$') {
            error = Quote(p, start, i + 1) + ": numbered arguments are not allowed.";
            return false;
        }
        // Applies only when digits were written: "%lf" keeps width -1, while "%0lf" is refused.
        if (i > digitsFrom) {
            if (width == 0) {
                error = Quote(p, start, i) + ": a field width must be 1 or more.";
                return false;
            }
            if (width > kMaxWidth) {
                error = Quote(p, start, i) + ": a field width may be at most " + std::to_string(kMaxWidth) + ".";
                return false;
            }
            d.width = static_cast<int>(width);
        }
        bool isLong = false;
        if (i < p.size() && p[i] == 'l') {
            isLong = true;
            ++i;
        }
        if (i >= p.size()) {
            error = Quote(p, start, i) + " is not complete.";
            return false;
        }
        // After this i is one past the conversion character, so spec quotes the complete
        // conversion.
        const char conv = p[i++];
        const std::string spec = Quote(p, start, i);
        switch (conv) {
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
            d.op = isLong ? Op::Double : Op::Float;
            break;
        // These would store text or an int into a double array, so they are accepted only with
        // '*'.
        case 's': case 'c': case 'd': case '[':
            if (!d.suppress) {
                error = spec + " would store " + (conv == 'd' ? "a whole number" : "text") +
                        ": read depths with %lf and skip other fields with %*" +
                        (conv == '[' ? std::string("[...]") : std::string(1, conv)) + ".";
                return false;
            }
            if (isLong) {
                error = spec + ": the length modifier l is only allowed with numbers (%lf).";
                return false;
            }
            d.op = conv == 's' ? Op::Word : conv == 'c' ? Op::Chars : conv == 'd' ? Op::Whole : Op::Set;
            break;
        case 'n':
            error = spec + " is not allowed: it stores the count of characters read.";
            return false;
        // A second length letter lands here: in "%llf" the first 'l' was taken as isLong and the
        // second is read as the conversion.
        case 'l': case 'L': case 'h': case 'q': case 'j': case 'z': case 't': case 'm':
            error = "\"" + std::string(p.substr(start, i - start)) + "\" at position " + std::to_string(start + 1) +
                    ": this length modifier is not allowed; read numbers with %lf.";
            return false;
        default:
            error = spec + " is not a conversion this program accepts: use %lf for numbers, "
                           "%*s, %*c, %*d or %*[...] to skip fields, and %% for a percent sign.";
            return false;
        }
        if (d.op == Op::Set) {
            // The set as glibc reads it: a leading ']' or '-' is a member, "a-z"
            // spans from the character before the '-' when it is not above the one after.
            size_t j = i;
            if (j < p.size() && p[j] == '^') {
                d.setNegated = true;
                ++j;
            }
            if (j < p.size() && (p[j] == ']' || p[j] == '-')) {
                d.set.set(static_cast<unsigned char>(p[j]));
                ++j;
            }
            bool closed = false;
            while (j < p.size()) {
                const unsigned char fc = static_cast<unsigned char>(p[j++]);
                if (fc == ']') {
                    closed = true;
                    break;
                }
                // p[j - 2] exists: the set's '[' stands before any '-' seen here.
                if (fc == '-' && j < p.size() && p[j] != ']' &&
                    static_cast<unsigned char>(p[j - 2]) <= static_cast<unsigned char>(p[j])) {
                    // For "[a-z]", at the '-' the character two back is 'a' and p[j] is 'z'. The
                    // loop marks 'a' to 'y', and 'z' is marked on the next pass as an ordinary
                    // member. A reversed range such as "z-a" marks '-' itself instead.
                    for (unsigned c = static_cast<unsigned char>(p[j - 2]); c < static_cast<unsigned char>(p[j]); ++c)
                        d.set.set(c);
                } else {
                    d.set.set(fc);
                }
            }
            // The search for ']' runs to the pattern's end, so "%*[abc" is refused whole.
            if (!closed) {
                error = "The scan set " + Quote(p, start, p.size()) + " has no closing \"]\".";
                return false;
            }
            // Resumes after the ']', so the set's characters are never read as pattern text.
            i = j;
        }
        // Only non-suppressed conversions count, and this is the number SafeScan checks against
        // maxOut.
        if (!d.suppress) ++values;
        out.push_back(d);
    }
    return true;
}

locale_t CLocale() {
    // Created once on the first call and shared by every later conversion. The "C" locale makes
    // '.' the decimal separator whatever the process locale is.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// One pass of the pattern over the line, following glibc's vfscanf step by step
// for the directives above; see the comment of SafeScan.
class Scanner {
public:
    Scanner(std::string_view line, double* out, bool matchEmpty) : out_(out), matchEmpty_(matchEmpty) {
        pos_ = line.data();
        // memchr is not called on an empty view, whose data may be null. A NUL inside the line
        // ends the scan there, as it would end a C string.
        const void* nul = line.empty() ? nullptr : std::memchr(line.data(), '\0', line.size());
        end_ = nul ? static_cast<const char*>(nul) : line.data() + line.size();
    }

    int Run(const std::vector<Directive>& program) {
        // Set by a Space directive and spent by the next directive that reads, so a blank affects
        // only what follows it.
        bool skipSpace = false;
        for (size_t at = 0; at < program.size(); ++at) {
            const Directive& d = program[at];
            switch (d.op) {
            case Op::Space:
                skipSpace = true;
                continue;
            case Op::Literal: {
                // Running out of line before a literal is an input error: -1 when nothing was
                // stored yet, otherwise the count.
                int c = InChar();
                if (c == kEof) return InputError();
                if (skipSpace) {
                    while (IsSpace(c)) {
                        c = InChar();
                        if (c == kEof) return InputError();
                    }
                    skipSpace = false;
                }
                // The mismatching character is put back and the count stored so far is returned.
                if (c != static_cast<unsigned char>(d.literal)) {
                    UnGet(c);
                    return done_;
                }
                continue;
            }
            default:
                break;
            }
            // Receivers leave fields they have no value for empty ("$SDDBT,,f,12.34,M").
            // A field that is only skipped may be empty: the line still gives the
            // values it does carry.
            if (matchEmpty_ && d.suppress && d.op != Op::Chars && d.op != Op::Percent && pos_ < end_ && *pos_ == ',' &&
                at + 1 < program.size() && program[at + 1].op == Op::Literal && program[at + 1].literal == ',') {
                skipSpace = false;
                continue;
            }
            // Every conversion but %*c and %*[...] skips leading white space; those two skip it
            // only after a blank in the pattern. The look-ahead character is put back unless it is
            // the line end.
            if (skipSpace || (d.op != Op::Chars && d.op != Op::Set)) {
                int c;
                do c = InChar();
                while (IsSpace(c));
                UnGet(c);
                skipSpace = false;
            }
            bool ok = true;
            switch (d.op) {
            case Op::Percent: {
                const int c = InChar();
                if (c == kEof) return InputError();
                if (c != '%') {
                    UnGet(c);
                    ok = false;
                }
                break;
            }
            case Op::Float:
            case Op::Double:
                if (!ScanNumber(d, ok)) return InputError();
                break;
            // Width -1 reads to the next white space or the line end. With %*3s the decrement
            // before each further read stops after three characters, so "abcdef" leaves "def".
            case Op::Word: {
                int c = InChar();
                if (c == kEof) return InputError();
                int width = d.width;
                do {
                    if (IsSpace(c)) {
                        UnGet(c);
                        break;
                    }
                } while ((width <= 0 || --width > 0) && (c = InChar()) != kEof);
                break;
            }
            // Running out before the first character is an input error; a line that ends during
            // the later characters just ends the field.
            case Op::Chars: {
                int width = d.width < 0 ? 1 : d.width;
                if (InChar() == kEof) return InputError();
                while (--width > 0 && InChar() != kEof) {
                }
                break;
            }
            case Op::Whole:
                if (!ScanWhole(d, ok)) return InputError();
                break;
            case Op::Set: {
                // Example: "%*[0-9]" on "12a" consumes "12" and leaves 'a'. On "a12" nothing is
                // consumed and the scan stops. A test result equal to setNegated means the
                // character is outside what the set accepts.
                int width = d.width < 0 ? INT_MAX : d.width;
                const char* before = pos_;
                int c = InChar();
                if (c == kEof) return InputError();
                do {
                    if (d.set.test(static_cast<unsigned>(c)) == d.setNegated) {
                        UnGet(c);
                        break;
                    }
                } while (--width > 0 && (c = InChar()) != kEof);
                if (pos_ == before) ok = false;
                break;
            }
            default:
                break;
            }
            // A matching failure returns the count stored so far without reading further.
            if (!ok) return done_;
        }
        return done_;
    }

private:
    // Returns the byte as 0..255, so a byte above 0x7F is never taken for kEof.
    int InChar() {
        if (pos_ == end_) return kEof;
        return static_cast<unsigned char>(*pos_++);
    }
    void UnGet(int c) {
        // Only a real character moved the cursor forward, so only one moves it back.
        if (c != kEof) --pos_;
    }
    // -1 is returned only before the first value is stored, as sscanf returns EOF.
    int InputError() const { return done_ == 0 ? -1 : done_; }

    // A real number, collected as glibc collects it and then converted by strtod
    // in the C locale; false on an input error (the line ended at its start),
    // ok = false on a matching failure.
    bool ScanNumber(const Directive& d, bool& ok) {
        // Width -1 means unlimited and is never decremented, so the width == 0 checks below
        // trigger only when a given width is used up.
        int width = d.width;
        std::string buf;
        int c = InChar();
        if (width > 0) --width;
        if (c == kEof) return false;
        bool gotDigit = false, gotDot = false, gotE = false, hexa = false;
        size_t gotSign = 0;
        // A matching failure: ok is cleared but true is returned, so Run returns the count rather
        // than an input error.
        auto fail = [&] {
            ok = false;
            return true;
        };
        if (c == '-' || c == '+') {
            gotSign = 1;
            buf += static_cast<char>(c);
            if (width == 0 || (c = InChar()) == kEof) return fail();
            if (width > 0) --width;
        }
        // "nan" must be complete: "na1" is a matching failure with "na" consumed.
        if (ToLower(c) == 'n') {
            buf += static_cast<char>(c);
            if (width == 0 || (c = InChar()) == kEof || ToLower(c) != 'a') return fail();
            if (width > 0) --width;
            buf += static_cast<char>(c);
            if (width == 0 || (c = InChar()) == kEof || ToLower(c) != 'n') return fail();
            if (width > 0) --width;
            buf += static_cast<char>(c);
            return Convert(d, buf, ok);
        }
        if (ToLower(c) == 'i') {
            buf += static_cast<char>(c);
            if (width == 0 || (c = InChar()) == kEof || ToLower(c) != 'n') return fail();
            if (width > 0) --width;
            buf += static_cast<char>(c);
            if (width == 0 || (c = InChar()) == kEof || ToLower(c) != 'f') return fail();
            if (width > 0) --width;
            buf += static_cast<char>(c);
            // After "inf" the letters "inity" are optional, but once their 'i' is seen every
            // letter must follow.
            if (width != 0 && (c = InChar()) != kEof) {
                if (ToLower(c) == 'i') {
                    if (width > 0) --width;
                    buf += static_cast<char>(c);
                    for (char want : {'n', 'i', 't', 'y'}) {
                        if (width == 0 || (c = InChar()) == kEof || ToLower(c) != want) return fail();
                        if (want != 'y' && width > 0) --width;
                        buf += static_cast<char>(c);
                    }
                } else {
                    UnGet(c);
                }
            }
            return Convert(d, buf, ok);
        }
        int expChar = 'e';
        // A leading '0' counts as a digit unless an 'x' follows, so "0" alone converts to 0.
        // "0x1p3" is collected as hex with 'p' as its exponent letter, giving 8.
        if (width != 0 && c == '0') {
            buf += '0';
            c = InChar();
            if (width > 0) --width;
            if (width != 0 && ToLower(c) == 'x') {
                buf += static_cast<char>(c);
                hexa = true;
                expChar = 'p';
                c = InChar();
                if (width > 0) --width;
            } else {
                gotDigit = true;
            }
        }
        while (true) {
            if (IsDigit(c)) {
                buf += static_cast<char>(c);
                gotDigit = true;
            } else if (!gotE && hexa && IsXDigit(c)) {
                buf += static_cast<char>(c);
                gotDigit = true;
            } else if (gotE && buf.back() == expChar && (c == '-' || c == '+')) {
                buf += static_cast<char>(c);
            } else if (gotDigit && !gotE && ToLower(c) == expChar) {
                buf += static_cast<char>(expChar);
                gotE = gotDot = true;
            } else if (!gotDot && c == '.') {
                buf += '.';
                gotDot = true;
            } else {
                UnGet(c);
                break;
            }
            if (width == 0 || (c = InChar()) == kEof) break;
            if (width > 0) --width;
        }
        // A lone sign or a bare "0x", with or without a sign, is a matching failure with those
        // characters consumed.
        if (buf.size() == gotSign || (hexa && buf.size() == 2 + gotSign)) return fail();
        return Convert(d, buf, ok);
    }

    bool Convert(const Directive& d, const std::string& buf, bool& ok) {
        char* end = nullptr;
        double v;
        // Op::Float rounds through strtof_l to float precision before widening, so %f and %lf can
        // give different values for the same text.
        if (d.op == Op::Float)
            v = static_cast<double>(strtof_l(buf.c_str(), &end, CLocale()));
        else
            v = strtod_l(buf.c_str(), &end, CLocale());
        // strtod rejecting the collected text, as with a lone ".", is a matching failure.
        if (end == buf.c_str()) {
            ok = false;
            return true;
        }
        // done_ stays within maxOut, since SafeScan refuses before scanning any pattern that
        // stores more values.
        if (!d.suppress) out_[done_++] = v;
        return true;
    }

    // A whole decimal number, skipped: sign, digits, as glibc's %d reads them.
    bool ScanWhole(const Directive& d, bool& ok) {
        int width = d.width;
        size_t len = 0;
        bool signOnly = false;
        int c = InChar();
        if (c == kEof) return false;
        // A sign alone, as in "-x", or "-5" under %*1d, is a matching failure, and the character
        // after it is put back.
        if (c == '-' || c == '+') {
            ++len;
            signOnly = true;
            if (width > 0) --width;
            c = InChar();
        }
        if (width != 0 && c == '0') {
            if (width > 0) --width;
            ++len;
            signOnly = false;
            c = InChar();
        }
        while (c != kEof && width != 0) {
            if (!IsDigit(c)) break;
            ++len;
            signOnly = false;
            if (width > 0) --width;
            c = InChar();
        }
        // The one look-ahead character goes back, so the next directive starts right after the
        // last digit.
        UnGet(c);
        if (len == 0 || signOnly) ok = false;
        return true;
    }

    double* out_;
    bool matchEmpty_;
    const char* pos_;
    const char* end_;
    // Values stored so far; it indexes out_ and is the count Run returns.
    int done_ = 0;
};

} // namespace

// Compiles only and discards the program. Returns -1 on refusal, writing *error only when error is
// non-null.
int SafeScanValueCount(std::string_view pattern, std::string* error) {
    std::vector<Directive> program;
    int values = 0;
    std::string why;
    if (!Compile(pattern, program, values, why)) {
        if (error) *error = why;
        return -1;
    }
    return values;
}

std::string SafeScanCheck(std::string_view pattern, int expectedCount) {
    std::string why;
    const int n = SafeScanValueCount(pattern, &why);
    if (n < 0) return why;
    // Example: a pattern with one %lf checked against 2 gives "The scan pattern reads 1 value, but
    // this sounder format needs 2 values."
    if (n != expectedCount) {
        auto values = [](int k) { return std::to_string(k) + (k == 1 ? " value" : " values"); };
        return "The scan pattern reads " + values(n) + ", but this sounder format needs " + values(expectedCount) + ".";
    }
    return {};
}

int SafeScan(std::string_view line, std::string_view pattern, double* out, int maxOut, EmptySkippedFields empty) {
    std::vector<Directive> program;
    int values = 0;
    std::string why;
    // A pattern that stores nothing may be run with a null out. The pattern is compiled anew on
    // every call; nothing is cached.
    if (!Compile(pattern, program, values, why) || values > maxOut || (values > 0 && !out)) return kSafeScanRefused;
    // A fresh Scanner per line, so its count starts at 0 and its cursor at the line's start.
    return Scanner(line, out, empty == EmptySkippedFields::Match).Run(program);
}
