// The canvas's point-file loader: grid detection against GDAL's reading of the
// same grids, the depth colours, the line rules, and files that must not hang or
// flood the loader.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <regex>
#include <sys/stat.h>

#include "TestSupport.h"
#include "canvas/CanvasModel.h"
#include "formats/XYZLoad.h"

using testing_support::ReadAll;
using testing_support::WriteAll;

namespace {

std::string Fixture(const std::string& name) { return std::string(QUARNEL_FIXTURES) + "/formats/" + name; }

std::string Lines(const std::vector<std::array<double, 3>>& pts) {
    std::string s;
    char buf[128];
    for (const auto& p : pts) {
        std::snprintf(buf, sizeof buf, "%.6f %.6f %.6f\n", p[0], p[1], p[2]);
        s += buf;
    }
    return s;
}

std::vector<TKShape*> Live(TCanvasModel& c) {
    std::vector<TKShape*> out;
    for (TKShape* s : c.Shapes())
        if (s) out.push_back(s);
    return out;
}

// Sixty points on one row 10 m apart except the listed ones, which sit 1005 m
// further along, and the last one, one metre up. The first regularity rows take
// 108 x samples and no y sample; each listed point spoils the pairs it forms
// with rows 0 to 11: point 12 nine, 13 eight, 17 four, 20 one.
std::string Spoilt(std::initializer_list<int> outliers) {
    std::vector<std::array<double, 3>> pts;
    for (int i = 0; i < 60; ++i) {
        double x = 10.0 * i;
        for (int o : outliers)
            if (o == i) x += 1005;
        pts.push_back({x, i == 59 ? 1.0 : 0.0, double(i)});
    }
    return Lines(pts);
}

TEST(XYZLoad, GridDetection) {
    QTemporaryDir dir;
    std::vector<std::array<double, 3>> twoByFive, scattered, oneLine;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 5; ++i) twoByFive.push_back({100.0 + 5 * i, 200.0 + 5 * j, 3});
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1000);
    for (int i = 0; i < 500; ++i) scattered.push_back({u(rng), u(rng), u(rng) / 100});
    for (int i = 0; i < 40; ++i) oneLine.push_back({7, 5.0 * i, 1});
    struct Case {
        const char* name;
        std::string text;
        bool cells;
        double sx, sy;
    };
    const Case cases[] = {
        {"10 points, 2 rows of 5", Lines(twoByFive), false, 0, 0},
        {"12 points, 3 rows of 4", ReadAll(Fixture("grid_5x5.xyz")), true, 5, 5},
        {"5 m by 2 m", ReadAll(Fixture("grid_5x2.xyz")), true, 5, 2},
        {"80 percent whole", Spoilt({12, 13, 17}), true, 10, 1},  // 87 of 108
        {"79 percent whole", Spoilt({12, 13, 17, 20}), false, 0, 0}, // 86 of 108
        {"scattered", Lines(scattered), false, 0, 0},
        {"one survey line", Lines(oneLine), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path().toStdString() + "/p.xyz";
        WriteAll(path, c.text);
        TCanvasModel canvas;
        const int layer = canvas.LayerOpen("Soundings");
        canvas.Dirty = false;
        const int firstId = canvas.NextShapeId;
        ASSERT_TRUE(XYZLoad(canvas, path, layer, 0, 0));
        EXPECT_TRUE(canvas.Dirty);
        const auto shapes = Live(canvas);
        ASSERT_FALSE(shapes.empty());
        EXPECT_EQ(canvas.NextShapeId, firstId + int(shapes.size()));
        for (size_t i = 0; i < shapes.size(); ++i) {
            TKShape* s = shapes[i];
            EXPECT_EQ(s->Id, firstId + int(i));
            EXPECT_EQ(s->Layer, layer);
            EXPECT_EQ(s->PenWidth, 0);
            if (c.cells) {
                auto* r = dynamic_cast<TKRectangle*>(s);
                ASSERT_NE(r, nullptr);
                EXPECT_EQ(r->Type, stRectangle);
                EXPECT_NEAR(r->X2 - r->X1, c.sx, 1e-6);
                EXPECT_NEAR(r->Y2 - r->Y1, c.sy, 1e-6);
                EXPECT_EQ(r->BrushStyle, bsSolid);
                EXPECT_EQ(r->BrushFg, r->PenFg);
                EXPECT_FALSE(r->Rounded);
            } else {
                auto* p = dynamic_cast<TKPoint*>(s);
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(p->Type, stPoint);
                EXPECT_EQ(p->PointSize, 1);
            }
        }
    }
}

// GDAL reads the same grid files: its pixel size is our cell, its corners the
// outer edges of our cells, its z minimum red and its maximum pure blue.
TEST(XYZLoad, CellsMatchGdal) {
    for (const char* name : {"grid_5x5", "grid_5x2"}) {
        SCOPED_TRACE(name);
        const std::string info = ReadAll(Fixture(std::string(name) + ".gdalinfo.txt"));
        std::smatch m;
        auto pair = [&](const std::string& label) {
            const std::regex re(label + " *\\( *(-?[0-9.]+), *(-?[0-9.]+)\\)");
            EXPECT_TRUE(std::regex_search(info, m, re)) << label;
            return std::make_pair(std::stod(m[1]), std::stod(m[2]));
        };
        const auto pixel = pair("Pixel Size = ");
        const auto upperLeft = pair("Upper Left");
        const auto lowerRight = pair("Lower Right");
        ASSERT_TRUE(std::regex_search(info, m, std::regex("Minimum=(-?[0-9.]+), Maximum=(-?[0-9.]+)")));
        const double zMin = std::stod(m[1]), zMax = std::stod(m[2]);

        TCanvasModel canvas;
        ASSERT_TRUE(XYZLoad(canvas, Fixture(std::string(name) + ".xyz"), 0, 0, 0));
        double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
        int reds = 0, blues = 0;
        for (TKShape* s : Live(canvas)) {
            auto* r = dynamic_cast<TKRectangle*>(s);
            ASSERT_NE(r, nullptr);
            EXPECT_NEAR(r->X2 - r->X1, pixel.first, 1e-9);
            EXPECT_NEAR(r->Y2 - r->Y1, -pixel.second, 1e-9);
            x0 = std::min(x0, r->XMin), y0 = std::min(y0, r->YMin);
            x1 = std::max(x1, r->XMax), y1 = std::max(y1, r->YMax);
            if (r->Z == zMin) {
                EXPECT_EQ(r->BrushFg, 0x0000FF);
                ++reds;
            }
            if (r->Z == zMax) {
                EXPECT_EQ(r->BrushFg, 0xFF0000);
                ++blues;
            }
        }
        EXPECT_EQ(reds, 1);
        EXPECT_EQ(blues, 1);
        EXPECT_NEAR(x0, upperLeft.first, 1e-6);
        EXPECT_NEAR(y1, upperLeft.second, 1e-6);
        EXPECT_NEAR(x1, lowerRight.first, 1e-6);
        EXPECT_NEAR(y0, lowerRight.second, 1e-6);
        // The view is fitted to the cells.
        EXPECT_LE(canvas.WorldLeft, x0);
        EXPECT_GE(canvas.WorldRight, x1);
        EXPECT_LE(canvas.WorldBottom, y0);
        EXPECT_GE(canvas.WorldTop, y1);
    }
}

TEST(XYZLoad, DepthColours) {
    struct Case {
        double z, lo, hi;
        TColor colour;
    };
    const Case cases[] = {
        {2, 2, 10, 0x0000FF},   // red
        {4, 2, 10, 0x00FFFF},   // yellow
        {6, 2, 10, 0x00FF00},   // green
        {8, 2, 10, 0xFFFF00},   // cyan
        {10, 2, 10, 0xFF0000},  // blue
        {3.04, 2, 10, 0x0084FF}, // t = 0.13: green 132.6 truncated
        {-5, 2, 10, 0x0000FF},
        {50, 2, 10, 0xFF0000},
        {NAN, 2, 10, 0x0000FF},
        {5, 5, 5, 0x0000FF},    // no range: counts as 1
        {5.5, 5, 4, 0x00FF00},  // inverted: range 1, t = 0.5
        {7, 5, 5, 0xFF0000},
    };
    for (const Case& c : cases) EXPECT_EQ(DepthToColor(c.z, c.lo, c.hi), c.colour) << c.z << " " << c.lo << " " << c.hi;

    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/d.xyz";
    WriteAll(path, "0 0 2\n10 0 4\n20 0 6\n30 0 8\n40 0 10\n");
    TCanvasModel canvas;
    ASSERT_TRUE(XYZLoad(canvas, path, 0, 0, 0));
    std::vector<TColor> got;
    for (TKShape* s : Live(canvas)) got.push_back(s->PenFg);
    EXPECT_EQ(got, (std::vector<TColor>{0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000}));

    // A caller's range: values beyond it take the end colours.
    TCanvasModel ranged;
    ASSERT_TRUE(XYZLoad(ranged, path, 0, 4, 8));
    got.clear();
    for (TKShape* s : Live(ranged)) got.push_back(s->PenFg);
    EXPECT_EQ(got, (std::vector<TColor>{0x0000FF, 0x0000FF, 0x00FF00, 0xFF0000, 0xFF0000}));

    WriteAll(path, "0 0 7\n10 0 7\n20 0 7\n");
    TCanvasModel flat;
    ASSERT_TRUE(XYZLoad(flat, path, 0, 0, 0));
    for (TKShape* s : Live(flat)) EXPECT_EQ(s->PenFg, 0x0000FF);
}

// The loader's own line rules, which are not the import's: leading white space
// is allowed, "," is a blank and the first three values are x, y and z; a
// byte-order mark does not cost the first point.
TEST(XYZLoad, LineRules) {
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/l.txt";
    WriteAll(path,
             "\xEF\xBB\xBF"
             "1,2,3\r\n"
             "1 2 3\n"
             "  \t1\t2\t3 metres\n"
             "\t 1 2 3\n"
             "+1 2 3e0,more,values\n"
             "0 0 7\n"
             "# 9 9 9\n"
             "; 9 9 9\n"
             "\n"
             "9 9\n"
             "depth 9 9 9\n"
             "nan 9 9\n"
             "9 inf 9\n"
             "9 9 1e999\n"
             "9 9 -1e999\n"
             "9,5 9,5 9,5\n" // a comma is a blank: 9, 5 and 9
             "7 1 2 3\n"     // x, y and z come first
             "4 5 6");        // no line end
    TCanvasModel canvas;
    const int layer = canvas.LayerOpen("P");
    ASSERT_TRUE(XYZLoad(canvas, path, layer, 0, 0));
    std::vector<std::array<double, 3>> got;
    for (TKShape* s : Live(canvas)) {
        auto* p = dynamic_cast<TKPoint*>(s);
        ASSERT_NE(p, nullptr);
        got.push_back({p->X, p->Y, p->Z});
    }
    const std::vector<std::array<double, 3>> want = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3},
                                                     {0, 0, 7}, {9, 5, 9}, {7, 1, 2}, {4, 5, 6}};
    EXPECT_EQ(got, want);

    // The same lines as the import reads them (its table is in the import's tests).
    using formats::PointLineRules;
    EXPECT_FALSE(formats::ReadPointLine("  \t1\t2\t3 metres", PointLineRules::Import));
    const auto comma = formats::ReadPointLine("9,5 9,5 9,5", PointLineRules::Import);
    ASSERT_TRUE(comma);
    EXPECT_EQ((std::array<double, 3>{comma->X, comma->Y, comma->Z}), (std::array<double, 3>{5, 9, 5}));
    const auto numbered = formats::ReadPointLine("7 1 2 3", PointLineRules::Import);
    ASSERT_TRUE(numbered);
    EXPECT_EQ((std::array<double, 3>{numbered->X, numbered->Y, numbered->Z}), (std::array<double, 3>{1, 2, 3}));
}

// Files from other people: none may hang the loader, take unbounded memory or
// leave shapes that are never drawn.
TEST(XYZLoad, HostileFiles) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    TCanvasModel canvas;
    canvas.Dirty = false;

    const std::string fifo = root + "/pipe.xyz";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(XYZLoad(canvas, fifo, 0, 0, 0));
    EXPECT_FALSE(XYZLoad(canvas, "/dev/zero", 0, 0, 0));
    EXPECT_FALSE(XYZLoad(canvas, root, 0, 0, 0));
    EXPECT_FALSE(XYZLoad(canvas, root + "/missing.xyz", 0, 0, 0));
    const std::string junk = root + "/junk.xyz";
    WriteAll(junk, "nan nan nan\ninf 1 2\n1e999 1 1\nx y z\n");
    EXPECT_FALSE(XYZLoad(canvas, junk, 0, 0, 0));
    EXPECT_EQ(canvas.LiveShapeCount(), 0);
    EXPECT_FALSE(canvas.Dirty);

    // A 100 MB line of digits between two good lines is skipped whole.
    const std::string big = root + "/big.xyz";
    {
        std::ofstream f(big, std::ios::binary);
        f << "1 2 3\n";
        const std::string block(1 << 20, '7');
        for (int i = 0; i < 100; ++i) f << block;
        f << " 8 9\n4 5 6\n";
    }
    ASSERT_TRUE(XYZLoad(canvas, big, 0, 0, 0));
    ASSERT_EQ(canvas.LiveShapeCount(), 2);

    // The caller's layer id as it is given, also one that no layer has yet; no
    // layer is opened for it.
    TCanvasModel other;
    other.LayerOpen("Soundings");
    const size_t layers = other.Layers().size();
    ASSERT_TRUE(XYZLoad(other, big, 42, 0, 0));
    for (TKShape* s : Live(other)) EXPECT_EQ(s->Layer, 42);
    EXPECT_EQ(other.Layers().size(), layers);
}

} // namespace
