// The world window: mapping both ways, fitting, zoom, pan, the aspect rule and
// the contrast colour; and the windows that must never reach a division.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "canvas/CanvasModel.h"
#include "canvas/DrawSurface.h"

namespace {

TCanvasModel& Square(TCanvasModel& c, int size = 500) {
    c.Width = size;
    c.Height = size;
    return c;
}

TEST(WorldMapping, TruncatesTowardZeroBothWays) {
    TCanvasModel c;
    Square(c);
    int px, py;
    ASSERT_TRUE(c.WorldToScreen(500, 500, px, py));
    EXPECT_EQ(px, 250);
    EXPECT_EQ(py, 250);
    c.WorldToScreen(-0.1, 1000.1, px, py); // -0.05 pixels: toward zero, not floor
    EXPECT_EQ(px, 0);
    EXPECT_EQ(py, 0);
    c.WorldToScreen(-3, 1003, px, py);
    EXPECT_EQ(px, -1);
    EXPECT_EQ(py, -1);
    EXPECT_EQ(c.WorldToAbsX(999.9), 499);
    EXPECT_EQ(c.WorldToAbsY(0), 500);
    double x, y;
    c.ScreenToWorld(250, 100, x, y);
    EXPECT_DOUBLE_EQ(x, 500);
    EXPECT_DOUBLE_EQ(y, 800);
    c.Width = 0; // a client without width still maps back
    c.ScreenToWorld(3, 0, x, y);
    EXPECT_DOUBLE_EQ(x, 3000);
}

TEST(WorldMapping, FarPointsSaturateInsteadOfOverflowing) {
    TCanvasModel c;
    Square(c);
    c.WorldSet(0, 1e-3, 1e-3, 0); // a millimetre across 500 pixels
    int px, py;
    ASSERT_TRUE(c.WorldToScreen(4.5e6, -4.5e6, px, py));
    EXPECT_EQ(px, INT_MAX);
    EXPECT_EQ(py, INT_MAX);
    c.WorldToScreen(-4.5e6, 4.5e6, px, py);
    EXPECT_EQ(px, INT_MIN);
    EXPECT_EQ(py, INT_MIN);
}

// The pixel a line's vertex lies in: down for a negative fraction, saturated at
// the int range, 0 for NaN, including at the ends of the range where whole
// numbers stand one apart.
TEST(WorldMapping, APixelIsTheFloorSaturated) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct Case {
        double v;
        int pixel;
    } cases[] = {
        {0.0, 0},          {-0.0, 0},         {0.3, 0},           {-0.3, -1},          {-1.0, -1},
        {-1.0000001, -2},  {1919.999, 1919},  {std::nextafter(0.0, -1.0), -1},     {2147483646.5, 2147483646},
        {2147483647.0, INT_MAX},              {1e300, INT_MAX},   {inf, INT_MAX},      {-2147483646.5, -2147483647},
        {-2147483647.5, INT_MIN},             {-2147483648.0, INT_MIN},                {-2147483648.5, INT_MIN},
        {-1e300, INT_MIN}, {-inf, INT_MIN},   {nan, 0},
        // halves and the double just below a whole number, which round up first
        {0.5, 0},          {1.5, 1},          {2.5, 2},           {-0.5, -1},          {-1.5, -2},
        {std::nextafter(3.0, 0.0), 2},        {std::nextafter(-3.0, 0.0), -3},         {1e9 + 0.5, 1000000000},
    };
    for (const Case& k : cases) EXPECT_EQ(SatFloor(k.v), k.pixel) << k.v;
}

TEST(WorldMapping, UnusableWindowsAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double l, r, t, b;
    } cases[] = {
        {5, 5, 10, 0},        // zero width
        {0, 10, 3, 3},        // zero height
        {10, 0, 10, 0},       // negative width
        {0, 10, 0, 10},       // negative height
        {nan, 10, 10, 0},     // not a number
        {0, inf, 10, 0},      // infinite
        {-1e308, 1e308, 10, 0}, // a span that overflows
    };
    for (const Case& k : cases) {
        TCanvasModel c;
        c.DrawPoint(5, 5, 0);
        c.WorldLeft = k.l;
        c.WorldRight = k.r;
        c.WorldTop = k.t;
        c.WorldBottom = k.b;
        int px = 7, py = 7;
        EXPECT_FALSE(c.WorldWindowValid());
        EXPECT_FALSE(c.WorldToScreen(5, 5, px, py));
        EXPECT_EQ(px, 0);
        EXPECT_EQ(py, 0);
        EXPECT_EQ(c.WorldToAbsX(5), 0);
        EXPECT_EQ(c.GetShapeAt(5, 5), -1);
    }
}

TEST(WorldMapping, NonFiniteArgumentsLeaveTheWindow) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TCanvasModel c;
    c.WorldSet(0, 100, 100, 0);
    c.WorldZoom(0, nan, 50, 50);
    c.WorldZoom(0, 0.2, nan, 50);
    c.WorldPan(nan, 0);
    c.WorldSet(nan, 1, 2, 0);
    EXPECT_DOUBLE_EQ(c.WorldLeft, 0);
    EXPECT_DOUBLE_EQ(c.WorldRight, 100);
    EXPECT_DOUBLE_EQ(c.WorldTop, 100);
    EXPECT_DOUBLE_EQ(c.WorldBottom, 0);
}

TEST(WorldResize, TheRelativelyLargerAxisKeepsItsSpan) {
    TCanvasModel c;
    c.Dirty = false;
    c.Resize(800, 400); // window 1000 x 1000 is relatively taller: x grows about 500
    EXPECT_DOUBLE_EQ(c.WorldLeft, -500);
    EXPECT_DOUBLE_EQ(c.WorldRight, 1500);
    EXPECT_DOUBLE_EQ(c.WorldBottom, 0);
    EXPECT_DOUBLE_EQ(c.WorldTop, 1000);
    EXPECT_TRUE(c.Dirty);
    c.Resize(400, 400); // now relatively wider: y grows about 500
    EXPECT_DOUBLE_EQ(c.WorldLeft, -500);
    EXPECT_DOUBLE_EQ(c.WorldRight, 1500);
    EXPECT_DOUBLE_EQ(c.WorldBottom, -500);
    EXPECT_DOUBLE_EQ(c.WorldTop, 1500);
    c.Dirty = false;
    c.Resize(0, 300); // marks dirty, changes nothing else
    EXPECT_TRUE(c.Dirty);
    EXPECT_DOUBLE_EQ(c.WorldLeft, -500);
}

TEST(WorldExtents, KeepsTheWindowWithoutExtentsAndFitsFlatOnes) {
    TCanvasModel c;
    Square(c, 300);
    c.WorldSet(5, 6, 7, 2);
    c.WorldExtents(); // nothing to fit: the window stays
    EXPECT_DOUBLE_EQ(c.WorldLeft, 5);
    EXPECT_DOUBLE_EQ(c.WorldTop, 6);
    EXPECT_DOUBLE_EQ(c.WorldRight, 7);
    EXPECT_DOUBLE_EQ(c.WorldBottom, 2);
    const int p = c.DrawLine(500000, 4500000, 500000, 4500000, 0); // one point: centred, scale kept
    c.WorldExtents();
    EXPECT_DOUBLE_EQ(c.WorldLeft, 500000 - 1);
    EXPECT_DOUBLE_EQ(c.WorldRight, 500000 + 1);
    EXPECT_DOUBLE_EQ(c.WorldBottom, 4500000 - 2);
    EXPECT_DOUBLE_EQ(c.WorldTop, 4500000 + 2);
    c.ShapeDelete(p);
    c.DrawLine(10, 5, 10.5, 5, 0); // all on one horizontal line, narrower than tall
    c.WorldExtents();
    EXPECT_NEAR(c.WorldLeft, 9.975, 1e-12);
    EXPECT_NEAR(c.WorldRight, 10.525, 1e-12);
    EXPECT_NEAR(c.WorldTop - c.WorldBottom, 0.55, 1e-12);
    EXPECT_NEAR(c.WorldTop + c.WorldBottom, 10, 1e-12);
}

TEST(WorldExtents, FitsVisibleShapesWithMarginsAndAspect) {
    TCanvasModel c;
    Square(c);
    c.DrawLine(0, 0, 100, 50, 0);
    const int hidden = c.DrawPoint(-500, -500, 0);
    c.FindShape(hidden)->Visible = false;
    const int huge = c.DrawLine(0, 0, 2e15, 0, 0);
    (void)huge;
    c.SetLayerVisible(0, false); // a hidden layer still counts
    c.InvalidateCount = 0;
    c.WorldExtents();
    EXPECT_NEAR(c.WorldLeft, -5, 1e-9);
    EXPECT_NEAR(c.WorldRight, 105, 1e-9);
    EXPECT_NEAR(c.WorldBottom, -30, 1e-9);
    EXPECT_NEAR(c.WorldTop, 80, 1e-9);
    EXPECT_EQ(c.InvalidateCount, 1);
}

TEST(WorldZoom, KeepsThePointAndClampsTheScale) {
    TCanvasModel c;
    Square(c);
    int px0, py0, px1, py1;
    c.WorldToScreen(300, 700, px0, py0);
    c.WorldZoom(0, 0.2, 300, 700);
    c.WorldToScreen(300, 700, px1, py1);
    EXPECT_EQ(px0, px1);
    EXPECT_EQ(py0, py1);
    EXPECT_NEAR(c.GetWorldWidth(), 800, 1e-9);
    EXPECT_NEAR(c.GetWorldHeight(), 800, 1e-9);
    c.WorldZoom(0, 1.5, 300, 700); // clamped to 0.1
    EXPECT_NEAR(c.GetWorldWidth(), 80, 1e-9);
    c.WorldZoom(0, -20, 300, 700); // clamped to 10
    EXPECT_NEAR(c.GetWorldWidth(), 800, 1e-9);
    c.Width = 1000; // the height follows the client's aspect, not the old height
    c.WorldZoom(0, 0, 300, 700);
    EXPECT_NEAR(c.GetWorldHeight(), 400, 1e-9);
    // A zero span counts as 1.
    c.WorldSet(10, 5, 10, 5);
    c.WorldZoom(0, 0, 10, 5);
    EXPECT_NEAR(c.GetWorldWidth(), 1, 1e-12);
}

TEST(WorldSetAndPan, ArgumentOrderAndNoAspect) {
    TCanvasModel c;
    Square(c);
    c.WorldSet(0, 100, 200, 0);
    EXPECT_DOUBLE_EQ(c.WorldLeft, 0);
    EXPECT_DOUBLE_EQ(c.WorldTop, 100);
    EXPECT_DOUBLE_EQ(c.WorldRight, 200);
    EXPECT_DOUBLE_EQ(c.WorldBottom, 0);
    c.WorldPan(10, -5);
    EXPECT_DOUBLE_EQ(c.WorldLeft, 10);
    EXPECT_DOUBLE_EQ(c.WorldTop, 95);
}

TEST(WorldBackColor, RepaintsOnlyOnChange) {
    TCanvasModel c;
    c.SetBackColor(clWhite);
    EXPECT_EQ(c.RepaintCount, 0);
    c.Dirty = false;
    c.SetBackColor(clBlack);
    EXPECT_EQ(c.RepaintCount, 1);
    EXPECT_TRUE(c.Dirty);
}

TEST(WorldContrast, ColourRule) {
    TCanvasModel c;
    struct Case {
        TColor back, colour, result;
    } cases[] = {
        {clBlack, clBlack, clWhite},
        {clWhite, 0xE0E0E0, clBlack},
        {clWhite, clSilver, clSilver},
        {clWhite, clRed, clRed},
        {0x808080, 0x8A8A9F, clWhite}, // within 59 of a mid-grey of luminance 128
        {0xC8C8C8, 0xC0C0C0, clBlack},  // near a light grey
        {clBlack, clNavy, clWhite},
        {clWhite, clNavy, clNavy},
    };
    for (const Case& k : cases) {
        c.BackColor = k.back;
        EXPECT_EQ(c.GetContrastColor(k.colour), k.result) << std::hex << k.back << " " << k.colour;
    }
}

} // namespace
