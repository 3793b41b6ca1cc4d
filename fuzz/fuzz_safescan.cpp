// The sounder-line scanner against glibc's sscanf in the C locale. Two kinds of
// input, chosen by the first byte:
//  - a pattern built from the accepted subset out of the input's bytes, and a line
//    made of the rest;
//  - raw bytes split at the first newline into a pattern and a line: whatever the
//    checker accepts must scan exactly as sscanf scans it (and a pattern it wrongly
//    accepted, such as %s, would make sscanf overrun the value slots under ASan).
// Counts and values must agree bit for bit in the scanner's C-library mode; the
// default mode, which lets a skipped field be empty, runs on the same input too.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "survey/SafeScan.h"

namespace {

constexpr int kSlots = 8;

struct Conversion {
    bool isFloat; // stored as float (%f) rather than double (%lf)
};

// Appends one directive of the accepted subset; records the stored conversions.
void AddDirective(FuzzedDataProvider& fdp, std::string& pat, std::vector<Conversion>& convs) {
    static const char kLiterals[] = ",$.-+eExXpPnNiIaA0159 ;:*]^[SDBTM";
    static const char kFloatConv[] = "fFeEgG";
    static const char kSetChars[] = ",;.-]^0123456789aezAEZ$ \t";
    auto width = [&](std::string& s) {
        switch (fdp.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: break;
        case 1: s += std::to_string(fdp.ConsumeIntegralInRange<int>(1, 9)); break;
        case 2: s += std::to_string(fdp.ConsumeIntegralInRange<int>(1, 60)); break;
        default: s += std::to_string(fdp.ConsumeIntegralInRange<int>(1, 9999)); break;
        }
    };
    switch (fdp.ConsumeIntegralInRange<int>(0, 9)) {
    case 0:
    case 1:
        pat += kLiterals[fdp.ConsumeIntegralInRange<size_t>(0, sizeof kLiterals - 2)];
        break;
    case 2:
        pat += fdp.ConsumeBool() ? " " : "\t";
        break;
    case 3:
        pat += "%%";
        break;
    case 4:
    case 5: {
        if (convs.size() >= kSlots) break;
        std::string s = "%";
        width(s);
        const bool isLong = fdp.ConsumeBool();
        if (isLong) s += 'l';
        s += kFloatConv[fdp.ConsumeIntegralInRange<size_t>(0, sizeof kFloatConv - 2)];
        pat += s;
        convs.push_back({!isLong});
        break;
    }
    case 6: {
        std::string s = "%*";
        width(s);
        if (fdp.ConsumeBool()) s += 'l';
        s += kFloatConv[fdp.ConsumeIntegralInRange<size_t>(0, sizeof kFloatConv - 2)];
        pat += s;
        break;
    }
    case 7: {
        std::string s = "%*";
        width(s);
        static const char kSkip[] = "scd";
        s += kSkip[fdp.ConsumeIntegralInRange<size_t>(0, 2)];
        pat += s;
        break;
    }
    default: {
        std::string s = "%*";
        width(s);
        s += '[';
        if (fdp.ConsumeBool()) s += '^';
        const int n = fdp.ConsumeIntegralInRange<int>(1, 6);
        for (int i = 0; i < n; ++i) {
            char c = kSetChars[fdp.ConsumeIntegralInRange<size_t>(0, sizeof kSetChars - 2)];
            // A ']' after the first member would close the set early, and a '^'
            // first would negate it: keep the generated set what it says.
            if (c == ']' && i > 0) c = '-';
            if (c == '^' && i == 0) c = ',';
            s += c;
        }
        s += ']';
        pat += s;
        break;
    }
    }
}

void Compare(const std::string& pattern, const std::vector<Conversion>& convs, const std::string& line) {
    union Slot {
        double d;
        float f;
    };
    Slot slots[kSlots];
    std::memset(slots, 0, sizeof slots);
    const int want = sscanf(line.c_str(), pattern.c_str(), &slots[0], &slots[1], &slots[2], &slots[3], &slots[4],
                            &slots[5], &slots[6], &slots[7]);
    double lenient[kSlots] = {};
    const int lenientCount = SafeScan(line, pattern, lenient, kSlots);
    if (lenientCount > static_cast<int>(convs.size())) std::abort();
    double ours[kSlots] = {};
    const int got = SafeScan(line, pattern, ours, kSlots, EmptySkippedFields::AsCLibrary);
    if (got != want) {
        std::fprintf(stderr, "count differs: pattern [%s] line [%s]: sscanf %d, SafeScan %d\n", pattern.c_str(),
                     line.c_str(), want, got);
        std::abort();
    }
    for (int i = 0; i < want; ++i) {
        const double theirs = convs[static_cast<size_t>(i)].isFloat ? static_cast<double>(slots[i].f) : slots[i].d;
        if (std::memcmp(&theirs, &ours[i], sizeof(double)) != 0) {
            std::fprintf(stderr, "value %d differs: pattern [%s] line [%s]: sscanf %.17g, SafeScan %.17g\n", i,
                         pattern.c_str(), line.c_str(), theirs, ours[i]);
            std::abort();
        }
    }
}

// The stored conversions of an accepted pattern, in order: %f-like without 'l'
// stores a float.
std::vector<Conversion> StoredConversions(const std::string& p) {
    std::vector<Conversion> out;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] != '%') continue;
        if (p[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        const bool suppressed = p[j] == '*';
        if (suppressed) ++j;
        while (j < p.size() && p[j] >= '0' && p[j] <= '9') ++j;
        const bool isLong = p[j] == 'l';
        if (!suppressed) out.push_back({!isLong});
        if (isLong) ++j;
        if (p[j] == '[') {
            ++j;
            if (p[j] == '^') ++j;
            if (p[j] == ']' || p[j] == '-') ++j;
            while (p[j] != ']') ++j;
        }
        i = j;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    if (fdp.ConsumeBool()) {
        std::string pattern;
        std::vector<Conversion> convs;
        const int n = fdp.ConsumeIntegralInRange<int>(0, 10);
        for (int i = 0; i < n; ++i) AddDirective(fdp, pattern, convs);
        std::string why;
        const int count = SafeScanValueCount(pattern, &why);
        if (count != static_cast<int>(convs.size())) {
            std::fprintf(stderr, "generated pattern [%s] not accepted as %zu values: %s\n", pattern.c_str(),
                         convs.size(), why.c_str());
            std::abort();
        }
        Compare(pattern, convs, fdp.ConsumeRemainingBytesAsString());
        return 0;
    }
    std::string rest = fdp.ConsumeRemainingBytesAsString();
    const size_t nl = rest.find('\n');
    if (nl == std::string::npos) return 0;
    std::string pattern = rest.substr(0, nl);
    if (pattern.find('\0') != std::string::npos) return 0;
    const std::string line = rest.substr(nl + 1);
    const int count = SafeScanValueCount(pattern);
    if (count < 0 || count > kSlots) return 0;
    Compare(pattern, StoredConversions(pattern), line);
    return 0;
}
