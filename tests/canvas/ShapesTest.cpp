// The shape classes on their own: hit tests, extents and transforms.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas/Shapes.h"

namespace {

TEST(Shapes, PointHitIsADiscAndExtentsSpanPointSize) {
    TKPoint p;
    p.X = 10;
    p.Y = 20;
    p.PointSize = 3;
    p.UpdateExtents();
    // The box spans PointSize on each side of the centre, so 10 ± 3 and 20 ± 3.
    EXPECT_DOUBLE_EQ(p.XMin, 7);
    EXPECT_DOUBLE_EQ(p.XMax, 13);
    EXPECT_DOUBLE_EQ(p.YMin, 17);
    EXPECT_DOUBLE_EQ(p.YMax, 23);
    EXPECT_TRUE(p.HitTest(13, 24, 5));  // distance 5
    // (14, 24) lies (4, 4) from the centre, about 5.66 away, which is beyond 4.99.
    EXPECT_FALSE(p.HitTest(14, 24, 4.99));
}

TEST(Shapes, LineHitOnlyAlongTheSegment) {
    TKLine l;
    l.X2 = 10;
    l.UpdateExtents();
    // (5, 1) is exactly 1 from the segment on y = 0, so a distance equal to the tolerance still
    // counts as a hit.
    EXPECT_TRUE(l.HitTest(5, 1, 1));
    EXPECT_FALSE(l.HitTest(5, 1.01, 1));
    EXPECT_FALSE(l.HitTest(11.5, 0, 1)); // the extension beyond the end does not count
    // (10.9, 0) is 0.9 past the end (10, 0), so the end behaves as a disc of the tolerance's
    // radius.
    EXPECT_TRUE(l.HitTest(10.9, 0, 1));

    TKLine dot; // zero length: within the tolerance of its single point
    dot.X1 = dot.X2 = 3;
    dot.Y1 = dot.Y2 = 4;
    // (3, 5) is exactly 1 from the single point (3, 4); (3, 5.5) is 1.5 away.
    EXPECT_TRUE(dot.HitTest(3, 5, 1));
    EXPECT_FALSE(dot.HitTest(3, 5.5, 1));
}

TEST(Shapes, CircleHitsOnlyItsRingRectangleItsInside) {
    TKCircle c;
    c.CX = 0;
    c.CY = 0;
    c.Radius = 10;
    TKRectangle r;
    r.X1 = -10;
    r.Y1 = -10;
    r.X2 = 10;
    r.Y2 = 10;
    EXPECT_FALSE(c.HitTest(2, 0, 1)); // inside, far from the outline
    EXPECT_TRUE(c.HitTest(9.5, 0, 1));
    EXPECT_TRUE(r.HitTest(2, 0, 1));
    // (10.9, -10.9) is 0.9 outside on each axis, about 1.27 from the corner, so the rectangle
    // widens its box by the tolerance on each axis rather than by distance.
    EXPECT_TRUE(r.HitTest(10.9, -10.9, 1));
    EXPECT_FALSE(r.HitTest(11.1, 0, 1));
}

TEST(Shapes, EllipseBandAndDegenerateBox) {
    TKEllipse e;
    e.X1 = -20;
    e.X2 = 20;
    e.Y1 = -10;
    e.Y2 = 10;
    // (20, 0) is the end of the 20-long semi-axis, on the outline.
    EXPECT_TRUE(e.HitTest(20, 0, 0.5));
    EXPECT_FALSE(e.HitTest(0, 0, 0.5));
    e.Y2 = -10; // corners share a y: never hit
    EXPECT_FALSE(e.HitTest(0, -10, 100));
}

TEST(Shapes, TextHitBoxAndExtents) {
    TKText t;
    t.X = 100;
    t.Y = 50;
    t.Caption = "abcd";
    t.Height = 10;
    t.UpdateExtents();
    EXPECT_DOUBLE_EQ(t.XMin, 90);
    // The extents run from X minus Height to X plus length × 0.6 × Height plus Height, so 90 ..
    // 134.
    EXPECT_DOUBLE_EQ(t.XMax, 100 + 4 * 0.6 * 10 + 10);
    EXPECT_DOUBLE_EQ(t.YMin, 40);
    EXPECT_DOUBLE_EQ(t.YMax, 60);
    // tolerance 2: x in 100 .. 100 + 0.8*4*2 + 4 = 110.4, y in 44 .. 52
    EXPECT_TRUE(t.HitTest(110.4, 44, 2));
    // 110.5 is just past the right edge of 110.4 that tolerance 2 gives.
    EXPECT_FALSE(t.HitTest(110.5, 50, 2));
    EXPECT_FALSE(t.HitTest(99.9, 50, 2));
    EXPECT_FALSE(t.HitTest(105, 52.1, 2));
}

TEST(Shapes, TextDrawSizeIsClamped) {
    TKText t;
    // Each pair is a height and its draw size: zero and negative give 10, 100 is capped at 72, 2.5
    // rises to 4 and 12.9 is truncated to 12.
    const std::pair<double, int> cases[] = {{0, 10}, {-3, 10}, {100, 72}, {2.5, 4}, {12.9, 12}};
    for (auto [height, size] : cases) {
        t.Height = height;
        EXPECT_EQ(t.DrawSize(), size) << height;
    }
}

TEST(Shapes, TextRotationTurnsTheTextAndKeepsTheAnchor) {
    TKText t;
    t.X = 5;
    t.Y = 7;
    // The turn uses a far centre (100, -100), yet only Angle changes.
    t.Rotate(90, 100, -100);
    EXPECT_DOUBLE_EQ(t.X, 5);
    EXPECT_DOUBLE_EQ(t.Y, 7);
    EXPECT_DOUBLE_EQ(t.Angle, 90);
}

TEST(Shapes, CircleScaleUsesTheMeanFactorAndAMirrorKeepsTheRadius) {
    TKCircle c;
    c.CX = 1;
    c.CY = 1;
    c.Radius = 2;
    // The factors 2 and 4 average to 3, so the radius of 2 becomes 6 while the centre stays at (1,
    // 1).
    c.Scale(2, 4, 1, 1);
    EXPECT_DOUBLE_EQ(c.Radius, 6);
    c.Scale(-1, 1, 0, 0); // a mirror
    EXPECT_DOUBLE_EQ(c.Radius, 6);
    EXPECT_DOUBLE_EQ(c.CX, -1);
    // After the mirror the centre is at -1 with radius 6, so the box runs from -7 to 5.
    EXPECT_DOUBLE_EQ(c.XMin, -7);
    EXPECT_DOUBLE_EQ(c.XMax, 5);
}

TEST(Shapes, RectangleAndEllipseStayAxisAlignedOnRotate) {
    TKRectangle r;
    r.X1 = 0;
    r.Y1 = 0;
    r.X2 = 10;
    r.Y2 = 5;
    // A 45 degree turn about the origin would move the corner (10, 5), yet it stays put.
    r.Rotate(45, 0, 0);
    EXPECT_DOUBLE_EQ(r.X2, 10);
    EXPECT_DOUBLE_EQ(r.XMax, 10);
    EXPECT_DOUBLE_EQ(r.YMax, 5);
}

TEST(Shapes, PolylineKeepsDoublePrecision) {
    // A northing of 4.5e6 m with a centimetre must come back as it went in.
    TKPolyline p;
    p.AddPoint(512345.67, 4500000.31);
    // Near 2^22 a float steps by 0.5, so the exact checks pass only if the vertices are kept in
    // double precision.
    p.AddPoint(4194304.3, 1.0);
    EXPECT_EQ(p.GetPointX(0), 512345.67);
    EXPECT_EQ(p.GetPointY(0), 4500000.31);
    EXPECT_EQ(p.GetPointX(1), 4194304.3);
    EXPECT_DOUBLE_EQ(p.YMax, 4500000.31);
    p.Translate(0.01, 0.01);
    EXPECT_NEAR(p.GetPointY(0), 4500000.32, 1e-9);
}

TEST(Shapes, PolylineIndexesOutOfRange) {
    TKPolyline p;
    p.AddPoint(1, 2);
    p.AddPoint(3, 4);
    // An index outside 0 .. count-1 reads as 0.
    EXPECT_EQ(p.GetPointX(-1), 0);
    EXPECT_EQ(p.GetPointY(2), 0);
    // Setting a point past the end neither appends a vertex nor fails.
    p.SetPoint(2, 9, 9);
    EXPECT_EQ(p.PointCount(), 2);
    p.SetPoint(1, 9, 9);
    // Setting a valid vertex also refreshes the extents.
    EXPECT_DOUBLE_EQ(p.XMax, 9);
}

TEST(Shapes, PolylineHitTestsStoredSegmentsOnly) {
    TKPolyline p;
    p.Closed = true;
    p.Type = stPolygon;
    p.AddPoint(0, 0);
    p.AddPoint(10, 0);
    p.AddPoint(10, 10);
    EXPECT_FALSE(p.HitTest(5, 5, 1)); // on the missing closing edge
    EXPECT_FALSE(p.HitTest(8, 2, 1)); // inside
    EXPECT_TRUE(p.HitTest(9.5, 2, 1));
    // A single vertex has no segment, so even tolerance 100 misses.
    TKPolyline one;
    one.AddPoint(0, 0);
    EXPECT_FALSE(one.HitTest(0, 0, 100));
}

TEST(Shapes, PolylineExtentsStayWhenTheLastVertexGoes) {
    TKPolyline p;
    p.AddPoint(-5, 3);
    p.AddPoint(7, 9);
    // Clearing the vertices and updating leaves the old box of -5 .. 7 by 3 .. 9 in place.
    p.Vertices.clear();
    p.UpdateExtents();
    EXPECT_DOUBLE_EQ(p.XMin, -5);
    EXPECT_DOUBLE_EQ(p.YMax, 9);
}

TEST(Shapes, ArcHitsItsBoxAndTransformsAllThreePoints) {
    TKArc a;
    a.X1 = 0;
    a.Y1 = 0;
    a.X2 = 5;
    a.Y2 = 5;
    a.X3 = 10;
    a.Y3 = 0;
    a.UpdateExtents();
    // (5, 0) lies within the box that the three points span, 0 .. 10 by 0 .. 5.
    EXPECT_TRUE(a.HitTest(5, 0, 0.1));
    // A 90 degree turn maps (x, y) to (-y, x): (10, 0) goes to (0, 10) and (5, 5) goes to (-5, 5),
    // giving XMin -5.
    a.Rotate(90, 0, 0);
    EXPECT_NEAR(a.X3, 0, 1e-12);
    EXPECT_NEAR(a.Y3, 10, 1e-12);
    EXPECT_NEAR(a.XMin, -5, 1e-12);
}

TEST(Shapes, RotationIsCounterClockwise) {
    TKPoint p;
    p.X = 10;
    p.Y = 0;
    p.Rotate(90, 0, 0);
    EXPECT_NEAR(p.X, 0, 1e-12);
    EXPECT_NEAR(p.Y, 10, 1e-12);
}

TEST(Shapes, StringsAreEmptyUntilSet) {
    TKLine l;
    // A new shape has empty text and notes, and each setter changes only its own string.
    EXPECT_TRUE(l.Text().isEmpty());
    EXPECT_TRUE(l.Notes().isEmpty());
    l.SetNotes("n");
    l.SetText("t");
    EXPECT_EQ(l.Notes(), "n");
    EXPECT_EQ(l.Text(), "t");
}

} // namespace
