#pragma once
// Reads a text line with a scanf-style pattern, by the C library's rules but
// without the C library: a pattern never reaches sscanf, and a number is read
// with '.' whatever the process locale.
//
// Supported: literal characters (must match), white space (skips any white
// space), %% , and the conversions %d, %f/%e/%g (with or without l or L) and %s,
// each with an optional '*' (read, not assigned) and an optional field width.
// Anything else in a pattern is refused by CheckScanPattern and makes ScanText
// stop at that point.
#include <string>
#include <string_view>
#include <vector>

struct ScanValue {
    char kind = 0; // 'f' real, 'd' integer, 's' text
    double real = 0;
    long long integer = 0;
    std::string text;
};

// Scans text with pattern. Returns the number of values assigned (suppressed
// conversions do not count), or -1 when the text ended before the first
// conversion completed, exactly as sscanf returns. The assigned values are
// appended to out in order.
int ScanText(std::string_view text, std::string_view pattern, std::vector<ScanValue>* out = nullptr);

// Convenience: the assigned reals/integers of a scan, in order, as doubles.
int ScanNumbers(std::string_view text, std::string_view pattern, std::vector<double>& out);

// Checks that a pattern uses only the supported subset; assigned is set to the
// number of values it assigns. False, with a reason, otherwise.
bool CheckScanPattern(std::string_view pattern, int* assigned, std::string* why);
