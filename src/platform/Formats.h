#pragma once
// Number, date and time texts in one place. Every number that goes into a file,
// a protocol line or a settings value uses '.', whatever the user's locale; none
// of these functions looks at the C or Qt locale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace platform {

// General form with at most 15 significant digits and no trailing zeros:
// fixed-point for 1e-4 <= |v| < 1e15, else "1E-5" / "1.5E20".
std::string FormatGeneral(double v, int significant = 15);
// v rounded to `decimals` decimals, printed with exactly that many, '.' separator.
std::string FormatFixed(double v, int decimals);
// Signed decimal integer.
std::string FormatInt(long long v);

// Whole-text conversions; leading and trailing blanks are allowed.
// Reals: optional sign, digits with '.', optional exponent.
std::optional<double> ParseDouble(std::string_view s);
// Integers: decimal, or hexadecimal with "$", or with "0x"/"0X" when the text is
// longer than two characters; must fit 32 bits.
std::optional<int> ParseInt(std::string_view s);
std::optional<long long> ParseInt64(std::string_view s);

// Convenience with a fallback.
inline double StrToFloatDef(std::string_view s, double def) { return ParseDouble(s).value_or(def); }
inline int StrToIntDef(std::string_view s, int def) { return ParseInt(s).value_or(def); }

// "YYYY-MM-DD"
std::string FormatDate(const DateTime& t);
// "hhnnsszzz": hours, minutes, seconds and milliseconds without separators.
std::string FormatTimeLong(const DateTime& t);
// Date, a blank and the long time. The time is kept at midnight too, so that every
// stamp has the same fields.
std::string FormatDateTime(const DateTime& t);
// A date-time pattern with the tokens yyyy yy mm dd hh nn ss zzz (case-insensitive,
// "m" after "h" is minutes as usual); other characters stand as they are, text in
// double quotes is copied literally.
std::string FormatDateTimePattern(std::string_view pattern, const DateTime& t);

std::string TrimCopy(std::string_view s);
std::string UpperAscii(std::string s);
std::string LowerAscii(std::string s);
bool SameTextAscii(std::string_view a, std::string_view b);

// Sets LC_NUMERIC to "C" so that any C library number conversion uses '.'.
// Called right after the application object is created.
void UseCNumericLocale();

} // namespace platform
