#!/usr/bin/env python3
"""Writes a few DXF drawings of 1.2-3 MB into a folder, as seeds for fuzz_dxf: past
the reader's 1 MiB window, so that its refills and a pair cut at the window's edge
are reached. Some use CR LF line ends, one has a text longer than the window.

    python3 tools/dxf_seeds.py OUTDIR
"""
import random
import sys
from pathlib import Path


def pairs(out, *kv):
    for k, v in zip(kv[0::2], kv[1::2]):
        out.append(str(k))
        out.append(str(v))


def drawing(rng, target_bytes, eol, long_text=False):
    out = []
    pairs(out, 0, "SECTION", 2, "HEADER", 9, "$DWGCODEPAGE", 3, "ANSI_1254", 0, "ENDSEC")
    pairs(out, 0, "SECTION", 2, "BLOCKS", 0, "BLOCK", 2, "MARK", 10, 0, 20, 0,
          0, "LINE", 10, -1, 20, 0, 11, 1, 21, 0, 0, "CIRCLE", 10, 0, 20, 0, 40, 0.5, 0, "ENDBLK",
          0, "ENDSEC")
    pairs(out, 0, "SECTION", 2, "ENTITIES")
    size = 0
    n = 0
    while size < target_bytes:
        x, y = rng.uniform(-5e5, 5e5), rng.uniform(-5e5, 5e5)
        k = n % 5
        before = len(out)
        if k == 0:
            pairs(out, 0, "LINE", 8, "L%d" % (n % 7), 10, f"{x:.3f}", 20, f"{y:.3f}",
                  11, f"{x + rng.uniform(-50, 50):.3f}", 21, f"{y + rng.uniform(-50, 50):.3f}")
        elif k == 1:
            m = rng.randint(2, 40)
            pairs(out, 0, "LWPOLYLINE", 8, "DEPTH", 90, m, 70, rng.randint(0, 1))
            for i in range(m):
                pairs(out, 10, f"{x + i * 1.5:.3f}", 20, f"{y + rng.uniform(-3, 3):.3f}")
        elif k == 2:
            pairs(out, 0, "TEXT", 8, "T", 10, f"{x:.3f}", 20, f"{y:.3f}", 40, 2.5,
                  1, "%%%%c%.2f \\U+00B0 \u00e7\u011f" % rng.uniform(0, 40), 50, rng.randint(0, 359))
        elif k == 3:
            pairs(out, 0, "INSERT", 2, "MARK", 10, f"{x:.3f}", 20, f"{y:.3f}", 41, 2, 42, 2, 50, 45)
        else:
            pairs(out, 0, "MTEXT", 10, f"{x:.3f}", 20, f"{y:.3f}", 40, 2,
                  1, "{\\fArial|b1;Sounding}\\P\\S1/2;%%d \\C1;%d" % n)
        size += sum(len(s) + len(eol) for s in out[before:])
        n += 1
        if long_text and n == 200:
            pairs(out, 0, "TEXT", 10, 0, 20, 0, 40, 1, 1, "x" * (1100 * 1024))
            size += 1100 * 1024
    pairs(out, 0, "ENDSEC", 0, "EOF")
    return out


def main():
    dest = Path(sys.argv[1])
    dest.mkdir(parents=True, exist_ok=True)
    rng = random.Random(7)
    for name, mb, eol, long_text in [("lf-1m2.dxf", 1.2, "\n", False), ("crlf-1m6.dxf", 1.6, "\r\n", False),
                                     ("crlf-2m5.dxf", 2.5, "\r\n", True), ("lf-3m.dxf", 2.9, "\n", False)]:
        text = eol.join(drawing(rng, int(mb * 1024 * 1024), eol, long_text)) + eol
        (dest / name).write_bytes(text.encode("cp1254", errors="replace"))


if __name__ == "__main__":
    main()
