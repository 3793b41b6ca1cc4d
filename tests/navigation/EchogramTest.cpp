// The echogram: the depth range and scale it chooses, and what it draws, read
// from the pixels of the picture.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "navigation/uCanvas.h"
#include "platform/IniFile.h"

#include <QImage>
#include <cmath>

namespace {

constexpr int kW = 388, kH = 147, kColumns = 50; // the window's client size and data width as shipped

const QRgb kBackground = qRgb(240, 248, 255), kWater = qRgb(100, 180, 255), kRed = qRgb(255, 0, 0),
           kYellow = qRgb(255, 255, 0), kBlack = qRgb(0, 0, 0), kGrey = qRgb(128, 128, 128);

// Grey scale-line pixels in a row, away from the labels and the depth box.
int GreyIn(const QImage& img, int y) {
    int n = 0;
    for (int x = 60; x < 300; ++x) n += img.pixel(x, y) == kGrey;
    return n;
}

struct History {
    double depths[kEchogramMaxColumns] = {};
    double rows[kEchogramMaxColumns] = {};
    QImage image{kW, kH, QImage::Format_RGB32};
    void Draw(double depth) { echogram::Draw(image, depths, rows, kColumns, depth, 0.0, 50.0); }
};

TEST(Echogram, RangeFollowsTheDataOnceThereAreFourDifferentDepths) {
    struct Case {
        std::vector<double> depths;
        double top, bottom;
    } cases[] = {
        {{12.3, 0, 0, 0, 0}, 0, 50},
        {{12.3, 13, 14, 0}, 0, 50},           // three depths
        {{12, 12, 12, 12}, 0, 50},            // no spread
        {{10.0, 10.1, 10.2, 10.0}, 9.7, 10.5}, // margin raised to 0.3
        {{5, 45, 20, 30, 0}, 1, 49},          // 10 % margin
        {{0.5, 20, 10, 5}, 0, 21.95},         // top not above the surface
    };
    for (const auto& k : cases) {
        auto r = echogram::DepthRange(k.depths.data(), static_cast<int>(k.depths.size()), 0.0, 50.0);
        EXPECT_NEAR(r.top, k.top, 1e-9) << k.depths[0] << " " << k.depths[1];
        EXPECT_NEAR(r.bottom, k.bottom, 1e-9) << k.depths[0] << " " << k.depths[1];
        EXPECT_NEAR(r.span, k.bottom - k.top, 1e-9);
    }
}

TEST(Echogram, ScaleStepsOfOneTwoTwoAndAHalfOrFive) {
    struct Case {
        double span, step;
        int decimals;
    } cases[] = {
        {50, 20, 0},
        {10.5 - 9.7, 0.2, 1}, // the rounding in the span must not push it to the next step
        {48, 20, 0},
        {10, 2.5, 0},
        {1, 0.25, 1},
        {0.2, 0.05, 2},
        {4, 1, 0},
        {30, 10, 0},
    };
    for (const auto& k : cases) {
        auto s = echogram::ScaleFor(k.span);
        EXPECT_NEAR(s.step, k.step, 1e-12) << k.span;
        EXPECT_EQ(s.decimals, k.decimals) << k.span;
    }
}

TEST(Echogram, DrawsWaterBottomScaleAndDepthBox) {
    History h;
    h.Draw(12.3);
    const QImage& img = h.image;
    // Fewer than four depths: 0 to 50 m over 147 rows, scale lines at 0, 20 and 40 m.
    EXPECT_EQ(h.rows[kColumns - 1], 36); // trunc(12.3 * 147 / 50)
    EXPECT_GT(GreyIn(img, 58), 20);
    EXPECT_GT(GreyIn(img, 117), 20);
    EXPECT_EQ(GreyIn(img, 30), 0);
    EXPECT_EQ(img.pixel(200, 30), kBackground);
    // The last column, 7.76 px wide from x 380: water down to a red bottom line.
    EXPECT_EQ(img.pixel(380, 20), kWater);
    EXPECT_EQ(img.pixel(387, 20), kWater);
    EXPECT_EQ(img.pixel(379, 20), kBackground);
    EXPECT_EQ(img.pixel(384, 36), kRed);
    EXPECT_EQ(img.pixel(384, 50), kBackground);
    // A marker from the depth down to the yellow box with the depth.
    EXPECT_EQ(img.pixel(348, 80), kBlack);
    EXPECT_EQ(img.pixel(384, 140), kYellow);
    EXPECT_EQ(img.pixel(311, 122), kYellow);
    int dark = 0; // the depth text in the box
    for (int y = 122; y < 145; ++y)
        for (int x = 312; x < 385; ++x) dark += qGray(img.pixel(x, y)) < 100;
    EXPECT_GT(dark, 20);
}

TEST(Echogram, NarrowDepthsGetAFineScale) {
    History h;
    h.depths[kColumns - 3] = 10.0;
    h.depths[kColumns - 2] = 10.1;
    h.depths[kColumns - 1] = 10.2;
    h.Draw(10.0);
    // 9.7 to 10.5 m in steps of 0.2 m: lines at 9.8, 10.0, 10.2 and 10.4 m.
    for (int y : {18, 55, 91, 128}) EXPECT_GT(GreyIn(h.image, y), 20) << y;
    for (int y : {9, 101, 140}) EXPECT_EQ(GreyIn(h.image, y), 0) << y;
    EXPECT_EQ(h.rows[kColumns - 2], 91); // 10.2 m
    // The trace joins the neighbouring depths in black.
    EXPECT_EQ(h.rows[kColumns - 3], 73); // 10.1 m
    EXPECT_EQ(h.image.pixel(368, 73), kBlack); // where the segments meet, mid-column 47
}

TEST(Echogram, NoBottomLeavesItsColumnEmptyAndBreaksTheTrace) {
    History h;
    h.depths[kColumns - 4] = 12;
    h.depths[kColumns - 3] = 0;
    h.depths[kColumns - 2] = 12;
    h.depths[kColumns - 1] = 12;
    h.Draw(0); // the latest sounding found no bottom either
    // Columns 45 (x 349-355), 46 (356-363, empty), 47 (364-371), 48, 49 (empty).
    EXPECT_EQ(h.image.pixel(352, 20), kWater);
    EXPECT_EQ(h.image.pixel(360, 20), kBackground);
    EXPECT_EQ(h.image.pixel(360, 35), kBackground) << "no trace across the gap";
    EXPECT_EQ(h.image.pixel(368, 20), kWater);
    EXPECT_EQ(h.image.pixel(384, 20), kBackground);
    EXPECT_EQ(h.image.pixel(384, 140), kBackground) << "no depth box without a depth";
    EXPECT_EQ(h.rows[kColumns - 4], 0);
}

TEST(Echogram, TheWindowClampsItsDataWidthToTheHistory) {
    testing_support::TempHome home;
    {
        platform::IniFile ini;
        ini.WriteInteger("ECHOGRAM", "DataWidth", 500);
    }
    TfWaterfal w; // takes itself out of fWaterfal when it goes
    fWaterfal = &w;
    w.show();
    ASSERT_EQ(w.DataWidth, 500);
    DrawEchogram(7.0, 0.0, 50.0, w.DataWidth);
    EXPECT_EQ(EchogramDepths[kEchogramMaxColumns - 1], 7.0);
    EXPECT_EQ(w.Picture.size(), w.size());
    // A width below one column: one column over the whole window.
    DrawEchogram(25.0, 0.0, 50.0, 0);
    EXPECT_EQ(EchogramDepths[0], 25.0);
    EXPECT_EQ(w.Picture.pixel(0, 30), kWater);
    EXPECT_EQ(w.Picture.pixel(200, 30), kWater);
    EXPECT_EQ(w.Picture.pixel(w.width() - 1, 30), kWater);
}

} // namespace
