/*
 * Turns the bytes read from a receiver into NMEA sentences and their values. Each chunk goes into
 * a line buffer with NUL bytes dropped. Complete lines ending in LF are cut off the front and
 * trimmed of control characters, and the buffer is cut back when no line end arrives. A line's
 * checksum and its three-letter kind decide its type. Its comma-separated fields are then read
 * into GGA, RMC or VTG data, with unreadable numbers turning into 0.
 */
#include "receivers/Nmea.h"

#include "platform/Formats.h"

#include <cmath>
#include <cstring>

namespace nmea {

// Drops every NUL byte and appends the pieces between them: "AB\0C" adds "ABC", and a chunk of
// size 0 adds nothing.
void AppendReceived(std::string& buffer, const char* data, size_t size) {
    const char* p = data;
    const char* end = data + size;
    while (p < end) {
        const char* zero = static_cast<const char*>(std::memchr(p, '\0', static_cast<size_t>(end - p)));
        if (!zero) {
            buffer.append(p, static_cast<size_t>(end - p));
            break;
        }
        buffer.append(p, static_cast<size_t>(zero - p));
        p = zero + 1;
    }
}

std::string TrimControls(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
    return std::string(text.substr(b, e - b));
}

bool CutLine(std::string& buffer, std::string& line) {
    size_t lf = buffer.find('\n');
    // Without an LF the buffer stays as it is and the partial line waits for the next chunk; a
    // blank line still returns true with an empty line.
    if (lf == std::string::npos) return false;
    line = TrimControls(std::string_view(buffer).substr(0, lf + 1));
    buffer.erase(0, lf + 1);
    return true;
}

void BoundLineBuffer(std::string& buffer) {
    // Only the last kLineBufferKeep bytes are kept, so a stream that never sends LF cannot grow
    // the buffer without limit.
    if (buffer.size() > kLineBufferLimit) buffer.erase(0, buffer.size() - kLineBufferKeep);
}

// "a,,b" gives "a", "", "b"; an empty text gives one empty field; there is always one field more
// than there are delimiters.
std::vector<std::string> SplitByChar(std::string_view text, char delimiter) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t d = text.find(delimiter, start);
        if (d == std::string_view::npos) {
            fields.emplace_back(text.substr(start));
            return fields;
        }
        fields.emplace_back(text.substr(start, d - start));
        start = d + 1;
    }
}

double FieldDouble(std::string_view field) { return platform::StrToFloatDef(field, 0.0); }

int FieldInt(std::string_view field) { return platform::StrToIntDef(field, 0); }

// "4807.038" with "N" gives 48 + 7.038 / 60 = 48.1173; "01131.000" with "E" gives 11 + 31 / 60 =
// 11.5167; "S" and "W" negate the result. A failure also returns 0, the same value as the equator
// or the prime meridian.
double ParseLatLon(std::string_view value, std::string_view hemisphere) {
    if (value.empty()) return 0;
    size_t dot = value.find('.');
    // The "." must follow at least the two degree digits of a latitude.
    if (dot == std::string_view::npos || dot + 1 <= 2) return 0;
    // The width follows the hemisphere letter, not the field: a longitude always
    // has three degree digits.
    const size_t degreeDigits = (hemisphere == "E" || hemisphere == "W") ? 3 : 2;
    if (value.size() < degreeDigits) return 0;
    auto degrees = platform::ParseDouble(value.substr(0, degreeDigits));
    auto minutes = platform::ParseDouble(value.substr(degreeDigits));
    if (!degrees || !minutes) return 0;
    double result = *degrees + *minutes / 60.0;
    if (hemisphere == "S" || hemisphere == "W") result = -result;
    return result;
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
} // namespace

bool ChecksumMatches(std::string_view line) {
    size_t star = line.find('*');
    // A line without "*" has no checksum and is accepted. After the first "*" there must be
    // exactly two hex digits, which only holds once CutLine has trimmed the CR.
    if (star == std::string_view::npos) return true;
    std::string_view sum = line.substr(star + 1);
    if (sum.size() != 2) return false;
    int hi = HexDigit(sum[0]), lo = HexDigit(sum[1]);
    if (hi < 0 || lo < 0) return false;
    unsigned char x = 0;
    size_t from = (!line.empty() && (line[0] == '$' || line[0] == '!')) ? 1 : 0;
    // The XOR covers the bytes after a leading "$" or "!" up to the "*": "$A*41" matches because
    // 'A' is 0x41.
    for (size_t i = from; i < star; ++i) x ^= static_cast<unsigned char>(line[i]);
    return x == static_cast<unsigned char>(hi * 16 + lo);
}

Sentence ClassifySentence(std::string_view line) {
    Sentence s;
    size_t star = line.find('*');
    std::string_view body = star == std::string_view::npos ? line : line.substr(0, star);
    // A body under six characters is returned as a default Sentence before its checksum is even
    // checked.
    if (body.size() < 6) return s;
    if (!ChecksumMatches(line)) {
        s.type = SentenceType::BadChecksum;
        return s;
    }
    s.body.assign(body);
    // Positions 3 to 5 skip the "$" and the two-letter talker: "$GPGGA" gives "GGA". Other kinds
    // keep the default type but still carry the body.
    std::string_view kind = body.substr(3, 3);
    if (kind == "GGA") s.type = SentenceType::GGA;
    else if (kind == "RMC") s.type = SentenceType::RMC;
    else if (kind == "VTG") s.type = SentenceType::VTG;
    else if (kind == "ZDA") s.type = SentenceType::ZDA;
    else if (kind == "GSA") s.type = SentenceType::GSA;
    return s;
}

std::optional<GgaData> ParseGGA(std::string_view body) {
    auto f = SplitByChar(body, ',');
    // Field 0 is the sentence name: 2 and 3 hold latitude and hemisphere, 4 and 5 longitude, 6 the
    // fix quality, 7 the satellites and 9 the altitude. An empty field leaves GgaData's default.
    if (f.size() < 10) return std::nullopt;
    GgaData g;
    g.latitude = ParseLatLon(f[2], f[3]);
    g.longitude = ParseLatLon(f[4], f[5]);
    // No place on earth: a garbled line that happens to pass (or carry no)
    // checksum must not move the vessel to it.
    if (std::fabs(g.latitude) > 90 || std::fabs(g.longitude) > 180) return std::nullopt;
    if (!f[6].empty()) g.fixQuality = FieldInt(f[6]);
    if (!f[7].empty()) g.satellites = FieldInt(f[7]);
    if (!f[9].empty()) g.altitude = FieldDouble(f[9]);
    return g;
}

std::optional<RmcData> ParseRMC(std::string_view body) {
    auto f = SplitByChar(body, ',');
    if (f.size() < 9) return std::nullopt;
    RmcData r;
    // Field 7 is the speed over ground in knots and field 8 the course; the position fields are
    // not read.
    if (!f[7].empty()) r.speedKmh = FieldDouble(f[7]) * kKnotsToKmh;
    if (!f[8].empty()) r.course = FieldDouble(f[8]);
    return r;
}

std::optional<VtgData> ParseVTG(std::string_view body) {
    auto f = SplitByChar(body, ',');
    if (f.size() < 8) return std::nullopt;
    VtgData v;
    if (!f[1].empty()) v.course = FieldDouble(f[1]);
    // Field 7 is the speed already in km/h: in "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K" it is
    // 010.2, and field 1 gives the course 054.7.
    if (!f[7].empty()) v.speedKmh = FieldDouble(f[7]);
    return v;
}

} // namespace nmea
