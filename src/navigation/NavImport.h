#pragma once
// The pieces of File > Import that need no window: the XYZ line reader, the
// layer an imported file goes to, the text of its event line, and the stamp that
// tells whether an XYZ file changed since its last import.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace navimport {

struct XYZPoint {
    double X = 0, Y = 0, Z = 0;
};

// One line of an XYZ file, without its line end: "x y z" or "number x y z",
// separated by blanks, tabs or commas. Nothing for a line that does not start
// with a digit, "-" or "+" (comments "#" and "/", blank-led lines, words), does
// not hold three or four numbers, holds a value that is not finite, or lies at
// x = y = 0.
std::optional<XYZPoint> ReadXYZLine(std::string_view line);

// The label of a sounding: z with two decimals and ".".
std::string DepthLabel(double z);

// The layer a file is imported to: its name without folder and extension, with
// " (import)" added when that is the name of one of the program's own layers, so
// that an import never empties a track or the operator's drawing.
std::string TargetLayerName(const std::string& path);

// The text with every control character written as \xHH, so that a file name
// cannot break an event-log line.
std::string EscapeControls(std::string_view text);

// Modification time (nanoseconds) and size of a file; nothing when either
// cannot be read.
struct FileStamp {
    int64_t mtimeNs = 0;
    int64_t size = 0;
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> StampOf(const std::string& path);

} // namespace navimport

// The XYZ files imported in this run, by the path as the dialog gave it, with the
// stamp each had when it was read.
extern std::map<std::string, navimport::FileStamp> ImportedXYZFileTimes;
