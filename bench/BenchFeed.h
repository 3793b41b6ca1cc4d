#pragma once
// The vessel's serial lines for benchmarks that run real time: a pseudo-terminal
// per port and the receiver's and sounder's lines of one epoch.
#include <chrono>
#include <cstdio>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "navigation/GnssLines.h"

struct BenchPty {
    int master = -1, slave = -1;
    std::string path;
    BenchPty() {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
    }
    ~BenchPty() {
        if (slave >= 0) ::close(slave);
        if (master >= 0) ::close(master);
    }
    BenchPty(const BenchPty&) = delete;
    BenchPty& operator=(const BenchPty&) = delete;
    void Send(const std::string& s) const {
        size_t done = 0;
        while (done < s.size()) {
            ssize_t n = ::write(master, s.data() + done, s.size() - done);
            if (n > 0) done += size_t(n);
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

// "ddmm.mmmmmmm" of a degree value.
inline std::string NmeaDegrees(double deg, int width) {
    const int d = int(deg);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*d%010.7f", width, d, (deg - d) * 60);
    return buf;
}

// The receiver's GGA and RMC of epoch e: an RTK fix moving north about half a metre an epoch.
inline std::string EpochFixLines(int e) {
    const double lat = 40.9666666 + e * 4.6e-6, lon = 29.01;
    const std::string pos = NmeaDegrees(lat, 2) + ",N," + NmeaDegrees(lon, 3) + ",E";
    return gnsslines::WithChecksum("GPGGA,093005.00," + pos + ",4,12,0.7,45.4,M,6.9,M,1.0,0000") + "\r\n" +
           gnsslines::WithChecksum("GPRMC,093005.00,A," + pos + ",5.0,7.8,150126,,,R") + "\r\n";
}

// The depth text of the n-th sounding (8.00, 8.01, ...) and the sounder's line for it.
inline std::string DepthRaw(int n) {
    char raw[16];
    std::snprintf(raw, sizeof raw, "%d.%02d", 8 + n / 100, n % 100);
    return raw;
}
inline std::string DepthLine(const std::string& raw) { return "$SDDPT," + raw + ",0.5*00\r\n"; }
