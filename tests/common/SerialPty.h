#pragma once
// A pseudo-terminal that plays the receiver: the test talks through the master
// side, the code under test opens the slave side as its serial device.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace serial_test {

class Pty {
public:
    Pty() {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "openpty failed: " << errno;
            return;
        }
        path_ = name;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    }
    ~Pty() {
        CloseSlave();
        if (master_ >= 0) ::close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& Path() const { return path_; }
    int Master() const { return master_; }
    // The test's own slave descriptor (kept open so that the terminal stays while
    // the code under test closes and reopens it).
    int Slave() const { return slave_; }
    // A descriptor of the slave side for code that takes ownership.
    int DupSlave() const { return ::fcntl(slave_, F_DUPFD_CLOEXEC, 0); }
    void CloseSlave() {
        if (slave_ >= 0) ::close(slave_);
        slave_ = -1;
    }
    void CloseMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    // What the receiver sends.
    void Send(const std::string& bytes) {
        size_t done = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (done < bytes.size()) {
            ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "pseudo-terminal does not take more bytes";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // What reached the receiver: reads until `count` bytes came or the wait ran out.
    std::string Receive(size_t count, int waitMs = 2000) {
        std::string out;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (out.size() < count) {
            char buf[4096];
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) {
                out.append(buf, static_cast<size_t>(n));
                continue;
            }
            if (std::chrono::steady_clock::now() > deadline) break;
            struct pollfd p {master_, POLLIN, 0};
            ::poll(&p, 1, 10);
        }
        return out;
    }

    // Everything that arrives at the receiver within a short quiet period.
    std::string ReceiveAny(int quietMs = 100) { return Receive(SIZE_MAX, quietMs); }

    // What has reached the receiver so far, without waiting.
    std::string Received() {
        std::string out;
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
};

// Repeats step() until done() holds or two seconds have passed; the pseudo-
// terminal hands bytes on asynchronously, so they show up a little later.
template <class Step, class Done>
bool PumpUntil(Step step, Done done, int waitMs = 2000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        step();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace serial_test
