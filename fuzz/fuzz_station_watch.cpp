// Feeds arbitrary bytes to the base-station watch cut into chunks of every size
// (the first bytes choose the cuts), as a caster's stream arrives: each station
// frame is found exactly once however the stream is cut, the watch never keeps
// more than one frame's bytes, and the log lines stay at one per 10 s. The
// report's scan runs over the same bytes.
#include "receivers/RtcmReport.h"
#include "receivers/uRTCMParsing.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
using Found = std::vector<std::pair<size_t, int>>;  // stream offset and station
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Two bytes of cut sizes, the rest is the stream.
    const size_t cutA = (data[0] % 64) + 1;
    const size_t cutB = static_cast<size_t>(data[1]) * 5 + 1;
    data += 2;
    size -= 2;

    Found whole;
    for (const auto& f : rtcm::ScanStationFrames(data, size)) {
        Check(std::isfinite(f.position.latitude) && std::isfinite(f.position.longitude));
        whole.emplace_back(f.offset, f.arp.stationId);
    }

    rtcm::StationFrameStream stream;
    rtcm::StationLineGate gate;
    rtcm::BaseStationMemory memory;
    Found cut;
    size_t at = 0;
    int64_t tick = 0;
    int64_t lastLine = -1;
    for (size_t k = 0; at < size; ++k) {
        const size_t n = std::min(size - at, (k % 2) ? cutB : cutA);
        const size_t keptBefore = stream.Kept();
        const auto frames = stream.Feed(data + at, n);
        for (const auto& f : frames) cut.emplace_back(at - keptBefore + f.offset, f.arp.stationId);
        for (const auto& f : rtcm::ChangedStations(frames, memory)) gate.Changed(f.arp.stationId, f.position);
        Check(stream.Kept() <= rtcm::kMaxKeptTail);
        tick += 1000;
        if (!gate.Due(tick).empty()) {
            Check(lastLine < 0 || tick - lastLine >= rtcm::StationLineGate::kIntervalMs);
            lastLine = tick;
        }
        at += n;
    }
    Check(cut == whole);

    // The report's scan of the same bytes: counted frames add up, nothing is read
    // past a payload, shown texts hold no line breaks.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto report = rtcm_report::MakeReport(bytes, platform::DateTime{}, 0, {true, 41.0, 29.0, 0, false});
    int sum = 0;
    for (const auto& [type, count] : report.state.counts) sum += count;
    Check(sum == report.state.total);
    for (const auto& line : report.lines) Check(line.find_first_of("\r\n") == std::string::npos);
    return 0;
}
