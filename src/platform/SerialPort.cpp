#include "platform/SerialPort.h"

#include "platform/IniFile.h"
#include "platform/SerialBaud.h"
#include "platform/SerialTermios.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kDeviceSection = "SERIAL_DEVICES";
// How long a write may wait for room in the driver's output buffer before it is
// given up: a far end that stops reading holds the caller a second at most.
constexpr int kWriteTimeoutMs = 1000;

struct BaudConstant {
    int rate;
    speed_t code;
};

constexpr BaudConstant kStandardBauds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool StandardBaudCode(int rate, speed_t& code) {
    for (const auto& b : kStandardBauds) {
        if (b.rate == rate) {
            code = b.code;
            return true;
        }
    }
    return false;
}

std::string ErrnoText(int err) { return std::strerror(err); }

void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// n of "COM<n>" (any letter case, digits only), or 0.
int ComNumber(const std::string& name) {
    if (name.size() < 4) return 0;
    for (int i = 0; i < 3; ++i) {
        char c = name[static_cast<size_t>(i)];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c != "COM"[i]) return 0;
    }
    long n = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        char c = name[i];
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
        if (n > 1000000) return 0;
    }
    return static_cast<int>(n);
}

std::string DeviceFor(int n, const IniFile& ini) {
    if (n < 1) return {};
    std::string key = "COM" + std::to_string(n);
    std::string mapped = ini.ReadString(kDeviceSection, key, "");
    if (!mapped.empty()) return mapped;
    return "/dev/ttyS" + std::to_string(n - 1);
}

bool DeviceExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The 8250 driver creates /dev/ttyS0.. whether or not a UART sits behind them;
// sysfs tells the empty ones by their port type 0 (unknown).
bool IsEmptyUartSlot(const std::string& path) {
    const std::string prefix = "/dev/ttyS";
    if (path.compare(0, prefix.size(), prefix) != 0) return false;
    std::string typeFile = "/sys/class/tty/" + path.substr(5) + "/type";
    int fd = ::open(typeFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[16] = {};
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return false;
    return std::atoi(buf) == 0;
}

// A device without modem lines (a pseudo-terminal, some USB adapters) refuses
// the modem ioctls; that is no reason to refuse the port.
bool NoModemLines(int err) { return err == ENOTTY || err == EINVAL || err == EOPNOTSUPP || err == 515 /*ENOIOCTLCMD*/; }

bool SetModemLine(int fd, int line, bool on, std::string* error) {
    int bits = line;
    if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return true;
    int err = errno;
    if (NoModemLines(err)) return true;
    SetError(error, std::string("Cannot set the ") + (line == TIOCM_DTR ? "DTR" : "RTS") + " line: " + ErrnoText(err));
    return false;
}

void CloseDescriptor(int fd) {
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

} // namespace

bool IsTermiosStandardBaud(int rate) {
    speed_t code;
    return StandardBaudCode(rate, code);
}

std::string SerialDeviceFor(const std::string& comName) {
    int n = ComNumber(comName);
    if (n < 1) return {};
    IniFile ini;
    return DeviceFor(n, ini);
}

std::vector<std::string> ListSerialPorts() {
    IniFile ini;
    std::map<int, bool> numbers;
    for (int n = 1; n <= 256; ++n) numbers[n] = true;
    for (const auto& key : ini.ReadSection(kDeviceSection)) {
        int n = ComNumber(key);
        if (n > 0) numbers[n] = true;
    }
    std::vector<std::string> out;
    for (const auto& [n, unused] : numbers) {
        std::string dev = DeviceFor(n, ini);
        if (DeviceExists(dev) && !IsEmptyUartSlot(dev)) out.push_back("COM" + std::to_string(n));
    }
    return out;
}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(const std::string& comName, const SerialSettings& settings, std::string* error) {
    Close();
    std::string path = (!comName.empty() && comName[0] == '/') ? comName : SerialDeviceFor(comName);
    if (path.empty()) {
        SetError(error, "\"" + comName + "\" is not a serial port name");
        return false;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, path + ": " + ErrnoText(errno));
        return false;
    }
    if (!Adopt(fd, settings, error)) {
        if (error) *error = path + ": " + *error;
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    name_ = comName;
    return true;
}

bool SerialPort::Adopt(int fd, const SerialSettings& settings, std::string* error) {
    Close();
    if (fd < 0) {
        SetError(error, "no device");
        return false;
    }
    if (!::isatty(fd)) {
        int err = errno;
        ::close(fd);
        SetError(error, "not a serial device: " + ErrnoText(err));
        return false;
    }
    // Exclusive: a second program opening the receiver would steal its lines.
    if (::ioctl(fd, TIOCEXCL) != 0) {
        int err = errno;
        ::close(fd);
        SetError(error, "cannot open exclusively: " + ErrnoText(err));
        return false;
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    {
        // A new generation before the device is usable: no handle given out
        // earlier can write while it is being configured.
        std::lock_guard<std::mutex> lock(mutex_);
        fd_ = fd;
        ++generation_;
    }
    if (!Configure(settings, error)) {
        std::lock_guard<std::mutex> lock(mutex_);
        CloseDescriptor(fd_);
        fd_ = -1;
        ++generation_;
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    char tty[256];
    name_ = ::ttyname_r(fd, tty, sizeof tty) == 0 ? std::string(tty) : "fd " + std::to_string(fd);
    return true;
}

namespace serial_detail {

bool MakeRawTermios(const SerialSettings& s, struct termios& t, std::string* error) {
    const tcflag_t devicesParity = t.c_cflag & (PARENB | PARODD | CMSPAR);

    // Raw in every respect: the receiver's bytes arrive unchanged, nothing is
    // echoed back into it, and no byte is taken for flow control or a signal.
    ::cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | ISTRIP | INLCR | IGNCR |
                                        ICRNL | IUCLC | IMAXBEL | IGNBRK | BRKINT);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOKE | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CREAD | CLOCAL;
    // With O_NONBLOCK an empty read then fails with EAGAIN, so that a read of 0
    // bytes means the device hung up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;

    switch (s.dataBits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    case 8: t.c_cflag |= CS8; break;
    default:
        SetError(error, "unsupported number of data bits " + std::to_string(s.dataBits));
        return false;
    }
    switch (s.parity) {
    case 'N': break;
    case 'E': t.c_cflag |= PARENB; break;
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    case '\0': t.c_cflag |= devicesParity; break;
    default:
        SetError(error, std::string("unsupported parity '") + s.parity + "'");
        return false;
    }
    // A byte with a parity error reads as a zero byte, which the line reader drops.
    if (t.c_cflag & PARENB) t.c_iflag |= INPCK;
    if (s.stopBits >= 2) t.c_cflag |= CSTOPB;

    if (s.baud <= 0) {
        SetError(error, "invalid baud rate " + std::to_string(s.baud));
        return false;
    }
    // A rate without a constant is set afterwards through the kernel's
    // arbitrary-rate interface; until then the port runs at 9600.
    speed_t code = B9600;
    StandardBaudCode(s.baud, code);
    ::cfsetispeed(&t, code);
    ::cfsetospeed(&t, code);
    return true;
}

} // namespace serial_detail

bool SerialPort::Configure(const SerialSettings& s, std::string* error) {
    struct termios t {};
    if (::tcgetattr(fd_, &t) != 0) {
        SetError(error, "cannot read the port state: " + ErrnoText(errno));
        return false;
    }
    if (!serial_detail::MakeRawTermios(s, t, error)) return false;
    const bool standard = IsTermiosStandardBaud(s.baud);
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) {
        SetError(error, "cannot set the port state: " + ErrnoText(errno));
        return false;
    }
    if (!standard) {
        int err = serial_detail::SetArbitraryBaud(fd_, s.baud);
        if (err != 0) {
            SetError(error, "baud rate " + std::to_string(s.baud) + " is not supported: " + ErrnoText(err));
            return false;
        }
    }
    // A driver may round a rate to what its clock can make; one that lands far
    // from the rate asked for would only deliver garbage.
    int actual = serial_detail::ReadOutputBaud(fd_);
    if (actual > 0 && std::abs(static_cast<long>(actual) - s.baud) * 100 > 3L * s.baud) {
        SetError(error, "baud rate " + std::to_string(s.baud) + " is not supported (the device runs at " +
                            std::to_string(actual) + ")");
        return false;
    }
    if (!SetModemLine(fd_, TIOCM_DTR, s.dtr, error)) return false;
    if (!SetModemLine(fd_, TIOCM_RTS, s.rts, error)) return false;
    return true;
}

void SerialPort::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return;
    CloseDescriptor(fd_);
    fd_ = -1;
    ++generation_;
}

bool SerialPort::IsOpen() const { return fd_ >= 0; }

// fd_ changes only on the owner's thread, which is also the only one that reads
// and asks for waiting bytes, so these two need not take the lock.
int SerialPort::BytesWaiting() const {
    if (fd_ < 0) return 0;
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0) return 0;
    return n > 0 ? n : 0;
}

int SerialPort::Read(char* buf, int max) {
    if (fd_ < 0 || max <= 0) return fd_ < 0 ? -1 : 0;
    for (;;) {
        ssize_t n = ::read(fd_, buf, static_cast<size_t>(max));
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return -1; // hung up
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1;
    }
}

bool SerialPort::WaitReadable(int wakeFd, int timeoutMs) const {
    struct pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (p[0].fd < 0) return false;
    int r = ::poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs);
    if (r <= 0) return false;
    if (wakeFd >= 0 && (p[1].revents & POLLIN)) return false;
    return (p[0].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) != 0;
}

namespace {
bool WriteAll(int fd, const char* data, size_t len) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::write(fd, data + done, len - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        struct pollfd p {fd, POLLOUT, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno != EINTR) return false;
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return true;
}
} // namespace

bool SerialPort::Write(const char* data, size_t len) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return false;
    return WriteAll(fd_, data, len);
}

bool SerialPort::WriteIfGeneration(uint64_t generation, const char* data, size_t len) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0 || generation != generation_) return false;
    return WriteAll(fd_, data, len);
}

uint64_t SerialPort::Generation() const { return generation_; }

void SerialPort::Purge() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ >= 0) ::tcflush(fd_, TCIOFLUSH);
}

int SerialPort::ActualBaud() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return -1;
    return serial_detail::ReadOutputBaud(fd_);
}

} // namespace platform
