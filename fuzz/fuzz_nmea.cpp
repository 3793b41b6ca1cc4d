// Feeds arbitrary bytes through the line cutter in poll-sized chunks and every
// cut line through the sentence readers, as the serial-port object does.
#include "receivers/Nmea.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
// Never NaN; an absurd speed field may overflow to infinity after the knots factor.
void CheckFinite(double v) { Check(!std::isnan(v)); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the chunk size, so that lines straddle reads in every way.
    size_t chunk = size ? (data[0] % nmea::kMaxReadChunk) + 1 : 1;
    std::string buffer;
    std::string line;
    for (size_t at = 0; at < size; at += chunk) {
        size_t n = size - at < chunk ? size - at : chunk;
        nmea::AppendReceived(buffer, reinterpret_cast<const char*>(data + at), n);
        Check(buffer.find('\0') == std::string::npos);
        while (nmea::CutLine(buffer, line)) {
            if (line.empty()) continue;
            Check(static_cast<unsigned char>(line.front()) > 32 && static_cast<unsigned char>(line.back()) > 32);
            Check(line.find('\n') == std::string::npos);
            if (line[0] != '$') continue;
            nmea::Sentence s = nmea::ClassifySentence(line);
            switch (s.type) {
            case nmea::SentenceType::GGA:
                if (auto g = nmea::ParseGGA(s.body)) {
                    CheckFinite(g->latitude);
                    CheckFinite(g->longitude);
                    if (g->altitude) CheckFinite(*g->altitude);
                }
                break;
            case nmea::SentenceType::RMC:
                if (auto r = nmea::ParseRMC(s.body)) {
                    if (r->speedKmh) CheckFinite(*r->speedKmh);
                    if (r->course) CheckFinite(*r->course);
                }
                break;
            case nmea::SentenceType::VTG:
                if (auto v = nmea::ParseVTG(s.body)) {
                    if (v->speedKmh) CheckFinite(*v->speedKmh);
                    if (v->course) CheckFinite(*v->course);
                }
                break;
            case nmea::SentenceType::GSA:
                Check(!nmea::SplitByChar(s.body, ',').empty());
                break;
            default:
                break;
            }
            // The coordinate reader on fields taken straight from the line.
            auto f = nmea::SplitByChar(line, ',');
            for (size_t i = 0; i + 1 < f.size(); ++i) CheckFinite(nmea::ParseLatLon(f[i], f[i + 1]));
        }
        nmea::BoundLineBuffer(buffer);
        Check(buffer.size() <= nmea::kLineBufferLimit);
    }
    return 0;
}
