#pragma once
// The echo-sounder sentence formats the settings dialog offers: their names in the
// order of the selector, the marker texts a line must contain, the default scan
// patterns and the number of values each format needs. The sounder line handler
// takes a line through ScanSounderLine.
#include <array>
#include <string>
#include <string_view>

struct SounderFormat {
    const char* name;
    const char* defaultPattern;
    // Case-sensitive texts the line must contain (empty: none).
    const char* marker1;
    const char* marker2;
    // Values the pattern must store: depth, then battery level or low-frequency depth.
    int valueCount;
    // The real-time window's low-frequency depth box for this format.
    enum class LowFrequencyBox { Hide, Show, Keep } lowFrequencyBox;
    // Where the high-frequency (or single) depth, the low-frequency depth and the
    // battery level stand among the values; -1 where the format has none.
    int highDepthIndex;
    int lowDepthIndex;
    int batteryIndex;
};

constexpr int kSounderFormatCount = 8;
const std::array<SounderFormat, kSounderFormatCount>& SounderFormats();

// The format of that exact name (case-sensitive), or nullptr.
const SounderFormat* FindSounderFormat(std::string_view name);

// The line contains every marker of the format.
bool SounderLineHasMarkers(const SounderFormat& format, std::string_view line);

struct SounderScan {
    enum class Outcome {
        NotTaken, // no such format, or the line lacks the format's marker: ignore silently
        Refused,  // the pattern is not acceptable for this format: `error` says why
        Scanned,  // the line was scanned; `complete` tells whether every value came
    } outcome = Outcome::NotTaken;
    std::string error;
    int count = 0;      // what the scan returned (-1: the line ended before a value)
    bool complete = false;
    double values[2] = {0, 0};
    // The depths the values stand for (0 where the format or the scan gave none).
    double rawHigh = 0;
    double rawLow = 0;
    double battery = 0; // "Tolvex SMT" only
};

// Recognises and scans one sounder line with the selector's format name and the
// pattern edit's text.
SounderScan ScanSounderLine(std::string_view formatName, std::string_view pattern, std::string_view line);
