/*
 * Reads and rewrites the profiles file through the platform file helpers. ReadLines turns the file
 * into lines, ProfileLines and ProfileNames filter and cut them, and SaveProfile reads the same
 * lines, swaps or appends one and writes all of them back in a single atomic replace. Nothing is
 * kept between calls, so each call reads the file anew.
 */
#include "receivers/NtripProfiles.h"

#include "platform/Guard.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

namespace ntrip_profiles {

std::string ProfilesFile() { return platform::BesideProgram("profiles.txt"); }

std::string ProfileName(const std::string& server, const std::string& port, const std::string& username) {
    // With server "host", port "2101" and user "u" this gives "u@host:2101"; with no user it gives
    // "host:2101".
    std::string name = server + ":" + port;
    if (!username.empty()) name = username + "@" + name;
    return name;
}

std::string ProfileLine(const Profile& p) {
    return p.name + "\t" + p.server + "\t" + p.port + "\t" + p.username + "\t" + p.password + "\t" + p.latitude +
           "\t" + p.longitude;
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    std::string bytes;
    std::string why;
    // A missing file returns false without a report; any other refusal, such as a size over
    // kMaxProfilesFileBytes, is reported first.
    if (!platform::ReadFileBytes(path, bytes, &why, kMaxProfilesFileBytes)) {
        if (!platform::IsFileMissing(why)) platform::ReportRefusedFile(why);
        return false;
    }
    size_t p = 0;
    while (p < bytes.size()) {
        size_t e = bytes.find_first_of("\r\n", p);
        if (e == std::string::npos) e = bytes.size();
        lines.push_back(bytes.substr(p, e - p));
        p = e;
        // CR LF is stepped over as one line end, and a lone CR or LF as one, so "a\r\n\nb" gives
        // "a", "", "b". The loop stops as soon as p reaches the end, so an empty file gives no
        // lines and true.
        if (p < bytes.size()) p += (bytes[p] == '\r' && p + 1 < bytes.size() && bytes[p + 1] == '\n') ? 2 : 1;
    }
    return true;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> out;
    size_t p = 0;
    for (;;) {
        const size_t e = line.find('\t', p);
        if (e == std::string::npos) {
            out.push_back(line.substr(p));
            return out;
        }
        out.push_back(line.substr(p, e - p));
        p = e + 1;
    }
}

std::vector<std::string> ProfileLines(const std::string& path) {
    std::vector<std::string> lines, out;
    if (!ReadLines(path, lines)) return out;
    for (auto& l : lines)
        if (l.find('\t') != std::string::npos) out.push_back(l);
    return out;
}

std::vector<std::string> ProfileNames(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& l : ProfileLines(path)) names.push_back(l.substr(0, l.find('\t')));
    return names;
}

bool SaveProfile(const std::string& path, const std::string& name, const std::string& line) {
    std::vector<std::string> lines;
    // A missing file starts from no lines. An existing file that cannot be read stops the save
    // before anything is written.
    if (platform::FileExists(path) && !ReadLines(path, lines)) return false;
    bool replaced = false;
    for (auto& l : lines) {
        // Matching name + TAB at position 0 keeps a profile "abc" from replacing a line named
        // "abcd". Only the first match is replaced; later lines with the same name stay.
        if (l.rfind(name + "\t", 0) == 0) {
            l = line;
            replaced = true;
            break;
        }
    }
    if (!replaced) lines.push_back(line);
    std::string text;
    // Every kept line, with or without a TAB, is written back with a CR LF end.
    for (const auto& l : lines) text += l + "\r\n";
    return platform::AtomicWriteFile(path, text, platform::kPrivateFileMode);
}

} // namespace ntrip_profiles
