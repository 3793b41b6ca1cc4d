// The layout file: what the writer puts in it, the round trip through it, the
// stream that independent zlib tools make and read, merging by layer name, and
// files that are damaged, cut short or hostile.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "canvas/CanvasModel.h"
#include "formats/LayoutFile.h"
#include "platform/Clock.h"

using testing_support::ReadAll;
using testing_support::TempHome;
using testing_support::WriteAll;

namespace {

// A line "<key> <n> kB" of /proc/self/status, in kB; 0 when it is not there.
long StatusKb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return 0;
}

// Sets the peak of the process's resident memory (VmHWM) to what is resident now.
bool ResetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    return !clear.fail();
}

std::string D(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Every field the file keeps, as one line; new shape ids are left out.
std::string Describe(const TKShape* s) {
    std::string d;
    auto pen = [&] {
        return " L" + std::to_string(s->Layer) + " c" + std::to_string(s->PenFg) + " w" + std::to_string(s->PenWidth);
    };
    if (auto* l = dynamic_cast<const TKLine*>(s)) {
        d = "LINE " + D(l->X1) + " " + D(l->Y1) + " " + D(l->X2) + " " + D(l->Y2);
    } else if (auto* c = dynamic_cast<const TKCircle*>(s)) {
        d = "CIRCLE " + D(c->CX) + " " + D(c->CY) + " " + D(c->Radius);
    } else if (auto* p = dynamic_cast<const TKPoint*>(s)) {
        d = "POINT " + D(p->X) + " " + D(p->Y) + " z" + D(p->Z) + " size" + std::to_string(p->PointSize);
    } else if (auto* t = dynamic_cast<const TKText*>(s)) {
        d = "TEXT " + D(t->X) + " " + D(t->Y) + " font" + std::to_string(t->FontIndex) + " h" + D(t->Height) + " a" +
            D(t->Angle) + " b" + std::to_string(t->Bold) + " i" + std::to_string(t->Italic) + " " +
            t->FontName.toStdString() + " '" + t->Caption.toStdString() + "'";
    } else if (auto* pl = dynamic_cast<const TKPolyline*>(s)) {
        d = "POLY" + std::to_string(pl->Type) + " closed" + std::to_string(pl->Closed);
        for (const TPointF& v : pl->Vertices) d += " " + D(v.X) + "," + D(v.Y);
    } else if (auto* r = dynamic_cast<const TKRectangle*>(s)) {
        d = "RECTANGLE " + D(r->X1) + " " + D(r->Y1) + " " + D(r->X2) + " " + D(r->Y2) + " brush" +
            std::to_string(r->BrushFg) + "/" + std::to_string(r->BrushStyle) + " z" + D(r->Z) + " round" +
            std::to_string(r->Rounded) + "/" + D(r->CornerRadius);
    } else if (auto* e = dynamic_cast<const TKEllipse*>(s)) {
        d = "ELLIPSE" + std::to_string(e->Type) + " " + D(e->X1) + " " + D(e->Y1) + " " + D(e->X2) + " " + D(e->Y2);
    } else if (auto* a = dynamic_cast<const TKArc*>(s)) {
        d = "ARC " + D(a->X1) + " " + D(a->Y1) + " " + D(a->X2) + " " + D(a->Y2) + " " + D(a->X3) + " " + D(a->Y3);
    }
    return d + pen() + (s->Visible ? "" : " hidden");
}

std::vector<std::string> Describe(TCanvasModel& c) {
    std::vector<std::string> out;
    for (const TKShape* s : c.Shapes()) out.push_back(Describe(s));
    return out;
}

std::vector<std::string> LayerNames(const TCanvasModel& c) {
    std::vector<std::string> out;
    for (const TKLayer* l : c.Layers()) out.push_back(std::to_string(l->Id) + ":" + l->Name.toStdString());
    return out;
}

template <class T>
T* Shape(TCanvasModel& c, int id) {
    return dynamic_cast<T*>(c.FindShape(id));
}

const platform::DateTime kWhen{2026, 1, 15, 9, 30, 5, 45};

// What the canvas looks like written now, header and all.
std::string Canonical(TCanvasModel& c) { return layoutfile::RecordText(c, kWhen); }

// Runs a shell pipeline and gives its standard output.
std::string Shell(const std::string& command) {
    QProcess p;
    p.start("/bin/sh", {"-c", QString::fromStdString(command)});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << command << ": " << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

// A plan with every record kind on four layers, northings of 4.5e6 m with millimetres.
struct RoundTripRow {
    const char* what;
    std::function<void(TCanvasModel&)> make;
    const char* expected; // after the reload; nullptr: not in the file
};

const std::vector<RoundTripRow>& RoundTripRows() {
    static const std::vector<RoundTripRow> rows = {
        {"line with its own pen",
         [](TCanvasModel& c) {
             int id = c.DrawLine(500000.001, 4500000.123, 500010.5, 4500020.789, 3);
             c.SetShapePenFg(id, 255);
             c.SetShapePenWidth(id, 2);
         },
         "LINE 500000.001 4500000.123 500010.5 4500020.789 L3 c255 w2"},
        {"black line of width 5 takes its layer's pen again",
         [](TCanvasModel& c) {
             int id = c.DrawLine(1, 2, 3, 4, 1);
             c.SetShapePenFg(id, 0);
             c.SetShapePenWidth(id, 5);
         },
         "LINE 1 2 3 4 L1 c0 w1"},
        {"system colour with the high bit set",
         [](TCanvasModel& c) { c.SetShapePenFg(c.DrawLine(-1.5, -2.25, 7, 8, 0), int32_t(0x80000005u)); },
         "LINE -1.5 -2.25 7 8 L0 c-2147483643 w1"},
        {"circle",
         [](TCanvasModel& c) {
             int id = c.DrawCircle(500100.25, 4500100.125, 12.5, 3);
             c.SetShapePenFg(id, 0x00FF00);
             c.SetShapePenWidth(id, 3);
         },
         "CIRCLE 500100.25 4500100.125 12.5 L3 c65280 w3"},
        {"black point keeps its width and z",
         [](TCanvasModel& c) {
             auto* p = Shape<TKPoint>(c, c.DrawPoint(500001.002, 4500001.004, 2));
             p->Z = -23.456;
             p->PenWidth = 4;
             p->PointSize = 7;
         },
         "POINT 500001.002 4500001.004 z-23.456 size3 L2 c0 w4"},
        {"bold turned text with blanks",
         [](TCanvasModel& c) {
             int id = c.TextAdd(3, "  Event 12  ", 500002.5, 4500002.75, -1);
             c.SetShapePenFg(id, 0x0000FF);
             auto* t = Shape<TKText>(c, id);
             t->Height = 2.5;
             t->Angle = 45;
             t->Bold = true;
             t->FontName = "Courier";
         },
         "TEXT 500002.5 4500002.75 font-1 h2.5 a45 b1 i0 Courier '  Event 12  ' L3 c255 w1"},
        {"empty italic text from the font table",
         [](TCanvasModel& c) {
             int id = c.TextAdd(3, "", 500003, 4500003, 0);
             c.SetShapePenFg(id, 0x808080);
             Shape<TKText>(c, id)->Italic = true;
         },
         "TEXT 500003 4500003 font0 h10 a0 b0 i1 Arial '' L3 c8421504 w1"},
        {"line feed in a text and a font name with blanks",
         [](TCanvasModel& c) {
             int id = c.TextAdd(3, "a\nLINE 1 2 3 4 0 255 1\r", 1, 2, -1);
             Shape<TKText>(c, id)->FontName = "Times New Roman";
         },
         "TEXT 1 2 font-1 h10 a0 b0 i0 Arial 'a LINE 1 2 3 4 0 255 1 ' L3 c0 w1"},
        {"open polyline",
         [](TCanvasModel& c) {
             int id = c.DrawPolyline({{500000.001, 4500000.002}, {500001.003, 4500001.004}, {10000000, -0.5}}, 3, false);
             c.SetShapePenFg(id, 0xFF00FF);
             c.SetShapePenWidth(id, 2);
         },
         "POLY5 closed0 500000.001,4500000.002 500001.003,4500001.004 1e+07,-0.5 L3 c16711935 w2"},
        {"polygon",
         [](TCanvasModel& c) { c.SetShapePenFg(c.DrawPolyline({{0, 0}, {1, 0}, {1, 1}}, 3, true), 0x00FF00); },
         "POLY6 closed1 0,0 1,0 1,1 L3 c65280 w1"},
        {"type 6 with the closed flag clear comes back open",
         [](TCanvasModel& c) {
             int id = c.DrawPolyline({{0, 0}, {2, 2}}, 3, true);
             Shape<TKPolyline>(c, id)->Closed = false;
             c.SetShapePenFg(id, 1);
         },
         "POLY5 closed0 0,0 2,2 L3 c1 w1"},
        {"closed spline comes back open",
         [](TCanvasModel& c) {
             int id = c.DrawPolyline({{0, 0}, {3, 1}, {4, 4}}, 3, true);
             Shape<TKPolyline>(c, id)->Type = stSpline;
             c.SetShapePenFg(id, 2);
         },
         "POLY8 closed0 0,0 3,1 4,4 L3 c2 w1"},
        {"three-point arc polyline",
         [](TCanvasModel& c) {
             int id = c.DrawPolyline({{0, 0}, {1, 1}, {2, 0}}, 3, false);
             Shape<TKPolyline>(c, id)->Type = stArc3P;
             c.SetShapePenFg(id, 3);
         },
         "POLY10 closed0 0,0 1,1 2,0 L3 c3 w1"},
        {"filled rectangle keeps a black pen of width 3 and its z",
         [](TCanvasModel& c) {
             int id = c.DrawRectangle(500010.001, 4500010.002, 500020.003, 4500030.004, 3);
             auto* r = Shape<TKRectangle>(c, id);
             r->BrushFg = 0x00FFFF;
             r->BrushStyle = bsSolid;
             r->Z = 12.345;
             r->PenWidth = 3;
             r->Rounded = true;
             r->CornerRadius = 4;
         },
         "RECTANGLE 500010.001 4500010.002 500020.003 4500030.004 brush65535/0 z12.345 round0/10 L3 c0 w3"},
        {"ellipse of type 4 comes back as type 20",
         [](TCanvasModel& c) {
             int id = c.DrawTwoPointEllipse(1, 2, 5, 8, 3);
             Shape<TKEllipse>(c, id)->Type = stEllipseLayout;
             c.SetShapePenFg(id, 0x112233);
             c.SetShapePenWidth(id, 2);
         },
         "ELLIPSE20 1 2 5 8 L3 c1122867 w2"},
        {"black ellipse takes the reader's pen",
         [](TCanvasModel& c) { c.SetShapePenWidth(c.DrawTwoPointEllipse(-5, -6, 7, 8, 2), 4); },
         "ELLIPSE20 -5 -6 7 8 L2 c0 w1"},
        {"arc shape is not kept", [](TCanvasModel& c) { c.DrawThreePointArc(0, 0, 1, 1, 2, 0, 3); }, nullptr},
        {"hidden line is kept, visible again",
         [](TCanvasModel& c) {
             int id = c.DrawLine(9, 9, 10, 10, 2);
             c.FindShape(id)->Visible = false;
             c.SetShapePenFg(id, 7);
         },
         "LINE 9 9 10 10 L2 c7 w1"},
    };
    return rows;
}

void MakeRoundTripPlan(TCanvasModel& c) {
    c.LayerOpen("Tolvex Grid");
    c.LayerOpen("~~Tolvex Vessel");
    c.LayerOpen("survey lines");
    c.LayerOpen("empty layer");
    c.SetLayerPenFg(1, 0x123456);
    c.SetLayerPenWidth(1, 3);
    c.WorldLeft = 499000.5;
    c.WorldRight = 501000.25;
    c.WorldBottom = 4499000.125;
    c.WorldTop = 4501000.75;
    for (const auto& row : RoundTripRows()) row.make(c);
}

TEST(LayoutRoundTrip, EveryRecordKindComesBackOnItsLayer) {
    TempHome home;
    TCanvasModel a;
    MakeRoundTripPlan(a);
    const std::string path = home.Path("plan.qjd");
    ASSERT_TRUE(CadSave(a, QString::fromStdString(path)));

    TCanvasModel b; // something to be replaced
    b.LayerOpen("old layer");
    b.DrawLine(0, 0, 1, 1, 1);
    ASSERT_TRUE(CadLoad(b, QString::fromStdString(path), -1, -1, 0));

    EXPECT_EQ(LayerNames(b), (std::vector<std::string>{"0:Default", "1:Tolvex Grid", "2:~~Tolvex Vessel",
                                                        "3:survey lines", "4:empty layer"}));
    EXPECT_EQ(b.NextLayerId, 5);
    EXPECT_EQ(b.CurrentLayer, 4);
    EXPECT_EQ(b.WorldLeft, 499000.5);
    EXPECT_EQ(b.WorldRight, 501000.25);
    EXPECT_EQ(b.WorldBottom, 4499000.125);
    EXPECT_EQ(b.WorldTop, 4501000.75);
    std::vector<std::string> expected;
    for (const auto& row : RoundTripRows())
        if (row.expected) expected.push_back(row.expected);
    const std::vector<std::string> got = Describe(b);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "shape " << i;
    for (size_t i = 0; i < b.Shapes().size(); ++i) EXPECT_EQ(b.Shapes()[i]->Id, int(i + 1));
    EXPECT_EQ(b.NextShapeId, int(expected.size() + 1));
    EXPECT_TRUE(b.Dirty);
    EXPECT_GT(b.InvalidateCount, 0);

    // The same text stored uncompressed, without the magic, loads the same way.
    WriteAll(home.Path("plain.qjd"), Canonical(a));
    TCanvasModel p;
    ASSERT_TRUE(CadLoad(p, QString::fromStdString(home.Path("plain.qjd"))));
    EXPECT_EQ(Canonical(p), Canonical(b));
}

// The writer's text, line by line.
TEST(LayoutWriter, RecordText) {
    TCanvasModel c;
    EXPECT_EQ(layoutfile::RecordText(c, kWhen),
              "# Zewmark - QJD\n# Created on: 2026-01-15 09:30:05.04\n#\n"
              "WORLD 0.000000 1000.000000 0.000000 1000.000000\nLAYER Default\n");
    EXPECT_NE(layoutfile::RecordText(c, {2026, 12, 31, 23, 59, 59, 5}).find("2026-12-31 23:59:59.00\n"),
              std::string::npos);
    EXPECT_NE(layoutfile::RecordText(c, {987, 3, 4, 5, 6, 7, 999}).find("0987-03-04 05:06:07.99\n"),
              std::string::npos);

    c.WorldLeft = -2.5;
    c.WorldRight = 1e7;
    c.WorldBottom = -4e-7;
    c.WorldTop = 4.9e-7;
    c.LayerOpen("Tolvex Grid");
    c.LayerOpen("a\rb\tc");
    int t = c.TextAdd(1, "", 1, 2, -1);
    Shape<TKText>(c, t)->FontName = "";
    int p6 = c.DrawPolyline({{0, 0}, {1, 1}}, 1, true);
    Shape<TKPolyline>(c, p6)->Closed = false;
    int p5 = c.DrawPolyline({{0, 0}, {1, 1}}, 1, false);
    Shape<TKPolyline>(c, p5)->Closed = true;
    c.DrawThreePointArc(0, 0, 1, 1, 2, 0, 1);
    int e4 = c.DrawTwoPointEllipse(0, 0, 1, 1, 1);
    Shape<TKEllipse>(c, e4)->Type = stEllipseLayout;
    // Every field of a point differs from the others, so no two can trade places.
    auto* pt = Shape<TKPoint>(c, c.DrawPoint(3.5, -4.25, 2));
    pt->PenFg = 0x123456;
    pt->PenWidth = 4;
    pt->Z = -7.125;
    const std::string text = layoutfile::RecordText(c, kWhen);
    EXPECT_EQ(text.substr(text.find("WORLD")),
              "WORLD -2.500000 10000000.000000 0.000000 0.000000\n"
              "LAYER Default\nLAYER Tolvex Grid\nLAYER a b c\n"
              "TEXT 1.000000 2.000000 1 -1 0 10.000000 0.000000 0 0 0 \n"
              "POLYLINE 1 2 0 1\n0.000000 0.000000\n1.000000 1.000000\n"
              "POLYGON 1 2 0 1\n0.000000 0.000000\n1.000000 1.000000\n"
              "ELLIPSE 0.000000 0.000000 1.000000 1.000000 1 0 1\n"
              "POINT 3.500000 -4.250000 2 1193046 4 -7.125000\n");
}

// The save's copy is taken while the plan has holes where shapes were removed
// (the grid and the vessel are cleared before each save): it passes over them,
// keeps the draw order, and leaves the holes for the plan to close when it will.
// A copy made again into the same memory holds the plan as it is then, not
// what the memory held before.
TEST(LayoutWriter, TheCopyPassesOverRemovedShapesAndLeavesThePlanAsItIs) {
    TCanvasModel c;
    const int keep = c.LayerOpen("keep"), drop = c.LayerOpen("drop");
    for (int i = 0; i < 6; ++i) c.DrawLine(i, 0, i, 1, i % 2 ? drop : keep);
    c.DrawPolyline({{0, 0}, {1, 2}, {3, 4}}, keep, false);
    // Enough shapes above the removed ones that the clear leaves its holes.
    for (int i = 0; i < 100; ++i) c.DrawPoint(i, 8, keep);
    c.CadClearShapes(drop);
    const size_t slots = c.ShapeSlots().size();
    ASSERT_GT(slots, size_t(c.LiveShapeCount())) << "the clear closed its holes at once";

    layoutfile::Snapshot copy;
    layoutfile::TakeSnapshot(c, copy);
    EXPECT_EQ(c.ShapeSlots().size(), slots) << "the copy compacted the plan";
    std::string want = "LAYER keep\nLAYER drop\n"
                       "LINE 0.000000 0.000000 0.000000 1.000000 1 0 1\n"
                       "LINE 2.000000 0.000000 2.000000 1.000000 1 0 1\n"
                       "LINE 4.000000 0.000000 4.000000 1.000000 1 0 1\n"
                       "POLYLINE 1 3 0 1\n0.000000 0.000000\n1.000000 2.000000\n3.000000 4.000000\n";
    for (int i = 0; i < 100; ++i) want += "POINT " + std::to_string(i) + ".000000 8.000000 1 0 1 0.000000\n";
    const std::string text = layoutfile::RecordText(copy, kWhen);
    EXPECT_EQ(text.substr(text.find("LAYER keep")), want);
    c.Shapes(); // closes the holes
    EXPECT_EQ(Canonical(c), text);

    c.CadClearShapes(keep);
    c.DrawCircle(1, 2, 3, drop);
    layoutfile::TakeSnapshot(c, copy);
    const std::string again = layoutfile::RecordText(copy, kWhen);
    EXPECT_EQ(again.substr(again.find("LAYER keep")),
              "LAYER keep\nLAYER drop\nCIRCLE 1.000000 2.000000 3.000000 2 0 1\n");
}

// The stream is plain zlib at the default level: an independent inflater gives
// back our exact text.
TEST(LayoutWriter, ZlibFlateInflatesTheStreamToTheRecordText) {
    ASSERT_TRUE(testing_support::Installed("zlib-flate"));
    TempHome home;
    platform::FakeClock clock({2026, 1, 15, 9, 30, 5, 45});
    platform::ScopedClock scoped(&clock);
    TCanvasModel c;
    MakeRoundTripPlan(c);
    const std::string path = home.Path("z.qjd");
    ASSERT_TRUE(CadSave(c, QString::fromStdString(path)));
    const std::string bytes = ReadAll(path);
    ASSERT_GT(bytes.size(), 6u);
    EXPECT_EQ(bytes.substr(0, 4), "QJD1");
    EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 0x78);
    EXPECT_EQ(static_cast<unsigned char>(bytes[5]), 0x9C);
    EXPECT_EQ(Shell("tail -c +5 '" + path + "' | zlib-flate -uncompress"), Canonical(c));
}

// Files Python's zlib wrote (tests/tools/make_layout_fixtures.py): the
// same records compressed at level 9, stored plainly, and stored with CR LF.
TEST(LayoutReader, ReadsWhatPythonWrote) {
    const std::string dir = std::string(QUARNEL_FIXTURES) + "/formats/";
    TCanvasModel ref;
    ASSERT_TRUE(layoutfile::ApplyRecordText(ref, ReadAll(dir + "records.txt"), false));
    ASSERT_GT(ref.LiveShapeCount(), 5);
    for (const char* name : {"python_level9.qjd", "plain.qjd"}) {
        TCanvasModel c;
        EXPECT_TRUE(CadLoad(c, QString::fromStdString(dir + name))) << name;
        EXPECT_EQ(Canonical(c), Canonical(ref)) << name;
    }
    const std::string bytes = ReadAll(dir + "python_level9.qjd");
    EXPECT_EQ(static_cast<unsigned char>(bytes[5]), 0xDA);

    // With CR LF the numbers and layer names read the same; a text keeps its CR,
    // which the writer turns into a blank.
    TCanvasModel crlf;
    EXPECT_TRUE(CadLoad(crlf, QString::fromStdString(dir + "crlf.qjd")));
    std::string want = Canonical(ref), got = Canonical(crlf);
    size_t texts = 0;
    for (size_t at = want.find("\nTEXT "); at != std::string::npos; at = want.find("\nTEXT ", at + 1)) {
        want.insert(want.find('\n', at + 1), " ");
        ++texts;
    }
    EXPECT_GT(texts, 0u);
    EXPECT_EQ(got, want);
    for (const TKShape* s : crlf.Shapes())
        if (auto* t = dynamic_cast<const TKText*>(s)) EXPECT_TRUE(t->Caption.endsWith('\r'));
}

TEST(LayoutReader, BothModesPutEveryShapeOnTheLayerOfItsName) {
    TempHome home;
    // The file's layers: Default, vessel, a, " a " (read as a), b; a shape on
    // each, and two on layer ids the file never named.
    WriteAll(home.Path("m.qjd"),
             "LAYER Default\nLAYER ~~Tolvex Vessel\nLAYER a\nLAYER  a \nLAYER b\n"
             "LINE 0 0 1 1 2 255 1\n"           // a
             "POINT 5 5 4 255 1 0\n"             // b
             "POLYLINE 1 2 255 1\n0 0\n1 1\n"    // vessel
             "TEXT 1 1 0 -1 255 10 0 0 0 Arial on default\n"
             "RECTANGLE 0 0 1 1 9 255 1 0 1 0\n" // beyond the records
             "ELLIPSE 0 0 1 1 -1 255 1\n"
             "CIRCLE 0 0 1 3 255 1\n");          // " a "
    const std::vector<std::string> names = {"a", "b", "~~Tolvex Vessel", "Default", "Default", "Default", "a"};
    auto on = [](TCanvasModel& c) {
        std::vector<std::string> out;
        for (const TKShape* s : c.Shapes()) {
            const TKLayer* l = c.FindLayer(s->Layer);
            out.push_back(l ? l->Name.toStdString() : "no layer " + std::to_string(s->Layer));
        }
        return out;
    };

    TCanvasModel plan; // the same layers in another order, and more
    for (const char* n : {"b", "Tolvex Grid", "a", "~~Tolvex Vessel", "x", "y", "z", "w", "v", "u"}) plan.LayerOpen(n);
    plan.CurrentLayer = 1;
    const size_t layersBefore = plan.Layers().size();
    ASSERT_TRUE(CadLoad(plan, QString::fromStdString(home.Path("m.qjd")), -1, -1, 2));
    EXPECT_EQ(plan.Layers().size(), layersBefore);
    EXPECT_EQ(on(plan), names);

    // Replace mode, as the start-up reopens the last layout: a plan of other layers.
    ASSERT_TRUE(CadLoad(plan, QString::fromStdString(home.Path("m.qjd")), -1, -1, 0));
    EXPECT_EQ(LayerNames(plan), (std::vector<std::string>{"0:Default", "1:~~Tolvex Vessel", "2:a", "3:b"}));
    EXPECT_EQ(on(plan), names);
}

// A layout the Windows program wrote is in Windows-1254; this program writes UTF-8
// (tests/tools/make_layout_fixtures.py made both with Python's codecs).
TEST(LayoutReader, TurkishLettersFromEitherCodePage) {
    const std::string dir = std::string(QUARNEL_FIXTURES) + "/formats/";
    const QString turkish = QString::fromUtf8("\xC3\x96l\xC3\xA7\xC3\xBC \xC5\x9F\xC4\xB0\xC4\x9F"); // Ölçü şİğ
    for (const char* name : {"cp1254.qjd", "utf8.qjd"}) {
        SCOPED_TRACE(name);
        TCanvasModel c;
        ASSERT_TRUE(CadLoad(c, QString::fromStdString(dir + name)));
        ASSERT_EQ(c.Layers().size(), 3u);
        EXPECT_EQ(c.Layers()[1]->Name, turkish);
        EXPECT_EQ(c.Layers()[2]->Name, "Olcu sIg");
        ASSERT_EQ(c.Shapes().size(), 3u);
        EXPECT_EQ(c.Shapes()[0]->Layer, c.Layers()[1]->Id);
        EXPECT_EQ(c.Shapes()[1]->Layer, c.Layers()[2]->Id);
        auto* t = dynamic_cast<const TKText*>(c.Shapes()[2]);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Caption, turkish);
        // Written back in UTF-8 whatever it was read from.
        EXPECT_NE(Canonical(c).find("LAYER " + turkish.toStdString() + "\n"), std::string::npos);
    }
}

// A UTF-8 text of more than a megabyte is checked piece by piece. Wherever a
// piece's end falls in a run of letters of two, three or four bytes (letters on
// both sides of it), at each of their bytes, the piece must end between two
// letters: one that ended inside a letter would make the whole text read as
// Windows-1254. Backing onto ASCII before the run is no proof of that.
TEST(LayoutReader, AUtf8TextStaysUtf8WhereverAPieceEndsInALetter) {
    constexpr size_t kPiece = size_t(1) << 20;
    const std::string turkish = "Ölçü şİğ";
    const std::string runs[] = {
        "ğüşİÖÇ", // two bytes each
        "€ẞ€",    // three
        "𝔸😀𝔸",   // four
        "ş€𝔸ğ",   // mixed
    };
    for (const std::string& run : runs) {
        for (size_t before = 0; before <= run.size(); ++before) { // the run's bytes before the piece's end
            SCOPED_TRACE(run + ", " + std::to_string(before) + " bytes before the piece's end");
            std::string text = "LAYER " + turkish + "\n";
            const std::string head = "LAYER ";
            const size_t fill = kPiece - before - head.size() - text.size();
            text += "#" + std::string(fill - 2, 'x') + "\n" + head + run + "\n";
            ASSERT_EQ(text.compare(kPiece - before, run.size(), run), 0);
            text += "LAYER after " + turkish + "\n";
            TCanvasModel c;
            ASSERT_TRUE(layoutfile::ApplyRecordText(c, text, false));
            for (const std::string& name : {turkish, run, "after " + turkish})
                EXPECT_GE(c.LayerFindByName(QString::fromStdString(name)), 0) << name << " not among " << [&] {
                    std::string all;
                    for (const auto& l : c.Layers()) all += "[" + l->Name.toStdString() + "]";
                    return all;
                }();
        }
    }
}

// Fields that do not read as numbers of their kind, and windows the canvas cannot draw.
TEST(LayoutReader, UnreadableFieldsAndWindows) {
    struct Row {
        const char* line;
        const char* shapes; // the plan's shapes afterwards
        const char* world;  // left right bottom top afterwards
    };
    const Row rows[] = {
        {"LINE nan 2 3 4 0 255 1", "", "0 1000 0 1000"},
        {"LINE 1 2 3 1e999 0 255 7", "", "0 1000 0 1000"},
        {"LINE 1 2 3 4 0 1e999 7", "LINE 1 2 3 4 L0 c1 w7", "0 1000 0 1000"}, // an integer field reads the 1
        {"LINE 1 2 3 4 0 255 inf", "LINE 1 2 3 4 L0 c255 w1", "0 1000 0 1000"},
        {"LINE 1 2 3 4 4294967296 255 1", "", "0 1000 0 1000"},
        {"LINE +1 2.5e1 -3 4x 0 -255 +2", "LINE 1 25 -3 4 L0 c-255 w2", "0 1000 0 1000"},
        {"POINT 1 2 0 255 3 NaN", "POINT 1 2 z0 size3 L0 c255 w3", "0 1000 0 1000"},
        {"POINT 1 2 0 255 3 -INF", "POINT 1 2 z0 size3 L0 c255 w3", "0 1000 0 1000"},
        {"POINT 1 2", "", "0 1000 0 1000"},
        {"TEXT 1 2 0 -1 255 nan 30 1 1 Courier lost", "TEXT 1 2 font-1 h10 a0 b0 i0 Arial '' L0 c255 w1",
         "0 1000 0 1000"},
        {"TEXT 1 2 0 -1 0 10 0 0 0 0   two blanks", "TEXT 1 2 font-1 h10 a0 b0 i0 Arial '  two blanks' L0 c0 w1",
         "0 1000 0 1000"},
        {"line 1 2 3 4 0 255 1", "", "0 1000 0 1000"},
        {" # LINE 1 2 3 4 0 255 1", "", "0 1000 0 1000"},
        {"WORLD 10 20 30", "", "10 20 30 1000"},
        {"WORLD 5 nan 0 10", "", "5 1000 0 1000"},
        {"WORLD 10 5 0 10", "", "0 1000 0 1000"},
        {"WORLD 0 1e308 -1e308 1e308", "", "0 1000 0 1000"},
        {"WORLD 1e999 2 3 4", "", "0 1000 0 1000"},
    };
    for (const Row& row : rows) {
        TCanvasModel c;
        EXPECT_TRUE(layoutfile::ApplyRecordText(c, row.line, true)) << row.line;
        std::string shapes;
        for (const std::string& s : Describe(c)) shapes += s;
        EXPECT_EQ(shapes, row.shapes) << row.line;
        EXPECT_EQ(D(c.WorldLeft) + " " + D(c.WorldRight) + " " + D(c.WorldBottom) + " " + D(c.WorldTop), row.world)
            << row.line;
    }
}

// A whole survey's worth of zeros in a small file: refused before any of it is
// kept in memory, the plan untouched.
TEST(LayoutHostile, ZlibBombIsRefusedWithoutTheMemory) {
    TempHome home;
    std::string bomb = "QJD1";
    {
        z_stream zs{};
        ASSERT_EQ(deflateInit2(&zs, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        std::vector<char> zeros(1 << 20, 0), out(1 << 16);
        const int64_t total = layoutfile::kMaxRecordText + (1 << 20);
        for (int64_t fed = 0; fed < total;) {
            zs.next_in = reinterpret_cast<Bytef*>(zeros.data());
            zs.avail_in = static_cast<uInt>(zeros.size());
            fed += static_cast<int64_t>(zeros.size());
            const int flush = fed >= total ? Z_FINISH : Z_NO_FLUSH;
            do {
                zs.next_out = reinterpret_cast<Bytef*>(out.data());
                zs.avail_out = static_cast<uInt>(out.size());
                deflate(&zs, flush);
                bomb.append(out.data(), out.size() - zs.avail_out);
            } while (zs.avail_out == 0);
        }
        deflateEnd(&zs);
    }
    ASSERT_LT(bomb.size(), 8u << 20);
    WriteAll(home.Path("bomb.qjd"), bomb);
    TCanvasModel c;
    MakeRoundTripPlan(c);
    const std::string before = Canonical(c);
    // The load's own peak, apart from whatever ran before it in this process.
    ASSERT_TRUE(ResetPeakResident());
    const long residentBefore = StatusKb("VmRSS:");
    EXPECT_FALSE(CadLoad(c, QString::fromStdString(home.Path("bomb.qjd"))));
    const long peak = StatusKb("VmHWM:");
    ASSERT_GT(residentBefore, 0);
    EXPECT_LT(peak - residentBefore, 128 * 1024) << "kB more at the load's peak than before it";
    EXPECT_EQ(Canonical(c), before);

    // The bound itself: the limit's worth of text is taken, one byte more is not.
    std::string compressed;
    layoutfile::Deflate(std::string(1000, 'x'), [&](const char* p, size_t n) {
        compressed.append(p, n);
        return true;
    });
    std::string out;
    EXPECT_EQ(layoutfile::Inflate(compressed, out, 1000), layoutfile::InflateResult::Complete);
    EXPECT_EQ(out, std::string(1000, 'x'));
    EXPECT_EQ(layoutfile::Inflate(compressed, out, 999), layoutfile::InflateResult::TooLarge);
    EXPECT_TRUE(out.empty());
}

TEST(LayoutHostile, AStreamCutShortLoadsItsCompleteLinesAndSaysSo) {
    TempHome home;
    TCanvasModel a;
    MakeRoundTripPlan(a);
    for (int i = 0; i < 300; ++i) // enough text for several deflate blocks
        a.SetShapePenFg(a.DrawPolyline({{i * 1.001, 4500000.5}, {i + 0.25, 4500001.75}, {i * 3.0, 0.0}}, 3, false),
                        i + 1);
    const std::string path = home.Path("whole.qjd");
    ASSERT_TRUE(CadSave(a, QString::fromStdString(path)));
    const std::string bytes = ReadAll(path);
    TCanvasModel whole;
    ASSERT_TRUE(CadLoad(whole, QString::fromStdString(path)));
    const std::vector<std::string> all = Describe(whole);
    for (int k = 1; k <= 10; ++k) {
        const size_t cut = 4 + (bytes.size() - 5) * k / 10; // inside the stream, last byte gone at k = 10
        WriteAll(home.Path("cut.qjd"), bytes.substr(0, cut));
        TCanvasModel c;
        EXPECT_FALSE(CadLoad(c, QString::fromStdString(home.Path("cut.qjd")), -1, -1, 0)) << cut;
        const std::vector<std::string> got = Describe(c);
        ASSERT_LE(got.size(), all.size());
        for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], all[i]) << "cut " << cut << " shape " << i;
        if (k >= 5) EXPECT_GT(got.size(), 0u) << cut;
    }
    // A polyline whose vertex lines run out is dropped as well.
    TCanvasModel c;
    EXPECT_FALSE(layoutfile::ApplyRecordText(c, "POLYLINE 0 3 255 1\n1 2\n3 4\n", true));
    EXPECT_EQ(c.LiveShapeCount(), 0);
    // The unfinished last line of a cut stream is left out.
    EXPECT_TRUE(layoutfile::ApplyRecordText(c, "LINE 1 2 3 4 0 255 1\nLINE 1 2 3 4 0 255 1", true, true));
    EXPECT_EQ(c.LiveShapeCount(), 1);
}

TEST(LayoutHostile, GarbageHugeCountsAndEndlessLines) {
    TempHome home;
    TCanvasModel c;
    MakeRoundTripPlan(c);
    const std::string before = Canonical(c);
    auto load = [&](const std::string& bytes, int mode = 0) {
        WriteAll(home.Path("h.qjd"), bytes);
        return CadLoad(c, QString::fromStdString(home.Path("h.qjd")), -1, -1, mode);
    };
    // Not a zlib stream after the magic, and a missing file: nothing changes.
    EXPECT_FALSE(load("QJD1" + std::string("\x01\x02garbage garbage garbage", 25)));
    EXPECT_FALSE(load(std::string("QJD1\x78\x9C", 6) + std::string(64, '\xFF')));
    EXPECT_FALSE(CadLoad(c, QString::fromStdString(home.Path("none.qjd"))));
    EXPECT_FALSE(CadLoad(c, QString::fromStdString(home.Root())));
    EXPECT_EQ(Canonical(c), before);

    // A vertex count of 2^31-1 takes the lines that are there, reserves nothing,
    // and the short polyline is dropped.
    EXPECT_FALSE(load("POLYLINE 0 2147483647 255 1\n1 2\n3 4\nLINE 1 2 3 4 0 255 1\n", 2));
    EXPECT_EQ(Canonical(c), before);
    EXPECT_TRUE(load("POLYLINE 0 -5 255 1\nLINE 1 2 3 4 0 255 1\n", 0));
    EXPECT_EQ(Describe(c), (std::vector<std::string>{"POLY5 closed0 L0 c255 w1", "LINE 1 2 3 4 L0 c255 w1"}));

    // A 100 MB line without a line feed: a number too long to be one.
    const double right = c.WorldRight;
    std::string endless = "LINE 5 6 7 8 0 255 1\nWORLD 1" + std::string(100u << 20, '7');
    EXPECT_TRUE(load(endless, 0));
    EXPECT_EQ(Describe(c), (std::vector<std::string>{"LINE 5 6 7 8 L0 c255 w1"}));
    EXPECT_EQ(c.WorldRight, right);

    // Magic alone: an empty layout; fewer bytes than the magic (what a save cut
    // off by a full disk leaves): no layout at all, the plan kept in either mode.
    EXPECT_TRUE(load("QJD1", 0));
    EXPECT_EQ(LayerNames(c), std::vector<std::string>{"0:Default"});
    EXPECT_EQ(c.LiveShapeCount(), 0);
    c.DrawLine(1, 2, 3, 4, c.LayerOpen("kept"));
    const std::string drawn = Canonical(c);
    for (int mode : {0, 2}) {
        EXPECT_FALSE(load("QJD", mode));
        EXPECT_FALSE(load("", mode));
        EXPECT_EQ(Canonical(c), drawn);
    }
}

TEST(LayoutWriter, AFailedSaveKeepsTheFileThatWasThere) {
    TempHome home;
    TCanvasModel c;
    c.DrawLine(1, 2, 3, 4, 0);
    EXPECT_FALSE(CadSave(c, QString::fromStdString(home.Path("no/such/folder/x.qjd"))));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(home.Path("no/such/folder/x.qjd"))));

    const std::string path = home.Path("x.qjd");
    ASSERT_TRUE(CadSave(c, QString::fromStdString(path)));
    const std::string good = ReadAll(path);
    for (int i = 0; i < 2000; ++i) c.DrawLine(i * 1.5, i * 2.5, i * 3.5, i * 4.5, 0);
    {
        // The disk fills in the middle of the write (a limit that binds root too).
        testing_support::FileSizeLimit full(4096);
        EXPECT_FALSE(CadSave(c, QString::fromStdString(path)));
    }
    EXPECT_EQ(ReadAll(path), good);
}

} // namespace
