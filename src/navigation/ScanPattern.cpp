#include "navigation/ScanPattern.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct Conversion {
    bool suppress = false;
    int width = 0; // 0: none
    char conv = 0;
    size_t next = 0; // index after the conversion in the pattern
    bool ok = false;
};

// Parses the conversion that starts at pattern[i] == '%'.
Conversion ParseConversion(std::string_view p, size_t i) {
    Conversion c;
    ++i;
    if (i < p.size() && p[i] == '*') {
        c.suppress = true;
        ++i;
    }
    while (i < p.size() && IsDigit(p[i])) {
        c.width = c.width * 10 + (p[i] - '0');
        if (c.width > 100000) return c;
        ++i;
    }
    if (i < p.size() && (p[i] == 'l' || p[i] == 'L')) ++i;
    if (i >= p.size()) return c;
    char k = p[i];
    if (k == 'd' || k == 'f' || k == 'e' || k == 'g' || k == 's' || k == '%') {
        c.conv = k;
        c.next = i + 1;
        c.ok = k != '%' || (!c.suppress && c.width == 0);
    }
    return c;
}

// Longest prefix of s (at most width chars) that reads as a decimal real, the
// way the C library's %f takes it.
size_t RealLength(std::string_view s, size_t width) {
    size_t lim = width ? std::min(width, s.size()) : s.size();
    size_t i = 0;
    if (i < lim && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < lim && IsDigit(s[i])) ++i, ++digits;
    if (i < lim && s[i] == '.') {
        ++i;
        while (i < lim && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < lim && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < lim && (s[j] == '+' || s[j] == '-')) ++j;
        size_t ed = 0;
        while (j < lim && IsDigit(s[j])) ++j, ++ed;
        if (ed) i = j;
    }
    return i;
}

size_t IntLength(std::string_view s, size_t width) {
    size_t lim = width ? std::min(width, s.size()) : s.size();
    size_t i = 0;
    if (i < lim && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    while (i < lim && IsDigit(s[i])) ++i, ++digits;
    return digits ? i : 0;
}

} // namespace

int ScanText(std::string_view text, std::string_view p, std::vector<ScanValue>* out) {
    size_t t = 0;
    int assigned = 0;
    bool converted = false; // a conversion has completed
    for (size_t i = 0; i < p.size();) {
        char pc = p[i];
        if (IsSpace(pc)) {
            while (i < p.size() && IsSpace(p[i])) ++i;
            while (t < text.size() && IsSpace(text[t])) ++t;
            continue;
        }
        if (pc != '%') {
            if (t >= text.size()) return converted ? assigned : -1;
            if (text[t] != pc) return assigned;
            ++t, ++i;
            continue;
        }
        Conversion c = ParseConversion(p, i);
        if (!c.ok) return assigned;
        i = c.next;
        if (c.conv == '%') {
            while (t < text.size() && IsSpace(text[t])) ++t;
            if (t >= text.size()) return converted ? assigned : -1;
            if (text[t] != '%') return assigned;
            ++t;
            continue;
        }
        while (t < text.size() && IsSpace(text[t])) ++t;
        if (t >= text.size()) return converted ? assigned : -1;
        std::string_view rest = text.substr(t);
        ScanValue v;
        if (c.conv == 's') {
            size_t lim = c.width ? std::min<size_t>(c.width, rest.size()) : rest.size();
            size_t n = 0;
            while (n < lim && !IsSpace(rest[n])) ++n;
            v.kind = 's';
            v.text = std::string(rest.substr(0, n));
            t += n;
        } else if (c.conv == 'd') {
            size_t n = IntLength(rest, c.width);
            if (!n) return assigned;
            std::string_view num = rest.substr(0, n);
            if (num[0] == '+') num.remove_prefix(1);
            long long x = 0;
            std::from_chars(num.data(), num.data() + num.size(), x);
            v.kind = 'd';
            v.integer = x;
            v.real = static_cast<double>(x);
            t += n;
        } else {
            size_t n = RealLength(rest, c.width);
            if (!n) return assigned;
            std::string_view num = rest.substr(0, n);
            if (num[0] == '+') num.remove_prefix(1);
            double x = 0;
            auto r = std::from_chars(num.data(), num.data() + num.size(), x);
            if (r.ec == std::errc::result_out_of_range) {
                // Overflow reads as infinity, underflow as zero, as strtod gives them.
                bool neg = num[0] == '-';
                size_t e = num.find_first_of("eE");
                bool big = e != std::string_view::npos && num.find('-', e) == std::string_view::npos;
                x = big ? (neg ? -HUGE_VAL : HUGE_VAL) : (neg ? -0.0 : 0.0);
            }
            v.kind = 'f';
            v.real = x;
            t += n;
        }
        converted = true;
        if (!c.suppress) {
            ++assigned;
            if (out) out->push_back(std::move(v));
        }
    }
    return assigned;
}

int ScanNumbers(std::string_view text, std::string_view pattern, std::vector<double>& out) {
    std::vector<ScanValue> vals;
    int n = ScanText(text, pattern, &vals);
    for (const auto& v : vals) out.push_back(v.kind == 's' ? 0.0 : v.real);
    return n;
}

bool CheckScanPattern(std::string_view p, int* assigned, std::string* why) {
    int n = 0;
    for (size_t i = 0; i < p.size();) {
        if (p[i] != '%') {
            ++i;
            continue;
        }
        Conversion c = ParseConversion(p, i);
        if (!c.ok) {
            if (why) *why = "unsupported conversion at position " + std::to_string(i + 1);
            return false;
        }
        if (c.conv != '%' && !c.suppress) ++n;
        i = c.next;
    }
    if (assigned) *assigned = n;
    return true;
}
