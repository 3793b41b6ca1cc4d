#pragma once
// The sound-velocity profile's four lists and the steps between them, as plain
// functions over lists of text lines, so that a test drives them without the
// window:
//   list 1  the probe file's lines as read;
//   list 2  "depth,SV" per usable probe line (depth in whole metres, SV with three decimals);
//   list 3  one line per whole metre 0..M: "depth,mean SV,samples" or empty;
//   list 4  one line per whole metre 0..M: the mean SV from the surface down to it.
// A step that fails gives its message and no list: the caller keeps the lists it has.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace svp {

using Lines = std::vector<std::string>;

// The lines of a text as a list shows them: split at LF, a CR before it dropped,
// no empty line after a final line end.
Lines SplitLines(const std::string& text);

// Messages are English when the language code is exactly "en", else Turkish.
enum class Language { English, Turkish };
Language LanguageFor(const std::string& code);

constexpr const char* kDefaultPattern = "%*23s %lf,%lf";
constexpr int kMaxDepthLimit = 12000;

// A line of list 2 or 3 as "%d,%lf,%d" reads it: the depth, the SV (finite) and,
// on a list-3 line, the number of samples; nullopt without depth and SV.
struct ListLine {
    long long depth = 0;
    double sv = 0;
    std::optional<int> count;
};
std::optional<ListLine> ReadListLine(const std::string& line);
// Blanks and control characters cut off both ends.
std::string Trim(const std::string& s);

// sv when 1350 <= sv <= 1600, else 0.
double CheckSVRange(double sv);

// "Max Depth" as a whole number 1..12000; nullopt with the message otherwise.
std::optional<int> ParseMaxDepth(const std::string& text, Language lang, std::string* error);

// The depth a list-2 line gives a probe depth: rounded half up to whole metres
// (as a sounding looks its line up); above the surface it stays negative.
long long WholeMetres(double depth);

// Step 1 -> 2. ask(sv, lineNumber) is put for each probe line whose SV is out of
// range: true (OK) skips the line, false (Cancel) ends the step with the lines
// so far. A pattern that is refused or does not store exactly two numbers gives
// the scanner's message and no list.
struct ExtractResult {
    bool ok = false;
    std::string error;
    Lines list2;
    bool cancelled = false;
};
using RangeQuestion = std::function<bool(const std::string& message)>;
ExtractResult ExtractPairs(const Lines& list1, const std::string& pattern, bool svFirst, Language lang,
                           const RangeQuestion& ask);

// Step 2 -> 3. Samples outside 0..M change no line and are not the deepest.
struct AverageResult {
    bool ok = false;
    std::string error;
    Lines list3;
};
AverageResult AveragePerMetre(const Lines& list2, int maxDepth, Language lang);

// Step 3 -> 4. Each line of list 3 is placed by its depth field (the graph editor
// hands back unpadded, unsorted lines); a metre without a line takes the value
// of the metre above it; line q is the mean of the per-metre values 0..q.
struct ColumnResult {
    bool ok = false;
    std::string error;
    Lines list4;
};
ColumnResult BuildColumn(const Lines& list3, int maxDepth, Language lang);

// Whether list 4 may correct soundings: every line a number with 1300 < SV < 1700.
// Empty when it may, else the message naming the first line that may not.
std::string CheckColumn(const Lines& list4, Language lang);

// What a sounding reads from the column for its line index (its depth rounded to
// whole metres). Below the column's deepest line it reads that line: a cast
// shallower than the water is extended downwards with its deepest value, as
// survey practice does, rather than leaving the sounding without a correction.
struct ColumnReading {
    std::string text; // the line as the column holds it
    int line = 0;     // the line read
    bool extended = false;
};
// nullopt for a negative index or an empty column.
std::optional<ColumnReading> ReadColumn(const Lines& list4, int index);

// Finds the header line of list 1 and builds the pattern that reads its SV and
// pressure (depth) columns.
struct Detection {
    bool ok = false;
    std::string error; // when not ok
    std::string pattern;
    bool svFirst = true;
    int headerLine = -1;  // 0-based
    char delimiter = ',';
    int svColumn = -1, pressureColumn = -1; // 0-based
    std::string summary;  // the message shown after a detection
};
Detection DetectPattern(const Lines& list1, Language lang);

// The fields a header line is cut into at the delimiter (trimmed, upper case): a
// delimiter at the very end adds no field, two adjacent ones make an empty field.
std::vector<std::string> HeaderFields(const std::string& line, char delimiter);

} // namespace svp
