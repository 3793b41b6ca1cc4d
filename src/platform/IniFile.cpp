#include "platform/IniFile.h"

#include "platform/Formats.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

namespace platform {
namespace {

bool IsSectionLine(const std::string& trimmed, std::string& name) {
    if (trimmed.size() < 2 || trimmed.front() != '[') return false;
    auto close = trimmed.find(']');
    if (close == std::string::npos) return false;
    name = TrimCopy(std::string_view(trimmed).substr(1, close - 1));
    return true;
}

bool SplitKey(const std::string& line, std::string& key, std::string& value) {
    auto eq = line.find('=');
    if (eq == std::string::npos) return false;
    key = TrimCopy(std::string_view(line).substr(0, eq));
    value = TrimCopy(std::string_view(line).substr(eq + 1));
    return true;
}

// A value must stay on its line, or it could start a section or a key of its own.
std::string OneLine(const std::string& v) {
    std::string s = v;
    for (auto& c : s) if (c == '\r' || c == '\n') c = ' ';
    return s;
}

} // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) { Load(); }
IniFile::IniFile() : IniFile(SettingsFileName()) {}

void IniFile::Load() {
    lines_.clear();
    std::string bytes;
    if (!ReadFileBytes(path_, bytes)) return;
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t nl = bytes.find('\n', start);
        std::string line = bytes.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (nl == std::string::npos) {
            if (!line.empty()) lines_.push_back(line);
            break;
        }
        lines_.push_back(line);
        start = nl + 1;
    }
}

void IniFile::Save() {
    if (batch_ > 0) { dirty_ = true; return; }
    std::string out;
    for (const auto& l : lines_) { out += l; out += "\r\n"; }
    if (!AtomicWriteFile(path_, out)) throw SettingsWriteError("Unable to write to " + path_);
    dirty_ = false;
}

void IniFile::EndUpdate() {
    if (batch_ > 0) --batch_;
    if (batch_ == 0 && dirty_) Save();
}

int IniFile::FindSection(const std::string& section) const {
    std::string want = TrimCopy(section), name;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (IsSectionLine(TrimCopy(lines_[i]), name) && SameTextAscii(name, want)) return static_cast<int>(i);
    }
    return -1;
}

int IniFile::FindKey(int header, const std::string& key) const {
    std::string want = TrimCopy(key), name, k, v;
    for (size_t i = static_cast<size_t>(header) + 1; i < lines_.size(); ++i) {
        if (IsSectionLine(TrimCopy(lines_[i]), name)) break;
        if (SplitKey(lines_[i], k, v) && SameTextAscii(k, want)) return static_cast<int>(i);
    }
    return -1;
}

bool IniFile::Lookup(const std::string& section, const std::string& key, std::string& value) const {
    int h = FindSection(section);
    if (h < 0) return false;
    int k = FindKey(h, key);
    if (k < 0) return false;
    std::string name;
    SplitKey(lines_[static_cast<size_t>(k)], name, value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    if (value.size() > 2047) value.resize(2047);
    return true;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
    std::string line = TrimCopy(key) + "=" + OneLine(value);
    int h = FindSection(section);
    if (h < 0) {
        lines_.push_back("[" + TrimCopy(section) + "]");
        lines_.push_back(line);
    } else {
        int k = FindKey(h, key);
        if (k >= 0) {
            lines_[static_cast<size_t>(k)] = line;
        } else {
            // After the section's last non-blank line.
            size_t end = static_cast<size_t>(h) + 1;
            std::string name;
            size_t lastContent = static_cast<size_t>(h);
            for (; end < lines_.size(); ++end) {
                if (IsSectionLine(TrimCopy(lines_[end]), name)) break;
                if (!TrimCopy(lines_[end]).empty()) lastContent = end;
            }
            lines_.insert(lines_.begin() + static_cast<long>(lastContent) + 1, line);
        }
    }
    Save();
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
    std::string v;
    return Lookup(section, key, v) ? v : def;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    std::string v;
    if (!Lookup(section, key, v)) return def;
    return ParseInt(v).value_or(def);
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
    std::string v;
    if (!Lookup(section, key, v)) return def;
    return ParseDouble(v).value_or(def);
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    Set(section, key, value);
}
void IniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    Set(section, key, FormatInt(value));
}
void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    Set(section, key, value ? "1" : "0");
}
void IniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
    Set(section, key, FormatGeneral(value));
}

bool IniFile::SectionExists(const std::string& section) const { return FindSection(section) >= 0; }

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
    int h = FindSection(section);
    return h >= 0 && FindKey(h, key) >= 0;
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    int h = FindSection(section);
    if (h < 0) return keys;
    std::string name, k, v;
    for (size_t i = static_cast<size_t>(h) + 1; i < lines_.size(); ++i) {
        if (IsSectionLine(TrimCopy(lines_[i]), name)) break;
        if (SplitKey(lines_[i], k, v)) keys.push_back(k);
    }
    return keys;
}

void IniFile::EraseSection(const std::string& section) {
    int h = FindSection(section);
    if (h < 0) return;
    size_t end = static_cast<size_t>(h) + 1;
    std::string name;
    while (end < lines_.size() && !IsSectionLine(TrimCopy(lines_[end]), name)) ++end;
    lines_.erase(lines_.begin() + h, lines_.begin() + static_cast<long>(end));
    Save();
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
    int h = FindSection(section);
    if (h < 0) return;
    int k = FindKey(h, key);
    if (k < 0) return;
    lines_.erase(lines_.begin() + k);
    Save();
}

} // namespace platform
