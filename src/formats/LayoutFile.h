#pragma once
// The plan's own layout file (".qjd"): the magic "QJD1" and one zlib stream of a
// line-oriented record text (the world window, the layers by name, the shapes in
// draw order). It is what the operator finds again at the next start and after a
// crash, so a save never costs the last good file and a load never half-changes
// the plan because of a damaged file.
//
// The pieces are public so that tests and benchmarks reach them one by one:
// the record text, its compression, the bounded inflate and the record reader.
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "canvas/CanvasTypes.h"

#include "platform/Clock.h"

class TCanvasModel;

namespace layoutfile {

// Record text larger than this is refused, inflated or not: a few megabytes of
// zlib bomb must not take the machine's memory.
constexpr int64_t kMaxRecordText = int64_t(1) << 30;

// What a layout file holds of the canvas, copied without any text work, so that
// the GUI thread takes it quickly and another thread makes the file from it.
struct Snapshot {
    double world[4] = {}; // left, right, bottom, top
    std::vector<std::string> layers; // names as written
    struct Shape {
        uint8_t kind = 0; // the record
        int32_t layer = 0, pen = 0, width = 0;
        int32_t i[2] = {}; // text: font index and bold|italic<<1; rectangle: brush colour and style; polyline: count
        double d[5] = {};
        uint32_t first = 0, count = 0; // text: its font word and text; polyline: its vertices
    };
    std::vector<Shape> shapes;
    std::vector<TPointF> vertices;
    std::vector<std::string> texts;
};
Snapshot TakeSnapshot(TCanvasModel& canvas);
// The same into a snapshot whose memory is used again (no page of it is new).
void TakeSnapshot(TCanvasModel& canvas, Snapshot& into);
// Pages in room for a copy of that many shapes and polyline vertices, so that
// TakeSnapshot into it meets no fresh memory. For any thread but the one that
// copies into it.
void MakeRoom(Snapshot& into, size_t shapes, size_t vertices);

// The record text of a snapshot or of the canvas, its header stamped with `when`.
std::string RecordText(const Snapshot& snapshot, const platform::DateTime& when);
std::string RecordText(TCanvasModel& canvas, const platform::DateTime& when);

// Deflates text as one zlib stream at the default level (header 78 9C, Adler-32
// trailer), handing the output to sink piece by piece; false when zlib or the
// sink fails.
bool Deflate(std::string_view text, const std::function<bool(const char* data, size_t size)>& sink);

// The file of a record text: the magic and the text deflated, replacing any file
// at path (or a symbolic link's target) only once the whole file is on the disk.
// Needs nothing but the text, so it may run on any thread. False after any
// failure, the old file kept.
bool WriteFile(const std::string& path, std::string_view text);

enum class InflateResult {
    Complete,  // the stream's end marker was reached
    Truncated, // the input ended first: out holds what was inflated
    Damaged,   // not a zlib stream, or a corrupt one
    TooLarge,  // more than the limit of text
};
// Inflates the zlib stream at the start of `read`'s bytes. read(buffer, capacity)
// fills the buffer and returns the number of bytes given (0 at the end, -1 on an
// error); rewind() starts the input over. The text is counted first and only then
// stored, so a stream over the limit costs no memory. Bytes after the stream's
// end are not looked at.
InflateResult Inflate(const std::function<int64_t(char* buffer, int64_t capacity)>& read,
                      const std::function<bool()>& rewind, std::string& out,
                      int64_t limit = kMaxRecordText);
// The same over bytes in memory.
InflateResult Inflate(std::string_view stream, std::string& out, int64_t limit = kMaxRecordText);

// Handles the records of text on the canvas. Replace mode empties the plan first,
// merge mode adds to it; either way each shape goes to the layer its file named
// (names trimmed). Text that is not UTF-8 is read as Windows-1254. With
// cutLastLine the text after the last line feed is left out (the unfinished line
// of a cut stream). False when a polyline lacked vertex lines or memory ran out.
bool ApplyRecordText(TCanvasModel& canvas, std::string_view text, bool merge, bool cutLastLine = false);

} // namespace layoutfile

// Writes the canvas to path, replacing any file there (or a symbolic link's
// target) only once the whole file is on the disk. The integer is not used.
// False after any failure, the old file kept.
bool CadSave(TCanvasModel& canvas, const QString& path, int unused = -1);

// Reads a layout file into the canvas: mode 0 replaces the plan, any other mode
// merges into it. The two integers are not used. False when the file is missing,
// unreadable, shorter than the magic, damaged, cut short or too large; a file
// shorter than the magic, a damaged or a too large one leaves the canvas as it
// was, a cut one loads its complete lines.
bool CadLoad(TCanvasModel& canvas, const QString& path, int unused1 = -1, int unused2 = -1, int mode = 0);
