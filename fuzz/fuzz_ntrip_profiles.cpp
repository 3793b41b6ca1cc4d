// Arbitrary bytes as the caster profiles file: read through its own path, every
// profile line split into its fields and named; then a profile saved into that
// file must replace the first line of its name or come last, keep every other
// line, and read back with its seven fields.
#include "FuzzFile.h"
#include "receivers/NtripProfiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ntrip_profiles;
    const std::string path = fuzzfile::Write("profiles.txt", std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<std::string> lines;
    Check(ReadLines(path, lines));
    const std::vector<std::string> profiles = ProfileLines(path);
    const std::vector<std::string> names = ProfileNames(path);
    Check(profiles.size() == names.size());
    size_t withTab = 0;
    for (const std::string& l : lines) {
        Check(l.find_first_of("\r\n") == std::string::npos);
        if (l.find('\t') != std::string::npos) ++withTab;
    }
    Check(withTab == profiles.size());
    for (size_t i = 0; i < profiles.size(); ++i) {
        const std::vector<std::string> fields = SplitTabs(profiles[i]);
        Check(fields.size() >= 2);
        Check(fields[0] == names[i]);
    }

    // A profile named after the first line's name when there is one.
    Profile p{names.empty() ? "user@caster:2101" : names[0], "caster", "2101", "user", "pw", "41.0", "29.0"};
    if (p.name.find_first_of("\r\n") != std::string::npos) return 0;
    const std::string line = ProfileLine(p);
    Check(SaveProfile(path, p.name, line));
    std::vector<std::string> after;
    Check(ReadLines(path, after));
    size_t replaced = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(p.name + "\t", 0) == 0) {
            replaced = i;
            break;
        }
    Check(after.size() == (replaced < lines.size() ? lines.size() : lines.size() + 1));
    for (size_t i = 0; i < lines.size(); ++i) Check(after[i] == (i == replaced ? line : lines[i]));
    if (replaced == lines.size()) Check(after.back() == line);
    Check(SplitTabs(line).size() == 7);
    return 0;
}
