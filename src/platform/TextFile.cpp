#include "platform/TextFile.h"

#include "platform/LargePages.h"
#include "platform/Sanitizer.h"

#include <cstdlib>
#include <vector>

#include <cerrno>
#include <dirent.h>
#include <memory>
#include <fcntl.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <pthread.h>
#include <set>
#include <thread>
#include <utility>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
const char* const kNotFound = "File not found: ";
const char* const kTooLarge = "File too large: ";

// Writes every byte, going on after interrupted or short writes; done counts what went out.
bool WriteAll(int fd, std::string_view bytes, size_t& done) {
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}
} // namespace

int OpenRegularFile(const std::string& path, std::string* why) {
    auto fail = [&](const char* reason) {
        if (why) *why = reason + path;
        return -1;
    };
    // O_NONBLOCK: opening a FIFO without a writer must not wait.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail(errno == ENOENT || errno == ENOTDIR ? kNotFound : "Cannot open file: ");
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("Not a regular file: ");
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool IsFileMissing(const std::string& why) { return why.rfind(kNotFound, 0) == 0; }

FileImage::FileImage(FileImage&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_) {
    o.data_ = nullptr;
    o.size_ = o.capacity_ = 0;
}

FileImage& FileImage::operator=(FileImage&& o) noexcept {
    if (this != &o) {
        clear();
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(capacity_, o.capacity_);
    }
    return *this;
}

FileImage::~FileImage() { clear(); }

void FileImage::clear() {
    if (data_) {
        if (kAddressSanitizer)
            std::free(data_);
        else
            ::munmap(data_, capacity_);
    }
    data_ = nullptr;
    size_ = capacity_ = 0;
}

bool FileImage::Reserve(size_t capacity) {
    if (kAddressSanitizer) {
        // The sanitizer bounds a heap block exactly; a mapping is valid to the
        // end of its last page, and a read past the file's end would go unseen.
        if (capacity <= capacity_) return true;
        void* p = std::realloc(data_, capacity);
        if (!p) return false;
        data_ = static_cast<char*>(p);
        capacity_ = capacity;
        return true;
    }
    constexpr size_t kPage = 4096;
    capacity = (capacity + kPage - 1) / kPage * kPage;
    if (capacity <= capacity_) return true;
    void* p = data_ ? ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                    : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    AdviseLargePagesMapping(p, capacity); // a small file is left in small pages
    data_ = static_cast<char*>(p);
    capacity_ = capacity;
    return true;
}

bool ReadFileBytes(const std::string& path, FileImage& out, std::string* why, int64_t maxBytes) {
    out.clear();
    const int fd = OpenRegularFile(path, why);
    if (fd < 0) return false;
    auto fail = [&](const char* reason) {
        ::close(fd);
        out.clear();
        if (why) *why = reason + path;
        return false;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail("Cannot read file: ");
    if (st.st_size > maxBytes) return fail(kTooLarge);
    // Room for one byte more than the file holds, so that its end is seen
    // without growing the buffer.
    if (!out.Reserve(static_cast<size_t>(st.st_size) + 1)) return fail(kTooLarge);
    for (;;) {
        if (out.size_ == out.capacity_ && !out.Reserve(out.capacity_ * 2)) return fail(kTooLarge);
        const ssize_t n = ::read(fd, out.data_ + out.size_, out.capacity_ - out.size_);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail("Cannot read file: ");
        }
        if (n == 0) break;
        out.size_ += static_cast<size_t>(n);
        if (static_cast<int64_t>(out.size_) > maxBytes) return fail(kTooLarge);
    }
    ::close(fd);
    // The room left after the file's bytes is no part of the file.
    PoisonMemory(out.data_ + out.size_, out.capacity_ - out.size_);
    return true;
}

bool ReadFileBytes(const std::string& path, std::string& out, std::string* why, int64_t maxBytes) {
    FileImage bytes;
    out.clear();
    if (!ReadFileBytes(path, bytes, why, maxBytes)) return false;
    try {
        out.assign(bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
        out.clear();
        if (why) *why = kTooLarge + path;
        return false;
    }
    return true;
}

namespace {
// The file path names once symbolic links are followed: a settings file kept on
// another drive through a link is replaced there, and the link stays. Empty when
// the links go round in a loop.
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return path;
        std::string link(buf.data(), static_cast<size_t>(n));
        if (link.front() != '/') {
            const size_t slash = path.rfind('/');
            link = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
        }
        path = std::move(link);
    }
    return {};
}

void SyncFolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}
} // namespace

AtomicFile::AtomicFile(const std::string& path, unsigned newFileMode) {
    target_ = FollowLinks(path);
    if (target_.empty()) {
        Fail(ELOOP);
        return;
    }
    struct stat old{};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    // A file made read-only is refused, as a plain write would be: the rename
    // would replace it whatever its mode, and for root access() passes anyway.
    if (exists && ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(target_.c_str(), W_OK) != 0)) {
        Fail(EACCES);
        return;
    }
    // Found now rather than at the rename, when other files of a group may
    // already have been replaced.
    if (exists && !S_ISREG(old.st_mode)) {
        Fail(S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
        return;
    }
    // Beside the target, so that the rename cannot cross file systems.
    std::string name = target_ + std::string(kTemporaryMark) + "XXXXXX";
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) {
        Fail(errno);
        return;
    }
    tmp_ = name;
    mode_t mode = exists ? (old.st_mode & 07777) : static_cast<mode_t>(newFileMode & 07777);
    // A password must not stay readable by everyone because the file it goes
    // into was once made or copied so.
    if (exists && newFileMode == kPrivateFileMode) mode &= ~mode_t(077);
    ::fchmod(fd_, mode);
}

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Fail(int error) {
    if (error_ == 0) error_ = error ? error : EIO;
    Discard();
    return false;
}

void AtomicFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    finished_ = false;
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
    tmp_.clear();
}

bool AtomicFile::Write(std::string_view bytes) {
    if (fd_ < 0) return false;
    size_t done = 0;
    return WriteAll(fd_, bytes, done) || Fail(errno);
}

bool AtomicFile::Finish() {
    if (finished_) return true;
    if (fd_ < 0) return false;
    // Data a full disk kept back shows here at the latest (or at close, on
    // network file systems).
    if (::fsync(fd_) != 0) return Fail(errno);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Fail(errno);
    finished_ = true;
    return true;
}

bool AtomicFile::Commit() {
    if (!Finish()) return false;
    if (::rename(tmp_.c_str(), target_.c_str()) != 0) return Fail(errno);
    tmp_.clear();
    finished_ = false;
    // Make the rename itself durable.
    SyncFolderOf(target_);
    return true;
}

bool AtomicWriteFile(const std::string& path, std::string_view bytes, unsigned newFileMode) {
    AtomicFile f(path, newFileMode);
    return f.Write(bytes) && f.Commit();
}

bool AtomicWriteFiles(const std::vector<FileBytes>& files, std::string* failed, unsigned newFileMode) {
    std::vector<std::unique_ptr<AtomicFile>> open;
    open.reserve(files.size());
    for (const FileBytes& f : files) {
        open.push_back(std::make_unique<AtomicFile>(f.path, newFileMode));
        if (!open.back()->Write(f.bytes) || !open.back()->Finish()) {
            if (failed) *failed = f.path;
            return false; // the files written so far are discarded with their objects
        }
    }
    // Only renames are left, which need no space.
    for (size_t i = 0; i < open.size(); ++i)
        if (!open[i]->Commit()) {
            if (failed) *failed = files[i].path;
            return false;
        }
    return true;
}

bool IsTemporaryName(std::string_view name) {
    // mkstemp's six letters or digits after the mark, and a name before it.
    constexpr size_t kRandom = 6;
    const size_t tail = kTemporaryMark.size() + kRandom;
    if (name.size() <= tail || name.substr(name.size() - tail, kTemporaryMark.size()) != kTemporaryMark) return false;
    for (char c : name.substr(name.size() - kRandom))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

int RemoveStaleTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        if (!IsTemporaryName(name)) continue;
        const std::string path = prefix + std::string(name);
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

std::string ToCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

namespace {
// Appended files wait here for their sync. A thread of its own syncs them once a
// second, so that a slow disk never holds up the thread that appends (the GUI
// thread pairs each sounding with the position current when it is handled).
struct SyncState {
    std::mutex m;
    std::condition_variable wake;
    std::set<std::string> pending;
    std::thread worker;
    bool started = false, stopping = false;

    ~SyncState() {
        {
            std::lock_guard<std::mutex> lock(m);
            stopping = true;
        }
        wake.notify_all();
        if (worker.joinable()) worker.join();
        SyncAll(TakePending());
    }
    std::set<std::string> TakePending() {
        std::lock_guard<std::mutex> lock(m);
        std::set<std::string> out;
        out.swap(pending);
        return out;
    }
    static void SyncAll(const std::set<std::string>& paths) {
        for (const std::string& path : paths) {
            int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::fdatasync(fd);
                ::close(fd);
            }
        }
    }
    void Run() {
        std::unique_lock<std::mutex> lock(m);
        while (!stopping) {
            wake.wait_for(lock, std::chrono::seconds(1));
            if (pending.empty()) continue;
            std::set<std::string> paths;
            paths.swap(pending);
            lock.unlock();
            SyncAll(paths);
            lock.lock();
        }
    }
    void Mark(const std::string& path) {
        std::lock_guard<std::mutex> lock(m);
        pending.insert(path);
        if (!started && !stopping) {
            started = true;
            worker = std::thread([this] { Run(); });
        }
    }
};
SyncState& Sync() {
    static SyncState s;
    return s;
}
// A child made by fork() has no sync thread and must not inherit a locked mutex.
void PrepareFork() { Sync().m.lock(); }
void ParentAfterFork() { Sync().m.unlock(); }
void ChildAfterFork() {
    SyncState& s = Sync();
    s.m.unlock();
    // The thread stayed in the parent: forget its handle without touching it.
    new (&s.worker) std::thread();
    s.started = false;
}
} // namespace

bool AppendRecord(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat st{};
    off_t before = ::fstat(fd, &st) == 0 ? st.st_size : -1;
    size_t done = 0;
    bool ok = WriteAll(fd, bytes, done);
    if (!ok && before >= 0 && done > 0) {
        // Disk full half-way: take the partial record back out.
        if (::ftruncate(fd, before) != 0) { /* nothing more can be done */ }
    }
    if (::close(fd) != 0) ok = false;
    if (ok) {
        static std::once_flag forkHandlers;
        std::call_once(forkHandlers, [] { ::pthread_atfork(PrepareFork, ParentAfterFork, ChildAfterFork); });
        Sync().Mark(path);
    }
    return ok;
}

bool AppendTextRecord(const std::string& path, std::string_view text) {
    return AppendRecord(path, ToCrLf(text));
}

void SyncPendingAppends() {
    SyncState& s = Sync();
    SyncState::SyncAll(s.TakePending());
}

int64_t FileSize(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

} // namespace platform
