// DXF R12 export: read back by ezdxf (audit and values) and GDAL, the exact bytes
// of a small plan, the code page both ways, the plan back through our import, and
// writes that fail leaving the earlier file as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>

#include "DXFTestSupport.h"
#include "TestSupport.h"
#include "canvas/CanvasModel.h"
#include "formats/DXFExport.h"
#include "formats/DXFImport.h"
#include "platform/Prompt.h"

using namespace dxftest;
using testing_support::ReadAll;
using testing_support::TempHome;
using testing_support::WriteAll;

namespace {

// The Python script that loads an export with ezdxf and prints its audit, code page, layers and
// entities as JSON.
const std::string kReader = std::string(QUARNEL_SOURCE_DIR) + "/tests/tools/read_dxf_export.py";

// Waits up to 120 s and returns standard output. A tool that does not start gives empty output,
// which parses to an empty JSON object, and the tests' ASSERT_FALSE(doc.isEmpty()) catches that.
std::string RunTool(const QString& program, const QStringList& args, std::string* err = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(120000);
    if (err) *err = p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}

// Gives the shape its layer and the model's next id, which it advances, and computes the extents
// before appending. It returns the shape so callers can chain on it.
TKShape* Add(TCanvasModel& c, TKShape* s, int layer) {
    s->Layer = layer;
    s->Id = c.NextShapeId++;
    s->UpdateExtents();
    c.AppendShape(s);
    return s;
}

TKPolyline* Poly(std::vector<TPointF> v, int type, bool closed) {
    auto* p = new TKPolyline;
    p->Vertices.assign(v.begin(), v.end());
    p->Type = static_cast<int16_t>(type);
    p->Closed = closed;
    return p;
}

// A plan with every kind the writer knows and the ones it leaves out.
struct Plan {
    TCanvasModel c;
    int quay, blank;
    // The order of drawing fixes the order the entities are expected in. Ten shapes are written:
    // line, circle, point, two texts, rectangle, ellipse, two polylines and the line on layer 42.
    // The hidden line, the spline, the arc, the code-4 ellipse and the NaN and infinite shapes are
    // left out.
    Plan() {
        // Besides the Turkish letters, the '/' and the Ω have no place in a layer name, and each
        // becomes '_' ("Kıyı şİğ__").
        quay = c.LayerOpen(QString::fromUtf8("Kıyı şİğ/Ω"));
        // A layer with an empty name; its point is expected on layer "0".
        blank = c.LayerOpen(QString());
        c.DrawLine(500000.125, 4500000.25, 500010.5, 4500020.75, quay);
        c.DrawCircle(500100, 4500100, 12.5, quay);
        c.DrawPoint(500200, 4500200, blank);
        const int t0 = c.TextAdd(quay, QString::fromUtf8("Ölçü şİğ Ω"), 10, 20, -1);
        // Height 0 is written as the default height of 2.5.
        static_cast<TKText*>(c.FindShape(t0))->Height = 0;
        // The CR LF pairs and the group-code-like lines must not start a new entity; each CR and
        // LF becomes a space, giving "a  0  LINE  10  1e9".
        const int t1 = c.TextAdd(quay, "a\r\n0\r\nLINE\r\n10\r\n1e9", 30, 40, -1);
        static_cast<TKText*>(c.FindShape(t1))->Height = 3;
        static_cast<TKText*>(c.FindShape(t1))->Angle = 30;
        c.DrawRectangle(0, 0, 10, 5, quay);
        c.DrawTwoPointEllipse(20, 20, 40, 28, quay);
        Add(c, Poly({{0, 0}, {1, 1}, {2, 0}}, stPolyline, true), quay);
        Add(c, Poly({{5, 0}, {6, 1}, {7, 0}}, stPolygon, false), quay);
        // Its layer is still listed in the table, but the invisible line is not written.
        c.FindShape(c.DrawLine(1, 1, 2, 2, c.LayerOpen("hidden")))->Visible = false;
        auto* l = new TKLine;
        l->X1 = 3, l->Y1 = 3, l->X2 = 4, l->Y2 = 4;
        // A layer that does not exist sends the line to layer "0".
        Add(c, l, 42); // no such layer
        Add(c, Poly({{0, 0}, {1, 1}, {2, 0}}, stSpline, false), quay);
        auto* a = new TKArc;
        a->X1 = 0, a->Y1 = 0, a->X2 = 1, a->Y2 = 1, a->X3 = 2, a->Y3 = 0;
        Add(c, a, quay);
        auto* e4 = new TKEllipse;
        e4->X1 = 0, e4->Y1 = 0, e4->X2 = 2, e4->Y2 = 1, e4->Type = stEllipseLayout;
        Add(c, e4, quay);
        // The NaN line and the circle of infinite radius are not written.
        c.DrawLine(NAN, 0, 1, 1, quay);
        c.DrawCircle(0, 0, INFINITY, quay);
    }
};

TEST(DXFExport, EzdxfAndGdalReadThePlan) {
    ASSERT_TRUE(testing_support::Installed("ezdxf"));
    ASSERT_TRUE(testing_support::Installed("ogr2ogr"));
    TempHome home;
    Plan plan;
    const std::string path = home.Path("plan.dxf");
    ASSERT_TRUE(DXFSave(plan.c, QString::fromStdString(path)));

    const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(
                                                        RunTool("/usr/bin/python3", {QString::fromStdString(kReader),
                                                                                 QString::fromStdString(path)})))
                                .object();
    ASSERT_FALSE(doc.isEmpty());
    EXPECT_EQ(doc["audit_errors"].toInt(), 0);
    // The header declares the code page that the texts and layer names are encoded in.
    EXPECT_EQ(doc["codepage"].toString(), "ANSI_1254");
    const QJsonArray layers = doc["layers"].toArray();
    QStringList names;
    for (const auto& l : layers) names << l.toString();
    EXPECT_TRUE(names.contains(QString::fromUtf8("Kıyı şİğ__"))); // no '/' or escape in a name
    EXPECT_TRUE(names.contains("hidden")); // listed although its shape is not written

    struct Want {
        const char* type;
        const char* layer;
        std::vector<Pt> points;
    };
    const char* q = "Kıyı şİğ__";
    std::vector<Pt> ellipse;
    // The two-point ellipse (20,20)-(40,28) is expected as a 72-vertex polyline with centre
    // (30,24), semi-axes 10 and 4, and steps of π/36 (5 degrees). For example, i = 0 gives (40,24)
    // and i = 18 gives (30,28).
    for (int i = 0; i < 72; ++i) ellipse.push_back({30 + 10 * std::cos(i * M_PI / 36), 24 + 4 * std::sin(i * M_PI / 36)});
    const std::vector<Want> want = {
        {"LINE", q, {{500000.125, 4500000.25}, {500010.5, 4500020.75}}},
        {"CIRCLE", q, {{500100, 4500100}}},
        {"POINT", "0", {{500200, 4500200}}},
        {"TEXT", q, {{10, 20}}},
        {"TEXT", q, {{30, 40}}},
        {"POLYLINE", q, {{0, 0}, {10, 0}, {10, 5}, {0, 5}}},
        {"POLYLINE", q, ellipse},
        {"POLYLINE", q, {{0, 0}, {1, 1}, {2, 0}}},
        {"POLYLINE", q, {{5, 0}, {6, 1}, {7, 0}}},
        {"LINE", "0", {{3, 3}, {4, 4}}},
    };
    const QJsonArray ents = doc["entities"].toArray();
    ASSERT_EQ(ents.size(), static_cast<qsizetype>(want.size())); // spline, arc, code-4 ellipse, nan: absent
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const QJsonObject e = ents[static_cast<qsizetype>(i)].toObject();
        EXPECT_EQ(e["type"].toString(), want[i].type);
        EXPECT_EQ(e["layer"].toString(), QString::fromUtf8(want[i].layer));
        const QJsonArray pts = e["points"].toArray();
        ASSERT_EQ(pts.size(), static_cast<qsizetype>(want[i].points.size()));
        for (qsizetype k = 0; k < pts.size(); ++k) {
            EXPECT_NEAR(pts[k].toArray()[0].toDouble(), want[i].points[k].x, 1e-6);
            EXPECT_NEAR(pts[k].toArray()[1].toDouble(), want[i].points[k].y, 1e-6);
        }
    }
    // The radius comes through exactly; the centre alone is in points.
    EXPECT_EQ(ents[1].toObject()["radius"].toDouble(), 12.5);
    // Both readers show the escape of the character the code page lacks as written.
    EXPECT_EQ(ents[3].toObject()["text"].toString(), QString::fromUtf8("Ölçü şİğ \\U+03A9"));
    EXPECT_EQ(ents[3].toObject()["height"].toDouble(), 2.5);
    EXPECT_EQ(ents[3].toObject()["rotation"].toDouble(), 0);
    // Each CR LF pair becomes two spaces.
    EXPECT_EQ(ents[4].toObject()["text"].toString(), "a  0  LINE  10  1e9");
    EXPECT_EQ(ents[4].toObject()["rotation"].toDouble(), 30);
    EXPECT_TRUE(ents[5].toObject()["closed"].toBool());
    EXPECT_TRUE(ents[6].toObject()["closed"].toBool());
    EXPECT_TRUE(ents[7].toObject()["closed"].toBool());  // type 5 with the flag set
    EXPECT_FALSE(ents[8].toObject()["closed"].toBool()); // type 6 without it

    // GDAL: the same ten features, no errors, texts in the declared code page.
    std::string err;
    // ogr2ogr writes every feature as CSV to standard output with its geometry as WKT; anything
    // with "ERROR" on standard error fails the test.
    const std::vector<Feature> ogr = ParseOgrCsv(RunTool(
        "ogr2ogr", {"-f", "CSV", "/vsistdout/", QString::fromStdString(path), "-lco", "GEOMETRY=AS_WKT"}, &err));
    EXPECT_EQ(err.find("ERROR"), std::string::npos) << err;
    ASSERT_EQ(ogr.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_FALSE(ogr[i].parts.empty());
        ASSERT_FALSE(ogr[i].parts[0].empty());
        // For a circle, the test expects GDAL's first point on the circumference at angle 0:
        // 500100 + 12.5 = 500112.5.
        EXPECT_NEAR(ogr[i].parts[0][0].x, want[i].points[0].x + (want[i].type == std::string("CIRCLE") ? 12.5 : 0),
                    1e-6);
        EXPECT_NEAR(ogr[i].parts[0][0].y, want[i].points[0].y, 1e-6);
        ASSERT_GE(ogr[i].fields.size(), 2u);
        // The test reads field 1 as the layer name.
        EXPECT_EQ(ogr[i].fields[1], want[i].layer);
    }
    ASSERT_FALSE(ogr[3].fields.empty());
    EXPECT_EQ(ogr[3].fields.back(), "Ölçü şİğ \\U+03A9");
    // Ω has no byte in the code page: it is escaped.
    const std::string bytes = ReadAll(path);
    // Checks the raw bytes of the text in the declared code page, with the escape kept as written
    // and the CR LF that ends the value.
    EXPECT_NE(bytes.find("\xD6l\xE7\xFC \xFE\xDD\xF0 \\U+03A9\r\n"), std::string::npos);
}

// Names that CAD programs would take for one layer: after the "_" of the
// characters a name cannot hold, and without regard to case.
TEST(DXFExport, EveryLayerKeepsANameOfItsOwn) {
    // The names are traced in order. "A/B" becomes "A_B". "A_B" then collides with it and gets
    // "A_B_2". "a_b" collides, ignoring case, with both and gets "a_b_3". "A_B_2" collides with
    // the generated name and gets "A_B_2_2".
    ASSERT_TRUE(testing_support::Installed("ezdxf"));
    TempHome home;
    TCanvasModel c;
    const char* const names[] = {"A/B", "A_B", "a_b", "A_B_2"};
    for (const char* name : names) c.DrawLine(0, 0, 1, 1, c.LayerOpen(name));
    const std::string path = home.Path("layers.dxf");
    ASSERT_TRUE(DXFSave(c, QString::fromStdString(path)));
    const QJsonObject doc = QJsonDocument::fromJson(QByteArray::fromStdString(RunTool(
                                                        "/usr/bin/python3", {QString::fromStdString(kReader),
                                                                             QString::fromStdString(path)})))
                                .object();
    ASSERT_FALSE(doc.isEmpty());
    EXPECT_EQ(doc["audit_errors"].toInt(), 0);
    QStringList layers;
    for (const auto& l : doc["layers"].toArray()) layers << l.toString();
    for (const char* name : {"A_B", "A_B_2", "a_b_3", "A_B_2_2"}) EXPECT_TRUE(layers.contains(name)) << name;
    QStringList on;
    for (const auto& e : doc["entities"].toArray()) on << e.toObject()["layer"].toString();
    // Each line lands on its own renamed layer, in drawing order.
    EXPECT_EQ(on, (QStringList{"A_B", "A_B_2", "a_b_3", "A_B_2_2"}));
}

TEST(DXFExport, BytesOfASmallPlan) {
    TempHome home;
    TCanvasModel c;
    const int layer = c.LayerOpen("L");
    // At six decimals, -0.0000001 is written as 0.000000 with no minus sign, as the expected bytes
    // show.
    c.DrawLine(4500000.25, -0.0000001, 1e7, 3, layer);
    auto* p = new TKPoint;
    p->X = 1, p->Y = 2;
    // Layer 7 does not exist, so the point goes to layer "0".
    Add(c, p, 7);
    auto* t = new TKText;
    t->X = 5, t->Y = 6;
    t->Caption = "T";
    t->Height = 0; // no height a reader could draw: the default one
    Add(c, t, layer);
    const std::string path = home.Path("small.dxf");
    ASSERT_TRUE(DXFSave(c, QString::fromStdString(path)));
    // With a finite model window, the expected $EXTMIN and $EXTMAX are 0,0 and 1000,1000;
    // coordinates have six decimals, and z is always 0.0.
    const std::string want =
        "0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$ACADVER\r\n1\r\nAC1009\r\n9\r\n$DWGCODEPAGE\r\n3\r\nANSI_1254\r\n"
        "9\r\n$INSBASE\r\n10\r\n0.0\r\n20\r\n0.0\r\n30\r\n0.0\r\n"
        "9\r\n$EXTMIN\r\n10\r\n0.000000\r\n20\r\n0.000000\r\n30\r\n0.0\r\n"
        "9\r\n$EXTMAX\r\n10\r\n1000.000000\r\n20\r\n1000.000000\r\n30\r\n0.0\r\n0\r\nENDSEC\r\n"
        "0\r\nSECTION\r\n2\r\nTABLES\r\n0\r\nTABLE\r\n2\r\nLAYER\r\n70\r\n2\r\n"
        "0\r\nLAYER\r\n2\r\nL\r\n70\r\n0\r\n62\r\n7\r\n6\r\nCONTINUOUS\r\n0\r\nENDTAB\r\n0\r\nENDSEC\r\n"
        "0\r\nSECTION\r\n2\r\nENTITIES\r\n"
        "0\r\nLINE\r\n8\r\nL\r\n10\r\n4500000.250000\r\n20\r\n0.000000\r\n30\r\n0.0\r\n"
        "11\r\n10000000.000000\r\n21\r\n3.000000\r\n31\r\n0.0\r\n"
        "0\r\nPOINT\r\n8\r\n0\r\n10\r\n1.000000\r\n20\r\n2.000000\r\n30\r\n0.0\r\n"
        "0\r\nTEXT\r\n8\r\nL\r\n10\r\n5.000000\r\n20\r\n6.000000\r\n30\r\n0.0\r\n40\r\n2.500000\r\n1\r\nT\r\n"
        "0\r\nENDSEC\r\n0\r\nEOF\r\n";
    EXPECT_EQ(ReadAll(path), want);

    // A window that cannot be written takes the extents of the shapes.
    c.WorldLeft = NAN;
    ASSERT_TRUE(DXFSave(c, QString::fromStdString(path)));
    EXPECT_NE(ReadAll(path).find("$EXTMIN\r\n10\r\n-2.000000\r\n20\r\n-1.000000\r\n"), std::string::npos);
}

TEST(DXFExport, EncodingAndOurOwnImportReadItBack) {
    // A tab becomes a space, characters with a byte in the code page are written as that byte, and
    // Ω and Þ, which have none, become \U+ escapes.
    EXPECT_EQ(dxf::EncodeAnsi1254(QString::fromUtf8("Ölçü şİğ\tΩ€Þ")), "\xD6l\xE7\xFC \xFE\xDD\xF0 \\U+03A9\x80\\U+00DE");
    // With the name flag, each of the eleven characters from '<' to '`' becomes '_', '|' stays, Ω
    // becomes '_' instead of an escape, and the newline becomes a space.
    EXPECT_EQ(dxf::EncodeAnsi1254(QString::fromUtf8("İz<>/\\\":;?*=`|Ω\n"), true), "\xDDz___________|_ ");
    TempHome home;
    Plan plan;
    const std::string path = home.Path("round.dxf");
    ASSERT_TRUE(DXFSave(plan.c, QString::fromStdString(path)));
    TCanvasModel back;
    // Loads the export back through the program's own importer.
    ASSERT_TRUE(DXFLoad(back, QString::fromStdString(path)));
    std::vector<std::string> got;
    for (TKShape* s : back.Shapes()) {
        if (!s) continue;
        std::string line = std::to_string(s->Type);
        for (const Pt& p : Vertices(s)) line += " " + std::to_string(p.x) + "," + std::to_string(p.y);
        if (s->Type == stText) line += " " + static_cast<TKText*>(s)->Caption.toStdString();
        got.push_back(line);
    }
    // The ten written shapes come back; the six left out do not.
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got[0], "3 500000.125000,4500000.250000 500010.500000,4500020.750000");
    EXPECT_EQ(got[1], "19 500100.000000,4500100.000000");
    EXPECT_EQ(got[2], "17 500200.000000,4500200.000000");
    // The escape written for Ω is read back as the character.
    EXPECT_EQ(got[3], "11 10.000000,20.000000 Ölçü şİğ Ω");
    EXPECT_EQ(got[5], "6 0.000000,0.000000 10.000000,0.000000 10.000000,5.000000 0.000000,5.000000");
    EXPECT_EQ(got[7], "6 0.000000,0.000000 1.000000,1.000000 2.000000,0.000000");
    // The closed polyline comes back with type 6 like the rectangle, and the open one with type 5.
    EXPECT_EQ(got[8], "5 5.000000,0.000000 6.000000,1.000000 7.000000,0.000000");
}

TEST(DXFExport, FailedWritesKeepTheEarlierFile) {
    TempHome home;
    TCanvasModel c;
    // 2000 lines make the export far larger than the 4096-byte limit used below, so that limit
    // cuts it short.
    for (int i = 0; i < 2000; ++i) c.DrawLine(i, 0, i, 1, 0);
    const std::string path = home.Path("keep.dxf");
    WriteAll(path, "earlier export\r\n");
    // A folder that does not exist makes the save fail.
    EXPECT_FALSE(DXFSave(c, QString::fromStdString(home.Path("no/such/folder/x.dxf"))));

    // The file size limit cuts the write short in a child process.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Ignoring the signal turns a write past the limit into an error return instead of ending
        // the child.
        signal(SIGXFSZ, SIG_IGN);
        // The limit binds only the child, so the parent's later save is not cut short.
        struct rlimit rl {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &rl);
        // _exit skips the parent's exit handlers and stdio flushing in the child. Exit status 0
        // means DXFSave returned false.
        _exit(DXFSave(c, QString::fromStdString(path)) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0); // false was returned
    // The cut-short write left the earlier file as it was.
    EXPECT_EQ(ReadAll(path), "earlier export\r\n");
    ASSERT_TRUE(DXFSave(c, QString::fromStdString(path)));
    EXPECT_GT(ReadAll(path).size(), 4096u);
}

} // namespace
