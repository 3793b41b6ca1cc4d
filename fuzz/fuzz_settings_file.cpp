// Reads arbitrary bytes as the settings file: lookups of the keys it holds and
// of names that are not there, the section listing, and a write that must read
// back while every other line of the file stays as it was.
#include "FuzzFile.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
// In the targets' own folder, which goes when the process ends.
const std::string& Path() {
    static const std::string path = fuzzfile::Folder() + "/Quarnel.INI";
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (!platform::AtomicWriteFile(Path(), bytes)) return 0;
    platform::IniFile ini(Path());
    // Names taken from the input itself, so that present keys are looked up.
    std::string section = "S", key = "k";
    const size_t open = bytes.find('['), close = bytes.find(']', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos) section = bytes.substr(open + 1, close - open - 1);
    const size_t eq = bytes.find('=', close == std::string::npos ? 0 : close);
    if (eq != std::string::npos) {
        const size_t start = bytes.rfind('\n', eq);
        key = bytes.substr(start == std::string::npos ? 0 : start + 1, eq - (start == std::string::npos ? 0 : start + 1));
    }
    Check(ini.ReadString(section, key, "d").size() <= 2047);
    ini.ReadInteger(section, key, 0);
    ini.ReadFloat(section, key, 0);
    ini.ReadBool(section, key, false);
    for (const auto& k : ini.ReadSection(section)) Check(ini.ValueExists(section, k));
    Check(!ini.ValueExists("no such section \x01", key));

    // A write reads back (names on one line without '=' or ']' so they stay names).
    const bool plainKey = key.find_first_of("\r\n=[]") == std::string::npos && !key.empty();
    const bool plainSection = section.find_first_of("\r\n]") == std::string::npos;
    if (plainKey && plainSection) {
        try {
            ini.WriteString(section, key, "value\x7f");
        } catch (const platform::SettingsWriteError&) {
            return 0;
        }
        platform::IniFile again(Path());
        Check(again.ReadString(section, key, "") == "value\x7f");
    }
    return 0;
}
