#pragma once
// The program's settings file: an INI file of 8-bit lines ending in CR LF.
// Section and key names match without regard to case and without the blanks
// around them, so a writer's padded "Port No         " and a reader's "Port No"
// name one key. Each user opens its own object, reads or writes, and drops it;
// every write replaces the file atomically at once, so a value written is seen
// by the next read anywhere and a crash never leaves a truncated file.
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// Raised when a write cannot be made: "Unable to write to <path>".
class SettingsWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IniFile {
public:
    // Opens the named file (missing is fine: it reads as empty).
    explicit IniFile(std::string path);
    // Opens the program's settings file.
    IniFile();

    const std::string& FileName() const { return path_; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    double ReadFloat(const std::string& section, const std::string& key, double def) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void WriteFloat(const std::string& section, const std::string& key, double value);

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> ReadSection(const std::string& section) const; // key names
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);

    // Defers the file rewrite until EndUpdate, for a window that stores many keys
    // at once. Nested calls are counted.
    void BeginUpdate() { ++batch_; }
    void EndUpdate();

private:
    struct Line {
        std::string text;
    };
    void Load();
    void Save();
    // Index of the section header line, or -1.
    int FindSection(const std::string& section) const;
    // Index of the key line within the section starting at header, or -1.
    int FindKey(int header, const std::string& key) const;
    bool Lookup(const std::string& section, const std::string& key, std::string& value) const;
    void Set(const std::string& section, const std::string& key, const std::string& value);

    std::string path_;
    std::vector<std::string> lines_;
    int batch_ = 0;
    bool dirty_ = false;
};

// Scope that batches the writes of one save.
class IniUpdate {
public:
    explicit IniUpdate(IniFile& f) : f_(f) { f_.BeginUpdate(); }
    ~IniUpdate() noexcept(false) { f_.EndUpdate(); }
    IniUpdate(const IniUpdate&) = delete;
    IniUpdate& operator=(const IniUpdate&) = delete;

private:
    IniFile& f_;
};

} // namespace platform
