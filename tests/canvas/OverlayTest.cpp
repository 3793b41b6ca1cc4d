// The live overlays over the cached plan, and the widget around the model.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <functional>

#include "canvas/DisplaySettings.h"
#include "canvas/TolvexCanvas.h"
#include "navigation/unavigation.h"

namespace {

// The two program-wide values of the status box, put back after each test.
class Overlays : public ::testing::Test {
protected:
    void SetUp() override {
        savedText_ = GGAOverlayText;
        savedQuality_ = CurrentFixQuality;
        c.Width = 400;
        c.Height = 300;
        c.WorldSet(0, 300, 400, 0);
    }
    void TearDown() override {
        GGAOverlayText = savedText_;
        CurrentFixQuality = savedQuality_;
    }
    QImage Paint() {
        QImage screen(c.Width, c.Height, QImage::Format_RGB32);
        QPainter p(&screen);
        c.Paint(p);
        return screen;
    }
    static TColor At(const QImage& img, int x, int y) { return platform::FromQColor(img.pixelColor(x, y)); }
    static int Marked(const QImage& img, int x0, int y0, int x1, int y1, TColor back = clWhite) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += At(img, x, y) != back;
        return n;
    }
    TCanvasModel c;

private:
    std::string savedText_;
    int savedQuality_ = 0;
};

TEST_F(Overlays, StatusBoxColourFollowsFixQuality) {
    GGAOverlayText = "RTK Fix | Spd: 5.5 kn | SV: 12";
    struct Case {
        int quality;
        TColor box;
    } cases[] = {{0, clRed}, {1, clRed}, {2, clAqua}, {3, clYellow}, {4, clLime},
                 {5, clYellow}, {6, clYellow}, {7, clLime}, {-1, clYellow}, {99, clYellow}};
    for (const Case& k : cases) {
        CurrentFixQuality = k.quality;
        const QImage img = Paint();
        int l, t, r, b;
        ASSERT_TRUE(c.GGAOverlayRect(l, t, r, b));
        EXPECT_EQ(At(img, l + 3, t + 3), k.box) << k.quality;
        EXPECT_EQ(At(img, l + 3, b - 4), k.box) << k.quality;
    }
    // White text on red, black on the others.
    CurrentFixQuality = 1;
    QImage img = Paint();
    int l, t, r, b;
    c.GGAOverlayRect(l, t, r, b);
    EXPECT_GT(Marked(img, l + 6, t + 6, r - 6, b - 6, clRed), 0);
    bool white = false;
    for (int y = t + 6; y < b - 6; ++y)
        for (int x = l + 6; x < r - 6; ++x) white = white || At(img, x, y) == clWhite;
    EXPECT_TRUE(white);
}

TEST_F(Overlays, StatusBoxHitTestIsWhereTheBoxIsDrawn) {
    GGAOverlayText = "GPS | Spd: 0.0 kn";
    CurrentFixQuality = 0;
    int l, t, r, b;
    ASSERT_TRUE(c.GGAOverlayRect(l, t, r, b));
    // At the top-left corner: the pixels 2 .. w + 14 by 2 .. h + 14.
    EXPECT_EQ(l, 2);
    EXPECT_EQ(t, 2);
    EXPECT_TRUE(c.IsPointInGGAOverlay(2, 2));
    EXPECT_TRUE(c.IsPointInGGAOverlay(r, b));
    EXPECT_FALSE(c.IsPointInGGAOverlay(1, 5));
    EXPECT_FALSE(c.IsPointInGGAOverlay(r + 1, 5));
    for (int corner = 1; corner < 4; ++corner) {
        c.GGAOverlayPosition = corner;
        ASSERT_TRUE(c.GGAOverlayRect(l, t, r, b));
        const QImage img = Paint();
        EXPECT_EQ(At(img, l + 3, t + 3), clRed) << corner; // the box is drawn there
        EXPECT_TRUE(c.IsPointInGGAOverlay((l + r) / 2, (t + b) / 2)) << corner;
        EXPECT_FALSE(c.IsPointInGGAOverlay(10, 10)) << corner;
    }
    c.GGAOverlayPosition = 2;
    EXPECT_TRUE(c.IsPointInGGAOverlay(c.Width - 10, c.Height - 10));
    GGAOverlayText.clear();
    EXPECT_FALSE(c.IsPointInGGAOverlay(c.Width - 10, c.Height - 10));
    EXPECT_FALSE(c.GGAOverlayRect(l, t, r, b));
    const QImage img = Paint();
    EXPECT_EQ(Marked(img, 0, 0, c.Width, c.Height), 0);
}

TEST_F(Overlays, CornerTogglesWrap) {
    c.DepthSpeedDisplayMode = 7;
    c.ToggleDepthSpeedDisplayMode();
    EXPECT_EQ(c.DepthSpeedDisplayMode, 0);
    c.GGAOverlayPosition = -1;
    c.ToggleGGAOverlayPosition();
    EXPECT_EQ(c.GGAOverlayPosition, 0);
    c.ToggleGGAOverlayPosition();
    c.ToggleGGAOverlayPosition();
    c.ToggleGGAOverlayPosition();
    EXPECT_EQ(c.GGAOverlayPosition, 3);
    c.ToggleGGAOverlayPosition();
    EXPECT_EQ(c.GGAOverlayPosition, 0);
}

TEST_F(Overlays, DepthAndSpeedTexts) {
    struct Case {
        double depth;
        bool depthOn, speedOn;
        double speed;
        const char *dMain, *dTail, *sMain, *sTail;
    } cases[] = {
        {12.34, true, false, 0, "12.3", "4m", "", ""},
        {5, true, false, 0, "5.0", "0m", "", ""},
        {0, true, false, 0, "", "", "", ""},
        {-2, true, true, 0, "", "", "0.0", "kn"},
        {7.25, false, true, 5.2, "", "", "5.2", "kn"},
        {7.25, true, true, -1.04, "7.2", "5m", "-1.0", "kn"},
    };
    for (const Case& k : cases) {
        c.SetCurrentDepth(k.depth, 0, k.depthOn);
        c.SetCurrentSpeed(k.speed, k.speedOn);
        const auto t = c.CurrentDepthTexts();
        EXPECT_EQ(t.DepthMain, k.dMain) << k.depth;
        EXPECT_EQ(t.DepthTail, k.dTail) << k.depth;
        EXPECT_EQ(t.SpeedMain, k.sMain) << k.speed;
        EXPECT_EQ(t.SpeedTail, k.sTail) << k.speed;
    }
}

TEST_F(Overlays, DepthBoxCornerAndNothingWhenEmpty) {
    c.BackColor = clSilver;
    c.SetCurrentDepth(0, 0, true); // no depth, no speed: no box
    QImage img = Paint();
    EXPECT_EQ(Marked(img, 0, 0, c.Width, c.Height, clSilver), 0);
    c.SetCurrentDepth(8.5, 0, true);
    c.DepthSpeedDisplayMode = 7; // any other value: bottom-left
    img = Paint();
    EXPECT_EQ(At(img, 8, c.Height - 12), clWhite);
    EXPECT_EQ(At(img, c.Width - 8, 8), clSilver);
    c.DepthSpeedDisplayMode = 2; // top-right
    img = Paint();
    EXPECT_EQ(At(img, c.Width - 8, 8), clWhite);
    EXPECT_EQ(At(img, 8, c.Height - 12), clSilver);
}

TEST_F(Overlays, DepthLabelsSpacedAndCapped) {
    c.AddDepthLabel(0, 0, 1);
    c.AddDepthLabel(5, 0, 2);
    c.AddDepthLabel(10, 0, 3);
    ASSERT_EQ(c.DepthLabels.size(), 2u);
    EXPECT_DOUBLE_EQ(c.DepthLabels[1].X, 10);
    c.ClearDepthLabels();
    c.SetDepthLabelSettings(true, 0, "Arial", 12, clBlack);
    for (int i = 0; i < 10001; ++i) c.AddDepthLabel(i, 0, i);
    ASSERT_EQ(c.DepthLabels.size(), 9001u);
    EXPECT_DOUBLE_EQ(c.DepthLabels.front().Depth, 1000);
    EXPECT_DOUBLE_EQ(c.DepthLabels.back().Depth, 10000);
    c.ClearDepthLabels();
    c.InvalidateCount = 0;
    c.SetDepthLabelSettings(true, 10, "Arial", 12, clBlack);
    c.AddDepthLabel(1, 1, 1);
    c.AddDepthLabel(2, 2, 1); // too near: not added, no paint requested
    EXPECT_EQ(c.InvalidateCount, 2);
}

TEST_F(Overlays, DepthLabelsDrawnCentredWhenEnabled) {
    c.SetDepthLabelSettings(false, 10, "Arial", 12, clBlue);
    c.AddDepthLabel(200, 150, 12.34); // added while disabled
    QImage img = Paint();
    EXPECT_EQ(Marked(img, 0, 0, c.Width, c.Height), 0);
    c.SetDepthLabelSettings(true, 10, "Arial", 12, clBlue);
    img = Paint();
    EXPECT_GT(Marked(img, 175, 135, 225, 165), 0); // "12.3" around pixel (200, 150)
    EXPECT_EQ(Marked(img, 0, 0, 170, 300), 0);
    c.AddDepthLabel(-1000, -1000, 1); // far off the client: not written
    EXPECT_EQ(Marked(Paint(), 0, 0, 170, 300), 0);
    EXPECT_EQ(c.RenderCount, 1);
}

TEST_F(Overlays, EventLabelsUseTheDisplaySettings) {
    const int size = DisplaySettings.EventLabelFontSize;
    const TColor colour = DisplaySettings.EventLabelTextColor;
    DisplaySettings.EventLabelTextColor = clBlue;
    DisplaySettings.EventLabelFontSize = 24;
    c.AddEventLabel(200, 150, 17);
    const QImage img = Paint();
    int blue = 0;
    for (int y = 130; y < 170; ++y)
        for (int x = 180; x < 220; ++x) blue += At(img, x, y) == clBlue;
    EXPECT_GT(blue, 10);
    c.ClearEventLabels();
    EXPECT_EQ(Marked(Paint(), 0, 0, c.Width, c.Height), 0);
    DisplaySettings.EventLabelFontSize = size;
    DisplaySettings.EventLabelTextColor = colour;
}

TEST_F(Overlays, DistanceMeasurement) {
    c.StartDistanceMeasure(100, 100);
    c.UpdateDistanceMeasure(101, 100, 1, 90); // one pixel: nothing
    EXPECT_EQ(Marked(Paint(), 0, 0, c.Width, c.Height), 0);
    c.StartDistanceMeasure(100, 150);                 // pixel (100, 150)
    c.UpdateDistanceMeasure(300, 150, 200, 90);       // pixel (300, 150)
    QImage img = Paint();
    EXPECT_EQ(At(img, 100, 152), clRed);    // the dot at the start
    EXPECT_EQ(At(img, 130, 150), clBlue);   // the line
    EXPECT_EQ(At(img, 300, 143), clBlue);   // the cross at the end
    EXPECT_EQ(At(img, 200, 119), clYellow); // the label box 30 pixels above the middle
    int ring = 0;                           // the circle of radius 200 through the end
    for (int y = 248; y <= 252; ++y)
        for (int x = 271; x <= 275; ++x) ring += At(img, x, y) == clRed;
    EXPECT_GT(ring, 0);
    c.EndDistanceMeasure();
    EXPECT_EQ(Marked(Paint(), 0, 0, c.Width, c.Height), 0);
    c.UpdateDistanceMeasure(10, 10, 1, 1); // not measuring: ignored
    EXPECT_DOUBLE_EQ(c.MeasureEndX, 300);
    // A start far outside the client: the line is clipped, nothing overflows.
    c.StartDistanceMeasure(-4e9, 150);
    c.UpdateDistanceMeasure(200, 150, 4e9, 90);
    img = Paint();
    EXPECT_EQ(At(img, 100, 150), clBlue);
    EXPECT_EQ(c.RenderCount, 1);
}

// ---- The widget ----

// The widget repaints only what a change touched; what it shows after many such
// changes must be, pixel for pixel, a whole render of the same model.
TEST_F(Overlays, PartialRepaintsShowWhatAWholeRenderShows) {
    TTolvexCanvas w;
    w.resize(400, 300);
    w.show();
    auto settle = [] {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    settle();
    ASSERT_EQ(w.Width, 400);
    w.WorldSet(0, 300, 400, 0);
    const int bg = w.LayerOpen(QStringLiteral("Background"));
    for (int i = 0; i < 100; ++i) w.DrawLine(i * 4, 0, 400 - i * 4, 300, bg);
    const int track = w.LayerOpen(QStringLiteral("Track"));
    const int vessel = w.LayerOpen(QStringLiteral("Vessel"));
    // A thick vessel pen reaches well past the symbol's own box.
    w.SetLayerPenWidth(vessel, 12);
    w.Refresh();
    settle();
    const int renders = w.RenderCount;
    double x = 20, y = 150; // clear of the status box and the depth and speed boxes
    for (int tick = 0; tick < 150; ++tick) {
        // Mostly small steps inside the repaint margin; twice a jump (a fix after
        // an outage) that leaves the old symbol's pixels behind.
        const bool jump = tick == 100 || tick == 140;
        const double nx = x + 2.3 + (tick == 140 ? 10 : 0);
        const double ny = y + (tick / 30 % 2 ? -1.7 : 1.9) - (tick == 100 ? 40 : 0);
        w.CadClearShapes(vessel);
        w.DrawPolyline({{nx - 6, ny - 4}, {nx + 6, ny - 4}, {nx, ny + 9}}, vessel, true);
        w.DrawCircle(nx, ny, 3, vessel);
        if (!jump) w.DrawLine(x, y, nx, ny, track); // a jump breaks the track
        x = nx;
        y = ny;
        if (tick % 7 == 0) w.AddDepthLabel(x, y - 10, 3.5 + tick * 0.37);
        if (tick % 40 == 0) w.AddEventLabel(x + 5, y + 15, tick / 40 + 1);
        w.SetCurrentDepth(tick % 3 ? 12.34 : 123.4, tick % 2 ? 0.0 : 11.5, tick % 50 < 45);
        w.SetCurrentSpeed(tick % 5 * 2.5, true);
        GGAOverlayText = std::string(size_t(10 + tick % 30), 'G');
        if (tick == 20) w.StartDistanceMeasure(x, y);
        if (tick > 20 && tick < 120) w.UpdateDistanceMeasure(x, y, tick * 1.5, tick % 360);
        if (tick == 120) w.EndDistanceMeasure();
        w.RequestPaint(); // as the map tick asks for its paint
        settle();
    }
    EXPECT_EQ(w.RenderCount, renders + 1); // the vessel layer's first clear takes it off the cached plan
    const QImage shown = w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    QImage whole(400, 300, QImage::Format_RGB32);
    w.Dirty = true;
    {
        QPainter p(&whole);
        w.Paint(p);
    }
    ASSERT_EQ(shown.size(), whole.size());
    EXPECT_EQ(shown, whole);
}

// A shown control with every overlay up, its overlays' memo warm.
class WarmOverlays : public Overlays {
protected:
    void SetUp() override {
        Overlays::SetUp();
        savedSettings_ = DisplaySettings;
        w.resize(400, 300);
        w.show();
        Settle();
        w.WorldSet(0, 300, 400, 0);
        const int bg = w.LayerOpen(QStringLiteral("Background"));
        for (int i = 0; i < 40; ++i) w.DrawLine(i * 10, 0, 400 - i * 10, 300, bg);
        GGAOverlayText = "GPS | Spd: 0.0 kn";
        CurrentFixQuality = 1;
        w.SetCurrentDepth(12.34, 0, true);
        w.SetCurrentSpeed(5.5, true);
        w.StartDistanceMeasure(100, 150);
        w.UpdateDistanceMeasure(300, 150, 200, 90);
        w.AddDepthLabel(200, 200, 7.5);
        w.AddEventLabel(250, 100, 3);
        for (int i = 0; i < 3; ++i) { // the same overlays flushed again and again
            w.RequestPaint();
            Settle();
        }
    }
    void TearDown() override {
        DisplaySettings = savedSettings_;
        Overlays::TearDown();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    QImage Shown() {
        return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage Whole() {
        QImage whole(w.Width, w.Height, QImage::Format_RGB32);
        QPainter p(&whole);
        w.Paint(p);
        return whole;
    }
    TTolvexCanvas w;

private:
    TDisplaySettings savedSettings_;
};

// Any change to how an overlay looks, once its memo is warm, is repainted in the
// flush after it: the screen equals a whole paint. Several cases change only a
// text, a colour or a font with every coordinate kept, which the memo must see.
TEST_F(WarmOverlays, ChangedOverlaysAreRepainted) {
    struct Case {
        const char* what;
        std::function<void(TTolvexCanvas&)> change;
    } cases[] = {
        {"status text of the same width", [](TTolvexCanvas&) { GGAOverlayText = "GPS | Spd: 9.9 kn"; }},
        {"status colour", [](TTolvexCanvas&) { CurrentFixQuality = 4; }},
        {"status corner", [](TTolvexCanvas& c) { c.ToggleGGAOverlayPosition(); }},
        {"depth's last digit", [](TTolvexCanvas& c) { c.SetCurrentDepth(12.35, 0, true); }},
        {"depth colour", [](TTolvexCanvas&) { DisplaySettings.OverlayDepthColor = clRed; }},
        {"speed colour", [](TTolvexCanvas&) { DisplaySettings.OverlaySpeedColor = clGreen; }},
        {"box font size", [](TTolvexCanvas&) { DisplaySettings.OverlayFontSize = 28; }},
        {"box corner", [](TTolvexCanvas& c) { c.ToggleDepthSpeedDisplayMode(); }},
        {"distance text only", [](TTolvexCanvas& c) { c.UpdateDistanceMeasure(300, 150, 201, 90); }},
        {"distance back as it was", [](TTolvexCanvas& c) { c.UpdateDistanceMeasure(300, 150, 200, 90); }},
        {"event label size", [](TTolvexCanvas&) { DisplaySettings.EventLabelFontSize = 12; }},
        {"background colour", [](TTolvexCanvas& c) { c.SetBackColor(clSilver); }},
    };
    ASSERT_EQ(Shown(), Whole());
    for (const Case& k : cases) {
        k.change(w);
        w.RequestPaint(); // as the map tick asks for its paint after setting the status values
        Settle();
        EXPECT_EQ(Shown(), Whole()) << k.what;
    }
}

// A paint of a few pixels draws there what a whole paint draws, whether the
// pixels meet an overlay's box or lie just beside it; an overlay changed since
// the last flush (its values set without a request to paint) is drawn where it
// is now, not left out by the box it had.
TEST_F(WarmOverlays, PartialPaintsMatchAWholePaint) {
    int l, t, r, b, lx, ly;
    ASSERT_TRUE(w.GGAOverlayRect(l, t, r, b));
    ASSERT_TRUE(w.WorldToScreen(250, 100, lx, ly)); // the event label's middle
    struct Case {
        const char* what;
        std::function<void(TTolvexCanvas&)> change;
        QRect pixels;
    } cases[] = {
        {"across the status box's edge", nullptr, QRect(r - 5, t + 5, 30, 10)},
        {"beside the status box", nullptr, QRect(r + 5, t, 30, 10)},
        {"inside the depth box", nullptr, QRect(20, 260, 20, 20)},
        {"on a label", nullptr, QRect(lx - 3, ly - 3, 6, 6)},
        {"status box moved unannounced", [](TTolvexCanvas& c) { c.GGAOverlayPosition = 2; },
         QRect(340, 270, 40, 20)},
        {"status text changed unannounced", [](TTolvexCanvas&) { GGAOverlayText = "RTK | Spd: 1.0 kn"; },
         QRect(320, 270, 60, 20)},
    };
    for (const Case& k : cases) {
        if (k.change) k.change(w);
        w.repaint(k.pixels);
        EXPECT_EQ(Shown().copy(k.pixels), Whole().copy(k.pixels)) << k.what;
    }
}

TEST(CanvasWidget, ResizePaintAndEvents) {
    TTolvexCanvas w;
    EXPECT_EQ(w.Width, 400);
    EXPECT_EQ(w.objectName(), "fcad");
    w.resize(800, 400);
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Width, 800);
    EXPECT_EQ(w.Height, 400);
    EXPECT_DOUBLE_EQ(w.WorldRight - w.WorldLeft, 2 * (w.WorldTop - w.WorldBottom)); // aspect kept
    w.DrawLine(0, 0, 500, 500, 0);
    const QImage img = w.grab().toImage();
    EXPECT_GE(w.RenderCount, 1);
    EXPECT_FALSE(w.Dirty);
    EXPECT_FALSE(img.isNull());
    int clicks = 0;
    w.OnDblClick = [&](TTolvexCanvas* sender) {
        EXPECT_EQ(sender, &w);
        ++clicks;
    };
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(&w, &dbl);
    EXPECT_EQ(clicks, 1);
    w.OnDblClick = nullptr; // unassigned: skipped
    QApplication::sendEvent(&w, &dbl);
    w.InvalidateCount = 0; // each double click was also a press of the select tool
    w.Refresh();
    EXPECT_TRUE(w.Dirty);
    EXPECT_EQ(w.InvalidateCount, 1);
}

} // namespace
