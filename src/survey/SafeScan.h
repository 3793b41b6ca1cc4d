#pragma once
// Sounder lines are read with a scan pattern that the operator may edit. Such a
// pattern is never handed to the C library: it is checked against a small subset
// of the scanf language and then run by this scanner, which gives the results
// glibc's sscanf gives for that subset (but for empty skipped fields, see
// SafeScan), with '.' as the decimal separator whatever the locale.
//
// The subset: literal text; blanks (any run of white space in the line, also none);
// "%%"; numbers read into values with %lf (double) or %f (float precision), also
// written %le %lg %lF %e %g %E %G %F, optionally with a width; and conversions
// that skip a field without storing it: %*lf / %*f (a number), %*s (a word),
// %*c (characters), %*d (a whole number) and %*[...] / %*[^...] (a scan set),
// each optionally with a width (%*8s). Everything else is refused with a reason:
// conversions that would store text or pointers (%s, %c, %[...], %n, %p),
// positional arguments (%1$lf), other length modifiers (%Lf, %hf, %llf), flags,
// and characters outside printable ASCII.
#include <string>
#include <string_view>

// Returned by SafeScan for a pattern outside the subset (nothing is written).
constexpr int kSafeScanRefused = -2;

// The number of values the pattern stores, or -1 when it is refused; the reason
// goes to *error when given.
int SafeScanValueCount(std::string_view pattern, std::string* error = nullptr);

// Empty when the pattern is accepted and stores exactly expectedCount values;
// otherwise a message that tells the operator what to change.
std::string SafeScanCheck(std::string_view pattern, int expectedCount);

// Scans line with pattern. Returns what sscanf would (the number of values stored
// into out[0..], or -1 when the line ended before the first value was stored),
// with one difference: a skipping conversion (%*lf, %*s, %*d, %*[...]) that the
// pattern follows with "," matches an empty comma-separated field, where sscanf
// would stop. Receivers leave the fields they have no value for empty.
// EmptySkippedFields::AsCLibrary scans exactly as sscanf does.
// Returns kSafeScanRefused, writing nothing, when the pattern is refused or stores
// more than maxOut values. The line ends at its first NUL byte, as a C string does.
enum class EmptySkippedFields { Match, AsCLibrary };
int SafeScan(std::string_view line, std::string_view pattern, double* out, int maxOut,
             EmptySkippedFields empty = EmptySkippedFields::Match);
