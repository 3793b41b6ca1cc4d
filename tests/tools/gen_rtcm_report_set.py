#!/usr/bin/python3
"""Writes the hand-built RTCM 3 frame set of the RTCM report test and the report
it must give, from the field layouts of RTCM 10403 (bit by bit, MSB first):

  tests/fixtures/receivers/handmade_report.rtcm3     the frames
  tests/fixtures/receivers/handmade_report_expected.txt
      the whole report (14:07:09 at GMT+03:00, no NTRIP client), LF line ends
  tests/fixtures/receivers/handmade_convbin.txt
      what rtklib's convbin reads from the same frames: the RINEX header lines
      of marker, antenna, receiver, position, antenna delta and the systems
      whose observations it decoded

The set fills what str2str's frames leave empty: an ITRF year, all three
station-system indicators, an antenna height, a setup ID (1033), a 1008 that
comes after the 1033 (so its serial number is the one shown), and one MSM per
constellation, the MSM7 of GPS, GLONASS, Galileo and BeiDou among them. Every
frame is whole and passes its CRC-24Q.

The geographic lines come from GeographicLib's CartConvert -r, not from this
script. Run from anywhere: /usr/bin/python3 tests/tools/gen_rtcm_report_set.py
"""
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "fixtures", "receivers")

STATION = 1234
ITRF_YEAR = 14                      # 2014
ANTENNA_HEIGHT_UNITS = 12345        # 1.2345 m
# A station west of Greenwich (negative Y): 36.5 N, 4.75 W, 55.3 m.
X_UNITS, Y_UNITS, Z_UNITS = 51156063080, -4250741047, 37729674415   # 0.0001 m


def crc24q(data):
    crc = 0
    for b in data:
        crc ^= b << 16
        for _ in range(8):
            crc <<= 1
            if crc & 0x1000000:
                crc ^= 0x1864CFB
    return crc & 0xFFFFFF


class Bits:
    def __init__(self):
        self.bits = []

    def u(self, width, value):
        assert 0 <= value < (1 << width), (width, value)
        self.bits += [(value >> (width - 1 - k)) & 1 for k in range(width)]
        return self

    def s(self, width, value):
        assert -(1 << (width - 1)) <= value < (1 << (width - 1)), (width, value)
        return self.u(width, value & ((1 << width) - 1))

    def text(self, t):
        for c in t.encode("ascii"):
            self.u(8, c)
        return self

    def payload(self):
        b = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, b[k:k + 8])), 2) for k in range(0, len(b), 8))


def frame(payload):
    assert len(payload) < 1024
    head = bytes([0xD3, len(payload) >> 8, len(payload) & 0xFF]) + payload
    return head + crc24q(head).to_bytes(3, "big")


def msg1006():
    b = Bits().u(12, 1006).u(12, STATION).u(6, ITRF_YEAR)
    b.u(1, 1).u(1, 1).u(1, 1)         # GPS, GLONASS, Galileo indicators
    b.u(1, 0)                         # reference-station indicator: a physical station
    b.s(38, X_UNITS).u(1, 0).u(1, 0)  # single-receiver oscillator, reserved
    b.s(38, Y_UNITS).u(2, 0)          # quarter cycle
    b.s(38, Z_UNITS).u(16, ANTENNA_HEIGHT_UNITS)
    return b.payload()


def counted(b, t):
    return b.u(8, len(t)).text(t)


def msg1008(descriptor, setup, serial):
    b = Bits().u(12, 1008).u(12, STATION)
    counted(b, descriptor).u(8, setup)
    return counted(b, serial).payload()


def msg1033(descriptor, setup, serial, rtype, firmware, rserial):
    b = Bits().u(12, 1033).u(12, STATION)
    counted(b, descriptor).u(8, setup)
    for t in (serial, rtype, firmware, rserial):
        counted(b, t)
    return b.payload()


def msm(number, epoch, satellite, signal):
    """One satellite with one signal; the body of MSM 1, 4 or 7."""
    kind = number % 10
    b = Bits().u(12, number).u(12, STATION).u(30, epoch)
    b.u(1, 1 if number != 1137 else 0)   # more messages of this epoch follow
    b.u(3, 0).u(7, 0).u(2, 0).u(2, 0).u(1, 0).u(3, 0)
    b.u(64, 1 << (64 - satellite)).u(32, 1 << (32 - signal)).u(1, 1)
    if kind in (4, 5, 6, 7):
        b.u(8, 72)                       # whole milliseconds of the rough range
    if kind in (5, 7):
        b.u(4, 0)                        # extended satellite information
    b.u(10, 512)                         # rough range, 1/1024 ms
    if kind in (5, 7):
        b.s(14, -120)                    # rough phase-range rate, m/s
    if kind in (1, 2, 3):
        b.s(15, 100)
    elif kind in (4, 6):
        b.s(15, 100).s(22, 400).u(4, 5).u(1, 0).u(6, 45)
    else:
        b.s(20, 1600).s(24, 6400).u(10, 300).u(1, 0).u(10, 45 * 16).s(15, 250)
    return b.payload()


def main():
    tow = (2 * 86400 + 3600) * 1000                 # Tuesday 01:00 GPS time, in ms
    glo_day_ms = (3600 + 3 * 3600 - 18) * 1000      # the same instant in Moscow time
    frames = [
        frame(msm(1077, tow, 5, 2)),                         # GPS L1 C/A
        frame(msm(1087, (2 << 27) | glo_day_ms, 7, 2)),      # GLONASS G1 C/A
        frame(msm(1097, tow, 11, 2)),                        # Galileo E1 C
        frame(msm(1101, tow, 3, 2)),                         # SBAS L1 C/A (PRN 122)
        frame(msm(1114, tow, 2, 2)),                         # QZSS L1 C/A
        frame(msm(1127, tow - 14000, 8, 2)),                 # BeiDou B1 I
        frame(msm(1137, tow, 4, 22)),                        # NavIC L5 A
        # The station after an epoch of observations, so that convbin's header has it.
        frame(msg1033("QAR-ANT-7", 4, "A1033", "QAR-RX", "2.5", "R77")),
        frame(msg1008("QAR-ANT-8", 0, "S1008")),
        frame(msg1006()),
    ]
    data = b"".join(frames)
    with open(os.path.join(OUT, "handmade_report.rtcm3"), "wb") as f:
        f.write(data)

    x, y, z = X_UNITS / 1e4, Y_UNITS / 1e4, Z_UNITS / 1e4
    lat, lon, h = (float(v) for v in subprocess.run(
        ["CartConvert", "-r", "-p", "9"], input="%.4f %.4f %.4f\n" % (x, y, z),
        capture_output=True, text=True, check=True).stdout.split())

    def under(t):
        return [t, "-" * len(t)]

    names = {
        1006: "Station ARP with Height", 1008: "Antenna Descriptor & Serial",
        1033: "Receiver & Antenna Descriptors", 1077: "GPS MSM7 (Full GPS)",
        1087: "GLONASS MSM7 (Full GLONASS)", 1097: "Galileo MSM7 (Full Galileo)",
        1101: "SBAS MSM1", 1114: "QZSS MSM4", 1127: "BeiDou MSM7 (Full BeiDou)", 1137: "NavIC MSM7",
    }
    rule = "=" * 48
    lines = ["Quarnel - RTCM Message Parser v1.0", "2026-03-05 14:07:09 GMT+03:00",
             "Buffer size: %d bytes" % len(data), rule, ""]
    lines += under("ANTENNA REFERENCE POINT (ARP)")
    lines += ["Station ID: %d" % STATION, "ITRF Realization: %d" % (2000 + ITRF_YEAR),
              "Station Systems: GPS GLONASS Galileo", "Reference Station: Physical (not virtual)"]
    lines += ["", "ECEF Coordinates:", "  X: %.4f m" % x, "  Y: %.4f m" % y, "  Z: %.4f m" % z]
    lines += ["", "Geographic Coordinates (WGS84):", "  Latitude:  %.8f deg" % lat,
              "  Longitude: %.8f deg" % lon, "  Altitude:  %.3f m" % h]
    lines += ["", "Antenna Height (ARP to marker): %.4f m" % (ANTENNA_HEIGHT_UNITS / 1e4)]
    lines += [""] + under("ANTENNA DESCRIPTOR")
    lines += ["Antenna Type: QAR-ANT-8", "Antenna Serial: S1008", "Setup ID: 4"]
    lines += [""] + under("RECEIVER & ANTENNA DESCRIPTORS")
    lines += ["Receiver Type: QAR-RX", "Receiver Firmware: 2.5", "Receiver Serial: R77"]
    lines += [""] + under("SIGNALS AVAILABLE")
    lines += ["GPS: L1 L2 L5", "GLONASS: G1 G2", "Galileo: E1 E5", "BeiDou: B1 B2", "QZSS", "SBAS", "NavIC/IRNSS"]
    lines += [""] + under("RTCM MESSAGES RECEIVED")
    lines += ["  %d - %s (x1)" % (n, names[n]) for n in sorted(names)]
    lines += ["", rule, "Total: %d RTCM messages parsed" % len(frames)]
    with open(os.path.join(OUT, "handmade_report_expected.txt"), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")

    # rtklib's reading of the same bytes.
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "set.rtcm3")
        with open(src, "wb") as f:
            f.write(data)
        subprocess.run(["convbin", "-r", "rtcm3", "-tr", "2024/02/06 01:00:00",
                        "-o", os.path.join(tmp, "set.obs"), src], cwd=tmp, capture_output=True)
        header = []
        with open(os.path.join(tmp, "set.obs")) as f:
            for line in f:
                if any(k in line for k in ("MARKER NAME", "REC # / TYPE / VERS", "ANT # / TYPE",
                                           "APPROX POSITION XYZ", "ANTENNA: DELTA H/E/N",
                                           "SYS / # / OBS TYPES")):
                    header.append(line.rstrip("\n"))
    with open(os.path.join(OUT, "handmade_convbin.txt"), "w", newline="\n") as f:
        f.write("# Written by tests/tools/gen_rtcm_report_set.py, with handmade_report.rtcm3 and "
                "handmade_report_expected.txt: convbin's RINEX header of those frames.\n")
        f.write("\n".join(header) + "\n")


if __name__ == "__main__":
    main()
