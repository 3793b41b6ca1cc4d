#pragma once
// Whole-file replacement and record appends with the guarantees a survey log
// needs: a rewritten file is either the old one or the new one, and each appended
// record is one checked write to a file that is closed again at once and synced
// to disk at least once a second.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Reading files that anyone may have put in place. A FIFO or a device
// (/dev/zero) would hang or flood a reader, so only regular files are opened; the
// check is made on the opened descriptor, not on the name, so the file cannot be
// swapped between the check and the read, and the open itself never waits.

// A read-only descriptor of the regular file at path, or -1 with why set to
// "File not found: <path>", "Not a regular file: <path>" or
// "Cannot open file: <path>".
int OpenRegularFile(const std::string& path, std::string* why = nullptr);

// The bound of a file that nothing else bounds: far beyond any real settings file.
inline constexpr int64_t kMaxSettingsFileBytes = int64_t(64) << 20;

// A whole file in memory, for the readers of large files (drawings, KML). The
// bytes go straight from the kernel into memory that is neither zero-filled first
// nor faulted in page by page (it is asked for in large pages where the kernel
// has them): a drawing of 150 MB is read in the time of one copy. Under the
// address sanitizer the bytes are on the ordinary heap in a block of the file's
// size and one byte more, that byte marked out of bounds, so that the sanitizer
// reports a reader that reads past the file's end.
class FileImage {
public:
    FileImage() = default;
    FileImage(const FileImage&) = delete;
    FileImage& operator=(const FileImage&) = delete;
    FileImage(FileImage&& o) noexcept;
    FileImage& operator=(FileImage&& o) noexcept;
    ~FileImage();
    const char* data() const { return data_; }
    size_t size() const { return size_; }
    std::string_view view() const { return {data_ ? data_ : "", size_}; }
    void clear();

private:
    friend bool ReadFileBytes(const std::string&, FileImage&, std::string*, int64_t);
    bool Reserve(size_t capacity); // keeps what is held; false when no memory is left
    char* data_ = nullptr;
    size_t size_ = 0, capacity_ = 0;
};

// Reads the whole regular file at path when it holds at most maxBytes. False
// otherwise, out empty and why set as OpenRegularFile gives it, or to
// "File too large: <path>" or "Cannot read file: <path>". The size is counted as
// the bytes arrive, so a file that grows while it is read is refused as well.
bool ReadFileBytes(const std::string& path, FileImage& out, std::string* why = nullptr,
                   int64_t maxBytes = kMaxSettingsFileBytes);
bool ReadFileBytes(const std::string& path, std::string& out, std::string* why = nullptr,
                   int64_t maxBytes = kMaxSettingsFileBytes);
// Whether why (from the calls above) says the file is simply not there.
bool IsFileMissing(const std::string& why);

// The mark of the program's own temporary files: "<name>" + the mark + six letters
// or digits. No file of the operator's takes such a name by chance, so the clean-up
// at start removes these and nothing else.
inline constexpr std::string_view kTemporaryMark = ".quarnel-tmp-";
// The mode of a new file that holds a password (the settings file, the caster
// profiles): readable by its owner only.
inline constexpr unsigned kPrivateFileMode = 0600;

// A whole file written anew: the bytes go to a temporary file beside the target
// ("<name>.quarnel-tmp-XXXXXX"), which replaces the target only once every byte
// has been written and synced. A symbolic link at path is followed: its target is
// replaced and the link stays. A target that exists keeps its mode, but with
// newFileMode kPrivateFileMode it loses its group and other bits (a password
// goes in); a new one gets newFileMode. Any failure (a read-only target, a full
// disk, a file-size limit) leaves the old file as it was and the temporary file
// removed.
class AtomicFile {
public:
    explicit AtomicFile(const std::string& path, unsigned newFileMode = 0644);
    ~AtomicFile(); // discards what was not committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Appends bytes; false once any write has failed.
    bool Write(std::string_view bytes);
    // Syncs and closes the temporary file: after it only the rename is left.
    bool Finish();
    // Finish, then the temporary file replaces the target.
    bool Commit();
    void Discard();
    // What failed first (an errno value), 0 while nothing has.
    int Error() const { return error_; }

private:
    bool Fail(int error);
    std::string target_, tmp_;
    int fd_ = -1;
    bool finished_ = false;
    int error_ = 0;
};

// Writes bytes to a temporary file beside path, flushes it and renames it over
// path (an AtomicFile in one call). False (and the old file untouched) when
// anything fails, also when path is a read-only file.
bool AtomicWriteFile(const std::string& path, std::string_view bytes, unsigned newFileMode = 0644);

// Several files replaced together: every one is written and synced before the
// first replaces its old file, so a failure while writing leaves all the old files
// as they were. False with the path that failed in *failed.
struct FileBytes {
    std::string path;
    std::string bytes;
};
bool AtomicWriteFiles(const std::vector<FileBytes>& files, std::string* failed = nullptr,
                      unsigned newFileMode = 0644);

// Whether name (without folder) is one of an AtomicFile's temporary files.
bool IsTemporaryName(std::string_view name);
// Removes the temporary files that an atomic write killed half-way left in
// folder: the regular files of this user whose name IsTemporaryName. Returns
// how many went.
int RemoveStaleTemporaries(const std::string& folder);

// What a Windows text-mode write stores: every "\n" becomes "\r\n".
std::string ToCrLf(std::string_view text);

// Appends bytes in one write to path (created when missing), then closes it.
// A thread of its own syncs every appended file to disk within a second, so the
// caller never waits for the disk beyond its write.
// False when the file cannot be opened or the whole record cannot be written;
// a partial write is cut back so that no torn record stays in the file.
bool AppendRecord(const std::string& path, std::string_view bytes);
// AppendRecord of ToCrLf(text).
bool AppendTextRecord(const std::string& path, std::string_view text);
// Syncs the files appended to since their last sync now, in the calling thread.
void SyncPendingAppends();

// Size of a file in bytes, -1 when it does not exist.
int64_t FileSize(const std::string& path);

} // namespace platform
