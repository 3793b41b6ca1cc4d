#pragma once
// The pieces of File > Import that need no window: the layer an imported file
// goes to, the text of its event line, and the stamp that tells whether an XYZ
// file changed since its last import. The XYZ lines are read by
// formats::PointLineRules::Import.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navimport {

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

// One XYZ import: the file's stamp when it was read, and the layer and shapes it
// filled. An unchanged file is read again once that layer no longer holds exactly
// those shapes (another import or File > New emptied it).
struct ImportRecord {
    FileStamp stamp;
    std::string layer;
    std::vector<int> shapes;
};

} // namespace navimport

// The XYZ files imported in this run, by the path as the dialog gave it.
extern std::map<std::string, navimport::ImportRecord> ImportedXYZFileTimes;
// The folder of the latest file chosen for import in this run; empty before the first.
extern std::string LastImportFolder;
