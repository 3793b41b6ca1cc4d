#!/usr/bin/python3
# Writes tests/fixtures/navigation/track_selection.txt: 1000 track points and a
# five-vertex selection polygon (whole world units, as clicks on a plan of one
# unit a pixel give them), with shapely's answer for each point. No point lies
# within 1e-6 of an edge. Run with Debian's /usr/bin/python3 (python3-shapely).
import os
import random
import sys

import shapely
from shapely.geometry import Point, Polygon

POLYGON = [(40, 30), (260, 20), (300, 150), (180, 240), (30, 200)]


def main(path):
    rng = random.Random(1000)
    poly = Polygon(POLYGON)
    with open(path, "w", newline="\n") as f:
        f.write("# Written by tests/tools/gen_track_selection.py with shapely %s: V x y (polygon), "
                "T index x y inside(0/1)\n" % shapely.__version__)
        for x, y in POLYGON:
            f.write("V %d %d\n" % (x, y))
        i = 0
        while i < 1000:
            x, y = rng.uniform(10, 330), rng.uniform(10, 260)
            p = Point(x, y)
            if poly.exterior.distance(p) < 1e-6:
                continue
            f.write("T %d %r %r %d\n" % (i, x, y, 1 if poly.contains(p) else 0))
            i += 1


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else
         os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "navigation/track_selection.txt"))
