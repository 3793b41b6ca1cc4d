// The polygon selections against independent answers: the even-odd test against
// shapely's table, and both polygon selections, which pass over whole runs of
// shapes by their box, against a plain walk of every shape.
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "canvas/CanvasModel.h"

namespace {

struct PolygonCase {
    std::string name;
    std::vector<TPointF> ring;
    struct Probe {
        double x, y;
        bool inside;
    };
    std::vector<Probe> probes;
};

std::vector<PolygonCase> ReadTable(const std::string& path) {
    std::ifstream f(path);
    std::vector<PolygonCase> out;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        if (tag == "P") {
            PolygonCase c;
            int n = 0;
            in >> c.name >> n;
            for (int i = 0; i < n; ++i) {
                TPointF v;
                in >> v.X >> v.Y;
                c.ring.push_back(v);
            }
            out.push_back(c);
        } else if (tag == "T" && !out.empty()) {
            PolygonCase::Probe p{};
            int inside = 0;
            in >> p.x >> p.y >> inside;
            p.inside = inside != 0;
            out.back().probes.push_back(p);
        }
    }
    return out;
}

TEST(PointInPolygon, AgreesWithShapely) {
    const auto table = ReadTable(std::string(QUARNEL_FIXTURES) + "/canvas/point_in_polygon.txt");
    ASSERT_EQ(table.size(), 7u);
    for (const PolygonCase& c : table) {
        ASSERT_FALSE(c.probes.empty()) << c.name;
        int inside = 0;
        for (const auto& p : c.probes) {
            EXPECT_EQ(TCanvasModel::PointInPolygon(p.x, p.y, c.ring), p.inside)
                << c.name << " " << p.x << " " << p.y;
            inside += p.inside;
        }
        EXPECT_GT(inside, 0) << c.name; // both answers occur
        EXPECT_LT(inside, int(c.probes.size())) << c.name;
    }
    // A point 5 cm inside the edge along northing 4500000.
    const PolygonCase& edge = table.back();
    ASSERT_EQ(edge.name, "survey_edge");
    EXPECT_TRUE(TCanvasModel::PointInPolygon(500000.0, 4500000.05, edge.ring));
    EXPECT_FALSE(TCanvasModel::PointInPolygon(500000.0, 4499999.95, edge.ring));
}

// What the selection on some layers must select, by a walk of every shape: the
// ends of a line, any vertex, a point, else the centre of the extents.
std::vector<int> PlainWalkOnLayers(TCanvasModel& c, const std::vector<TPointF>& poly, const std::vector<int>& layers) {
    auto in = [&](double x, double y) { return TCanvasModel::PointInPolygon(x, y, poly); };
    std::vector<int> ids;
    for (const TKShape* s : c.Shapes()) {
        if (!s || std::find(layers.begin(), layers.end(), s->Layer) == layers.end()) continue;
        bool hit = false;
        if (auto* l = dynamic_cast<const TKLine*>(s)) {
            hit = in(l->X1, l->Y1) || in(l->X2, l->Y2);
        } else if (auto* pl = dynamic_cast<const TKPolyline*>(s)) {
            for (const TPointF& v : pl->Vertices) hit = hit || in(v.X, v.Y);
        } else if (auto* p = dynamic_cast<const TKPoint*>(s)) {
            hit = in(p->X, p->Y);
        } else {
            hit = in((s->XMin + s->XMax) / 2, (s->YMin + s->YMax) / 2);
        }
        if (hit) ids.push_back(s->Id);
    }
    return ids;
}

// What the selection over all layers must select, by a walk of every shape.
std::vector<int> PlainWalk(TCanvasModel& c, const std::vector<TPointF>& poly) {
    const int sel = c.LayerFindByName(QStringLiteral("Tolvex_SelectPoly"));
    auto in = [&](double x, double y) { return TCanvasModel::PointInPolygon(x, y, poly); };
    std::vector<int> ids;
    for (const TKShape* s : c.Shapes()) {
        if (!s || s->Layer == sel) continue;
        bool hit = false;
        if (auto* p = dynamic_cast<const TKPoint*>(s)) {
            hit = in(p->X, p->Y);
        } else if (auto* l = dynamic_cast<const TKLine*>(s)) {
            hit = in(l->X1, l->Y1) || in(l->X2, l->Y2);
        } else if (auto* pl = dynamic_cast<const TKPolyline*>(s)) {
            for (const TPointF& v : pl->Vertices) hit = hit || in(v.X, v.Y);
        } else if (auto* r = dynamic_cast<const TKRectangle*>(s)) {
            hit = in(r->X1, r->Y1) || in(r->X2, r->Y2) || in(r->X1, r->Y2) || in(r->X2, r->Y1) ||
                  in((r->X1 + r->X2) / 2, (r->Y1 + r->Y2) / 2);
        } else if (auto* ci = dynamic_cast<const TKCircle*>(s)) {
            hit = in(ci->CX, ci->CY);
        } else if (auto* e = dynamic_cast<const TKEllipse*>(s)) {
            hit = in((e->X1 + e->X2) / 2, (e->Y1 + e->Y2) / 2);
        } else if (auto* t = dynamic_cast<const TKText*>(s)) {
            hit = in(t->X, t->Y);
        } else if (auto* a = dynamic_cast<const TKArc*>(s)) {
            hit = in(a->X1, a->Y1) || in(a->X2, a->Y2) || in(a->X3, a->Y3);
        }
        if (hit) ids.push_back(s->Id);
    }
    return ids;
}

TEST(PolygonSelections, SkippingRunsSelectsWhatAPlainWalkSelects) {
    TCanvasModel c;
    std::mt19937 rng(18);
    std::uniform_real_distribution<double> u(-1, 1);
    const int base = c.LayerOpen("base"), track = c.LayerOpen("track_fix"), selPoly = c.LayerOpen("Tolvex_SelectPoly");
    const int layers[] = {base, track, selPoly};
    // Shapes follow a wandering track, as a survey lays them down, so that runs of
    // consecutive shapes share a small box; a few large rectangles reach far out.
    double x = 500000, y = 4500000;
    for (int i = 0; i < 100000; ++i) {
        x += 6 * u(rng);
        y += 6 * u(rng);
        const int layer = layers[i % 97 == 0 ? 2 : i % 3 == 0 ? 0 : 1];
        const double a = x + 3 * u(rng), b = y + 3 * u(rng);
        switch (i % 12) {
        case 0: c.DrawPoint(a, b, layer); break;
        case 1: c.DrawLine(a, b, a + 20 * u(rng), b + 20 * u(rng), layer); break;
        case 2:
        case 3: {
            TPointPairVector v;
            for (int k = 0; k < 2 + i % 5; ++k) v.emplace_back(a + 15 * u(rng), b + 15 * u(rng));
            const int id = c.DrawPolyline(v, layer, i % 2 == 1);
            if (i % 24 == 3) c.FindShape(id)->Type = stSpline;
            break;
        }
        case 4: {
            const double half = i % 4800 == 4 ? 5000 : 10 * std::abs(u(rng)); // some larger than any polygon
            c.DrawRectangle(a - half, b - half, a + half, b + half, layer);
            break;
        }
        case 5: c.DrawCircle(a, b, 30 * std::abs(u(rng)), layer); break;
        case 6: c.DrawTwoPointEllipse(a, b, a + 40 * u(rng), b + 40 * u(rng), layer); break;
        case 7:
        case 8: {
            c.TextAlign = i % 3;
            c.TextJustify = (i / 3) % 3;
            const int id = c.TextAdd(layer, QString(1 + i % 9, QLatin1Char('W')), a, b, 0);
            if (i % 5 == 0) c.ShapeRotate(id, 90 * u(rng), a, b);
            break;
        }
        case 9: c.DrawThreePointArc(a, b, a + 10 * u(rng), b + 10 * u(rng), a + 10 * u(rng), b + 10 * u(rng), layer); break;
        case 10: c.ShapeRotate(c.DrawRectangle(a, b, a + 8, b + 5, layer), 30, a, b); break;
        default: c.DrawPoint(a, b, layer); break;
        }
    }
    // Between the selections shapes move, change and go, which leaves the boxes
    // of their runs to be redone; the plain walk then packs the list again.
    std::uniform_int_distribution<int> anyId(1, c.NextShapeId - 1);
    int checked = 0, selectedTotal = 0;
    for (int k = 0; k < 12; ++k) {
        for (int m = 0; m < 100; ++m) c.ShapeSelect(anyId(rng), true);
        c.ShapeSelectMoveDelta(700 * u(rng), 700 * u(rng));
        for (int m = 0; m < 100; ++m) c.ShapeTranslate(anyId(rng), 900 * u(rng), 900 * u(rng));
        for (int m = 0; m < 50; ++m) c.ShapeScale(anyId(rng), x, y, 1.5, 0.5);
        for (int m = 0; m < 50; ++m) c.ShapePointSet(anyId(rng), 1, x + 500 * u(rng), y + 500 * u(rng));
        for (int m = 0; m < 300; ++m) c.ShapeDelete(anyId(rng));
        // A star around a shape of the track, some small, some over much of it.
        const TKShape* centre = nullptr;
        while (!centre) centre = c.FindShape(anyId(rng));
        const double cx = (centre->XMin + centre->XMax) / 2, cy = (centre->YMin + centre->YMax) / 2;
        // Shapes from anywhere brought into it: their runs' boxes no longer hold them.
        for (int m = 0; m < 40; ++m) {
            const int id = anyId(rng);
            if (const TKShape* s = c.FindShape(id))
                c.ShapeTranslate(id, cx + 20 * u(rng) - (s->XMin + s->XMax) / 2, cy + 20 * u(rng) - (s->YMin + s->YMax) / 2);
            c.ShapePointSet(anyId(rng), 0, cx + 20 * u(rng), cy + 20 * u(rng));
        }
        const double r = k % 3 == 0 ? 40 : k % 3 == 1 ? 300 : 2000;
        std::vector<TPointF> poly;
        for (int j = 0; j < 10; ++j) {
            const double ang = j * 0.6283185307179586, rr = r * (j % 2 ? 0.45 : 1.0);
            poly.push_back({cx + rr * std::cos(ang), cy + rr * std::sin(ang)});
        }
        // A vertex that is not finite drops its two edges: the rest may hold
        // points far outside the finite vertices' box.
        if (k == 4) {
            double mid = 0;
            for (const TKShape* s : c.Shapes()) mid += s->XMin / c.LiveShapeCount();
            poly = {{mid, cy - 3000}, {mid + 1, cy + 3000}, {NAN, cy}};
        }
        c.SelectAllShapesInPolygon(poly);
        const std::vector<int> selected = c.SelectedIds;
        const int count = c.SelectedShapeCount();
        const std::vector<int> expected = PlainWalk(c, poly);
        EXPECT_EQ(selected, expected) << "polygon " << k;
        EXPECT_EQ(count, int(expected.size()));
        selectedTotal += int(expected.size());

        for (const std::vector<int>& on : {std::vector<int>{base, selPoly}, std::vector<int>{track, 77, track}}) {
            c.ShapeTranslate(anyId(rng), 0.5, 0); // a stale run again
            c.SelectShapesInPolygon(poly, on);
            const std::vector<int> picked = c.SelectedIds;
            EXPECT_EQ(picked, PlainWalkOnLayers(c, poly, on)) << "polygon " << k;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 12);
    EXPECT_GT(selectedTotal, 1000); // the stars were not all empty
}

} // namespace
