#!/usr/bin/python3
# Writes tests/fixtures/navigation/runlines.txt: routes with a spacing and a
# length, and the run lines expected across them (perpendicular) and beside them
# (parallel), worked out here with shapely and checked with it before they are
# written:
#   across: each line's midpoint lies on the route, the line is 2 L long and at a
#     right angle to its segment, midpoints every S along each segment from its start;
#   beside: pair k lies k S to the left and right; an end vertex lies k S from its
#     segment, an inner vertex k S from the route vertex on the corner's bisector.
# Run with Debian's /usr/bin/python3 (python3-shapely).
import math
import os
import random
import sys

import shapely
from shapely.geometry import LineString, Point

EPS = 1e-6


def unit_left(p, q):
    seg = LineString([p, q])
    if seg.length <= 0.001:
        return (0.0, 0.0)
    return (-(q[1] - p[1]) / seg.length, (q[0] - p[0]) / seg.length)


def across(route, s, length):
    lines = []
    for p, q in zip(route, route[1:]):
        seg = LineString([p, q])
        if seg.length < 0.001:
            continue
        nx, ny = unit_left(p, q)
        d = 0.0
        while d <= seg.length:
            c = seg.interpolate(d)
            a, b = (c.x + nx * length, c.y + ny * length), (c.x - nx * length, c.y - ny * length)
            line = LineString([a, b])
            assert abs(line.length - 2 * length) < EPS
            mid = line.interpolate(0.5, normalized=True)
            assert LineString(route).distance(mid) < EPS
            assert Point(mid).distance(Point(p)) - d < EPS
            ux, uy = (q[0] - p[0]) / seg.length, (q[1] - p[1]) / seg.length
            assert abs((b[0] - a[0]) * ux + (b[1] - a[1]) * uy) < EPS  # right angle
            lines.append([a, b])
            d += s
    return lines


def beside(route, s, length):
    n = len(route)
    normals = []
    for i in range(n):
        if i == 0:
            normals.append(unit_left(route[0], route[1]))
        elif i == n - 1:
            normals.append(unit_left(route[-2], route[-1]))
        else:
            a, b = unit_left(route[i - 1], route[i]), unit_left(route[i], route[i + 1])
            m = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
            ml = math.hypot(*m)
            normals.append((m[0] / ml, m[1] / ml) if ml > 0.001 else m)
    lines = []
    for k in range(1, int(length / s) + 1):
        o = k * s
        for sign in (1, -1):
            line = [(x + sign * nx * o, y + sign * ny * o) for (x, y), (nx, ny) in zip(route, normals)]
            for i, v in enumerate(line):
                vertex = Point(route[i])
                assert abs(Point(v).distance(vertex) - o) < EPS
                if i in (0, n - 1):
                    # o from the line of the end segment.
                    assert abs(line_distance(route[0:2] if i == 0 else route[-2:], v) - o) < EPS
                else:
                    # On the bisector: equally far from both segments' lines.
                    d1 = line_distance(route[i - 1:i + 1], v)
                    d2 = line_distance(route[i:i + 2], v)
                    assert abs(d1 - d2) < EPS
            lines.append(line)
    return lines


def line_distance(seg, v):
    # Distance to the segment's whole line: shapely's distance to the segment,
    # grown long enough that its nearest point is never an end.
    (px, py), (qx, qy) = seg
    ln = math.hypot(qx - px, qy - py)
    ux, uy = (qx - px) / ln, (qy - py) / ln
    far = 1e6
    return LineString([(px - ux * far, py - uy * far), (qx + ux * far, qy + uy * far)]).distance(Point(v))


def fmt(pts):
    return " ".join("%r %r" % (x, y) for x, y in pts)


def main(path):
    rng = random.Random(19)
    cases = []
    for c in range(4):
        # A random 6-vertex route near the survey's coordinates, turning no more
        # than 120 degrees at a vertex.
        x, y, heading = 500000.0 + rng.uniform(-500, 500), 4500000.0 + rng.uniform(-500, 500), rng.uniform(0, 6.28)
        route = [(x, y)]
        for _ in range(5):
            heading += rng.uniform(-2.0, 2.0)
            step = rng.uniform(40, 300)
            x, y = x + step * math.cos(heading), y + step * math.sin(heading)
            route.append((x, y))
        s = rng.choice([7.5, 10.0, 12.25, 25.0])
        length = rng.choice([30.0, 60.0, 100.0])
        cases.append(("random%d" % c, route, s, length))
    # A right-angle corner.
    cases.append(("corner", [(0.0, 0.0), (100.0, 0.0), (100.0, 100.0)], 10.0, 30.0))
    with open(path, "w", newline="\n") as f:
        f.write("# Written by tests/tools/gen_runline_table.py with shapely %s: R name S L n x1 y1 ...; "
                "then A (across) and B (beside) lines: n x1 y1 ...\n" % shapely.__version__)
        for name, route, s, length in cases:
            f.write("R %s %r %r %d %s\n" % (name, s, length, len(route), fmt(route)))
            for line in across(route, s, length):
                f.write("A %d %s\n" % (len(line), fmt(line)))
            for line in beside(route, s, length):
                f.write("B %d %s\n" % (len(line), fmt(line)))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else
         os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "navigation/runlines.txt"))
