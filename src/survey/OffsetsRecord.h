#pragma once
// The vessel offsets and survey names that post-processing depends on: the checks
// made before real time starts, the record appended to the day's offsets log, and
// the section ECHOSOUNDER_OFFSETS of the settings file. Plain functions, so that
// every rule here is tested without a window.
#include <optional>
#include <string>

enum class OffsetsLanguage { English, Turkish };

// "en" gives English; every other code Turkish.
OffsetsLanguage OffsetsLanguageFor(const std::string& code);
// The language of the translation object in force ("en" while there is none).
OffsetsLanguage CurrentOffsetsLanguage();

// The window's texts, exactly as typed.
struct OffsetsValues {
    std::string time;
    std::string location;
    std::string surveyBoat;
    std::string offsetA; // transducer draft, m
    std::string offsetB; // transducer to GNSS antenna, m
    std::string offsetC; // antenna height above water, m
    std::string sv;      // sound velocity, m/s
    std::string tideHt;  // tide height, m
    std::string surveyor;
    bool operator==(const OffsetsValues&) const = default;
};

// The field a failed check sends the operator back to.
enum class OffsetsField { OffsetA, OffsetB, OffsetC, SV, TideHt, Location, SurveyBoat, Surveyor };

struct OffsetsCheckFailure {
    OffsetsField focus;
    std::string message;
};

// True when the text begins with a number, as the C library's "%lf" scan reads
// one (leading blanks, a sign, digits with a '.', an exponent). Always '.'.
bool BeginsWithNumber(const std::string& text);

// The checks in their order: the five numbers begin with a number; location,
// boat and surveyor are not empty; |A + C - B| is at most 25 mm; 1300 <= SV <=
// 1700. Returns the first failure in the given language, or nothing when all
// pass. A number field that begins with a number but is not wholly one ("1.5x")
// raises the conversion error "'1.5x' is not a valid floating point value".
std::optional<OffsetsCheckFailure> CheckOffsets(const OffsetsValues& v, OffsetsLanguage lang);

// The UI layer's conversion of a field to a number; raises std::runtime_error
// "'<text>' is not a valid floating point value" when it is not one.
double OffsetsFieldToFloat(const std::string& text);

// The warning shown when the clock text holds ':' (a date-time format that
// post-processing cannot read).
std::string OffsetsTimeFormatWarning(OffsetsLanguage lang);
bool OffsetsTimeNeedsWarning(const std::string& timeText);

// The record appended to the offsets log, with "\n" line breaks (the file gets
// CR LF). It opens with an empty line and a title line and ends after the
// surveyor's name. With useSvp the sound-velocity line names the profile instead
// of the field's value.
std::string BuildOffsetsRecord(const OffsetsValues& v, OffsetsLanguage lang, bool useSvp);

// The day's offsets log: DayLogFolder + today's date + " Offsets.log".
std::string OffsetsLogFile();
// Appends one record (CR LF line ends) to the day's offsets log; false when it
// could not be written whole.
bool AppendOffsetsRecord(const std::string& record);
// What the operator is told when the record could not be written.
std::string OffsetsRecordFailedMessage(const std::string& path, OffsetsLanguage lang);

// Section ECHOSOUNDER_OFFSETS. Reading gives empty texts for missing keys (the
// time is not read); writing stores the nine keys in their fixed order.
OffsetsValues ReadOffsetsSettings();
void WriteOffsetsSettings(const OffsetsValues& v);
