// Feeds arbitrary text as one GNSS line through the navigation window's own
// readers (HDT heading, RMC and VTG speed, the GGA fields and the fix report), as
// a receiver sending garbage would. With the float-to-int check on, a fix quality
// such as "1e300" that reached an int unchecked stops the run.
#include "navigation/GnssLines.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    gnsslines::HdtHeading(line);
    if (auto s = gnsslines::RmcSpeed(line)) Check(*s >= 0);
    if (auto s = gnsslines::VtgSpeed(line)) Check(*s >= 0);
    const gnsslines::GgaHeights g = gnsslines::GgaScan(line);
    Check(g.assigned >= 0 && g.assigned <= 4);
    Check(g.quality >= 0 && g.quality <= 9);
    if (gnsslines::RtkAntennaHeightOf(line)) Check(g.quality == 4);
    const auto fix = gnsslines::ReportedFix(line);
    Check(fix == gnsslines::FixReport::None || fix == gnsslines::FixReport::Fix || fix == gnsslines::FixReport::NoFix);
    gnsslines::FixIndicatorColor(g.quality);
    gnsslines::TrackLayerName(g.quality);
    return 0;
}
