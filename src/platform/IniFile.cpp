#include "platform/IniFile.h"

#include "platform/Guard.h"

#include "platform/Formats.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"

#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <mutex>
#include <string_view>
#include <cstdint>

namespace platform {

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view Trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

uint32_t FoldedHash(std::string_view name) {
    uint64_t h = 1469598103934665603ull;
    for (char c : name) {
        h ^= static_cast<unsigned char>(LowerAscii(c));
        h *= 1099511628211ull;
    }
    return static_cast<uint32_t>(h ^ (h >> 32));
}

// Trimmed names -> positions, matched without regard to ASCII case. A slot holds
// only a hash and a position; the name itself is read back from the file's line
// on a probe, so a million keys cost eight bytes each here.
class FoldedIndex {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    template <class NameOf>
    size_t Find(std::string_view name, const NameOf& nameOf) const {
        if (slots_.empty()) return npos;
        const uint32_t h = FoldedHash(name);
        const size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.pos1 == 0) return npos;
            if (s.hash == h && SameTextAscii(nameOf(s.pos1 - 1), name)) return s.pos1 - 1;
        }
    }
    // Adds the name unless it is there already (the first of two equal names is
    // the one found).
    template <class NameOf>
    void Insert(std::string_view name, size_t pos, const NameOf& nameOf) {
        if ((used_ + 1) * 2 > slots_.size()) Grow();
        const uint32_t h = FoldedHash(name);
        const size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            Slot& s = slots_[i];
            if (s.pos1 == 0) {
                s = {h, static_cast<uint32_t>(pos + 1)};
                ++used_;
                return;
            }
            if (s.hash == h && SameTextAscii(nameOf(s.pos1 - 1), name)) return;
        }
    }
    void Clear() {
        slots_.clear();
        used_ = 0;
    }

private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t pos1 = 0;  // position + 1; 0 marks an empty slot
    };
    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        const size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.pos1 == 0) continue;
            size_t i = s.hash & mask;
            while (slots_[i].pos1 != 0) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// A line whose trimmed text starts with '[' and holds a ']' opens a section.
bool IsSectionLine(std::string_view line, std::string_view& name) {
    const std::string_view t = Trimmed(line);
    if (t.size() < 2 || t.front() != '[') return false;
    const size_t close = t.find(']');
    if (close == std::string_view::npos) return false;
    name = Trimmed(t.substr(1, close - 1));
    return true;
}

bool SplitKey(std::string_view line, std::string_view& key, std::string_view& value) {
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trimmed(line.substr(0, eq));
    value = Trimmed(line.substr(eq + 1));
    return true;
}

std::string_view KeyOfLine(std::string_view line) {
    std::string_view key, value;
    SplitKey(line, key, value);
    return key;
}

} // namespace

// The file as lines, grouped by section, with the sections and keys indexed by
// name. The lines are kept exactly as read (as places in the bytes read) or as
// written, so a rewrite changes only the lines that were written.
struct IniIndex {
    // A line: a place in `text`, or an entry of `edits` once written.
    struct Line {
        size_t at = 0;
        uint32_t length = 0;
        bool edited = false;
    };
    struct Section {
        bool hasHeader = false;  // false only for the lines before the first header
        Line header;
        std::vector<Line> lines;
        // Key name -> index in lines; the first of two equal keys is the one found.
        FoldedIndex keys;
    };

    std::string text;                // the bytes read
    std::vector<std::string> edits;  // lines written since
    std::vector<Section> sections;   // sections[0] holds the lines before the first header
    // Section name -> index in sections; the first of two equal names wins.
    FoldedIndex byName;

    IniIndex() : sections(1) {}

    std::string_view View(const Line& l) const {
        return l.edited ? std::string_view(edits[l.at]) : std::string_view(text).substr(l.at, l.length);
    }
    Line NewLine(std::string line) {
        edits.push_back(std::move(line));
        return Line{edits.size() - 1, 0, true};
    }
    void Replace(Line& l, std::string line) {
        if (l.edited) edits[l.at] = std::move(line);
        else l = NewLine(std::move(line));
    }

    std::string_view NameOf(size_t section) const {
        std::string_view name;
        IsSectionLine(View(sections[section].header), name);
        return name;
    }
    void AddSection(std::string_view name, size_t at) {
        byName.Insert(name, at, [this](size_t i) { return NameOf(i); });
    }
    void IndexSections() {
        byName.Clear();
        for (size_t i = 1; i < sections.size(); ++i) AddSection(NameOf(i), i);
    }
    Section* Find(std::string_view section) {
        const size_t i = byName.Find(Trimmed(section), [this](size_t k) { return NameOf(k); });
        return i == FoldedIndex::npos ? nullptr : &sections[i];
    }
    const Section* Find(std::string_view section) const { return const_cast<IniIndex*>(this)->Find(section); }

    size_t FindKey(const Section& s, std::string_view key) const {
        return s.keys.Find(Trimmed(key), [&](size_t i) { return KeyOfLine(View(s.lines[i])); });
    }
    void AddKey(Section& s, std::string_view key, size_t at) {
        s.keys.Insert(Trimmed(key), at, [&](size_t i) { return KeyOfLine(View(s.lines[i])); });
    }
    void IndexKeys(Section& s) {
        s.keys.Clear();
        std::string_view key, value;
        for (size_t i = 0; i < s.lines.size(); ++i)
            if (SplitKey(View(s.lines[i]), key, value)) AddKey(s, key, i);
    }
};

namespace {

// A value must stay on its line, or it could start a section or a key of its own.
std::string OneLine(const std::string& v) {
    std::string s = v;
    for (auto& c : s)
        if (c == '\r' || c == '\n') c = ' ';
    return s;
}

std::shared_ptr<const IniIndex> Parse(std::string bytes) {
    auto index = std::make_shared<IniIndex>();
    index->text = std::move(bytes);
    const std::string& text = index->text;
    IniIndex::Section* current = &index->sections[0];
    size_t start = 0;
    while (start < text.size()) {
        const void* hit = std::memchr(text.data() + start, '\n', text.size() - start);
        const size_t nl = hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : text.size();
        std::string_view line(text.data() + start, nl - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const IniIndex::Line ref{start, static_cast<uint32_t>(line.size()), false};
        start = nl + 1;
        if (!hit && line.empty()) break;  // no empty line after the last line end
        std::string_view name;
        if (IsSectionLine(line, name)) {
            index->sections.emplace_back();
            current = &index->sections.back();
            current->hasHeader = true;
            current->header = ref;
            index->AddSection(name, index->sections.size() - 1);
            continue;
        }
        current->lines.push_back(ref);
        std::string_view key, value;
        if (current->hasHeader && SplitKey(line, key, value)) index->AddKey(*current, key, current->lines.size() - 1);
    }
    return index;
}

std::string Serialize(const IniIndex& index) {
    size_t size = 0;
    for (const auto& s : index.sections) {
        if (s.hasHeader) size += index.View(s.header).size() + 2;
        for (const auto& l : s.lines) size += index.View(l).size() + 2;
    }
    std::string out;
    out.reserve(size);
    for (const auto& s : index.sections) {
        if (s.hasHeader) out.append(index.View(s.header)).append("\r\n");
        for (const auto& l : s.lines) out.append(index.View(l)).append("\r\n");
    }
    return out;
}

// What tells a file's versions apart without reading it.
struct FileStamp {
    bool valid = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
    bool operator==(const FileStamp& o) const {
        return valid && o.valid && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

FileStamp StampOf(const std::string& path) {
    FileStamp s;
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return s;
    s.valid = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    return s;
}

// A stamp can be trusted only when the file had not been touched for a while
// before it was read: the file system's clock is coarse, and a same-sized
// rewrite within one of its ticks would otherwise look unchanged.
bool SettledBefore(const FileStamp& s, const timespec& readAt) {
    const timespec& last = s.ctime.tv_sec > s.mtime.tv_sec ? s.ctime : s.mtime;
    return s.valid && last.tv_sec + 2 < readAt.tv_sec;
}

timespec WallNow() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

// The index of the file last read or written, with the bytes it was made from.
struct IndexCache {
    std::mutex mutex;
    std::string path;
    std::string bytes;  // when they differ from index->text (after a write)
    bool bytesInIndex = false;
    std::shared_ptr<const IniIndex> index;
    FileStamp stamp;   // of the file when its bytes were read or written
    bool settled = false;  // the stamp alone tells whether the file changed
};
IndexCache& Cache() {
    static IndexCache c;
    return c;
}

const std::shared_ptr<const IniIndex>& EmptyIndex() {
    static const std::shared_ptr<const IniIndex> empty = std::make_shared<IniIndex>();
    return empty;
}

} // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) { Load(); }
IniFile::IniFile() : IniFile(SettingsFileName()) {}
IniFile::~IniFile() = default;

void IniFile::Load() {
    IndexCache& cache = Cache();
    const FileStamp before = StampOf(path_);
    const timespec readAt = WallNow();
    {
        std::lock_guard<std::mutex> lk(cache.mutex);
        if (cache.index && cache.settled && cache.path == path_ && cache.stamp == before) {
            index_ = cache.index;
            return;
        }
    }
    std::string bytes;
    std::string why;
    if (!ReadFileBytes(path_, bytes, &why, kMaxSettingsFileBytes) || bytes.empty()) {
        // A FIFO, a device or a file far beyond any real one reads as empty, as a
        // missing file does, so every reader takes its default.
        if (!why.empty() && !IsFileMissing(why)) ReportRefusedFile(why + " (the settings are at their defaults)");
        index_ = EmptyIndex();
        return;
    }
    // Unchanged bytes need no new index, whatever the stamp says.
    const bool settled = SettledBefore(before, readAt) && StampOf(path_) == before;
    {
        std::lock_guard<std::mutex> lk(cache.mutex);
        if (cache.index && cache.path == path_ && (cache.bytesInIndex ? cache.index->text : cache.bytes) == bytes) {
            index_ = cache.index;
            cache.stamp = before;
            cache.settled = settled;
            return;
        }
    }
    index_ = Parse(std::move(bytes));
    std::lock_guard<std::mutex> lk(cache.mutex);
    cache.path = path_;
    cache.bytes.clear();
    cache.bytesInIndex = true;
    cache.index = index_;
    cache.stamp = before;
    cache.settled = settled;
}

IniIndex& IniFile::Mutable() {
    if (own_) return *own_;
    {
        // When only the cache shares the index, no other object can reach it
        // without this lock: take it over instead of copying it.
        IndexCache& cache = Cache();
        std::lock_guard<std::mutex> lk(cache.mutex);
        if (cache.index == index_ && index_.use_count() == 2) {
            cache.index.reset();
            cache.bytes.clear();
            cache.path.clear();
            cache.settled = false;
        }
    }
    if (index_.use_count() == 1) own_ = std::const_pointer_cast<IniIndex>(index_);
    else own_ = std::make_shared<IniIndex>(*index_);
    index_ = own_;
    return *own_;
}

void IniFile::Save() {
    if (batch_ > 0) { dirty_ = true; return; }
    std::string out = Serialize(*index_);
    if (!AtomicWriteFile(path_, out, kPrivateFileMode)) throw SettingsWriteError("Unable to write to " + path_);
    dirty_ = false;
    // The file now holds exactly these bytes: the next object to open it takes
    // this index, and this object copies it before its next change.
    own_.reset();
    IndexCache& cache = Cache();
    const FileStamp stamp = StampOf(path_);
    std::lock_guard<std::mutex> lk(cache.mutex);
    cache.path = path_;
    cache.bytes = std::move(out);
    cache.bytesInIndex = false;
    cache.index = index_;
    cache.stamp = stamp;
    cache.settled = false;  // just written: the next opener compares the bytes
}

void IniFile::EndUpdate() {
    if (batch_ > 0) --batch_;
    if (batch_ == 0 && dirty_) Save();
}

bool IniFile::Lookup(const std::string& section, const std::string& key, std::string& value) const {
    const IniIndex::Section* s = index_->Find(section);
    if (!s) return false;
    const size_t at = index_->FindKey(*s, key);
    if (at == FoldedIndex::npos) return false;
    std::string_view k, v;
    SplitKey(index_->View(s->lines[at]), k, v);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    if (v.size() > 2047) v = v.substr(0, 2047);
    value.assign(v);
    return true;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
    const std::string line = TrimCopy(key) + "=" + OneLine(value);
    IniIndex& index = Mutable();
    IniIndex::Section* s = index.Find(section);
    if (!s) {
        index.sections.emplace_back();
        IniIndex::Section& added = index.sections.back();
        added.hasHeader = true;
        added.header = index.NewLine("[" + TrimCopy(section) + "]");
        added.lines.push_back(index.NewLine(line));
        index.IndexKeys(added);
        index.IndexSections();
    } else {
        const size_t existing = index.FindKey(*s, key);
        if (existing != FoldedIndex::npos) {
            index.Replace(s->lines[existing], line);
        } else {
            // After the section's last non-blank line; only blank lines follow
            // it, so no indexed key moves.
            size_t at = 0;
            for (size_t i = s->lines.size(); i > 0; --i)
                if (!Trimmed(index.View(s->lines[i - 1])).empty()) {
                    at = i;
                    break;
                }
            s->lines.insert(s->lines.begin() + static_cast<long>(at), index.NewLine(line));
            index.AddKey(*s, key, at);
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

bool IniFile::SectionExists(const std::string& section) const { return index_->Find(section) != nullptr; }

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
    const IniIndex::Section* s = index_->Find(section);
    return s && index_->FindKey(*s, key) != FoldedIndex::npos;
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    const IniIndex::Section* s = index_->Find(section);
    if (!s) return keys;
    std::string_view k, v;
    for (const auto& line : s->lines)
        if (SplitKey(index_->View(line), k, v)) keys.emplace_back(k);
    return keys;
}

void IniFile::EraseSection(const std::string& section) {
    if (!index_->Find(section)) return;
    IniIndex& index = Mutable();
    const size_t at = static_cast<size_t>(index.Find(section) - index.sections.data());
    index.sections.erase(index.sections.begin() + static_cast<long>(at));
    index.IndexSections();
    Save();
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
    if (!ValueExists(section, key)) return;
    IniIndex& index = Mutable();
    IniIndex::Section* s = index.Find(section);
    s->lines.erase(s->lines.begin() + static_cast<long>(index.FindKey(*s, key)));
    index.IndexKeys(*s);
    Save();
}

} // namespace platform
