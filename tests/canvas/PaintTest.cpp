// Painting read back from the back buffer's pixels, on the offscreen platform.
#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>

#include "canvas/CanvasModel.h"

namespace {

// A 100 x 100 client showing the world 0..100 on both axes: one unit, one pixel;
// world (x, y) lands on pixel (x, 100 - y).
struct Plan : TCanvasModel {
    Plan(int w = 100, int h = 100) {
        Width = w;
        Height = h;
        WorldSet(0, h, w, 0);
    }
    TColor At(int x, int y) const { return platform::FromQColor(BackBuffer.pixelColor(x, y)); }
    // Pixels of the client that differ from the background in the box [x0, x1) by [y0, y1).
    int Marked(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += At(x, y) != BackColor;
        return n;
    }
    int Marked() const { return Marked(0, 0, Width, Height); }
    void Render() {
        Dirty = true;
        RenderIfNeeded();
    }
};

// Pixel (px, py) of the plan as a world point at the pixel's centre.
double WX(int px) { return px + 0.5; }
double WY(int py, int h = 100) { return h - py - 0.5; }

TEST(Paint, PointSizesFollowThePenWidth) {
    struct Case {
        int pen, pixels;
    } cases[] = {{0, 1}, {1, 4}, {2, 9}, {3, 25}};
    for (const Case& k : cases) {
        Plan c;
        const int id = c.DrawPoint(WX(40), WY(40), 0);
        c.SetShapePenWidth(id, k.pen);
        c.SetShapePenFg(id, clBlue);
        c.Render();
        EXPECT_EQ(c.Marked(), k.pixels) << k.pen;
        EXPECT_EQ(c.At(40, 40), clBlue);
        if (k.pen == 1) EXPECT_EQ(c.Marked(40, 40, 42, 42), 4); // the block starts at the point's pixel
        if (k.pen == 3) EXPECT_EQ(c.Marked(38, 38, 43, 43), 25);
    }
    Plan c; // pen width 4: a filled disc within the box px - 2 .. px + 2
    const int id = c.DrawPoint(WX(40), WY(40), 0);
    c.SetShapePenWidth(id, 4);
    c.Render();
    EXPECT_GT(c.Marked(), 4);
    EXPECT_EQ(c.Marked(), c.Marked(38, 38, 43, 43));
    EXPECT_NE(c.At(40, 40), c.BackColor);
}

TEST(Paint, FilledCellCoversItsPixelsWithoutOutline) {
    Plan c;
    const int layer = c.LayerOpen("cells");
    c.SetLayerPenWidth(layer, 0);
    c.SetLayerBrushStyle(layer, bsSolid);
    c.SetLayerBrushFg(layer, clGreen);
    c.DrawRectangle(20, 80, 30, 70, layer); // pixels 20..29 by 20..29
    c.Render();
    EXPECT_EQ(c.Marked(), 100);
    EXPECT_EQ(c.Marked(20, 20, 30, 30), 100);
    EXPECT_EQ(c.At(25, 25), clGreen);
}

TEST(Paint, SelectedShapeIsRed) {
    Plan c;
    const int a = c.DrawLine(10, 50, 90, 50, 0);
    c.SetShapePenFg(a, clBlue);
    c.Render();
    EXPECT_EQ(c.At(50, 50), clBlue);
    c.ShapeSelect(a, false);
    c.Render();
    EXPECT_EQ(c.At(50, 50), clRed);
    EXPECT_EQ(c.GetShapePenFg(a), clBlue);
}

TEST(Paint, BackgroundGridAndAxes) {
    Plan c;
    c.BackColor = clAqua;
    c.WorldSet(-50, 50, 50, -50);
    c.GridVisible = true;
    c.Render();
    EXPECT_EQ(c.At(95, 5), clAqua);
    EXPECT_EQ(c.At(50, 5), clRed);  // the vertical axis through x = 0
    EXPECT_EQ(c.At(95, 50), clRed); // the horizontal one through y = 0
    // Dotted grid lines at multiples of 20 (the step of a span of 100 in four parts).
    EXPECT_GT(c.Marked(70, 0, 71, 80), 10);
    EXPECT_LT(c.Marked(75, 0, 76, 80), 6); // only where horizontal lines cross
    c.WorldSet(0, 100, 100, 0); // the origin on the edge: no axes
    c.Render();
    EXPECT_NE(c.At(50, 5), clRed);
    EXPECT_NE(c.At(0, 99), clRed);
    c.GridOnTop = 2; // no grid at all
    c.Render();
    EXPECT_EQ(c.Marked(), 0);
}

TEST(Paint, GridLabelsAndStep) {
    EXPECT_DOUBLE_EQ(TCanvasModel::NiceGridStep(1000, 4), 200);
    EXPECT_DOUBLE_EQ(TCanvasModel::NiceGridStep(100, 4), 20);
    EXPECT_DOUBLE_EQ(TCanvasModel::NiceGridStep(7, 4), 2);
    EXPECT_NEAR(TCanvasModel::NiceGridStep(0.02, 4), 0.005, 1e-15);
    EXPECT_DOUBLE_EQ(TCanvasModel::NiceGridStep(1000, 0), 1);
    EXPECT_DOUBLE_EQ(TCanvasModel::NiceGridStep(-5, 4), 1);
    Plan c(400, 300);
    c.WorldSet(0, 750, 1000, 0);
    c.GridVisible = true;
    c.Render();
    // The label boxes along the bottom edge are white on the white plan; the text is black.
    EXPECT_GT(c.Marked(60, 280, 100, 300), 0);
}

TEST(Paint, GridCannotRunAway) {
    Plan c(400, 300);
    c.GridVisible = true;
    c.GridAutoScale = false;
    c.GridSpacingX = 1e-9; // a fixed step far too small for the window
    c.GridSpacingY = 1e-9;
    c.WorldSet(-1e6, 1e6, 1e6, -1e6);
    c.Render();
    EXPECT_GT(c.Marked(), 0);
    // A window a hundred-millionth of a metre wide at an easting of 4.5e6.
    c.WorldSet(4.5e6, 1e-8, 4.5e6 + 1e-8, 0);
    ASSERT_TRUE(c.WorldWindowValid());
    c.Render();
    EXPECT_EQ(c.Marked(), 0);
}

TEST(Paint, DensePointsAreThinned) {
    Plan c;
    const int a = c.DrawPoint(WX(10), WY(10), 0);
    const int b = c.DrawPoint(WX(12), WY(11), 0);
    const int d = c.DrawPoint(WX(13), WY(13), 0);
    for (int id : {a, b, d}) c.SetShapePenWidth(id, 0);
    c.Render();
    EXPECT_NE(c.At(10, 10), c.BackColor);
    EXPECT_EQ(c.At(12, 11), c.BackColor);
    EXPECT_NE(c.At(13, 13), c.BackColor);
}

TEST(Paint, SubPixelShapesAndHiddenOnes) {
    Plan c;
    c.DrawPolyline({{20.1, 20.1}, {20.3, 20.2}}, 0, false); // under half a pixel: not drawn
    c.DrawLine(60.1, 60.1, 60.3, 60.2, 0);                   // a line of the same size is
    const int hidden = c.DrawPoint(WX(80), WY(80), 0);
    c.FindShape(hidden)->Visible = false;
    const int hiddenLayer = c.LayerOpen("off");
    c.DrawPoint(WX(85), WY(85), hiddenLayer);
    c.SetLayerVisible(hiddenLayer, false);
    const int orphan = c.DrawPoint(WX(90), WY(90), 0);
    c.ShapeToLayer(orphan, 55); // a layer id no layer has
    c.Render();
    EXPECT_EQ(c.Marked(15, 75, 25, 85), 0);
    EXPECT_GT(c.Marked(55, 35, 65, 45), 0);
    EXPECT_EQ(c.Marked(70, 70, 100, 100), 0);
}

TEST(Paint, PenOnItsOwnBackgroundIsTurnedAndKept) {
    Plan c;
    c.BackColor = clBlack;
    const int l = c.DrawLine(10, 50, 90, 50, 0); // black on black
    c.Render();
    EXPECT_EQ(c.At(50, 50), clWhite);
    EXPECT_EQ(c.GetShapePenFg(l), clBlack);
}

TEST(Paint, TextStaysReadableOnEveryBackground) {
    struct Case {
        TColor back, pen;
        bool expectLight; // the text's darkest pixel is light (else dark)
    } cases[] = {
        {clBlack, clBlack, true},    // black on a dark plan turns light
        {clBlack, 0xF0F0F0, true},   // light text stays light on a dark plan
        {clWhite, 0xF0F0F0, false},  // and is darkened on a light one
        {clWhite, clBlack, false},
        {0x202020, clBlack, true},
    };
    for (const Case& k : cases) {
        Plan c;
        c.BackColor = k.back;
        const int t = c.TextAdd(0, "WWW", WX(10), WY(30), 0);
        c.SetShapePenFg(t, k.pen);
        static_cast<TKText*>(c.FindShape(t))->Height = 20;
        c.Render();
        // The glyph pixel that differs most from the background.
        int best = -1;
        TColor px = k.back;
        for (int y = 25; y < 70; ++y)
            for (int x = 5; x < 95; ++x) {
                const TColor p = c.At(x, y);
                const int d = std::abs(platform::ColorRed(p) - platform::ColorRed(k.back)) +
                              std::abs(platform::ColorGreen(p) - platform::ColorGreen(k.back));
                if (d > best) best = d, px = p;
            }
        ASSERT_GT(best, 200) << std::hex << k.back << " " << k.pen;
        EXPECT_EQ(platform::ColorGreen(px) > 128, k.expectLight) << std::hex << k.back << " " << k.pen;
    }
}

TEST(Paint, OneTextPerCell) {
    Plan c(200, 100);
    const int a = c.TextAdd(0, "A", WX(5), WY(5), 0);
    const int b = c.TextAdd(0, "B", WX(35), WY(35), 0); // same 60-pixel cell as A
    const int d = c.TextAdd(0, "D", WX(125), WY(5), 0); // another cell
    (void)a;
    (void)d;
    c.Render();
    EXPECT_GT(c.Marked(5, 5, 25, 25), 0);
    EXPECT_EQ(c.Marked(35, 35, 55, 55), 0);
    EXPECT_GT(c.Marked(125, 5, 145, 25), 0);
    c.ShapeToFront(b); // B now comes later in the list than A: still A's cell
    c.Render();
    EXPECT_EQ(c.Marked(35, 35, 55, 55), 0);
    c.ShapeToBack(b); // now B takes the cell
    c.Render();
    EXPECT_GT(c.Marked(35, 35, 55, 55), 0);
    EXPECT_EQ(c.Marked(5, 5, 25, 25), 0);
}

TEST(Paint, FarSegmentsAndPolygonsAreClipped) {
    Plan c;
    const int l = c.DrawLine(-1e12, 50.5, 1e12, 50.5, 0); // row 49, the whole width
    c.SetShapePenFg(l, clBlue);
    const int d = c.DrawLine(-4e9, -4e9, 4e9, 4e9, 0); // the diagonal, far beyond int
    c.SetShapePenFg(d, clGreen);
    c.Render();
    for (int x : {0, 1, 30, 98, 99}) EXPECT_EQ(c.At(x, 49), clBlue) << x;
    auto greenNear = [&](int x, int y) {
        int n = 0;
        for (int yy = y - 2; yy <= y + 2; ++yy) n += c.At(x, yy) == clGreen;
        return n;
    };
    EXPECT_GT(greenNear(10, 90), 0); // the diagonal through the client
    EXPECT_GT(greenNear(80, 20), 0);

    Plan p;
    const int layer = p.LayerOpen("fill");
    p.SetLayerBrushStyle(layer, bsSolid);
    p.SetLayerBrushFg(layer, clYellow);
    p.SetLayerPenFg(layer, clYellow);
    // A triangle whose corners lie a billion units out and that covers the client.
    p.DrawPolyline({{-3e9, -3e9}, {3e9, -3e9}, {0, 3e9}}, layer, true);
    p.Render();
    EXPECT_EQ(p.At(0, 0), clYellow);
    EXPECT_EQ(p.At(99, 99), clYellow);
    EXPECT_EQ(p.At(50, 50), clYellow);

    Plan r; // a circle around the client, zoomed in on its ring
    const int ring = r.DrawCircle(50, -1e7 + 50.5, 1e7, 0);
    r.SetShapePenFg(ring, clBlue);
    r.Render();
    EXPECT_GT(r.Marked(50, 47, 51, 52), 0);
    EXPECT_GT(r.Marked(0, 47, 1, 52), 0);
    EXPECT_EQ(r.Marked(0, 0, 100, 45), 0);
    EXPECT_EQ(r.Marked(0, 55, 100, 100), 0);
}

TEST(Paint, RenderStopsAtTheCap) {
    Plan c;
    for (int i = 0; i < 500000; ++i) c.DrawLine(WX(1), WY(1), WX(1), WY(1), 0);
    const int last = c.DrawLine(WX(50), WY(50), WX(60), WY(50), 0);
    c.Render();
    EXPECT_NE(c.At(1, 1), c.BackColor);
    EXPECT_EQ(c.Marked(40, 40, 70, 60), 0); // the 500001st shape is left out
    c.ShapeDelete(1);
    c.Render();
    EXPECT_NE(c.At(55, 50), c.BackColor);
    EXPECT_NE(c.FindShape(last), nullptr);
}

// A text past the cap, among blocks of lines, still goes to the text pass, and
// one added over the cached plan makes the plan render again for it.
TEST(Paint, TextsPastTheCapStillReachTheTextPass) {
    Plan c(200, 100);
    for (int i = 0; i < 500000; ++i) c.DrawLine(WX(1), WY(1), WX(1), WY(1), 0);
    auto lines = [&c] {
        for (int i = 0; i < 1000; ++i) c.DrawLine(WX(190), WY(90), WX(191), WY(90), 0);
    };
    lines();
    const int a = c.TextAdd(0, "A", WX(5), WY(5), 0);
    lines();
    c.Render();
    EXPECT_GT(c.Marked(5, 5, 25, 25), 0);
    EXPECT_EQ(c.Marked(185, 85, 195, 95), 0); // the lines past the cap
    c.ShapeDelete(a);
    c.Render();
    EXPECT_EQ(c.Marked(5, 5, 25, 25), 0);
    c.TextAdd(0, "B", WX(65), WY(5), 0);
    lines();
    c.RenderIfNeeded();
    EXPECT_GT(c.Marked(65, 5, 85, 25), 0);
}

TEST(Paint, UnusableWindowDrawsOnlyTheBackground) {
    Plan c;
    c.DrawLine(0, 0, 100, 100, 0);
    c.DrawPoint(50, 50, 0);
    c.TextAdd(0, "x", 50, 50, 0);
    c.GridVisible = true;
    c.WorldLeft = c.WorldRight = 10;
    c.Render();
    EXPECT_EQ(c.Marked(), 0);
    c.WorldRight = std::nan("");
    c.Render();
    EXPECT_EQ(c.Marked(), 0);
}

TEST(Paint, PaintRendersOnlyWhenDirtyOrResized) {
    Plan c;
    c.DrawPoint(50, 50, 0);
    QImage screen(100, 100, QImage::Format_RGB32);
    {
        QPainter p(&screen);
        c.Paint(p);
    }
    EXPECT_EQ(c.RenderCount, 1);
    c.SetCurrentDepth(12.34, 0, true);
    c.SetCurrentSpeed(5.2, true);
    c.AddDepthLabel(10, 10, 3.5);
    c.StartDistanceMeasure(10, 10);
    c.UpdateDistanceMeasure(60, 60, 70.7, 45);
    {
        QPainter p(&screen);
        c.Paint(p);
    }
    EXPECT_EQ(c.RenderCount, 1); // overlays alone do not render the buffer
    EXPECT_FALSE(c.Dirty);
    c.Width = 120; // a new client size renders without Dirty
    {
        QPainter p(&screen);
        c.Paint(p);
    }
    EXPECT_EQ(c.RenderCount, 2);
    c.Refresh();
    EXPECT_TRUE(c.Dirty);
    c.DrawPoint(1, 1, 0);
    {
        QPainter p(&screen);
        c.Paint(p);
    }
    EXPECT_EQ(c.RenderCount, 3);
}

} // namespace

// A plan with a survey under way, built twice: one plan painted after every step
// as the window does, the other rendered whole only when compared.
TEST(Paint, ShapesDrawnOverTheCachedPlanMatchAWholeRender) {
    Plan a(160, 120), b(160, 120);
    auto both = [&](auto f) {
        f(a);
        f(b);
    };
    auto paint = [&] {
        QImage screen(160, 120, QImage::Format_RGB32);
        QPainter p(&screen);
        a.Paint(p);
    };
    auto same = [&](const char* what) {
        b.Dirty = true;
        b.RenderIfNeeded();
        ASSERT_EQ(a.BackBuffer, b.BackBuffer) << what;
    };
    both([](Plan& c) {
        const int bg = c.LayerOpen("Background");
        c.SetLayerPenWidth(bg, 3);
        c.SetLayerBrushStyle(bg, bsSolid);
        c.SetLayerBrushFg(bg, clAqua);
        c.DrawCircle(40, 60, 15, bg);
        c.DrawRectangle(90, 20, 120, 50, bg);
        c.DrawPolyline({{5, 5}, {150, 110}, {150, 5}}, bg, false);
        for (int i = 0; i < 40; ++i) c.DrawPoint(10 + i, 100, bg); // thinned: 1 pixel apart
        c.LayerOpen("~~Tolvex Vessel");
        c.LayerOpen("track_fix");
        c.LayerOpen("track_float");
    });
    paint();
    const int vessel = a.LayerFindByName("~~Tolvex Vessel");
    for (int tick = 0; tick < 4200; ++tick) { // past 16384 ids: several pages of the id table
        const double x = 20 + (tick % 300) * 0.4, y = 30 + (tick % 50) * 0.7;
        both([&](Plan& c) {
            c.CadClearShapes(vessel);
            c.SetLayerPenFg(vessel, tick % 7 ? clBlue : clGreen);
            c.SetLayerPenWidth(vessel, 2);
            c.DrawLine(x, y, x + 8, y + 8, vessel);
            c.DrawLine(x, y, x + 3, y - 4, vessel);
            c.DrawCircle(x, y, 6, vessel);
            const int track = c.LayerFindByName(tick % 40 < 30 ? "track_fix" : "track_float");
            c.SetLayerPenFg(track, tick % 40 < 30 ? clNavy : clFuchsia);
            c.SetLayerPenWidth(track, 3);
            if (tick % 3)
                c.DrawLine(x, y, x - 0.4, y - 0.7, track);
            else
                c.DrawPoint(x, y, track); // thinned against the points before it
        });
        paint();
        if (tick == 2) EXPECT_EQ(a.RenderCount, 2); // the first clear of the vessel layer
        if (tick % 600 == 599) same("ticks");
    }
    EXPECT_EQ(a.RenderCount, 2); // no tick rendered the plan beneath the vessel again
    // Every track shape is found by its id, in the order it was added.
    const std::vector<int> track = a.LayerShapeIds(a.LayerFindByName("track_fix"));
    ASSERT_EQ(track.size(), 3150u);
    for (size_t i = 0; i < track.size(); ++i) {
        ASSERT_EQ(a.GetShapeOnLayer(track[i]), a.LayerFindByName("track_fix"));
        if (i) ASSERT_LT(track[i - 1], track[i]);
    }
    EXPECT_GT(a.NextShapeId, 16384);
    // Changes beneath the top render the plan once more, and still match.
    both([](Plan& c) { c.ShapeDelete(1); });
    paint();
    same("a removal beneath");
    EXPECT_EQ(a.RenderCount, 3);
    both([](Plan& c) { c.GridVisible = true; c.DrawPoint(70, 70, 0); });
    paint();
    same("the grid written directly, then a shape added");
    both([](Plan& c) { c.TextAdd(0, "T", 60, 60, 0); c.DrawLine(50, 50, 80, 80, 0); });
    paint();
    same("a text, which stays above later shapes");
}

TEST(Paint, FlatPolylinesArePainted) {
    struct Case {
        TPointPairVector v;
        int x0, y0, x1, y1; // where its pixels are
    } cases[] = {
        {{{10, 50.5}, {90, 50.5}}, 10, 49, 91, 51},        // east-west
        {{{50.5, 10}, {50.5, 90}}, 49, 10, 52, 91},        // north-south
        {{{10, 50.5}, {50, 50.5}, {90, 50.5}}, 10, 49, 91, 51},
    };
    for (const Case& k : cases) {
        Plan c;
        c.DrawPolyline(k.v, 0, false);
        c.Render();
        EXPECT_GE(c.Marked(k.x0, k.y0, k.x1, k.y1), 80) << k.v.front().first;
        EXPECT_EQ(c.Marked(), c.Marked(k.x0, k.y0, k.x1, k.y1));
    }
}

TEST(Paint, WideLinesAreTheRoundPenAlongTheLine) {
    struct Case {
        int pen, x1, x2;
        int pixels;             // marked pixels
        int x0, y0, xe, ye;     // the box they fill
    } cases[] = {
        {3, 40, 40, 9, 39, 49, 42, 52},    // a dot: 3 x 3
        {3, 20, 30, 39, 19, 49, 32, 52},   // 3 rows, a pixel past each end
        {2, 20, 30, 24, 19, 49, 31, 51},   // 2 rows, to the left and above
        {5, 40, 40, 21, 38, 48, 43, 53},   // the 5 x 5 dot without its corners
    };
    for (const Case& k : cases) {
        Plan c;
        const int id = c.DrawLine(WX(k.x1), WY(50), WX(k.x2), WY(50), 0);
        c.SetShapePenWidth(id, k.pen);
        c.Render();
        EXPECT_EQ(c.Marked(), k.pixels) << k.pen << " " << k.x1;
        EXPECT_EQ(c.Marked(k.x0, k.y0, k.xe, k.ye), k.pixels) << k.pen << " " << k.x1;
    }
    // A diagonal: every pixel of the thin line is covered, and its neighbours across.
    Plan c;
    const int id = c.DrawLine(WX(10), WY(10), WX(60), WY(60), 0);
    c.SetShapePenWidth(id, 3);
    c.Render();
    for (int i = 10; i <= 60; ++i) {
        EXPECT_NE(c.At(i, i), c.BackColor) << i;
        EXPECT_NE(c.At(i + 1, i), c.BackColor) << i;
        EXPECT_NE(c.At(i, i + 1), c.BackColor) << i;
    }
    EXPECT_EQ(c.At(20, 24), c.BackColor);
}

// A wide segment that a render leaves out as drawn already (within the pixel at
// an end of the one before, in its pen) changes no pixel: the plan drawn in one
// go equals the plan drawn shape by shape over the cache, each on a fresh surface.
TEST(Paint, WideSegmentsLeftOutAsDrawnChangeNoPixel) {
    struct Seg {
        double x1, y1, x2, y2;
        TColor pen;
    } segs[] = {
        {10.2, 10.5, 30.7, 12.5, clBlue}, {30.3, 12.1, 30.9, 12.8, clBlue}, // at the end
        {10.6, 10.1, 10.4, 10.9, clBlue},                                   // at the start
        {30.5, 20.5, 30.6, 20.6, clBlue},                                   // the end's column only
        {10.2, 25.5, 30.7, 27.5, clBlue}, {5.5, 25.5, 5.6, 25.6, clBlue},   // the start's row only
        {10.2, 35.5, 30.7, 37.5, clBlue}, {31.5, 37.5, 31.6, 37.6, clBlue}, // a pixel past the end
        {10.2, 45.5, 30.7, 47.5, clBlue}, {20.5, 46.5, 20.6, 46.6, clBlue}, // on the line, not at an end
        {40.5, 40.5, 60.5, 45.5, clRed},  {60.2, 45.2, 60.8, 45.8, clBlue}, // another pen
        {40.5, 60.5, 60.5, 60.5, clBlue}, {60.5, 50.5, 60.5, 70.5, clRed},
        {60.1, 60.9, 60.9, 60.1, clBlue}, // the end of the line before last, drawn over since
    };
    Plan whole, byShape;
    for (Plan* c : {&whole, &byShape}) {
        for (TColor pen : {clBlue, clRed}) {
            const int layer = c->LayerOpen(pen == clBlue ? "blue" : "red");
            c->SetLayerPenWidth(layer, 3);
            c->SetLayerPenFg(layer, pen);
        }
        c->Render();
    }
    for (const Seg& s : segs)
        for (Plan* c : {&whole, &byShape}) {
            c->DrawLine(s.x1, 100 - s.y1, s.x2, 100 - s.y2, c->LayerFindByName(s.pen == clBlue ? "blue" : "red"));
            if (c == &byShape) c->RenderIfNeeded();
        }
    whole.Render();
    ASSERT_EQ(byShape.RenderCount, 1); // every segment drawn over the cache
    ASSERT_GT(whole.Marked(), 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(whole.At(x, y), byShape.At(x, y)) << x << " " << y;
}

// Past the cap nothing more is drawn, also over the cache; a removal beneath the
// point where the cap stopped renders the plan again.
TEST(Paint, ShapesPastTheCapStayUndrawnOverTheCache) {
    Plan c;
    for (int i = 0; i < 500000; ++i) c.DrawLine(WX(1), WY(1), WX(1), WY(1), 0);
    const int vessel = c.LayerOpen("vessel");
    c.DrawLine(WX(50), WY(50), WX(60), WY(50), vessel);
    c.Render();
    for (int tick = 0; tick < 3; ++tick) {
        c.CadClearShapes(vessel);
        c.DrawLine(WX(50), WY(50 + tick), WX(60), WY(50 + tick), vessel);
        c.RenderIfNeeded();
    }
    EXPECT_EQ(c.RenderCount, 1);
    EXPECT_EQ(c.Marked(40, 40, 70, 60), 0);
    c.ShapeDelete(1);
    c.RenderIfNeeded();
    EXPECT_EQ(c.RenderCount, 2);
    EXPECT_NE(c.At(55, 52), c.BackColor);
}

// A selection that changes the marking without Dirty shows at the next render,
// also when only a shape added on top asked for it.
TEST(Paint, SelectionMarkingShowsAtTheNextRenderAfterAnAddedShape) {
    Plan c;
    c.DrawLine(WX(10), WY(20), WX(90), WY(20), 0);
    c.Render();
    EXPECT_EQ(c.At(50, 20), clBlack);
    c.SelectShapesOnLayers({0});
    c.DrawPoint(WX(50), WY(80), 0);
    c.RenderIfNeeded();
    EXPECT_EQ(c.At(50, 20), clRed);
    c.ClearSelection();
    c.DrawPoint(WX(60), WY(80), 0);
    c.RenderIfNeeded();
    EXPECT_EQ(c.At(50, 20), clBlack);
}

// The box of the pixels where two buffers differ, for a failure message.
std::string Differing(const TCanvasModel& a, const TCanvasModel& b) {
    QRect box;
    for (int y = 0; y < a.BackBuffer.height(); ++y)
        for (int x = 0; x < a.BackBuffer.width(); ++x)
            if (a.BackBuffer.pixel(x, y) != b.BackBuffer.pixel(x, y)) box |= QRect(x, y, 1, 1);
    return QString("x %1..%2, y %3..%4").arg(box.left()).arg(box.right()).arg(box.top()).arg(box.bottom()).toStdString();
}

// Two plans built alike: `a` is moved and brought up to date as the window does,
// `b` is rendered whole in a's window for the comparison.
struct TwinPlans {
    Plan a{480, 360}, b{480, 360};
    template <class F>
    void Both(F f) {
        f(a);
        f(b);
    }
    // Empty when a's buffer is what a whole render of its window gives; else
    // where they differ.
    std::string Mismatch() {
        b.WorldSet(a.WorldLeft, a.WorldTop, a.WorldRight, a.WorldBottom);
        b.Render();
        return a.BackBuffer == b.BackBuffer ? std::string() : "pixels differing in " + Differing(a, b);
    }
};

// A window moved by whole pixels moves the cached plan and draws only what the
// move changed; the buffer must be what a whole render of the new window gives,
// whatever lies at the edges, under the grid's lines, labels and axes, or comes
// from the painter (hatches, circles, wide polylines, large points).
TEST(Paint, PansByWholePixelsMatchAWholeRender) {
    // 2.4 pixels a unit, and a window off the round numbers: a coordinate that
    // maps to within rounding of a pixel's edge may land on either side of it in
    // two windows, which is no fault of the move.
    TwinPlans t;
    Plan& a = t.a;
    auto both = [&](auto f) { t.Both(f); };
    both([](Plan& c) {
        c.WorldSet(0.0137, 150.0213, 200.0137, 0.0213);
        c.GridVisible = true;
        c.GridAutoScale = false;
        c.GridSpacingX = c.GridSpacingY = 37;
        const int bg = c.LayerOpen("Background");
        c.SetLayerBrushStyle(bg, bsDiagCross);
        c.SetLayerBrushFg(bg, clAqua);
        c.DrawPolyline({{30, 30}, {60, 40}, {45, 60}}, bg, true);
        c.DrawCircle(150, 40, 25, bg);
        const int lines = c.LayerOpen("lines");
        c.SetLayerPenWidth(lines, 3);
        for (int i = 0; i < 60; ++i) // short segments across the whole pan, some always in view
            c.DrawLine(-150 + i * 7.3, 20 + (i % 9) * 11.1, -146 + i * 7.3, 24 + (i % 9) * 11.1, lines);
        c.DrawLine(-2000, 50, 3000, 50, lines); // far past the clipping band
        c.DrawPolyline({{100, 10}, {130, 30}, {110, 45}}, lines, false);
        const int dots = c.LayerOpen("dots");
        for (int i = 0; i < 30; ++i) c.DrawPoint(70 + i, 75, dots); // thinned, well inside throughout
        const int big = c.DrawPoint(120, 100, dots);
        c.SetShapePenWidth(big, 6);
        c.LayerOpen("~~Tolvex Vessel");
    });
    const int vessel = a.LayerFindByName("~~Tolvex Vessel");
    a.Render();
    const int renders = a.RenderCount;
    // Pixel moves: sideways, up, diagonal, back, across the origin and its axes.
    const int moves[][2] = {{3, 0}, {0, -2}, {5, 4}, {-7, 1}, {1, 1}, {-20, -15}, {-9, 0}, {0, 13}, {11, -6}, {2, 2}};
    int step = 0;
    for (int round = 0; round < 3; ++round) {
        for (const auto& m : moves) {
            const double x = (a.WorldLeft + a.WorldRight) / 2, y = (a.WorldTop + a.WorldBottom) / 2;
            a.WorldPanWhole(m[0] / 2.4, m[1] / 2.4);
            both([&](Plan& c) {
                c.CadClearShapes(vessel); // the vessel redrawn on top, as the map tick does
                c.DrawLine(x, y, x + m[0], y + m[1], vessel);
            });
            a.RenderIfNeeded();
            ASSERT_EQ(t.Mismatch(), "") << "move " << step;
            ++step;
        }
    }
    EXPECT_LT(a.RenderCount - renders, 10); // most moves rendered no whole plan
    // A move by a fraction of a pixel, a dot entering the window (which changes
    // the thinning), or a long slanted line across it: rendered whole, and the same.
    const double moves2[][2] = {{0.2, 0}, {3 / 2.4, 0}, {-1 / 2.4, -1 / 2.4}};
    for (int i = 0; i < 3; ++i) {
        both([&](Plan& c) {
            c.CadClearShapes(vessel); // what is added next goes into the cached plan
            if (i == 1) c.DrawPoint(c.WorldRight + 3.5, 75, c.LayerFindByName("dots")); // its extents reach 3 further
            if (i == 2) c.DrawLine(-2000, -900, 3000, 1400, c.LayerFindByName("lines"));
        });
        a.RenderIfNeeded();
        const int before = a.RenderCount;
        a.WorldPan(moves2[i][0], moves2[i][1]);
        a.RenderIfNeeded();
        EXPECT_EQ(a.RenderCount, before + 1) << i;
        EXPECT_EQ(t.Mismatch(), "") << i;
    }
}

// Short lines scattered at random over a field larger than the window, so that
// whatever an edge strip shows or misses differs from one pixel row to the next.
void ScatterLines(TCanvasModel& c, int layer, int n, double x0, double y0, double w, double h) {
    uint32_t seed = 2024;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24);
    };
    for (int i = 0; i < n; ++i) {
        const double x = x0 + next() * w, y = y0 + next() * h;
        c.DrawLine(x, y, x + 1 + next() * 4, y + next() * 5 - 2.5, layer);
    }
}

// Without the grid nothing covers the edges: after whole-pixel moves in every
// direction and by several sizes, the strip each move uncovers shows what a whole
// render shows there, and nothing is left of what stood there before.
TEST(Paint, PansInEveryDirectionWithoutTheGridMatchAWholeRender) {
    Plan a(320, 240), b(320, 240);
    for (Plan* c : {&a, &b}) {
        c->WorldSet(0.0137, 240.0213, 320.0137, 0.0213); // one unit a pixel, off the round numbers
        ASSERT_FALSE(c->GridVisible);
        ScatterLines(*c, c->LayerOpen("lines"), 6000, -200, -200, 720, 640);
    }
    a.Render();
    const int renders = a.RenderCount;
    const int moves[][2] = {{0, 1},  {0, 3},  {0, 11}, {0, -1}, {0, -3},  {0, -11}, {1, 0},  {4, 0},
                            {-1, 0}, {-4, 0}, {6, 6},  {-6, 6}, {6, -6},  {-6, -6}, {0, 2},  {0, -2}};
    for (const auto& m : moves) {
        a.WorldPanWhole(m[0], m[1]);
        a.RenderIfNeeded();
        b.WorldSet(a.WorldLeft, a.WorldTop, a.WorldRight, a.WorldBottom);
        b.Render();
        ASSERT_EQ(a.BackBuffer, b.BackBuffer) << "move " << m[0] << "," << m[1] << ": pixels differing in "
                                              << Differing(a, b);
    }
    EXPECT_LT(a.RenderCount - renders, int(std::size(moves)) / 2) << "the moves were rendered whole";
}

// Texts are laid out on cells of the client, one a cell, so the pixels of a
// text cannot be moved with the plan: a move that brings texts into the window
// or takes them out of it is drawn as a whole render draws it. Two texts stand
// within one cell each time, of which the whole render shows the first.
TEST(Paint, APanThatBringsTextsIntoViewMatchesAWholeRender) {
    struct Case {
        const char* what;
        double x, y;  // the first text's place; the window is 0..320 by 0..240
        int dx, dy;   // the move, in pixels
    };
    // A text of height 10 reaches 10 units below, above and left of its place
    // and somewhat more than its caption to the right.
    const Case cases[] = {
        {"from the right", 333, 120, 25, 0}, {"from the left", -70, 120, -40, 0},
        {"from the top", 160, 252, 0, 20},   {"from the bottom", 160, -12, 0, -20},
        {"out at the left", 4, 120, 40, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Plan a(320, 240), b(320, 240);
        for (Plan* c : {&a, &b}) {
            c->WorldSet(0.0137, 240.0213, 320.0137, 0.0213);
            ScatterLines(*c, c->LayerOpen("lines"), 3000, -200, -200, 720, 640);
            const int texts = c->LayerOpen("texts");
            c->TextAdd(texts, QString::fromUtf8("\xC3\x96l\xC3\xA7\xC3\xBC 12.5"), k.x, k.y, -1);
            c->TextAdd(texts, QString::fromUtf8("\xC4\xB0\xC4\x9F" "ne 7"), k.x + 6, k.y - 14, -1);
        }
        a.Render();
        for (int step : {1, -1}) { // there and back
            a.WorldPanWhole(step * k.dx, step * k.dy);
            a.RenderIfNeeded();
            b.WorldSet(a.WorldLeft, a.WorldTop, a.WorldRight, a.WorldBottom);
            b.Render();
            EXPECT_EQ(a.BackBuffer, b.BackBuffer) << "step " << step << ": pixels differing in " << Differing(a, b);
        }
    }
}

TEST(Paint, WholePixelPanKeepsThePointWithinAPixelOfTheMiddle) {
    Plan c(400, 300);
    c.WorldSet(1000.25, 5000.7, 1100.25, 4925.7); // a quarter unit per pixel
    const double x = 1071.3, y = 4960.1;
    c.WorldPanWhole(x - (c.WorldLeft + c.WorldRight) / 2, y - (c.WorldTop + c.WorldBottom) / 2);
    EXPECT_LE(std::abs((c.WorldLeft + c.WorldRight) / 2 - x), 0.125 + 1e-9);
    EXPECT_LE(std::abs((c.WorldTop + c.WorldBottom) / 2 - y), 0.125 + 1e-9);
    const double moved = (c.WorldLeft - 1000.25) / 0.25;
    EXPECT_NEAR(moved, std::round(moved), 1e-6);
    EXPECT_DOUBLE_EQ(c.GetWorldWidth(), 100);
}

// Lines and polylines that cross the edges while the window moves by whole
// pixels in each of the four directions: the moved plan with its strips is what
// a whole render of the new window gives, and no move renders the plan whole.
TEST(Paint, ShapesAcrossTheEdgesAreDrawnInTheStripsOfEachMove) {
    TwinPlans t;
    Plan& a = t.a;
    auto both = [&](auto f) { t.Both(f); };
    int across = 0; // the same id in both plans
    // Moves the window by pixels and compares.
    auto pan = [&](int dx, int dy, const char* what) {
        a.WorldPanWhole(dx / 2.4, dy / 2.4);
        a.RenderIfNeeded();
        ASSERT_EQ(t.Mismatch(), "") << what;
    };
    both([&](Plan& c) {
        c.WorldSet(0.0137, 150.0213, 200.0137, 0.0213); // 2.4 pixels a unit
        const int lines = c.LayerOpen("lines");
        across = c.DrawLine(-100.3, 70.7, 300.1, 80.9, lines); // across the window, ends outside on both sides
        c.DrawLine(90.4, -120.2, 110.6, 260.8, lines);  // top to bottom
        c.DrawLine(-150.5, -90.3, 340.2, 230.7, lines); // corner to corner
        const int wide = c.DrawLine(-60.2, 130.1, 250.3, 20.4, lines);
        c.SetShapePenWidth(wide, 3);
        for (int i = 0; i < 40; ++i) // a track along the bottom edge and out of the window
            c.DrawLine(-30 + i * 6.1, 4 + i * 0.13, -24.2 + i * 6.1, 4.1 + i * 0.13, lines);
        // Below half a pixel across, a circle is left out by a whole render
        // wherever it lies: also in the strips along the edges.
        for (int i = 0; i < 12; ++i) {
            c.DrawCircle(7.3 + i * 12.1, 199.3 - (i % 3) * 0.4, 0.05, lines);
            c.DrawCircle(7.3 + i * 12.1, 0.6 + (i % 3) * 0.4, 0.05, lines);
            c.DrawCircle(0.6 + (i % 3) * 0.4, 7.3 + i * 12.1, 0.05, lines);
            c.DrawCircle(149.4 - (i % 3) * 0.4, 7.3 + i * 12.1, 0.05, lines);
        }
        const int poly = c.LayerOpen("polylines");
        c.DrawPolyline({{-50.3, 20.2}, {60.7, 140.9}, {170.2, 30.4}, {260.8, 110.6}}, poly, false);
        c.DrawPolyline({{210.4, -40.3}, {150.6, 75.2}, {230.1, 190.5}}, poly, false);
        c.LayerOpen("~~Tolvex Vessel");
    });
    const int vessel = a.LayerFindByName("~~Tolvex Vessel");
    a.Render();
    // The vessel drawn and cleared once: from then on its layer stays out of the cached plan.
    for (int i = 0; i < 2; ++i) {
        a.CadClearShapes(vessel);
        a.DrawLine(50, 50, 55, 53, vessel);
        a.RenderIfNeeded();
    }
    const int renders = a.RenderCount;
    // Right, left, up and down in pixel steps of several sizes, and diagonals.
    const int moves[][2] = {{1, 0}, {4, 0}, {9, 0}, {-2, 0}, {-11, 0}, {0, 1}, {0, 5}, {0, -3}, {0, -12},
                            {3, 2}, {-5, 4}, {-1, -6}, {7, -7}};
    int step = 0;
    for (int round = 0; round < 4; ++round) {
        for (const auto& m : moves) {
            const int sign = round % 2 ? -1 : 1; // back again, over the same edges
            const double x = (a.WorldLeft + a.WorldRight) / 2, y = (a.WorldTop + a.WorldBottom) / 2;
            a.WorldPanWhole(sign * m[0] / 2.4, -sign * m[1] / 2.4);
            both([&](Plan& c) {
                c.CadClearShapes(vessel);
                c.DrawLine(x, y, x + 5, y + 3, vessel);
            });
            a.RenderIfNeeded();
            ASSERT_EQ(t.Mismatch(), "") << "move " << step;
            ++step;
        }
    }
    EXPECT_EQ(a.RenderCount, renders); // every move drew strips only
    // On a black plan the black pens are drawn white, and a selected line red,
    // in the strips as in a whole render.
    both([&](Plan& c) {
        c.BackColor = clBlack;
        c.ShapeSelect(across, false);
    });
    a.RenderIfNeeded();
    const int renders2 = a.RenderCount;
    for (const auto& m : moves) pan(m[0], m[1], "on a black plan, with a line selected");
    EXPECT_EQ(a.RenderCount, renders2);
    both([](Plan& c) {
        c.BackColor = clWhite;
        c.ClearSelection();
    });
    a.RenderIfNeeded(); // so that the moves below scroll the plan
    // Shapes the painter draws, which it clips at the client's edges, are drawn
    // again over their boxes where they cross an edge; a text in view is laid out
    // by cells of the client, so a move renders whole. Either way, the same pixels.
    both([](Plan& c) {
        const int poly = c.LayerFindByName("polylines");
        const int thick = c.DrawPolyline({{-40.4, 140.3}, {50.6, 60.2}, {20.1, -30.5}}, poly, false);
        c.SetShapePenWidth(thick, 3);
        c.SetLayerBrushStyle(poly, bsSolid);
        c.SetLayerBrushFg(poly, clAqua);
        c.DrawPolyline({{-20.6, 100.3}, {40.2, 160.8}, {30.9, 120.1}}, poly, true); // across the top-left corner
    });
    for (const auto& m : moves) pan(m[0], m[1], "with the painter's shapes");
    both([](Plan& c) { c.TextAdd(c.LayerFindByName("lines"), "E1", 120.2, 60.3, 0); });
    for (const auto& m : moves) pan(m[0], m[1], "with a text");
}

// Under the cap a whole render draws the first shapes in view: a move lets later
// shapes in where shapes leave and pushes the last ones out where shapes enter.
TEST(Paint, MovesUnderTheCapDrawWhatAWholeRenderDraws) {
    Plan a(200, 150);
    a.WorldSet(0.0137, 75.0213, 100.0137, 0.0213); // 2 pixels a unit
    // Short segments scattered over a field wider and taller than the window, so
    // that every move takes some out of it and brings others in.
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24);
    };
    const int lines = a.LayerOpen("lines");
    for (int i = 0; i < 700000; ++i) { // some 570000 in view
        const double x = -5 + next() * 110, y = -4 + next() * 83;
        a.DrawLine(x, y, x + 0.3, y + 0.2, lines);
    }
    const int vessel = a.LayerOpen("~~Tolvex Vessel");
    a.Render();
    int whole = 0;
    const int moves[][2] = {{3, 0}, {-5, 0}, {0, 2}, {0, -4}, {1, 1}, {-2, 3}, {6, -1}};
    for (const auto& m : moves) {
        const double x = (a.WorldLeft + a.WorldRight) / 2, y = (a.WorldTop + a.WorldBottom) / 2;
        a.WorldPanWhole(m[0] / 2.0, m[1] / 2.0);
        a.CadClearShapes(vessel);
        a.DrawLine(x, y, x + 5, y + 3, vessel);
        const int before = a.RenderCount;
        a.RenderIfNeeded();
        whole += a.RenderCount - before;
        const QImage moved = a.BackBuffer.copy();
        a.Render(); // the whole render, which the next move starts from
        ASSERT_EQ(moved, a.BackBuffer) << m[0] << " " << m[1];
    }
    // A move that pushes out more shapes than are worth drawing again one by one
    // renders whole.
    EXPECT_LE(whole, 2);

    // The last shape drawn lies along the top edge; a line that enters over the
    // top edge first in the draw order pushes it out, right where the move
    // uncovers the plan.
    Plan c;
    c.DrawLine(40.2, 100.6, 44.7, 100.6, 0); // above the window until it moves up a pixel
    for (int i = 0; i < 499999; ++i) c.DrawLine(WX(50), WY(50), WX(50), WY(50), 0);
    c.DrawLine(10.2, WY(1), 90.7, WY(1), 0);
    c.Render();
    ASSERT_NE(c.At(30, 1), c.BackColor);
    c.WorldPanWhole(0, 1);
    const int before = c.RenderCount;
    c.RenderIfNeeded();
    EXPECT_EQ(c.RenderCount, before) << "the move rendered whole";
    const QImage moved = c.BackBuffer.copy();
    c.Render();
    EXPECT_EQ(c.At(30, 2), c.BackColor) << "a whole render draws the last shape";
    EXPECT_EQ(moved, c.BackBuffer);
}

// Survey lines longer than the view, of short segments: nearly every culling
// block of them crosses an edge of the window, so a move finds what it draws
// again by the smaller runs of shapes inside the blocks. Shapes moved, widened
// or added after the plan was cached must be found by their runs as they are
// now, short ones that enter or leave must be found in either window, points
// among the segments keep their thinning, and every move is what a whole render
// of the new window gives.
TEST(Paint, LinesLongerThanTheViewScrollAsAWholeRenderDraws) {
    TwinPlans t;
    Plan& a = t.a;
    auto both = [&](auto f) { t.Both(f); };
    std::vector<int> segments;
    both([&](Plan& c) {
        c.WorldSet(0.0137, 150.0213, 200.0137, 0.0213); // 2.4 pixels a unit
        c.GridVisible = true; // as the navigation window shows it
        const int track = c.LayerOpen("track_fix");
        c.SetLayerPenWidth(track, 3);
        segments.clear();
        for (int line = 0; line < 30; ++line) { // north and south by turns, as a day is run
            const double x = 3.3 + line * 6.7;
            for (int k = 0; k < 300; ++k) {
                const double y0 = line % 2 ? 520 - k * 3.1 : -410 + k * 3.1;
                const double y1 = line % 2 ? y0 - 3.1 : y0 + 3.1;
                segments.push_back(c.DrawLine(x + (k % 3) * 0.17, y0, x + ((k + 1) % 3) * 0.17, y1, track));
            }
        }
        ScatterLines(c, track, 1500, -60, -120, 320, 390); // short ones that enter and leave at the edges
        const int soundings = c.LayerOpen("soundings");
        for (int k = 0; k < 200; ++k) c.DrawPoint(40.2 + (k % 5) * 0.3, 20 + k * 0.55, soundings); // in view throughout
        c.DrawPolyline({{-20.5, -200.4}, {60.3, 70.7}, {90.8, 400.2}}, soundings, false);
        c.LayerOpen("~~Tolvex Vessel");
    });
    const int vessel = a.LayerFindByName("~~Tolvex Vessel");
    a.Render();
    for (int i = 0; i < 2; ++i) { // from its first clearing on, the vessel stays out of the cached plan
        a.CadClearShapes(vessel);
        a.DrawLine(50, 50, 55, 53, vessel);
        a.RenderIfNeeded();
    }
    const int moves[][2] = {{0, 1}, {0, 4}, {0, 13}, {0, -2}, {0, -9}, {1, 0}, {-3, 0}, {2, 5}, {-4, -6}, {0, 1}};
    int step = 0, whole = 0;
    for (int round = 0; round < 4; ++round) {
        if (round == 1)
            both([&](Plan& c) { // after the plan was cached: one segment across to the next line, one off the view
                c.ShapeTranslate(segments[4 * 300 + 150], 6.1, 0);
                c.ShapeTranslate(segments[7 * 300 + 10], 0, 700);
            });
        if (round == 2)
            both([&](Plan& c) { c.DrawLine(197.4, -400, 197.9, 560, c.LayerFindByName("track_fix")); });
        if (round == 3) both([&](Plan& c) { c.SetShapePenWidth(segments[12 * 300 + 140], 7); });
        a.RenderIfNeeded();
        const int renders = a.RenderCount;
        for (const auto& m : moves) {
            const int sign = round % 2 ? -1 : 1;
            const double x = (a.WorldLeft + a.WorldRight) / 2, y = (a.WorldTop + a.WorldBottom) / 2;
            a.WorldPanWhole(sign * m[0] / 2.4, sign * m[1] / 2.4);
            both([&](Plan& c) {
                c.CadClearShapes(vessel);
                c.DrawLine(x, y, x + 4, y + 6, vessel);
            });
            a.RenderIfNeeded();
            ASSERT_EQ(t.Mismatch(), "") << "round " << round << ", move " << step;
            ++step;
        }
        whole += a.RenderCount - renders;
    }
    EXPECT_EQ(whole, 0) << "moves were rendered whole";
}

// The buffer is a window on a store a little larger than itself, which a move
// shifts over it: moves that carry it past the store's edges, one way and back,
// on either axis and both; a copy of the buffer taken meanwhile keeps the
// pixels it had; and a copy held while the vessel is drawn again, then let go,
// leaves the buffer's pixels outside the store, where the next move finds them.
TEST(Paint, ScrollsFarPastTheBuffersStoreAsAWholeRenderDraws) {
    TwinPlans t;
    Plan& a = t.a;
    t.Both([](Plan& c) {
        c.WorldSet(0.0137, 150.0213, 200.0137, 0.0213); // 2.4 pixels a unit
        c.GridVisible = true;
        const int track = c.LayerOpen("track_fix");
        c.SetLayerPenWidth(track, 2);
        for (int line = 0; line < 40; ++line)
            for (int k = 0; k < 120; ++k)
                c.DrawLine(-150 + line * 11.3, -300 + k * 7.1, -149.6 + line * 11.3, -300 + (k + 1) * 7.1, track);
        ScatterLines(c, track, 800, -200, -300, 600, 800);
        c.LayerOpen("~~Tolvex Vessel");
    });
    a.Render();
    const int renders = a.RenderCount;
    const int moves[][2] = {{40, 0}, {45, 0}, {0, -33}, {0, -47}, {0, -61}, {-23, 29}, {-57, 31}, {38, -35}, {59, 41}};
    QImage held, kept;
    int step = 0;
    for (int round = 0; round < 4; ++round) {
        const int sign = round % 2 ? -1 : 1;
        for (const auto& m : moves) {
            a.WorldPanWhole(sign * m[0] / 2.4, sign * m[1] / 2.4);
            a.RenderIfNeeded();
            ASSERT_EQ(t.Mismatch(), "") << "round " << round << ", move " << step;
            ++step;
        }
        if (round == 0) {
            held = a.BackBuffer;
            kept = held.copy();
        }
    }
    EXPECT_EQ(held, kept) << "a copy of the buffer changed as the plan moved";
    EXPECT_EQ(a.RenderCount, renders) << "moves were rendered whole";

    // The vessel drawn again a little further on each time, as the map tick
    // does; from its first clearing on it stays out of the cached plan.
    const int vessel = a.LayerFindByName("~~Tolvex Vessel");
    int ticks = 0;
    auto tick = [&] {
        const double x = 60 + ticks * 9.7, y = 70 + ticks * 3.1;
        ++ticks;
        t.Both([&](Plan& c) {
            c.CadClearShapes(vessel);
            c.DrawLine(x, y, x + 4, y + 6, vessel);
        });
        a.RenderIfNeeded();
    };
    tick();
    tick();
    {
        const QImage shown = a.BackBuffer;
        tick();
    }
    const int renders2 = a.RenderCount;
    a.WorldPanWhole(3 / 2.4, 2 / 2.4);
    a.RenderIfNeeded();
    EXPECT_EQ(a.RenderCount, renders2) << "the move was rendered whole";
    EXPECT_EQ(t.Mismatch(), "") << "a move after a copy was held while the vessel was drawn";
}

// A run of short segments that alone enters or leaves the window by one pixel
// while survey lines cross it: the pens of shapes that enter or leave reach past
// their extents into the moved pixels, so the edges are drawn again, which only
// happens when the run is found in the window it was or is in.
TEST(Paint, ARunThatAloneEntersOrLeavesRedrawsTheEdges) {
    struct Case {
        const char* what;
        bool across;   // the segments run across the window (east-west), else up and down
        double at;     // their y or x
        int dx, dy;    // the move, in pixels
    };
    // The window is 0.0137..200.0137 by 0.0213..150.0213 at 2.4 pixels a unit.
    const Case cases[] = {
        {"leaves at the bottom", true, 0.0213 + 0.15, 0, 1},  {"enters at the top", true, 150.0213 + 0.15, 0, 1},
        {"leaves at the top", true, 150.0213 - 0.15, 0, -1},  {"enters at the bottom", true, 0.0213 - 0.15, 0, -1},
        {"leaves at the left", false, 0.0137 + 0.15, 1, 0},   {"enters at the right", false, 200.0137 + 0.15, 1, 0},
        {"leaves at the right", false, 200.0137 - 0.15, -1, 0}, {"enters at the left", false, 0.0137 - 0.15, -1, 0},
    };
    for (const Case& k : cases)
    for (int width : {1, 2, 3, 6, 7}) { // how far a pen reaches past the extents, odd and even
        SCOPED_TRACE(std::string(k.what) + ", pen " + std::to_string(width));
        TwinPlans t;
        t.Both([&](Plan& c) {
            c.WorldSet(0.0137, 150.0213, 200.0137, 0.0213);
            const int track = c.LayerOpen("track_fix");
            c.SetLayerPenWidth(track, width);
            for (int line = 0; line < 10; ++line) // 960 segments: 60 whole runs, well away from the sides
                for (int s = 0; s < 96; ++s) c.DrawLine(60.3 + line * 8, -200 + s * 5, 60.3 + line * 8, -195 + s * 5, track);
            for (int s = 0; s < 16; ++s) { // one run of its own
                const double u = 20.4 + s * 7;
                if (k.across)
                    c.DrawLine(u, k.at, u + 2, k.at, track);
                else
                    c.DrawLine(k.at, u, k.at, u + 2, track);
            }
        });
        t.a.Render();
        const int renders = t.a.RenderCount;
        t.a.WorldPanWhole(k.dx / 2.4, k.dy / 2.4);
        t.a.RenderIfNeeded();
        EXPECT_EQ(t.a.RenderCount, renders);
        EXPECT_EQ(t.Mismatch(), "");
    }
}

// Rows of soundings a pixel or so apart, thinned to one drawn point in three
// pixels: a move by one pixel there and back must thin them as a whole render
// of the new window does, also where a row crosses an edge and the point at its
// start goes from just inside to just outside the window, and where a row runs
// into the box of a shape drawn again, which the scroll draws anew with the
// points thinned from the row's start.
TEST(Paint, RowsOfSoundingsScrollAsAWholeRenderThinsThem) {
    struct Case {
        const char* what;
        double x, y;   // the row's first point
        double ux, uy; // from one point to the next
        int dx, dy;    // the move, in pixels
        bool circle;   // a circle across the left edge, drawn again at every move
        bool entering = false; // a line that enters over the top edge
    };
    // The window is 0.0137..200.0137 by 0.0213..150.0213 at 2.4 pixels a unit;
    // the first point of the first two rows lies 0.3 pixels inside the edge.
    const Case cases[] = {
        {"across the left edge", 0.0137 + 0.3 / 2.4, 75.3, 0.5, 0, 1, 0, false},
        {"across the top edge", 100.3, 150.0213 - 0.3 / 2.4, 0, -0.5, 0, -1, false},
        // up to a pixel and a half below the top edge, drawn from inside out, with
        // a line entering over the edge: the points in the strip it redraws thin
        // after those below it
        {"up to the strip of a line that enters", 60.3, 150.0213 - 40 / 2.4, 0, 38.5 / 139 / 2.4, 0, 1, false, true},
        {"into the box of a shape drawn again", 80.3, 75.3, -0.5, 0, 0, 1, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TwinPlans t;
        t.Both([&](Plan& c) {
            c.WorldSet(0.0137, 150.0213, 200.0137, 0.0213);
            const int soundings = c.LayerOpen("soundings");
            if (k.circle) c.DrawCircle(4.1, 76.2, 10, soundings);
            if (k.entering) c.DrawLine(61.1, 150.0213 + 1 / 2.4, 61.4, 150.0213 - 0.6 / 2.4, soundings);
            for (int i = 0; i < 140; ++i) c.DrawPoint(k.x + i * k.ux, k.y + i * k.uy, soundings);
        });
        t.a.Render();
        for (int step : {1, -1}) { // there and back
            const int renders = t.a.RenderCount;
            t.a.WorldPanWhole(step * k.dx / 2.4, step * k.dy / 2.4);
            t.a.RenderIfNeeded();
            EXPECT_EQ(t.a.RenderCount, renders) << "step " << step << " rendered whole";
            EXPECT_EQ(t.Mismatch(), "") << "step " << step;
        }
    }
}

// A polyline below half a pixel across is left out by a whole render, however
// wide its pen: a move must leave it out of the strips along the edges too.
TEST(Paint, SubPixelPolylinesStayOutOfTheStripsOfAMove) {
    TwinPlans t;
    t.Both([&](Plan& c) {
        c.WorldSet(0.0137, 150.0213, 200.0137, 0.0213); // 2.4 pixels a unit
        const int wide = c.LayerOpen("wide");
        c.SetLayerPenWidth(wide, 5);
        auto tiny = [&](double x, double y) {
            c.DrawPolyline({{x, y}, {x + 0.1, y + 0.05}, {x + 0.03, y + 0.12}}, wide, false);
        };
        for (int i = 0; i < 12; ++i) {
            tiny(7.3 + i * 12.1, 149.3 - (i % 3) * 0.4);
            tiny(7.3 + i * 12.1, 0.6 + (i % 3) * 0.4);
            tiny(0.6 + (i % 3) * 0.4, 7.3 + i * 11.1);
            tiny(199.4 - (i % 3) * 0.4, 7.3 + i * 11.1);
        }
    });
    t.a.Render();
    ASSERT_EQ(t.a.Marked(), 0);
    const int renders = t.a.RenderCount;
    for (const auto& m : {std::pair{1, 0}, {-2, 0}, {0, 1}, {0, -2}, {3, -3}}) {
        t.a.WorldPanWhole(m.first / 2.4, m.second / 2.4);
        t.a.RenderIfNeeded();
        ASSERT_EQ(t.Mismatch(), "") << m.first << " " << m.second;
    }
    EXPECT_EQ(t.a.RenderCount, renders);
}

// A point is thinned against the last point drawn, wherever in view that lies:
// a red and then a blue sounding at one pixel just inside the left edge, with a
// point far from the edges between them in the draw order, both show in a whole
// render, the blue one on top. A move by a pixel draws the strip their dots
// reach into again (their extents, a hundredth of a pixel, stay in view), and
// must take the point between them into account too.
TEST(Paint, SoundingsAtTheEdgeThinAgainstThePointsElsewhere) {
    constexpr double kUnit = 100; // world units a pixel
    TwinPlans t;
    t.Both([&](Plan& c) {
        c.WorldSet(0.37, 360 * kUnit + 0.53, 480 * kUnit + 0.37, 0.53);
        for (TColor pen : {clRed, clGreen, clBlue}) {
            const int layer = c.LayerOpen(pen == clRed ? "red" : pen == clGreen ? "green" : "blue");
            c.SetLayerPenFg(layer, pen);
            c.SetLayerPenWidth(layer, 3);
        }
        // Eight of each, so that the middle ones make a run of their own.
        for (const char* layer : {"red", "green", "blue"})
            for (int i = 0; i < 8; ++i) {
                const double x = layer[0] == 'g' ? 240.3 * kUnit : 1.5 * kUnit + 0.37;
                c.DrawPoint(x, (360 - 179.3) * kUnit + 0.53, c.LayerFindByName(layer));
            }
    });
    t.a.Render();
    ASSERT_EQ(t.a.At(3, 180), clBlue);
    for (int step : {1, -1}) { // there and back
        const int renders = t.a.RenderCount;
        t.a.WorldPanWhole(step * kUnit, 0);
        t.a.RenderIfNeeded();
        EXPECT_EQ(t.a.RenderCount, renders) << "step " << step << " rendered whole";
        EXPECT_EQ(t.Mismatch(), "") << "step " << step;
    }
}

// At grid coordinates a float is 1/16 m apart in easting and 1/2 m in northing,
// far coarser than the pixels of a view a few centimetres across. A line just
// inside an edge, with the edge 10 pixels past the float its coordinate lies
// nearest to: the box a scroll culls by must still reach the edge, or the strip
// the scroll uncovers misses the line that a whole render draws there.
TEST(Paint, LinesJustInsideAnEdgeAtGridCoordinatesAreDrawnInTheStripOfAScroll) {
    constexpr double kE = 567890.125, kN = 4537183.5; // floats both
    // 480 x 360 pixels are 5.9 x 4.4 cm. A pixel of a power of two keeps every
    // edge and move exact in doubles: a double's step at this northing, 1e-9 m,
    // would otherwise be more than the scroll allows a move to stray from whole pixels.
    constexpr double kPixel = 1.0 / 8192;
    struct Case {
        const char* what;
        int left, top;      // the window's left and top edges, in pixels from (kE, kN)
        int c0, r0, c1, r1; // the line, from pixel to pixel of that window
        int dx, dy;         // the scroll into that window, in pixels
    };
    const Case cases[] = {
        {"left", 10, 180, 0, 100, 0, 260, -1, 0},
        {"right", -490, 180, 479, 100, 479, 260, 1, 0},
        {"top", -240, -10, 140, 0, 340, 0, 0, 1},
        {"bottom", -240, 370, 140, 359, 340, 359, 0, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const double L = kE + k.left * kPixel, T = kN + k.top * kPixel;
        const double R = L + 480 * kPixel, B = T - 360 * kPixel;
        const double x0 = L + (k.c0 + 0.5) * kPixel, y0 = T - (k.r0 + 0.5) * kPixel;
        const double x1 = L + (k.c1 + 0.5) * kPixel, y1 = T - (k.r1 + 0.5) * kPixel;
        // The line's box rounded to the nearest floats lies wholly outside the window.
        const float nx0 = float(std::min(x0, x1)), nx1 = float(std::max(x0, x1));
        const float ny0 = float(std::min(y0, y1)), ny1 = float(std::max(y0, y1));
        ASSERT_TRUE(nx1 < L - 2 * kPixel || nx0 > R + 2 * kPixel || ny1 < B - 2 * kPixel || ny0 > T + 2 * kPixel);
        TwinPlans t;
        t.Both([&](Plan& c) {
            c.WorldSet(L - k.dx * kPixel, T - k.dy * kPixel, R - k.dx * kPixel, B - k.dy * kPixel);
            c.DrawLine(x0, y0, x1, y1, c.LayerOpen("track_fix"));
        });
        t.a.Render();
        ASSERT_EQ(t.a.Marked(), 0) << "the line lies outside the window before the scroll";
        const int renders = t.a.RenderCount;
        t.a.WorldPanWhole(k.dx * kPixel, k.dy * kPixel);
        t.a.RenderIfNeeded();
        EXPECT_EQ(t.a.RenderCount, renders) << "the scroll rendered whole";
        EXPECT_EQ(t.Mismatch(), "");
        // The whole render it is compared with (culled by the blocks' boxes,
        // kept in doubles) shows the line and nothing else.
        const int length = std::max(k.c1 - k.c0, k.r1 - k.r0) + 1;
        EXPECT_EQ(t.b.Marked(k.c0, k.r0, k.c1 + 1, k.r1 + 1), length);
        EXPECT_EQ(t.b.Marked(), length);
    }
}
