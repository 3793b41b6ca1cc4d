#pragma once
// Serial ports on termios. A port keeps the name the operator sees ("COM<n>");
// section SERIAL_DEVICES of the settings file maps it to a device
// ("COM3=/dev/ttyUSB0"), and without such a key COM<n> is /dev/ttyS<n-1>.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct SerialSettings {
    int baud = 9600;        // any rate the driver takes; never replaced by another
    int dataBits = 8;       // 5..8
    char parity = 'N';      // 'N' none, 'E' even, 'O' odd, 'M' mark, 'S' space;
                            // '\0' leaves the device's parity as it is
    int stopBits = 1;       // 1 or 2 (one and a half is taken as two)
    bool dtr = true;
    bool rts = true;
};

// True when plain termios has a speed constant for the rate; other rates go
// through the kernel's arbitrary-rate interface.
bool IsTermiosStandardBaud(int rate);

// Device path for a COM name; empty when the name is not "COM<n>" with n >= 1.
std::string SerialDeviceFor(const std::string& comName);
// The COM names (COM1..COM256 and every SERIAL_DEVICES key) whose device exists.
std::vector<std::string> ListSerialPorts();

// One open serial device. Opening and closing happen on the owner's thread, reads
// on one thread at a time (the owner's, or a reader it stops before it closes the
// port); Write may come from any thread and is serialised by a lock. Every Open and Close
// starts a new generation, so a writer that was handed the port earlier can be
// refused once the port it was given is gone.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device of comName (or a device path starting with '/') exclusively
    // in raw mode. On failure returns false and fills *error with the reason.
    bool Open(const std::string& comName, const SerialSettings& settings, std::string* error = nullptr);
    // Opens an already open descriptor (a pseudo-terminal in tests); takes ownership.
    bool Adopt(int fd, const SerialSettings& settings, std::string* error = nullptr);
    void Close();
    bool IsOpen() const;
    const std::string& Name() const { return name_; }

    // Bytes waiting to be read, 0 when none or closed.
    int BytesWaiting() const;
    // Reads up to max bytes without blocking: the count read, 0 when nothing is
    // waiting, -1 when the device failed (unplugged).
    int Read(char* buf, int max);
    // Waits until the port has bytes (or has failed: a Read then says which),
    // wakeFd becomes readable, or timeoutMs pass (-1: no limit). True when the
    // port wants a Read.
    bool WaitReadable(int wakeFd, int timeoutMs) const;
    // Writes all bytes (locked); false when the port is closed or the write failed.
    bool Write(const char* data, size_t len);
    // Writes only while the port is still in the given generation.
    bool WriteIfGeneration(uint64_t generation, const char* data, size_t len);
    uint64_t Generation() const;
    // Drops what waits in both directions.
    void Purge();
    // The output speed the driver reports for the open port, -1 when closed.
    int ActualBaud() const;

private:
    bool Configure(const SerialSettings& s, std::string* error);
    // Held by every write, which may wait up to a second for room in a slow
    // port's output buffer. The descriptor and the generation change only under
    // it, but are read without it, so that the owner's reads never queue behind
    // another thread's stuck write.
    mutable std::mutex mutex_;
    std::atomic<int> fd_{-1};
    std::atomic<uint64_t> generation_{0};
    std::string name_;
};

using SharedSerialPort = std::shared_ptr<SerialPort>;

// What another thread is handed to write into a port: refused once that port has
// been closed or reopened, so bytes never land in whatever file reuses the number.
class SerialWriteHandle {
public:
    SerialWriteHandle() = default;
    explicit SerialWriteHandle(SharedSerialPort port)
        : port_(std::move(port)), generation_(port_ ? port_->Generation() : 0) {}
    bool Write(const char* data, size_t len) const {
        return port_ && port_->WriteIfGeneration(generation_, data, len);
    }
    bool Valid() const { return port_ && port_->IsOpen() && port_->Generation() == generation_; }
    const SharedSerialPort& Port() const { return port_; }

private:
    SharedSerialPort port_;
    uint64_t generation_ = 0;
};

} // namespace platform
