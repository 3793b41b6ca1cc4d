#pragma once
// The program's settings file: an INI file of 8-bit lines ending in CR LF.
// Section and key names match without regard to case and without the blanks
// around them, so a writer's padded "Port No         " and a reader's "Port No"
// name one key. Each user opens its own object, reads or writes, and drops it;
// every write replaces the file atomically at once, so a value written is seen
// by the next read anywhere and a crash never leaves a truncated file.
//
// Opening reads the file and indexes its sections and keys once, so a lookup
// costs the same in a file of ten keys or a million. The index of the file last
// read or written is kept and taken again by the next object that finds the same
// bytes on disk, so the many windows that open the file at start-up do not index
// it over and over; a file changed by anyone else differs in its bytes and is
// indexed afresh.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// Raised when a write cannot be made: "Unable to write to <path>".
class SettingsWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct IniIndex;

class IniFile {
public:
    // Opens the named file (missing is fine: it reads as empty).
    explicit IniFile(std::string path);
    // Opens the program's settings file.
    IniFile();
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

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
    void Load();
    void Save();
    // The index, made this object's own before its first change.
    IniIndex& Mutable();
    bool Lookup(const std::string& section, const std::string& key, std::string& value) const;
    void Set(const std::string& section, const std::string& key, const std::string& value);

    std::string path_;
    std::shared_ptr<const IniIndex> index_;
    std::shared_ptr<IniIndex> own_;  // set once this object changed its copy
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
