// The sounder-line scanner: the patterns surveyors write keep their C meaning,
// everything else is refused, and numbers are read with '.' in any locale.
#include <gtest/gtest.h>

#include "survey/SafeScan.h"
#include "survey/SounderFormats.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* line;
    const char* pattern;
    int count;
    std::vector<double> values;
};

std::string Show(const Case& c) { return std::string("line [") + c.line + "] pattern [" + c.pattern + "]"; }

// Results of glibc's sscanf in the C locale for the same line and pattern.
const Case kCases[] = {
    // The formats' own patterns on lines of their kind.
    {"$SDDPT,12.3,0.5*4A", "%*6s,%lf", 1, {12.3}},
    {"$SDDBT,40.5,f,12.34,M,6.75,F*3B", "%*6s,%*lf,%*1s,%lf", 1, {12.34}},
    {"$TVSMTDB,12.34,87.50", "%*8s,%lf,%lf", 2, {12.34, 87.5}},
    {"$PTVXDHI,7.25,$PTVXDLO,9.80", "%*8s,%*lf,%*8s,%lf", 1, {9.8}},
    {"2024-05-01T12:00:00.000 1498.7,12.3", "%*23s %lf,%lf", 2, {1498.7, 12.3}},
    {"12:00:01;10.2;1500.3;8.1", "%*[^;];%lf;%lf", 2, {10.2, 1500.3}},
    {"12:00:01,10.2,1500.3", "%*[^,],%lf,%lf", 2, {10.2, 1500.3}},
    // A %s field takes commas too: a short first field eats into the number.
    {"$SMT,12.34,87.5", "%*8s,%lf,%lf", 0, {}},
    // The line ends before the first value: sscanf's EOF.
    {"$SDDPT", "%*6s,%lf", -1, {}},
    {"", "%lf", -1, {}},
    {"abc,", "%*s,%lf", -1, {}},
    // The second value missing.
    {"$TVSMTDB,12.34", "%*8s,%lf,%lf", 1, {12.34}},
    // Numbers as glibc collects them.
    {"1.2.3", "%lf%*s", 1, {1.2}},
    // The second number starts at the second point.
    {"1.2.3", "%lf%lf", 2, {1.2, 0.3}},
    {"1e+x", "%lf%*c", 1, {1}},
    {"1e5.5", "%lf", 1, {100000}},
    {"0x1.8p1q", "%lf", 1, {3}},
    {"0x1e+2", "%lf", 1, {30}},
    {"00x5", "%lf", 1, {0}},
    {".e5", "%lf", 0, {}},
    {"-", "%lf", 0, {}},
    {"+.5", "%2lf", 0, {}},
    {"1.5e3", "%3lf%*s", 1, {1.5}},
    {"infx", "%4lf", 1, {INFINITY}},
    {"infinity", "%4lf", 0, {}},
    {"-inf", "%lf", 1, {-INFINITY}},
    {"1e400", "%lf", 1, {INFINITY}},
    {"  -12.5e-1 7", "%lf %lf", 2, {-1.25, 7}},
    // Blanks in the pattern match any run of white space, also none.
    {"1,\t 2", "%lf , %lf", 2, {1, 2}},
    {"1,2", "%lf , %lf", 2, {1, 2}},
    // %% skips white space first.
    {"5 %7", "%lf%%%lf", 2, {5, 7}},
    // Skipped fields.
    {"-0042,.5e-3 x3fe2a 7E2", "%*d,%lf %*c%*5[0-9a-f]%le", 2, {0.0005, 700}},
    {"ab7", "%*3c%lf", -1, {}},
    {"+,5", "%*d,%lf", 0, {}},
    {"x]9", "%*[]x]%lf", 1, {9}},
    // "]-x" spans ']' to 'x', which leaves out '-'.
    {"]-x9", "%*[]-x]%lf", 0, {}},
    // %f stores float precision.
    {"0.1", "%f", 1, {static_cast<double>(0.1f)}},
};

TEST(SafeScan, ScansAsTheCLibraryDoes) {
    for (const Case& c : kCases) {
        double out[4] = {-7, -7, -7, -7};
        const int n = SafeScan(c.line, c.pattern, out, 4, EmptySkippedFields::AsCLibrary);
        EXPECT_EQ(n, c.count) << Show(c);
        for (size_t i = 0; i < c.values.size() && static_cast<int>(i) < n; ++i)
            EXPECT_EQ(std::memcmp(&out[i], &c.values[i], sizeof(double)), 0)
                << Show(c) << " value " << i << ": " << out[i] << " instead of " << c.values[i];
    }
    // The line ends at a NUL byte, as a C string does.
    const std::string withNul("7\0" "8", 3);
    double v[2] = {0, 0};
    EXPECT_EQ(SafeScan(withNul, "%lf %lf", v, 2), 1);
}

TEST(SafeScan, NanKeepsItsSign) {
    double v[2];
    ASSERT_EQ(SafeScan("nan -NaN", "%lf%lf", v, 2), 2);
    EXPECT_TRUE(std::isnan(v[0]) && !std::signbit(v[0]));
    EXPECT_TRUE(std::isnan(v[1]) && std::signbit(v[1]));
}

TEST(SafeScan, ReadsPointDecimalsWhateverTheLocale) {
    const std::string old = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "tr_TR.UTF-8")) GTEST_SKIP() << "no Turkish locale installed";
    double v[2] = {0, 0};
    const int n = SafeScan("$SDDPT,12.75,1,5", "%*6s,%lf,%lf", v, 2);
    std::setlocale(LC_NUMERIC, old.c_str());
    EXPECT_EQ(n, 2);
    EXPECT_EQ(v[0], 12.75);
    EXPECT_EQ(v[1], 1.0); // a decimal comma is no decimal separator here
}

TEST(SafeScan, EveryPatternTheProgramShipsIsAccepted) {
    for (const auto& f : SounderFormats()) {
        if (std::string(f.name) == "OTHER") continue;
        EXPECT_EQ(SafeScanCheck(f.defaultPattern, f.valueCount), "") << f.name;
    }
    // The sound-velocity window's default and auto-detected patterns.
    for (const char* p : {"%*23s %lf,%lf", "%*[^,],%lf,%lf", "%*[^;];%lf;%lf", "%lf\t%lf", "%*[^\t]\t%lf\t%*[^\t]\t%lf",
                          "%*[^ ] %*[^ ] %lf %lf", "%*10s,%lf"})
        EXPECT_GE(SafeScanValueCount(p), 1) << p;
}

TEST(SafeScan, RefusesWhatItCannotRunSafely) {
    struct Hostile {
        const char* pattern;
        const char* mentions;
    };
    const Hostile cases[] = {
        {"%s", "store text"},
        {"%n", "not allowed"},
        {"%99c", "store text"},
        {"%Lf", "length modifier"},
        {"%[", "store text"},
        {"%*[abc", "closing"},
        {"%1$lf", "numbered"},
        {"%*1$lf", "numbered"},
        {"%hf", "length modifier"},
        {"%llf", "length modifier"},
        {"%d", "whole number"},
        {"%p", "not a conversion"},
        {"%x", "not a conversion"},
        {"%*ls", "only allowed with numbers"},
        {"%'lf", "not a conversion"},
        {"%*0s", "1 or more"},
        {"%*10000s", "at most"},
        {"depth %", "lone"},
        {"%*8s,%lf\xC2\xB0", "not allowed"},
        {"%lf\n", "not allowed"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(SafeScanValueCount(c.pattern, &why), -1) << c.pattern;
        EXPECT_NE(why.find(c.mentions), std::string::npos) << c.pattern << ": " << why;
        double v[4];
        EXPECT_EQ(SafeScan("12.5 13 14", c.pattern, v, 4), kSafeScanRefused) << c.pattern;
    }
}

TEST(SafeScan, APatternMustStoreExactlyTheValuesTheFormatNeeds) {
    EXPECT_EQ(SafeScanCheck("%lf%lf%lf", 1), "The scan pattern reads 3 values, but this sounder format needs 1 value.");
    EXPECT_EQ(SafeScanCheck("", 1), "The scan pattern reads 0 values, but this sounder format needs 1 value.");
    EXPECT_EQ(SafeScanCheck("%*8s,%lf", 2), "The scan pattern reads 1 value, but this sounder format needs 2 values.");
    EXPECT_EQ(SafeScanCheck("%*8s,%lf,%lf", 2), "");
    // More values than room for them: nothing is written.
    double v[1] = {-7};
    EXPECT_EQ(SafeScan("1 2", "%lf %lf", v, 1), kSafeScanRefused);
    EXPECT_EQ(v[0], -7);
}

} // namespace

TEST(SafeScan, ASkippedFieldMayBeEmpty) {
    // Where sscanf stops at an empty field, a skipped one matches it; a stored
    // value still needs its number.
    const Case cases[] = {
        {"$SDDBT,,f,12.34,M,,F", "%*6s,%*lf,%*1s,%lf", 1, {12.34}},
        {"$SDDBT,,,12.34,M,,F", "%*6s,%*lf,%*1s,%lf", 1, {12.34}},
        {"a,,,7", "%*[^,],%*d,%*[^,],%lf", 1, {7}},
        {"$SDDBT,40.5,f,,M", "%*6s,%*lf,%*1s,%lf", 0, {}},
        {",5", "%*lf,%lf", 1, {5}},
        {"x, 5", "%*s,%lf", 0, {}}, // "x," is the word: no comma follows it
        {"x,,5", "%*c,%*c%lf", 1, {5}}, // %*c takes the comma as its character
    };
    for (const Case& c : cases) {
        double out[2] = {-7, -7};
        const int n = SafeScan(c.line, c.pattern, out, 2);
        EXPECT_EQ(n, c.count) << Show(c);
        for (size_t i = 0; i < c.values.size() && static_cast<int>(i) < n; ++i) EXPECT_EQ(out[i], c.values[i]) << Show(c);
    }
    // Where the C library stops.
    double v[1];
    EXPECT_EQ(SafeScan("$SDDBT,,f,12.34,M,,F", "%*6s,%*lf,%*1s,%lf", v, 1, EmptySkippedFields::AsCLibrary), 0);
}
