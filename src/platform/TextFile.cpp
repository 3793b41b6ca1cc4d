#include "platform/TextFile.h"

#include <cstdlib>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <pthread.h>
#include <set>
#include <thread>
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

bool ReadFileBytes(const std::string& path, std::string& out, std::string* why, int64_t maxBytes) {
    out.clear();
    const int fd = OpenRegularFile(path, why);
    if (fd < 0) return false;
    auto fail = [&](const char* reason) {
        ::close(fd);
        out.clear();
        out.shrink_to_fit();
        if (why) *why = reason + path;
        return false;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail("Cannot read file: ");
    if (st.st_size > maxBytes) return fail(kTooLarge);
    try {
        if (st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail("Cannot read file: ");
            }
            if (n == 0) break;
            if (static_cast<int64_t>(out.size()) + n > maxBytes) return fail(kTooLarge);
            out.append(buf, static_cast<size_t>(n));
        }
    } catch (const std::bad_alloc&) {
        return fail(kTooLarge);
    }
    ::close(fd);
    return true;
}

bool AtomicWriteFile(const std::string& path, std::string_view bytes, unsigned newFileMode) {
    struct stat old{};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    // A file made read-only is refused, as a plain write would be: the rename below
    // would replace it whatever its mode, and for root access() passes anyway.
    if (exists && ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0))
        return false;
    // Temporary file in the same folder, so the rename cannot cross file systems.
    std::string tmp = path + ".tmpXXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    std::string tmpName(name.data());
    mode_t mode = exists ? (old.st_mode & 07777) : static_cast<mode_t>(newFileMode & 07777);
    ::fchmod(fd, mode);
    size_t done = 0;
    bool ok = WriteAll(fd, bytes, done);
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(tmpName.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(tmpName.c_str());
        return false;
    }
    // Make the rename itself durable.
    std::string dir = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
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
