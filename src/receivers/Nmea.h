#pragma once
// Cutting a serial byte stream into text lines, and reading the NMEA 0183
// position sentences among them. Plain functions without a port or a timer, so
// that the serial-port object, the tests and the fuzzer share one code path.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nmea {

// ---- Line cutting -----------------------------------------------------------

// Most bytes taken from the port in one read.
constexpr size_t kMaxReadChunk = 1023;
// A buffer that grows beyond kLineBufferLimit without a line end keeps only its
// last kLineBufferKeep characters.
constexpr size_t kLineBufferLimit = 4096;
constexpr size_t kLineBufferKeep = 2048;

// Appends received bytes to the line buffer. A zero byte (what a line error or a
// break reads as) is dropped on its own; the bytes after it stay.
void AppendReceived(std::string& buffer, const char* data, size_t size);

// Removes every character of code 32 or below from both ends.
std::string TrimControls(std::string_view text);

// Takes the text up to and including the first LF out of the buffer and gives it
// trimmed (possibly empty). False, with the buffer unchanged, when it holds no LF.
bool CutLine(std::string& buffer, std::string& line);

// Applies the bound after the lines have been cut.
void BoundLineBuffer(std::string& buffer);

// ---- Sentences --------------------------------------------------------------

// The fields between the delimiters, empty fields kept: n delimiters give n + 1
// fields, the empty text one empty field.
std::vector<std::string> SplitByChar(std::string_view text, char delimiter);

// One coordinate field (ddmm.mmmm, or dddmm.mmmm for hemisphere "E" or "W") to
// signed decimal degrees; south and west negative. 0 for an empty or malformed
// field.
double ParseLatLon(std::string_view value, std::string_view hemisphere);

// Field conversions with "." as the decimal separator; a field that is not a
// number gives 0.
double FieldDouble(std::string_view field);
int FieldInt(std::string_view field);

enum class SentenceType { Other, GGA, RMC, VTG, ZDA, GSA, BadChecksum };

struct Sentence {
    SentenceType type = SentenceType::Other;
    // The sentence without its checksum: what the parsers split.
    std::string body;
};

// Recognises a line that begins with "$" by the three characters after the
// talker identifier (any talker). A sentence that carries a checksum is taken
// only when the checksum is two hex digits that match; one without a checksum is
// taken as it is.
Sentence ClassifySentence(std::string_view line);

// True when the line has no "*" or its checksum matches.
bool ChecksumMatches(std::string_view line);

struct GgaData {
    double latitude = 0;
    double longitude = 0;
    std::optional<int> fixQuality;   // absent when the field is empty
    std::optional<int> satellites;
    std::optional<double> altitude;  // metres above mean sea level
};
struct RmcData {
    std::optional<double> speedKmh;  // from knots
    std::optional<double> course;
};
struct VtgData {
    std::optional<double> course;
    std::optional<double> speedKmh;
};

// Each parser takes a sentence body (ClassifySentence) and gives nothing when it
// has too few fields to be read.
std::optional<GgaData> ParseGGA(std::string_view body);
std::optional<RmcData> ParseRMC(std::string_view body);
std::optional<VtgData> ParseVTG(std::string_view body);

constexpr double kKnotsToKmh = 1.852;

} // namespace nmea
