#!/usr/bin/python3
"""Feeds a GNSS receiver's and an echo sounder's lines into two serial ports
(pseudo-terminals made with socat) in real time, for trying the program by hand.

The vessel sails a lawn-mower pattern: legs north and south joined by short legs
east, at a constant speed. The receiver sends GGA, RMC, VTG and HDT at 5 Hz with
an RTK fix; the sounder sends DBT at 10 Hz over a gently sloping bottom with a
shoal in the middle of each leg.

    socat -d -d pty,raw,echo=0,link=$T/gnss_app pty,raw,echo=0,link=$T/gnss_feed &
    socat -d -d pty,raw,echo=0,link=$T/sbes_app pty,raw,echo=0,link=$T/sbes_feed &
    /usr/bin/python3 tools/survey_feed.py --gnss $T/gnss_feed --sounder $T/sbes_feed --seconds 180

--garbage-at S --garbage-for D floods the GNSS port with junk lines (binary noise,
over-long lines, lines with bad checksums and broken fields) from second S for D
seconds, as fast as the port takes them, between the regular epochs.
A port that goes away (its socat ended) is reported once and left alone; the
other port goes on.
"""
import argparse
import datetime as dt
import math
import os
import random
import signal
import sys
import time

KNOT = 1852.0 / 3600.0
EARTH = 6371000.0


def checksum(body):
    c = 0
    for ch in body.encode("ascii"):
        c ^= ch
    return "$%s*%02X\r\n" % (body, c)


def nmea_lat(lat):
    h = "N" if lat >= 0 else "S"
    lat = abs(lat)
    d = int(lat)
    return "%02d%010.7f" % (d, (lat - d) * 60), h


def nmea_lon(lon):
    h = "E" if lon >= 0 else "W"
    lon = abs(lon)
    d = int(lon)
    return "%03d%010.7f" % (d, (lon - d) * 60), h


class LawnMower:
    """Position (metres east, north of the start) and course after t seconds."""

    def __init__(self, leg, spacing, speed):
        self.leg, self.spacing, self.speed = leg, spacing, speed

    def at(self, t):
        d = t * self.speed
        period = 2 * (self.leg + self.spacing)
        k, r = divmod(d, period)
        east = k * 2 * self.spacing
        if r < self.leg:
            return east, r, 0.0
        r -= self.leg
        if r < self.spacing:
            return east + r, self.leg, 90.0
        r -= self.spacing
        if r < self.leg:
            return east + self.spacing, self.leg - r, 180.0
        r -= self.leg
        return east + self.spacing + r, 0.0, 90.0


class Port:
    def __init__(self, name, path):
        self.name, self.path, self.fd, self.dead = name, path, None, False
        self.lines = 0
        self.fd = os.open(path, os.O_WRONLY | os.O_NOCTTY)

    def send(self, text):
        if self.dead:
            return
        try:
            os.write(self.fd, text.encode("latin-1"))
            self.lines += text.count("\n")
        except OSError as e:
            self.dead = True
            print("%s port gone: %s" % (self.name, e), file=sys.stderr, flush=True)


def junk_lines(rng):
    kind = rng.randrange(5)
    if kind == 0:
        return bytes(rng.randrange(256) for _ in range(rng.randrange(1, 200))).decode("latin-1") + "\r\n"
    if kind == 1:
        return "$GPGGA," + "9" * rng.randrange(100, 4000) + "\r\n"
    if kind == 2:
        return "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*00\r\n"
    if kind == 3:
        return checksum("GPGGA,,,,,,9,99,,,,,,,")
    return checksum("GPRMC,999999.99,A,9999.9999,X,99999.9999,Y,-1,nan,999999,,,A")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--gnss", required=True)
    ap.add_argument("--sounder", required=True)
    ap.add_argument("--seconds", type=float, default=180)
    ap.add_argument("--lat", type=float, default=40.98)
    ap.add_argument("--lon", type=float, default=29.02)
    ap.add_argument("--knots", type=float, default=5.0)
    ap.add_argument("--leg", type=float, default=120.0, help="leg length, m")
    ap.add_argument("--spacing", type=float, default=20.0, help="line spacing, m")
    ap.add_argument("--garbage-at", type=float, default=-1)
    ap.add_argument("--garbage-for", type=float, default=0)
    a = ap.parse_args()

    gnss, sounder = Port("GNSS", a.gnss), Port("sounder", a.sounder)
    path = LawnMower(a.leg, a.spacing, a.knots * KNOT)
    rng = random.Random(7)
    start = time.monotonic()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        run(a, gnss, sounder, path, rng, start)
    finally:
        print("lines sent: GNSS %d, sounder %d" % (gnss.lines, sounder.lines), file=sys.stderr, flush=True)


def run(a, gnss, sounder, path, rng, start):
    tick = 0
    junk = 0
    while True:
        t = tick / 10.0
        if t > a.seconds:
            break
        now = dt.datetime.now(dt.timezone.utc)
        e, n, course = path.at(t)
        lat = a.lat + math.degrees(n / EARTH)
        lon = a.lon + math.degrees(e / (EARTH * math.cos(math.radians(a.lat))))
        if tick % 2 == 0:
            hms = now.strftime("%H%M%S") + ".%02d" % (now.microsecond // 10000)
            date = now.strftime("%d%m%y")
            la, lh = nmea_lat(lat)
            lo, oh = nmea_lon(lon)
            kn = a.knots
            gnss.send(checksum("GPGGA,%s,%s,%s,%s,%s,4,14,0.6,3.25,M,36.8,M,1.0,0001" % (hms, la, lh, lo, oh)) +
                      checksum("GPRMC,%s,A,%s,%s,%s,%s,%.2f,%.1f,%s,,,R" % (hms, la, lh, lo, oh, kn, course, date)) +
                      checksum("GPVTG,%.1f,T,,M,%.2f,N,%.2f,K,R" % (course, kn, kn * 1.852)) +
                      checksum("GPHDT,%.1f,T" % course))
        # A sloping bottom with a shoal in the middle of each leg.
        depth = 9.0 + e * 0.02 - 4.0 * math.exp(-((n - a.leg / 2) / 15.0) ** 2) + 0.05 * math.sin(t * 3)
        feet = depth / 0.3048
        sounder.send(checksum("SDDBT,%.1f,f,%.2f,M,%.1f,F" % (feet, depth, depth / 1.8288)))
        tick += 1
        deadline = start + tick / 10.0
        while a.garbage_at >= 0 and a.garbage_at <= t < a.garbage_at + a.garbage_for and time.monotonic() < deadline:
            gnss.send(junk_lines(rng))
            junk += 1
        delay = deadline - time.monotonic()
        if delay > 0:
            time.sleep(delay)
    if junk:
        print("junk lines sent: %d" % junk, file=sys.stderr)


if __name__ == "__main__":
    main()
