#pragma once
// The caster profiles file "profiles.txt" beside the program: one profile per
// line, seven TAB-separated fields (name, server, port, user name, password,
// latitude, longitude) as the edits showed them. A line without a TAB is no
// profile. The file is written with CR LF line ends and replaced atomically.
#include <cstdint>
#include <string>
#include <vector>

namespace ntrip_profiles {

struct Profile {
    std::string name, server, port, username, password, latitude, longitude;
};

// BesideProgram("profiles.txt").
std::string ProfilesFile();

// server + ":" + port, prefixed by user + "@" when the user name is not empty.
std::string ProfileName(const std::string& server, const std::string& port, const std::string& username);
// The file line of a profile (without its line end).
std::string ProfileLine(const Profile& p);

// The largest profiles file taken: thousands of profiles fit in a few hundred KiB.
inline constexpr int64_t kMaxProfilesFileBytes = int64_t(16) << 20;

// The lines of a text file split at CR, LF or CR LF (a final line end adds no
// empty line). False when the file cannot be read; a file that is there but no
// regular file or larger than kMaxProfilesFileBytes is also reported as refused.
bool ReadLines(const std::string& path, std::vector<std::string>& lines);
// The fields of a line split at every TAB.
std::vector<std::string> SplitTabs(const std::string& line);

// The profile lines (those with a TAB) of the file, in file order; empty when it
// cannot be read.
std::vector<std::string> ProfileLines(const std::string& path);
// The name of each profile line (the text before its first TAB).
std::vector<std::string> ProfileNames(const std::string& path);

// Replaces the first line that begins with name + TAB, or appends the line;
// keeps every other line as it was. False when reading an existing file or
// writing fails.
bool SaveProfile(const std::string& path, const std::string& name, const std::string& line);

} // namespace ntrip_profiles
