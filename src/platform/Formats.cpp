/*
 * Converts numbers, dates and times to and from text without any locale. It also trims text and
 * changes ASCII case. Formatting uses std::to_chars and parsing uses std::from_chars, neither of
 * which consults the locale, so '.' is always the decimal separator. UseCNumericLocale extends
 * that to C library conversions elsewhere in the program. ParseInt builds on ParseInt64, and all
 * date and time texts come from DateTime fields through the zero-padding helper Pad.
 */
#include "platform/Formats.h"

#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform {

std::string TrimCopy(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

std::string UpperAscii(std::string s) {
    // Only 'a'..'z' change; every other byte, UTF-8 included, passes unchanged.
    for (auto& c : s) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

std::string LowerAscii(std::string s) {
    for (auto& c : s) if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

std::string FormatGeneral(double v, int significant) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    if (v == 0) return "0";
    // Digits are clamped to 1..17; 17 significant digits are enough to tell any two doubles apart.
    if (significant < 1) significant = 1;
    if (significant > 17) significant = 17;
    // Scientific form with the wanted digits gives the rounded mantissa and exponent.
    char buf[64];
    // Example: 1234.5 with 15 digits gives "1.23450000000000e+03", so the mantissa is
    // "1.23450000000000" and the exponent is 3.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, significant - 1);
    std::string sci(buf, r.ptr);
    auto epos = sci.find('e');
    std::string mant = sci.substr(0, epos);
    // to_chars writes the exponent with a sign and at least two digits ("e+03"), which atoi reads
    // as 3.
    int exp = std::atoi(sci.c_str() + epos + 1);
    bool neg = mant[0] == '-';
    if (neg) mant.erase(0, 1);
    std::string digits;
    for (char c : mant) if (c != '.') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out;
    // Fixed-point for exponents -4..14. In the traced case, 5 digits exceed exp+1 = 4, giving
    // "1234" + "." + "5". The value 100 has the digits "1" and the exponent 2, giving "1" + "00".
    if (exp >= -4 && exp < 15) {
        if (exp >= 0) {
            if (static_cast<int>(digits.size()) <= exp + 1) {
                out = digits + std::string(static_cast<size_t>(exp + 1) - digits.size(), '0');
            } else {
                out = digits.substr(0, static_cast<size_t>(exp + 1)) + "." + digits.substr(static_cast<size_t>(exp + 1));
            }
        } else {
            // Example: 0.00012 has the exponent -4 and the digits "12", giving "0." + "000" +
            // "12".
            out = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
        }
    } else {
        out = digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        // Example: 1e-5 falls outside the range and gives "1E-5"; 1.5e20 gives "1.5E20".
        out += "E" + std::to_string(exp);
    }
    return neg ? "-" + out : out;
}

std::string FormatFixed(double v, int decimals) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    if (decimals < 0) decimals = 0;
    // A buffer of 400 holds any double's integer digits with a moderate number of decimals.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // When the buffer is too small for the wanted decimals, the result is "0".
    if (r.ec != std::errc()) return "0";
    std::string s(buf, r.ptr);
    // "-0.00" reads as a different number to some tools; a value that rounds to zero is zero.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

std::string FormatInt(long long v) { return std::to_string(v); }

std::optional<double> ParseDouble(std::string_view in) {
    std::string s = TrimCopy(in);
    if (s.empty()) return std::nullopt;
    size_t i = 0;
    // from_chars does not accept a '+', so a single leading '+' is skipped; "++1" is refused.
    if (s[0] == '+') i = 1;
    if (i < s.size() && s[i] == '+') return std::nullopt;
    // Only plain decimal forms: no "inf", "nan" or hexadecimal floats.
    for (size_t k = i; k < s.size(); ++k) {
        char c = s[k];
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
            return std::nullopt;
    }
    double v = 0;
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), v, std::chars_format::general);
    // The whole text must be used up: "1-2" passes the character check, but from_chars stops at
    // the '-', so it is refused.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<long long> ParseInt64(std::string_view in) {
    std::string s = TrimCopy(in);
    if (s.empty()) return std::nullopt;
    bool neg = false;
    size_t i = 0;
    // The sign is taken here because the unsigned from_chars accepts none, so "--5" is refused.
    if (s[0] == '-' || s[0] == '+') { neg = s[0] == '-'; i = 1; }
    int base = 10;
    if (i < s.size() && s[i] == '$') { base = 16; ++i; }
    else if (s.size() - i > 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) { base = 16; i += 2; }
    if (i >= s.size()) return std::nullopt;
    unsigned long long v = 0;
    auto r = std::from_chars(s.data() + i, s.data() + s.size(), v, base);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    // Magnitudes above INT64_MAX are refused, for negative texts too.
    if (v > static_cast<unsigned long long>(INT64_MAX)) return std::nullopt;
    long long x = static_cast<long long>(v);
    return neg ? -x : x;
}

std::optional<int> ParseInt(std::string_view s) {
    auto v = ParseInt64(s);
    if (!v) return std::nullopt;
    std::string t = TrimCopy(s);
    // ParseInt64 succeeded, so '$', 'x' or 'X' can only be the hexadecimal prefix.
    bool hex = t.find('$') != std::string::npos || t.find('x') != std::string::npos || t.find('X') != std::string::npos;
    // Hexadecimal texts name a 32-bit pattern (colours with the top byte set).
    if (hex && *v >= 0 && *v <= 0xFFFFFFFFLL) return static_cast<int>(static_cast<uint32_t>(*v));
    if (*v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
    return static_cast<int>(*v);
}

namespace {
void Pad(std::string& out, int v, int width) {
    char buf[16];
    // "%0*d" pads to at least width digits but never cuts, so the year 12345 keeps 5 digits.
    std::snprintf(buf, sizeof buf, "%0*d", width, v);
    out += buf;
}
} // namespace

std::string FormatDate(const DateTime& t) {
    std::string s;
    Pad(s, t.year, 4); s += '-'; Pad(s, t.month, 2); s += '-'; Pad(s, t.day, 2);
    return s;
}

std::string FormatTimeLong(const DateTime& t) {
    std::string s;
    Pad(s, t.hour, 2); Pad(s, t.minute, 2); Pad(s, t.second, 2); Pad(s, t.msec, 3);
    return s;
}

std::string FormatDateTime(const DateTime& t) { return FormatDate(t) + " " + FormatTimeLong(t); }

std::string FormatDateTimePattern(std::string_view p, const DateTime& t) {
    std::string out;
    // True right after an "hh" token. Characters copied between tokens do not reset it, so in
    // "hh:mm" the "mm" is minutes.
    bool lastWasHour = false;
    size_t i = 0;
    auto starts = [&](const char* tok) {
        size_t n = std::strlen(tok);
        return i + n <= p.size() && SameTextAscii(p.substr(i, n), tok);
    };
    while (i < p.size()) {
        char c = p[i];
        // Double or single quotes both open literal text, copied without the quotes. An unclosed
        // quote copies the rest of the pattern.
        if (c == '"' || c == '\'') {
            size_t e = p.find(c, i + 1);
            if (e == std::string_view::npos) e = p.size();
            out.append(p.substr(i + 1, e - i - 1));
            i = e + 1;
            continue;
        }
        // Longer tokens are tried first, so "yyyy" is not read as two "yy". Tokens match in any
        // case, e.g. "HHNN" gives "0905".
        if (starts("yyyy")) { Pad(out, t.year, 4); i += 4; lastWasHour = false; }
        else if (starts("yy")) { Pad(out, t.year % 100, 2); i += 2; lastWasHour = false; }
        else if (starts("mm")) { Pad(out, lastWasHour ? t.minute : t.month, 2); i += 2; lastWasHour = false; }
        else if (starts("dd")) { Pad(out, t.day, 2); i += 2; lastWasHour = false; }
        else if (starts("hh")) { Pad(out, t.hour, 2); i += 2; lastWasHour = true; }
        else if (starts("nn")) { Pad(out, t.minute, 2); i += 2; lastWasHour = false; }
        else if (starts("ss")) { Pad(out, t.second, 2); i += 2; lastWasHour = false; }
        else if (starts("zzz")) { Pad(out, t.msec, 3); i += 3; lastWasHour = false; }
        else { out += c; ++i; }
    }
    return out;
}

// LC_NUMERIC is process-wide and covers every thread's C library number conversions.
void UseCNumericLocale() { std::setlocale(LC_NUMERIC, "C"); }

} // namespace platform
