#include "platform/SerialReader.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace platform {

SerialReader::SerialReader(SharedSerialPort port, size_t maxRead, int retryMs)
    : port_(std::move(port)), maxRead_(maxRead ? maxRead : 1), retryMs_(retryMs > 0 ? retryMs : 1) {
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { Run(); });
}

SerialReader::~SerialReader() {
    stop_ = true;
    if (wake_[1] >= 0) {
        const char stop = 1;
        while (::write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
        }
    }
    if (thread_.joinable()) thread_.join();
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

void SerialReader::Pause() {
    if (wake_[0] < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(retryMs_));
        return;
    }
    struct pollfd p {wake_[0], POLLIN, 0};
    ::poll(&p, 1, retryMs_);
}

void SerialReader::Run() {
    std::vector<char> buf(maxRead_);
    while (!stop_) {
        // The stop makes the wake pipe readable for good; without a pipe the
        // thread looks for it at every retry.
        if (!port_->WaitReadable(wake_[0], wake_[0] >= 0 ? -1 : retryMs_) || stop_) continue;
        const int n = port_->Read(buf.data(), static_cast<int>(buf.size()));
        if (n < 0) {
            // Failed (unplugged): the owner's idle watch tells the operator; this
            // thread only waits before it tries again.
            Pause();
            continue;
        }
        if (n == 0) continue;
        ArrivedBytes read{{}, std::string(buf.data(), static_cast<size_t>(n))};
        std::lock_guard<std::mutex> lock(mutex_);
        // Stamped under the lock that Take holds: once a line of another port is
        // stamped later, a Take up to its tick finds this read already waiting,
        // so a thread put off between its stamp and its queue cannot hide a read
        // that came first.
        read.at = Arrival::Now();
        waiting_ += read.bytes.size();
        reads_.push_back(std::move(read));
        while (waiting_ > kMaxWaitingBytes && reads_.size() > 1) {
            waiting_ -= reads_.front().bytes.size();
            reads_.pop_front();
        }
    }
}

std::optional<ArrivedBytes> SerialReader::Take(int64_t upTo) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (reads_.empty() || reads_.front().at.tick > upTo) return std::nullopt;
    ArrivedBytes read = std::move(reads_.front());
    reads_.pop_front();
    waiting_ -= read.bytes.size();
    return read;
}

size_t SerialReader::Waiting() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
}

} // namespace platform
