// The eight sounder formats: each one's markers and default pattern on a line of
// its kind, as the sounder line handler takes it.
#include <gtest/gtest.h>

#include "survey/SounderFormats.h"

#include <string>

namespace {

using Outcome = SounderScan::Outcome;

// The loop compares by position, so it checks both the names and the order in which they are
// offered; it reads `names` up to `kSounderFormatCount`, so that count must stay at eight, the
// size of `names`.
TEST(SounderFormats, AreOfferedInTheirOrder) {
    const char* names[] = {"Tolvex SMT",     "NMEA DPT", "NMEA DBT", "Tolvex XDR HI",
                           "Tolvex XDR LO", "Tolvex XDR H/L", "ODC HI", "OTHER"};
    for (int i = 0; i < kSounderFormatCount; ++i) EXPECT_STREQ(SounderFormats()[static_cast<size_t>(i)].name, names[i]);
    // A null result stands for an unknown name, so callers must check it before using a format's
    // default pattern, as the loop in the next test does.
    EXPECT_EQ(FindSounderFormat("nmea dpt"), nullptr) << "names are compared exactly";
}

// Each row pairs a format with a line of its kind and the values its default pattern should give:
// high and low depth, battery, and how many values were read; a value a format does not read is
// expected to stay 0.
TEST(SounderFormats, ReadTheirLinesWithTheirDefaultPatterns) {
    struct Line {
        const char* format;
        const char* line;
        double high, low, battery;
        int count;
    };
    // The line is built as a `std::string` so its length can be checked: the ODC pattern used in
    // this document skips a run of up to 42 non-space characters before its comma, so the head
    // must be exactly 42 characters for the depth to follow.
    const std::string odc = "DA,2024-05-01,12:00:00.000,000123,B,000001,23.45";
    ASSERT_EQ(odc[42], ',') << "the ODC line's depth follows its 42-character head";
    // "Tolvex XDR LO" gets both markers but reads only the second value, into `rawLow`, with count
    // 1, while "Tolvex XDR H/L" reads both values; "OTHER" has no row here because its pattern is
    // the operator's.
    const Line lines[] = {
        {"Tolvex SMT", "$TVSMTDB,12.34,87.50", 12.34, 0, 87.5, 2},
        {"NMEA DPT", "$SDDPT,12.3,0.5*4A", 12.3, 0, 0, 1},
        {"NMEA DBT", "$SDDBT,40.5,f,12.34,M,6.75,F*3B", 12.34, 0, 0, 1},
        {"Tolvex XDR HI", "$PTVXDHI,7.25", 7.25, 0, 0, 1},
        {"Tolvex XDR LO", "$PTVXDHI,7.25,$PTVXDLO,9.80", 0, 9.8, 0, 1},
        {"Tolvex XDR H/L", "$PTVXDHI,7.25,$PTVXDLO,9.80", 7.25, 9.8, 0, 2},
        {"ODC HI", odc.c_str(), 23.45, 0, 0, 1},
    };
    for (const auto& l : lines) {
        const SounderFormat* f = FindSounderFormat(l.format);
        ASSERT_NE(f, nullptr) << l.format;
        // Each row scans with the format's own default pattern, so a changed default shows up as a
        // failed row.
        const SounderScan s = ScanSounderLine(l.format, f->defaultPattern, l.line);
        EXPECT_EQ(s.outcome, Outcome::Scanned) << l.format << ": " << s.error;
        EXPECT_TRUE(s.complete) << l.format;
        EXPECT_EQ(s.count, l.count) << l.format;
        // Exact equality on doubles holds because each value is parsed from the same decimal text
        // that its literal is written in.
        EXPECT_EQ(s.rawHigh, l.high) << l.format;
        EXPECT_EQ(s.rawLow, l.low) << l.format;
        EXPECT_EQ(s.battery, l.battery) << l.format;
    }
}

TEST(SounderFormats, TakeOnlyLinesWithTheirMarkers) {
    // The DPT pattern could read this DBT sentence, but the line lacks the DPT marker, so it is
    // not taken at all rather than refused.
    EXPECT_EQ(ScanSounderLine("NMEA DPT", "%*6s,%lf", "$SDDBT,40.5,f,12.34,M").outcome, Outcome::NotTaken);
    EXPECT_EQ(ScanSounderLine("NMEA DPT", "%*6s,%lf", "$SDdpt,12.3").outcome, Outcome::NotTaken) << "case-sensitive";
    // The low-frequency formats need both markers.
    EXPECT_EQ(ScanSounderLine("Tolvex XDR LO", "%*8s,%*lf,%*8s,%lf", "$PTVXDHI,7.25").outcome, Outcome::NotTaken);
    // This line starts like the ODC line above but lacks its full head, and it is not taken.
    EXPECT_EQ(ScanSounderLine("ODC HI", "%*42s,%lf", "DA,2024-05-01,A,23.45").outcome, Outcome::NotTaken);
    // A name that is not one of the formats takes no line, even one that "Tolvex SMT" would take.
    EXPECT_EQ(ScanSounderLine("Tolvex SMTX", "%*8s,%lf,%lf", "$TVSMTDB,1,2").outcome, Outcome::NotTaken);
    // "OTHER" takes every line, with the operator's pattern.
    const SounderScan other = ScanSounderLine("OTHER", "%*10s,%lf", "$XXOTHER01,5.5");
    EXPECT_EQ(other.outcome, Outcome::Scanned);
    EXPECT_EQ(other.rawHigh, 5.5);
}

// Refused means the pattern itself cannot serve the format: an empty pattern reads 0 values, "%s"
// would store text, and one value is too few for "Tolvex SMT", whose default reads two.
TEST(SounderFormats, RefuseAPatternTheFormatCannotUse) {
    const SounderScan empty = ScanSounderLine("OTHER", "", "$XXOTHER01,5.5");
    EXPECT_EQ(empty.outcome, Outcome::Refused);
    EXPECT_EQ(empty.error, "The scan pattern reads 0 values, but this sounder format needs 1 value.");
    const SounderScan hostile = ScanSounderLine("NMEA DPT", "%*6s,%s", "$SDDPT,12.3");
    EXPECT_EQ(hostile.outcome, Outcome::Refused);
    EXPECT_NE(hostile.error.find("store text"), std::string::npos);
    EXPECT_EQ(ScanSounderLine("Tolvex SMT", "%*8s,%lf", "$TVSMTDB,12.34,87.50").outcome, Outcome::Refused);
}

TEST(SounderFormats, AnIncompleteScanKeepsTheDepthItGot) {
    // The battery field is missing, so the scan counts as Scanned but not complete; count is 1,
    // the depth it read is kept and battery stays 0.
    const SounderScan s = ScanSounderLine("Tolvex SMT", "%*8s,%lf,%lf", "$TVSMTDB,12.34");
    EXPECT_EQ(s.outcome, Outcome::Scanned);
    EXPECT_FALSE(s.complete);
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.rawHigh, 12.34);
    EXPECT_EQ(s.battery, 0);
}

} // namespace
