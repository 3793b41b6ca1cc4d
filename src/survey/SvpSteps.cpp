/*
 * Implements the steps that turn a probe file's lines into the per-metre sound-velocity column.
 * ExtractPairs scans list 1 into "depth,SV" lines, AveragePerMetre folds those into one averaged
 * line per metre, and BuildColumn turns that into running means from the surface. CheckColumn and
 * ReadColumn serve the soundings that use list 4, and DetectPattern builds from the file's header
 * line the pattern that ExtractPairs needs. Every step reads its input list only as text, so each
 * line it takes is parsed again through ReadListLine or the scan.
 */
#include "survey/SvpSteps.h"

#include "platform/Formats.h"
#include "survey/SafeScan.h"

#include <algorithm>
#include <cmath>

namespace svp {

// Example: "a\r\nb\n" gives "a" and "b", because after the last LF `from` equals the size and the
// loop stops without adding an empty line. "a\n\nb" keeps its empty middle line, and an empty text
// gives no line.
Lines SplitLines(const std::string& text) {
    Lines out;
    size_t from = 0;
    while (from < text.size()) {
        size_t nl = text.find('\n', from);
        std::string line = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
    return out;
}

namespace {

const char* Pick(Language lang, const char* english, const char* turkish) {
    return lang == Language::English ? english : turkish;
}

std::string Fixed(double v, int decimals) { return platform::FormatFixed(v, decimals); }

// ASCII only: under a Turkish locale toupper('i') is not 'I', and "Velocity"
// would not be found.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The comma-separated fields of a list line.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t at = line.find(',', from);
        out.push_back(line.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return out;
        from = at + 1;
    }
}

} // namespace

// The cast to unsigned char keeps bytes 128 and above, such as UTF-8 letters, from counting as
// control characters.
std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return s.substr(a, b - a);
}

// Each field is trimmed on its own, so " 5 , 1500.2 " reads. A third field that does not parse
// leaves count empty instead of rejecting the line. Example: "12,1501.30,3" gives depth 12, SV
// 1501.3 and count 3.
std::optional<ListLine> ReadListLine(const std::string& line) {
    const auto f = Split(Trim(line));
    if (f.size() < 2) return std::nullopt;
    const auto d = platform::ParseInt(Trim(f[0]));
    const auto s = platform::ParseDouble(Trim(f[1]));
    if (!d || !s || !std::isfinite(*s)) return std::nullopt;
    ListLine r{*d, *s, std::nullopt};
    if (f.size() >= 3) r.count = platform::ParseInt(Trim(f[2]));
    return r;
}

Language LanguageFor(const std::string& code) { return code == "en" ? Language::English : Language::Turkish; }

double CheckSVRange(double sv) { return sv >= 1350 && sv <= 1600 ? sv : 0; }

// The message quotes the text as typed, not trimmed. `error` may be null, and then nullopt alone
// signals the failure.
std::optional<int> ParseMaxDepth(const std::string& text, Language lang, std::string* error) {
    const auto v = platform::ParseInt(Trim(text));
    if (v && *v >= 1 && *v <= kMaxDepthLimit) return *v;
    if (error)
        *error = std::string(Pick(lang, "Max Depth must be a whole number of metres from 1 to ",
                                  "Maksimum derinlik 1 ile ")) +
                 std::to_string(kMaxDepthLimit) +
                 Pick(lang, " (it is \"", " arasında tam sayı olmalıdır (\"") + text + "\").";
    return std::nullopt;
}

long long WholeMetres(double depth) {
    // Half up: for the depths a sounding looks up (0 and below) this is the
    // lookup's trunc(d + 0.5); a sample above the surface stays above it (-0.6 m
    // is -1, not 0), and a whole number never prints as "-0".
    return static_cast<long long>(std::floor(depth + 0.5));
}

// The pattern is vetted once, before any line is read. After that, ok stays true even when the
// operator cancels; `cancelled` marks a list 2 that stops just before the out-of-range line.
ExtractResult ExtractPairs(const Lines& list1, const std::string& pattern, bool svFirst, Language lang,
                           const RangeQuestion& ask) {
    ExtractResult r;
    const std::string refused = SafeScanCheck(pattern, 2);
    if (!refused.empty()) {
        r.error = Pick(lang, "The format identifier \"", "Biçim tanımlayıcısı \"") + pattern + "\": " + refused;
        return r;
    }
    r.ok = true;
    for (size_t i = 0; i < list1.size(); ++i) {
        double v[2];
        // Lines that store fewer than two values, such as the header or blank lines, are skipped
        // without a question.
        if (SafeScan(list1[i], pattern, v, 2) != 2) continue;
        const double sv = svFirst ? v[0] : v[1];
        const double depth = svFirst ? v[1] : v[0];
        if (!std::isfinite(depth) || std::fabs(depth) > 1e9) continue; // no metre of any list
        // Example: with svFirst false, "12.4,1480.25" gives depth 12.4 and SV 1480.25, which is
        // written as "12,1480.250".
        if (CheckSVRange(sv) != 0) {
            r.list2.push_back(std::to_string(WholeMetres(depth)) + "," + Fixed(sv, 3));
            continue;
        }
        // The line number counts from 1 over all of list 1, header lines included.
        const std::string line = std::to_string(i + 1);
        const std::string text =
            lang == Language::English
                ? "Value exceeds SV range! Please correct " + platform::FormatGeneral(sv) + " value at line " + line +
                      " in source file. This line will be skipped."
                : "Bu değer belkenen ses hızı aralığında değl! Ses hızı " + platform::FormatGeneral(sv) +
                      "'nin bulunduğu satır " + line + " kullanılmayacaktır.";
        // Without a question callback, the first out-of-range SV cancels the step, as a Cancel
        // answer would.
        if (!ask || !ask(text)) {
            r.cancelled = true;
            break;
        }
    }
    return r;
}

AverageResult AveragePerMetre(const Lines& list2, int maxDepth, Language lang) {
    AverageResult r;
    // Slots are indexed by depth, 0..maxDepth. A slot stays empty until its first sample, which is
    // copied as the trimmed line with ",1" appended.
    Lines list3(static_cast<size_t>(maxDepth) + 1);
    long long deepest = -1;
    for (const std::string& line : list2) {
        const auto sample = ReadListLine(line);
        if (!sample || sample->depth < 0 || sample->depth > maxDepth) continue;
        const long long d = sample->depth;
        deepest = std::max(deepest, d);
        std::string& target = list3[static_cast<size_t>(d)];
        const auto now = ReadListLine(target);
        // A slot is taken as a running mean only if it parses with a count and its own depth
        // matches; otherwise it is overwritten as a first sample. Example: slot "5,1500.000,1" and
        // a sample of 1503 give (1*1500+1503)/2 = 1501.50 and "5,1501.50,2".
        if (now && now->count && now->depth == d) {
            // The mean as written (two decimals) is the one carried on.
            const int n = *now->count;
            const double mean = (n * now->sv + sample->sv) / (n + 1);
            target = std::to_string(d) + "," + Fixed(mean, 2) + "," + std::to_string(n + 1);
        } else {
            target = Trim(line) + ",1";
        }
    }
    // deepest stays -1 only when no sample fell within 0..maxDepth.
    if (deepest < 0) {
        r.error = Pick(lang, "No line of the raw SV values lies between 0 and Max Depth: there is nothing to average.",
                       "Ham ses hızı değerlerinin hiçbiri 0 ile maksimum derinlik arasında değil: ortalama alınamaz.");
        return r;
    }
    // The slot at deepest was written in this pass, so it parses. Every metre below it is filled
    // with its mean and a count of 0, while unsampled metres above it stay empty lines.
    const double deep = ReadListLine(list3[static_cast<size_t>(deepest)])->sv;
    for (long long i = deepest; i < maxDepth; ++i)
        list3[static_cast<size_t>(i + 1)] = std::to_string(i + 1) + "," + Fixed(deep, 2) + ",0";
    r.ok = true;
    r.list3 = std::move(list3);
    return r;
}

ColumnResult BuildColumn(const Lines& list3, int maxDepth, Language lang) {
    ColumnResult r;
    // Later lines for the same depth overwrite earlier ones, and lines outside 0..maxDepth are
    // dropped.
    std::vector<std::optional<double>> perMetre(static_cast<size_t>(maxDepth) + 1);
    for (const std::string& line : list3) {
        const auto v = ReadListLine(line);
        if (v && v->depth >= 0 && v->depth <= maxDepth) perMetre[static_cast<size_t>(v->depth)] = v->sv;
    }
    // Metre 0 seeds `value`, which carries down through any gaps, so it cannot be missing.
    if (!perMetre[0]) {
        r.error = lang == Language::English
                      ? "SV value at 0 depth cannot be blank. Consider manually adding a value for 0 depth.Example 0,1500."
                      : "Ses hızı profilinin başlangıcı olan 0 derinlik ve buna ait ses hızı boş olamaz. Bu değeri "
                        "kendiniz doldurup yeniden deneyiniz.\nÖrnek: 0,1500.00";
        return r;
    }
    Lines list4;
    list4.reserve(perMetre.size());
    // Example: metres 0..2 holding 1500, nothing and 1506 give values 1500, 1500 and 1506, and
    // lines "1500.00", "1500.00" and "1502.00".
    double value = *perMetre[0], sum = 0;
    for (size_t q = 0; q < perMetre.size(); ++q) {
        if (perMetre[q]) value = *perMetre[q];
        sum += value;
        const double mean = sum / static_cast<double>(q + 1);
        // Both the carried value and the running mean must lie strictly between 1300 and 1700. The
        // first metre that fails stops the step, and the message names its depth q.
        if (!(mean < 1700 && mean > 1300 && value < 1700 && value > 1300)) {
            r.error = lang == Language::English
                          ? "SV value at " + std::to_string(q) + " is out of range. Please check, correct retry."
                          : "Sıra " + std::to_string(q) +
                                " ses hızı değeri hatalı. Lütfen kontrol edin, düzeltin ve tekrar deneyin";
            return r;
        }
        list4.push_back(Fixed(mean, 2));
    }
    r.ok = true;
    r.list4 = std::move(list4);
    return r;
}

// A column of blank lines counts as empty. Otherwise every line must parse, and the message gives
// the line's 0-based index, which is its metre.
std::string CheckColumn(const Lines& list4, Language lang) {
    bool any = false;
    for (const auto& l : list4)
        if (!Trim(l).empty()) any = true;
    if (!any)
        return Pick(lang, "SVP Column is empty. Please load or create an SVP profile first.",
                    "SVP Sütunu boş. Lütfen önce bir SVP profili yükleyin veya oluşturun.");
    for (size_t i = 0; i < list4.size(); ++i) {
        const auto v = platform::ParseDouble(Trim(list4[i]));
        if (!v || !(*v > 1300 && *v < 1700))
            return std::string(Pick(lang, "Line ", "SVP sütununun ")) + std::to_string(i) +
                   Pick(lang, " of the SVP Column, \"", ". satırı, \"") + list4[i] +
                   Pick(lang, "\", is not a sound velocity between 1300 and 1700 m/s.",
                        "\", 1300 ile 1700 m/s arasında bir ses hızı değil.");
    }
    return {};
}

// Example with ',': "Depth, sv ,," gives DEPTH, SV and one empty field, because the last comma
// leaves `rest` empty and ends the loop.
std::vector<std::string> HeaderFields(const std::string& line, char delimiter) {
    std::vector<std::string> out;
    std::string rest = line;
    while (!rest.empty()) {
        const size_t at = rest.find(delimiter);
        out.push_back(Upper(Trim(rest.substr(0, at))));
        if (at == std::string::npos) break;
        rest = rest.substr(at + 1);
    }
    return out;
}

Detection DetectPattern(const Lines& list1, Language lang) {
    Detection d;
    if (list1.empty()) {
        d.error = "No data loaded. Please load a file first.";
        return d;
    }
    auto has = [](const std::string& s, const char* a) { return s.find(a) != std::string::npos; };
    // The header is the first line whose upper-cased text holds SV or VELOCITY and also PRESSURE
    // or DEPTH. This is a substring test, so "SVP" or "DEPTHS" matches too.
    for (size_t i = 0; i < list1.size() && d.headerLine < 0; ++i) {
        const std::string u = Upper(list1[i]);
        if ((has(u, "SV") || has(u, "VELOCITY")) && (has(u, "PRESSURE") || has(u, "DEPTH")))
            d.headerLine = static_cast<int>(i);
    }
    const std::string notFound =
        "Could not find header line with SV and Pressure/Depth columns.\nPlease set search string manually.";
    if (d.headerLine < 0) {
        d.error = notFound;
        return d;
    }
    const std::string& header = list1[static_cast<size_t>(d.headerLine)];
    d.delimiter = ',';
    // The delimiter is the first of comma, tab and semicolon found in the header, tried in that
    // order. A header holding both commas and tabs is therefore cut at commas, and a header
    // holding none keeps the comma.
    for (char c : {',', '\t', ';'})
        if (header.find(c) != std::string::npos) {
            d.delimiter = c;
            break;
        }
    const auto fields = HeaderFields(header, d.delimiter);
    // When several fields match a role, the last one wins.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (has(fields[i], "SV") || has(fields[i], "VELOCITY")) d.svColumn = static_cast<int>(i);
        if (has(fields[i], "PRESSURE") || has(fields[i], "DEPTH")) d.pressureColumn = static_cast<int>(i);
    }
    // One field cannot be both: the pattern would read the next column as the other.
    if (d.svColumn < 0 || d.pressureColumn < 0 || d.svColumn == d.pressureColumn) {
        d.error = notFound;
        return d;
    }
    // Example: a tab header with pressure in column 1 and SV in column 3 (0-based) gives
    // "%*[^\t]\t%lf\t%*[^\t]\t%lf" with svFirst false.
    const int a = std::min(d.svColumn, d.pressureColumn), z = std::max(d.svColumn, d.pressureColumn);
    const std::string del(1, d.delimiter);
    const std::string skip = "%*[^" + del + "]" + del;
    for (int i = 0; i < a; ++i) d.pattern += skip;
    d.pattern += "%lf" + del;
    for (int i = a + 1; i < z; ++i) d.pattern += skip;
    d.pattern += "%lf";
    d.svFirst = d.svColumn < d.pressureColumn;
    d.ok = true;
    const bool en = lang == Language::English;
    // Lines and columns are shown counted from 1. The no-data and not-found messages stay English
    // whatever the language.
    d.summary = std::string(en ? "Auto-detected format:" : "Otomatik algilanan format:") + "\n" +
                (en ? "- Header at line: " : "- Baslik satiri: ") + std::to_string(d.headerLine + 1) + "\n" +
                (en ? "- Delimiter: " : "- Ayirici: ") + (d.delimiter == '\t' ? std::string("TAB") : del) + "\n" +
                (en ? "- SV column: " : "- SV sutunu: ") + std::to_string(d.svColumn + 1) + "\n" +
                (en ? "- Pressure column: " : "- Basinc sutunu: ") + std::to_string(d.pressureColumn + 1) + "\n" +
                (en ? "- Search string: " : "- Arama dizesi: ") + d.pattern;
    return d;
}

std::optional<ColumnReading> ReadColumn(const Lines& list4, int index) {
    if (index < 0 || list4.empty()) return std::nullopt;
    const size_t deepest = list4.size() - 1;
    const size_t at = std::min(static_cast<size_t>(index), deepest);
    return ColumnReading{list4[at], static_cast<int>(at), static_cast<size_t>(index) > deepest};
}

} // namespace svp
