// Run lines: the geometry against worked cases and shapely's table, and the
// window: its settings, regeneration on every keystroke with its event lines,
// the cap on the number of lines, Generate and Clear.
#include "NavTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <fstream>
#include <sstream>

#include "canvas/TolvexCanvas.h"
#include "navigation/NavLinks.h"
#include "navigation/URunlines.h"

using namespace navtest;
using runlines::Line;
using runlines::Point;

namespace {

// Runs Perpendicular with spacing s and length l and returns its lines; a refusal is recorded as a
// non-fatal failure and the test goes on with whatever was left in the vector.
std::vector<Line> Across(const std::vector<Point>& route, double s, double l, size_t cap = runlines::kMaxLines) {
    std::vector<Line> out;
    EXPECT_TRUE(runlines::Perpendicular(route, s, l, cap, out));
    return out;
}

// Runs Parallel the same way; a refusal fails the test without stopping it.
std::vector<Line> Beside(const std::vector<Point>& route, double s, double l, size_t cap = runlines::kMaxLines) {
    std::vector<Line> out;
    EXPECT_TRUE(runlines::Parallel(route, s, l, cap, out));
    return out;
}

TEST(RunlineGeometry, WorkedCases) {
    const std::vector<Point> route = {{0, 0}, {100, 0}};
    std::vector<Line> across = Across(route, 10, 100);
    // The 100-long segment at spacing 10 gives lines at 0, 10, …, 100, which is 11; each runs from
    // +l on the left to -l on the right.
    ASSERT_EQ(across.size(), 11u);
    for (int i = 0; i <= 10; ++i) EXPECT_EQ(across[i], (Line{{10.0 * i, 100}, {10.0 * i, -100}})) << i;

    std::vector<Line> beside = Beside(route, 10, 100);
    // Ten offsets on each side, alternating left and right, nearest first.
    ASSERT_EQ(beside.size(), 20u);
    for (int k = 1; k <= 10; ++k) {
        EXPECT_EQ(beside[2 * k - 2], (Line{{0, 10.0 * k}, {100, 10.0 * k}})); // left first
        EXPECT_EQ(beside[2 * k - 1], (Line{{0, -10.0 * k}, {100, -10.0 * k}}));
    }
    EXPECT_EQ(Beside(route, 10, 25).size(), 4u); // 25 / 10 truncated: 10 and 20 each side
    // A length shorter than the spacing leaves no room for even one offset.
    EXPECT_TRUE(Beside(route, 10, 5).empty());

    // A repeated vertex: the empty segment gets no lines across, and beside the
    // route the vertices next to it take the other segment's normal.
    const std::vector<Point> repeated = {{0, 0}, {50, 0}, {50, 0}, {100, 0}};
    across = Across(repeated, 10, 5);
    ASSERT_EQ(across.size(), 12u);
    EXPECT_EQ(across[5], (Line{{50, 5}, {50, -5}}));
    EXPECT_EQ(across[6], (Line{{50, 5}, {50, -5}}));
    beside = Beside(repeated, 10, 10);
    // Spacing 10 and length 10 give one offset on each side, and each keeps all four vertices, the
    // repeat included.
    ASSERT_EQ(beside.size(), 2u);
    EXPECT_EQ(beside[0], (Line{{0, 10}, {50, 10}, {50, 10}, {100, 10}}));

    // The distance grows by adding the spacing: 0.1 added six times falls short of
    // 0.6, so the segment's end gets a line (6 x 0.1 would pass it).
    across = Across({{0, 0}, {0.6, 0}}, 0.1, 1);
    EXPECT_EQ(across.size(), 7u);
}

TEST(RunlineGeometry, CapOnTheNumberOfLines) {
    std::vector<Line> out;
    // 0 to 9999 at spacing 1 is exactly 10000 lines and is accepted; the 10000-long route at the
    // next line needs 10001 and is refused.
    EXPECT_EQ(Across({{0, 0}, {9999, 0}}, 1, 10).size(), 10000u);
    EXPECT_FALSE(runlines::Perpendicular({{0, 0}, {10000, 0}}, 1, 10, runlines::kMaxLines, out));
    // A refusal leaves the output empty, with no partial set of lines.
    EXPECT_TRUE(out.empty());
    // 5000 / 0.001 would be about five million lines.
    EXPECT_FALSE(runlines::Perpendicular({{0, 0}, {5000, 0}}, 0.001, 100, runlines::kMaxLines, out));
    // A spacing lost against the distance would never end the walk: the cap does.
    EXPECT_FALSE(runlines::Perpendicular({{0, 0}, {1e17, 0}}, 1, 10, runlines::kMaxLines, out));
    // 5000 offsets on each side make 10000 and are accepted; 5001 on each side make 10002 and are
    // refused.
    EXPECT_EQ(Beside({{0, 0}, {100, 0}}, 1, 5000).size(), 10000u);
    EXPECT_FALSE(runlines::Parallel({{0, 0}, {100, 0}}, 1, 5001, runlines::kMaxLines, out));
    EXPECT_FALSE(runlines::Parallel({{0, 0}, {100, 0}}, 1e-300, 1e300, runlines::kMaxLines, out));
    EXPECT_TRUE(out.empty());

    // Empty, non-numeric, non-finite, overflowing, zero, negative and comma-decimal text all fall
    // back to the default.
    for (const char* text : {"", "abc", "inf", "nan", "-inf", "1e999", "0", "-5", "1,5"})
        EXPECT_EQ(runlines::SizeOrDefault(text, 10), 10) << text;
    EXPECT_EQ(runlines::SizeOrDefault("12.5", 10), 12.5);
    EXPECT_EQ(runlines::SizeOrDefault(" 7 ", 10), 7);
}

// One case from the fixture: spacing s, length l, the route, and the expected lines on each side.
struct TableCase {
    std::string name;
    double s = 0, l = 0;
    std::vector<Point> route;
    std::vector<Line> across, beside;
};

// Each "R" line starts a case (name, s, l, then a point list); each "A" or "B" line adds an
// expected line to the latest case. Other tags, and lines that come before any "R", are skipped. A
// missing file gives an empty table.
std::vector<TableCase> ReadRunlineTable() {
    std::vector<TableCase> out;
    std::ifstream f(std::string(QUARNEL_FIXTURES) + "/navigation/runlines.txt");
    std::string text;
    // Reads a count n followed by n x y pairs.
    auto points = [](std::istringstream& in) {
        int n = 0;
        in >> n;
        std::vector<Point> p(n);
        for (Point& v : p) in >> v.first >> v.second;
        return p;
    };
    while (std::getline(f, text)) {
        std::istringstream in(text);
        std::string tag;
        in >> tag;
        if (tag == "R") {
            TableCase c;
            in >> c.name >> c.s >> c.l;
            c.route = points(in);
            out.push_back(c);
        } else if (tag == "A" && !out.empty()) {
            out.back().across.push_back(points(in));
        } else if (tag == "B" && !out.empty()) {
            out.back().beside.push_back(points(in));
        }
    }
    return out;
}

// The counts must match exactly, and each coordinate must agree within 1e-6.
void ExpectSameLines(const std::vector<Line>& got, const std::vector<Line>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].size(), want[i].size()) << i;
        for (size_t j = 0; j < got[i].size(); ++j) {
            EXPECT_NEAR(got[i][j].first, want[i][j].first, 1e-6) << i << "/" << j;
            EXPECT_NEAR(got[i][j].second, want[i][j].second, 1e-6) << i << "/" << j;
        }
    }
}

TEST(RunlineGeometry, AgreesWithShapelysTable) {
    const std::vector<TableCase> table = ReadRunlineTable();
    ASSERT_EQ(table.size(), 5u);
    for (const TableCase& c : table) {
        SCOPED_TRACE(c.name);
        // The fixture's corner case has 3 vertices, every other case has 6, and the corner is
        // listed last.
        ASSERT_EQ(c.route.size(), c.name == "corner" ? 3u : 6u);
        ExpectSameLines(Across(c.route, c.s, c.l), c.across);
        ExpectSameLines(Beside(c.route, c.s, c.l), c.beside);
    }
    // The right-angle corner: the offset vertex on the bisector, o from the corner.
    const TableCase& corner = table.back();
    const std::vector<Line> beside = Beside(corner.route, corner.s, corner.l);
    // The point (100 − 10/√2, 10/√2), about (92.93, 7.07), lies 10 from (100, 0) on the bisector.
    EXPECT_NEAR(beside[0][1].first, 100 - 10 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(beside[0][1].second, 10 / std::sqrt(2.0), 1e-9);
}

// ---- The window ----

class RunlineWindow : public NavWindow {
protected:
    void SetUp() override {
        NavWindow::SetUp();
        c = FNav->fcad;
    }
    // The window reads its settings when it is built, so each test writes its settings first and
    // only then calls this.
    void Make() { fRunline1 = new TfRunline1(FNav); }
    // Every shape on the layer "Tolvex_Runlines", the route included; if that layer does not
    // exist, the result is empty.
    std::vector<const TKShape*> Runlines() {
        std::vector<const TKShape*> out;
        const int id = c->LayerFindByName("Tolvex_Runlines");
        for (const TKShape* s : c->Shapes())
            if (s && id != -1 && s->Layer == id) out.push_back(s);
        return out;
    }
    int EventLines(const std::string& what) {
        const std::string log = EventLog();
        int n = 0;
        // Counts matches of a substring, so "Runlines generated" counts every regeneration,
        // whatever its values.
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    }
    TTolvexCanvas* c = nullptr;
};

TEST_F(RunlineWindow, SettingsAreReadAtCreationAndWrittenOnlyByGenerate) {
    {
        platform::IniFile ini;
        ini.WriteString("RUNLINE", "Spacing", "25");
        ini.WriteString("RUNLINE", "Length", "50");
        ini.WriteBool("RUNLINE", "Perpendicular", false);
    }
    Make();
    EXPECT_EQ(fRunline1->eSpacing->text(), "25");
    EXPECT_EQ(fRunline1->eLength->text(), "50");
    EXPECT_TRUE(fRunline1->rbParallel->isChecked());
    EXPECT_EQ(fRunline1->lRouteStatus->text(), "No route drawn");
    EXPECT_EQ(fRunline1->objectName(), "fRunline1");
    EXPECT_TRUE(fRunline1->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(fRunline1->size(), QSize(320, 280));

    // With no route, Generate only shows a message.
    fRunline1->bGenerate->click(); // no route
    ASSERT_FALSE(prompt.Texts("message").empty());
    EXPECT_EQ(prompt.Texts("message").back(), "Please draw a route first.");
    fRunline1->eSpacing->setText("30");
    fRunline1->rbPerpendicular->setChecked(true);
    platform::IniFile ini;
    // Editing the fields and changing the radio buttons wrote nothing; only Generate does.
    EXPECT_EQ(ini.ReadString("RUNLINE", "Spacing", ""), "25");
    EXPECT_EQ(EventLines("Runlines generated"), 0); // typing without a route generates nothing

    fRunline1->SetRoute({{0, 0}, {100, 0}});
    // At spacing 30 the lines fall at 0, 30, 60 and 90; 120 would be past the end at 100.
    EXPECT_EQ(Runlines().size(), 1u + 4u); // the route, lines at 0, 30, 60, 90
    fRunline1->bGenerate->click();
    platform::IniFile after;
    EXPECT_EQ(after.ReadString("RUNLINE", "Spacing", ""), "30");
    EXPECT_EQ(after.ReadString("RUNLINE", "Length", ""), "50");
    EXPECT_TRUE(after.ReadBool("RUNLINE", "Perpendicular", false));

    fRunline1->bClear->click();
    EXPECT_TRUE(Runlines().empty());
    EXPECT_FALSE(fRunline1->HasRoute);
    fRunline1->bGenerate->click();
    // Clear dropped the route, so Generate asks for one again.
    EXPECT_EQ(prompt.Texts("message").size(), 2u);
}

TEST_F(RunlineWindow, EveryKeystrokeRegeneratesWithItsEventLine) {
    Make();
    fRunline1->eSpacing->clear();
    fRunline1->SetRoute({{0, 0}, {100, 0}});
    EXPECT_EQ(fRunline1->lRouteStatus->text(), "Route: 2 points");
    // An empty spacing is logged as typed but falls back to 10, which gives 11 lines.
    EXPECT_EQ(EventLines("Runlines generated - Spacing: , Length: 100"), 1); // as typed: empty, spacing 10
    EXPECT_EQ(Runlines().size(), 1u + 11u);
    QTest::keyClick(fRunline1->eSpacing, Qt::Key_1);
    QTest::keyClick(fRunline1->eSpacing, Qt::Key_5);
    // "Spacing: 1, " cannot match the "15" line because of the comma, so each keystroke is counted
    // on its own.
    EXPECT_EQ(EventLines("Runlines generated - Spacing: 1, Length: 100"), 1);
    EXPECT_EQ(EventLines("Runlines generated - Spacing: 15, Length: 100"), 1);
    EXPECT_EQ(EventLines("Runlines generated"), 3);
    // At spacing 15: 0, 15, …, 90, which is 7 lines.
    EXPECT_EQ(Runlines().size(), 1u + 7u); // 0, 15, ..., 90
    fRunline1->rbParallel->click();
    EXPECT_EQ(Runlines().size(), 1u + 12u); // 100 / 15: six each side
    for (const TKShape* s : Runlines()) EXPECT_EQ(s->Type, stPolyline);
}

TEST_F(RunlineWindow, TooManyLinesDrawNothingAndSaySo) {
    Make();
    fRunline1->SetRoute({{0, 0}, {5000, 0}});
    // 5000 / 10 + 1 = 501 lines across, plus the route.
    EXPECT_EQ(Runlines().size(), 1u + 501u);
    fRunline1->eSpacing->setText("0.001");
    // Over the cap, even the route's own shape is removed from the layer, yet HasRoute stays true.
    EXPECT_TRUE(Runlines().empty());
    EXPECT_EQ(fRunline1->lRouteStatus->text(), "Too many lines: raise the spacing");
    EXPECT_TRUE(fRunline1->lRouteStatus->styleSheet().contains("255, 0, 0"));
    EXPECT_TRUE(fRunline1->HasRoute);
    EXPECT_EQ(EventLines("Spacing: 0.001, Length: 100"), 1);
    fRunline1->eSpacing->setText("inf"); // falls back to 10
    // Regenerating at the fallback spacing draws the route and its 501 lines again.
    EXPECT_EQ(Runlines().size(), 1u + 501u);
    EXPECT_EQ(fRunline1->lRouteStatus->text(), "Route: 2 points");
}

TEST_F(RunlineWindow, ARouteOfOnePointAndClosing) {
    Make();
    fRunline1->SetRoute({{0, 0}});
    // One point is not a route, so nothing is drawn.
    EXPECT_EQ(fRunline1->lRouteStatus->text(), "Need at least 2 points");
    EXPECT_FALSE(fRunline1->HasRoute);
    EXPECT_TRUE(Runlines().empty());
    fRunline1->show();
    fRunline1->SetRoute({{0, 0}, {20, 0}});
    fRunline1->bClose->click();
    EXPECT_FALSE(fRunline1->isVisible());
    EXPECT_TRUE(fRunline1->HasRoute); // hiding keeps the route and its lines
    EXPECT_FALSE(Runlines().empty());
    // Its placement is kept at shutdown with the other windows'.
    NavLinks::SavePlacements(FNav);
    platform::IniFile ini;
    // The placement is written under a section named after the window.
    EXPECT_NE(ini.ReadString("fRunline1", "Left", "none"), "none");
}

} // namespace
