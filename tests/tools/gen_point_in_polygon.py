#!/usr/bin/python3
# Writes tests/fixtures/canvas/point_in_polygon.txt: polygons and test points with
# shapely's answer to "is the point inside the polygon", for the canvas's even-odd
# test. Every point keeps at least 1e-6 from every edge, where the answer would
# depend on rounding. Run with Debian's /usr/bin/python3 (python3-shapely).
import math
import os
import random
import sys

import shapely
from shapely.geometry import Point, Polygon

MIN_EDGE_DISTANCE = 1e-6


def star(cx, cy, r_out, r_in, n):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.pi * i / n
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def comb(x0, y0, teeth, width, gap, height, spine):
    # Teeth pointing up from a spine along the bottom.
    pts = [(x0, y0)]
    x = x0
    for _ in range(teeth):
        pts += [(x, y0 + spine + height), (x + width, y0 + spine + height), (x + width, y0 + spine)]
        x += width + gap
        pts.append((x, y0 + spine))
    pts.pop()  # the last tooth's right side comes straight down to the base
    pts.append((x - gap, y0))
    return pts


def convex(rng, cx, cy, r, n):
    cloud = [(cx + rng.uniform(-r, r), cy + rng.uniform(-r, r)) for _ in range(n)]
    hull = Polygon(cloud).convex_hull if len(cloud) > 2 else None
    return list(hull.exterior.coords)[:-1]


def survey(rng, e0, n0, size, n):
    # An irregular area as a surveyor draws it: angles in order, random radii.
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n + rng.uniform(-0.2, 0.2)
        r = size * rng.uniform(0.4, 1.0)
        pts.append((e0 + r * math.cos(a), n0 + r * math.sin(a)))
    return pts


def points_for(rng, ring, count):
    poly = Polygon(ring)
    x0, y0, x1, y1 = poly.bounds
    mx, my = (x1 - x0) * 0.1, (y1 - y0) * 0.1
    out = []
    while len(out) < count:
        x, y = rng.uniform(x0 - mx, x1 + mx), rng.uniform(y0 - my, y1 + my)
        p = Point(x, y)
        if poly.exterior.distance(p) < MIN_EDGE_DISTANCE:
            continue
        out.append((x, y, 1 if poly.contains(p) else 0))
    return out


def main(path):
    rng = random.Random(20261212)
    polygons = [
        ("convex", convex(rng, 0, 0, 100, 40)),
        ("triangle", [(0, 0), (10, 0), (3, 7)]),
        ("concave_star", star(50, 50, 40, 12, 7)),
        ("comb", comb(0, 0, 6, 2.0, 1.5, 20.0, 3.0)),
        ("survey_area", survey(rng, 500000.0, 4500000.0, 800.0, 12)),
        ("survey_comb", [(500000.0 + x * 10, 4500000.0 + y * 10) for x, y in comb(0, 0, 5, 3.0, 2.0, 30.0, 4.0)]),
        # Clockwise, with a bottom edge along northing 4500000.
        ("survey_edge", [(499900.0, 4500000.0), (499900.0, 4500100.0), (500100.0, 4500100.0),
                         (500100.0, 4500000.0)]),
    ]
    with open(path, "w", newline="\n") as f:
        f.write("# Written by tests/tools/gen_point_in_polygon.py with shapely %s: "
                "P name n x1 y1 ... xn yn, then T x y inside(0/1).\n" % shapely.__version__)
        for name, ring in polygons:
            f.write("P %s %d %s\n" % (name, len(ring), " ".join("%r %r" % (x, y) for x, y in ring)))
            pts = points_for(rng, ring, 300)
            if name == "survey_edge":
                # 0.05 m inside and outside the edge at northing 4500000.
                for e, n in ((500000.0, 4500000.05), (500000.0, 4499999.95), (499900.05, 4500050.0)):
                    p = Point(e, n)
                    pts.append((e, n, 1 if Polygon(ring).contains(p) else 0))
            for x, y, inside in pts:
                f.write("T %r %r %d\n" % (x, y, inside))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else
         os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "canvas/point_in_polygon.txt"))
