// Feeds arbitrary bytes as a caster's answer, whole and as each of its prefixes
// (the header arrives in pieces), and as a source table: only the three accepting
// status lines give corrections and only "SOURCETABLE 200" a table; the body
// never starts outside what arrived.
#include "receivers/TolvexNTRIPClient.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
std::string StatusLine(const std::string& s) {
    std::string line = s.substr(0, s.find("\r\n"));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    return line;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string all(reinterpret_cast<const char*>(data), size);
    // Prefixes at a few cut points, as chunks would bring them.
    for (size_t cut : {size, size / 2, size / 3, size > 4 ? size - 4 : 0}) {
        const std::string got = all.substr(0, cut);
        for (bool ended : {false, true}) {
            const NtripAnswer a = ExamineAnswer(got, "MP", ended);
            const std::string status = StatusLine(got);
            switch (a.kind) {
            case NtripAnswer::Corrections:
                Check(status == "ICY 200 OK" || status == "HTTP/1.0 200 OK" || status == "HTTP/1.1 200 OK");
                Check(a.bodyStart <= got.size());
                break;
            case NtripAnswer::SourceTable:
                Check(status.rfind("SOURCETABLE 200", 0) == 0);
                Check(a.bodyStart <= got.size());
                break;
            case NtripAnswer::Refused:
                Check(!a.message.empty());
                break;
            case NtripAnswer::Incomplete:
                break;
            }
        }
    }
    std::vector<std::string> mounts, nmea;
    ParseSourceTableText(all, mounts, nmea);
    Check(mounts.size() == nmea.size());
    for (const auto& f : nmea) Check(f == "0" || f == "1");
    return 0;
}
