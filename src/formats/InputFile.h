#pragma once
// Opening the files that the import readers take from other people. A FIFO or a
// device (/dev/zero) would hang or flood a reader, so only regular files are
// opened; the check is made on the opened descriptor, not on the name, so the
// file cannot be swapped between the check and the read.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace formats {

// A read-only descriptor of the regular file at path, or -1 with why set to
// "File not found: <path>", "Not a regular file: <path>" or
// "Cannot open file: <path>".
int OpenRegularFile(const std::string& path, std::string* why);

// Calls line for every line of the regular file, without its LF or CR LF, and
// returns the number of lines handed over. A line longer than maxLine bytes is
// skipped whole, so a file without line ends never takes more memory than that.
// -1 with why set when the file cannot be opened or read, or holds more than
// maxBytes ("File too large: <path>").
long long ForEachLine(const std::string& path, size_t maxLine, const std::function<void(std::string_view)>& line,
                      std::string* why, int64_t maxBytes);

// The longest line the point-file readers take.
inline constexpr size_t kMaxPointLine = 64 * 1024;
// The largest point file taken.
inline constexpr int64_t kMaxPointFileBytes = int64_t(1) << 30;
// The largest KML file taken, alone or unpacked from a KMZ archive.
inline constexpr int64_t kMaxKmlFileBytes = int64_t(256) << 20;

// One real as "%lf" reads it, whatever the locale: white space skipped, an
// optional sign, decimal digits with '.', an exponent. False (pos unchanged but
// for the white space) when no number starts there; v is not finite for "inf",
// "nan" and values out of range.
bool ScanReal(std::string_view s, size_t& pos, double& v);

} // namespace formats
