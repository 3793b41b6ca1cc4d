/*
 * Turns the operator's typed offsets and survey names into a pass or fail verdict, a labelled text
 * record for the day's offsets log, and the ECHOSOUNDER_OFFSETS section of the settings file.
 * CheckOffsets runs the text checks first and converts to numbers only once every number field
 * begins with a number and every name is present. Every message comes in two languages, chosen by
 * Pick. BuildOffsetsRecord pairs the same nine values with one of two label tables in a fixed
 * order.
 */
#include "survey/OffsetsRecord.h"

#include "platform/DayFolders.h"
#include "platform/Formats.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"
#include "platform/Tolvextranslation.h"

#include <cctype>
#include <cmath>
#include <stdexcept>

namespace {

// The labels of the record, each padded with dots to one width (34 characters in
// English, 44 in Turkish) so that the values line up in a fixed-width font.
const char* const kRecordEnglish[9] = {
    "\n\nQuarnel - offsets essential for post processing\nTime..............................\t=",
    "\nSurvey Location...................\t=",
    "\nSurvey Boat.......................\t=",
    "\nTransducer Draft (A)..............\t=",
    "\nTransducer - Antenna Offset (B)...\t=",
    "\nAntenna Height Above Water (C)....\t=",
    "\nSound Velocity....................\t=",
    "\nTide Height.......................\t=",
    "\nSurveyor..........................\t=",
};
const char* const kRecordTurkish[9] = {
    "\n\nQuarnel - veri işleme için gerekli değerler\nZaman.......................................\t=",
    "\nYer.........................................\t=",
    "\nÖlçme botu..................................\t=",
    "\nTransduser su kesimi (A)....................\t=",
    "\nTransduser ile GPS anteni arası mesafe (B)..\t=",
    "\nSudan antene olan mesafe (C)................\t=",
    "\nSes hızı....................................\t=",
    "\nSu kotu.....................................\t=",
    "\nÖlçen.......................................\t=",
};

const char* const kSection = "ECHOSOUNDER_OFFSETS";

// Only English picks the first text; any other language gets the Turkish one.
const char* Pick(OffsetsLanguage lang, const char* english, const char* turkish) {
    return lang == OffsetsLanguage::English ? english : turkish;
}

} // namespace

OffsetsLanguage OffsetsLanguageFor(const std::string& code) {
    return code == "en" ? OffsetsLanguage::English : OffsetsLanguage::Turkish;
}

OffsetsLanguage CurrentOffsetsLanguage() {
    // With no translation object in force the code falls back to "en", so English.
    return OffsetsLanguageFor(Translation ? Translation->CurrentLanguage : std::string("en"));
}

// Walks one optional run of white space, one sign, digits, then at most one '.' and its digits,
// and reports only whether a digit was seen; whatever follows is ignored. " -.5" and "12abc" give
// true, while "+", "." and "" give false.
bool BeginsWithNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            digits = true;
        }
    }
    return digits;
}

// When platform::ParseDouble yields no value, the text as typed is quoted in a std::runtime_error,
// which CheckOffsets lets pass to its caller.
double OffsetsFieldToFloat(const std::string& text) {
    auto v = platform::ParseDouble(text);
    if (!v) throw std::runtime_error("'" + text + "' is not a valid floating point value");
    return *v;
}

std::optional<OffsetsCheckFailure> CheckOffsets(const OffsetsValues& v, OffsetsLanguage lang) {
    using F = OffsetsField;
    struct NumberField {
        const std::string& text;
        F field;
        const char* english;
        const char* turkish;
    };
    const NumberField numbers[] = {
        {v.offsetA, F::OffsetA, "Failed! Recheck offset A", "Başarısız! A değerini yeniden kontrol ediniz."},
        {v.offsetB, F::OffsetB, "Failed! Recheck offset B", "Başarısız! B değerini yeniden kontrol ediniz."},
        {v.offsetC, F::OffsetC, "Failed! Recheck offset C", "Başarısız! C değerini yeniden kontrol ediniz."},
        {v.sv, F::SV, "Failed! Recheck SV value", "Başarısız! SV/SH değerini yeniden kontrol ediniz."},
        {v.tideHt, F::TideHt, "Failed! Recheck tide height", "Başarısız! Su kotunu kontrol ediniz."},
    };
    // Checked in table order A, B, C, SV, tide height, so the operator is sent to the first bad
    // field. The tide height is only checked for a leading number and is never converted.
    for (const auto& n : numbers)
        if (!BeginsWithNumber(n.text)) return OffsetsCheckFailure{n.field, Pick(lang, n.english, n.turkish)};

    const NumberField names[] = {
        {v.location, F::Location, "Failed! Location cannot be missing", "Başarısız! Yer adı boş olamaz"},
        {v.surveyBoat, F::SurveyBoat, "Failed! Name/type of survey boat cannot be missing",
         "Başarısız! Ölçme aracının adı boş olamaz"},
        {v.surveyor, F::Surveyor, "Failed! Name of surveyor cannot be missing",
         "Başarısız! Öçen kişinin adı boş olamaz"},
    };
    // Names are checked only for emptiness, so a name made of blanks passes.
    for (const auto& n : names)
        if (n.text.empty()) return OffsetsCheckFailure{n.field, Pick(lang, n.english, n.turkish)};

    // Reached only when all five number fields begin with a number, so these conversions throw
    // only for trailing text such as "1.5x".
    const double a = OffsetsFieldToFloat(v.offsetA);
    const double b = OffsetsFieldToFloat(v.offsetB);
    const double c = OffsetsFieldToFloat(v.offsetC);
    const double sv = OffsetsFieldToFloat(v.sv);

    // Offsets are measured to the millimetre; comparing in whole millimetres keeps
    // a difference of exactly 25 mm (0.3 + 0.225 - 0.5) from failing on the last
    // bit of a binary fraction.
    const double mismatchMm = std::fabs(std::round((a + c - b) * 1000.0));
    // Example: A = 1.20, C = 2.00, B = 3.23 gives -0.03 m, rounded to -30 mm, so the mismatch is
    // 30 and the check fails. With B = 3.22 the mismatch is 20 and the check passes. The negated
    // comparison also fails a NaN.
    if (!(mismatchMm <= 25))
        return OffsetsCheckFailure{F::OffsetA,
                                   Pick(lang, "Measurements contains error: A + C must be close enough to B.",
                                        "Ölçümlerde hata var: A + C toplamı B değerine yakın olması gerekir")};
    // Written as a negation so that a NaN sound velocity fails too; 1300 and 1700 themselves pass.
    if (!(sv >= 1300 && sv <= 1700))
        return OffsetsCheckFailure{F::SV, Pick(lang, "Error in Sound Velocity (SV) value", "SV/SE değerinde hata var")};
    return std::nullopt;
}

std::string OffsetsTimeFormatWarning(OffsetsLanguage lang) {
    return Pick(lang,
                "Time format does not fit requirements. The date and time fromat must be YYYY-DD-MM HHmmssfff",
                "Tarih ve saat formatı gereksinimleri karşılamıyor. Bilgisayar tarih ve zaman formatının "
                "YYYY-DD-MM HHmmssfff olduguna emin olunuz.");
}

// Any ':' anywhere in the clock text asks for the warning; the text is not otherwise parsed.
bool OffsetsTimeNeedsWarning(const std::string& timeText) { return timeText.find(':') != std::string::npos; }

std::string BuildOffsetsRecord(const OffsetsValues& v, OffsetsLanguage lang, bool useSvp) {
    const char* const* labels = lang == OffsetsLanguage::English ? kRecordEnglish : kRecordTurkish;
    // With a sound velocity profile the typed SV value is left out of the record. The local sv
    // outlives the loop that reads it through a pointer.
    const std::string sv = useSvp ? Pick(lang, "Sound velocity profile used", "Ses hızı profili kullanıldı") : v.sv;
    const std::string* values[9] = {&v.time,    &v.location, &v.surveyBoat, &v.offsetA, &v.offsetB,
                                    &v.offsetC, &sv,         &v.tideHt,     &v.surveyor};
    std::string out;
    // Each label begins with "\n", so every value ends its line without a trailing break. The
    // first label's "\n\n" leaves an empty line between records appended one after another.
    for (int i = 0; i < 9; ++i) out += std::string(labels[i]) + *values[i];
    return out;
}

std::string OffsetsLogFile() { return DayLogFolder + TodayString() + " Offsets.log"; }

bool AppendOffsetsRecord(const std::string& record) {
    // Passes on platform::AppendTextRecord's result unchanged; on false the caller can show
    // OffsetsRecordFailedMessage with OffsetsLogFile() as the path.
    return platform::AppendTextRecord(OffsetsLogFile(), record);
}

std::string OffsetsRecordFailedMessage(const std::string& path, OffsetsLanguage lang) {
    if (lang == OffsetsLanguage::English)
        return "The offsets record could not be written to " + path +
               ". Post-processing needs it: note the offsets by hand and check the log folder.";
    return "Ofset kaydı " + path +
           " dosyasına yazılamadı. Veri işleme için gereklidir: değerleri elle not ediniz ve LOG klasörünü "
           "kontrol ediniz.";
}

// Each missing key reads as empty text, and the time field stays empty because it is not read.
OffsetsValues ReadOffsetsSettings() {
    platform::IniFile ini;
    OffsetsValues v;
    v.offsetA = ini.ReadString(kSection, "Offset A", "");
    v.offsetB = ini.ReadString(kSection, "Offset B", "");
    v.offsetC = ini.ReadString(kSection, "Offset C", "");
    v.tideHt = ini.ReadString(kSection, "Tide Height", "");
    v.sv = ini.ReadString(kSection, "SV", "");
    v.surveyor = ini.ReadString(kSection, "Surveyor", "");
    v.surveyBoat = ini.ReadString(kSection, "SurveyBoat", "");
    v.location = ini.ReadString(kSection, "SurveyLocation", "");
    return v;
}

// The batch object lives until the function returns, so all nine writes, time included, fall
// within its lifetime.
void WriteOffsetsSettings(const OffsetsValues& v) {
    platform::IniFile ini;
    platform::IniUpdate batch(ini);
    ini.WriteString(kSection, "Offset A     ", v.offsetA);
    ini.WriteString(kSection, "Offset B     ", v.offsetB);
    ini.WriteString(kSection, "Offset C     ", v.offsetC);
    ini.WriteString(kSection, "SV           ", v.sv);
    ini.WriteString(kSection, "Tide Height  ", v.tideHt);
    ini.WriteString(kSection, "Time         ", v.time);
    ini.WriteString(kSection, "Surveyor     ", v.surveyor);
    ini.WriteString(kSection, "SurveyBoat   ", v.surveyBoat);
    ini.WriteString(kSection, "SurveyLocation", v.location);
}
