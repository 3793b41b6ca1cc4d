// DXF import: the fixtures that ezdxf wrote against GDAL's geometry and ezdxf's
// texts, the reading frame's tolerance of line ends, the colour rules, blocks of
// two drawings with one file name, the geometry rules, and hostile files.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>

#include "DXFTestSupport.h"
#include "TestSupport.h"
#include "canvas/CanvasModel.h"
#include "formats/DXFImport.h"
#include "formats/DXFText.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"

using namespace dxftest;
using testing_support::ReadAll;
using testing_support::TempHome;
using testing_support::WriteAll;

namespace {

const std::string kDir = std::string(QUARNEL_FIXTURES) + "/formats/dxf/";

constexpr TColor kRed = 0x0000FF, kYellow = 0x00FFFF, kBlue = 0xFF0000;
const TColor kAci10 = platform::RGBToColor(170, 114, 18);

// Loads the bytes as <tmp>/<name>, keeps the reason of a failure, and records
// anything the reader would show (it shows nothing: its caller does).
struct Loader {
    TempHome home;
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scoped{&prompt};
    TCanvasModel canvas;
    std::string error, warning;
    bool Load(const std::string& bytes, const std::string& name = "plan.dxf") {
        WriteAll(home.Path(name), bytes);
        return DXFLoad(canvas, QString::fromStdString(home.Path(name)), &error, &warning);
    }
    int Layer(const std::string& name = "plan.dxf") {
        return canvas.LayerFindByName(QString::fromStdString("_dxf_" + name));
    }
    std::string Sig(const std::string& name = "plan.dxf") { return Signature(canvas, Layer(name)); }
    std::vector<TKShape*> Shapes(const std::string& name = "plan.dxf") {
        std::vector<TKShape*> out;
        const int layer = Layer(name);
        for (TKShape* s : canvas.Shapes())
            if (s && s->Layer == layer) out.push_back(s);
        return out;
    }
};

// A DXF text with only an ENTITIES section.
std::string Entities(const std::string& body) {
    return "0\nSECTION\n2\nENTITIES\n" + body + "0\nENDSEC\n0\nEOF\n";
}

// How a fixture shape is compared with GDAL's feature.
enum class Ogr { kLine, kCircle, kCurve, kExact, kPoint, kInsert, kSurface, kNone };

struct Expect {
    int type;
    int vertices; // polylines; -1 otherwise
    TColor color;
    Ogr ogr;
    int lines = 0; // kInsert: how many block lines
};

// One table for both releases; the R2000 file adds the rows after the first 14.
std::vector<Expect> ExpectedShapes(bool r2000) {
    const TColor layer = kBlue; // the last LAYER entry, DEPTHS, is colour 5
    std::vector<Expect> t = {
        {stLine, -1, kRed, Ogr::kLine},
        {stCircle, -1, layer, Ogr::kCircle},
        {stPolyline, 21, layer, Ogr::kCurve},
        {stPolyline, 21, kAci10, Ogr::kCurve},
        {stPolygon, 4, layer, Ogr::kExact},
        {stPolygon, 3, layer, Ogr::kExact},
        {stPolygon, 4, layer, Ogr::kExact},
        {stPoint, -1, layer, Ogr::kPoint}, // its colour 2 is not used
        {stText, -1, layer, Ogr::kPoint},
        {stText, -1, layer, Ogr::kPoint},
        {stPolyline, 3, layer, Ogr::kExact},
        {stPolygon, 3, layer, Ogr::kExact},
        {stLine, -1, kYellow, Ogr::kInsert, 2},
        {stLine, -1, 0, Ogr::kInsert, 3},
    };
    if (r2000) {
        const std::vector<Expect> more = {
            {stPolygon, 4, layer, Ogr::kExact},
            {stPolyline, 3, layer, Ogr::kExact},
            {stPolygon, 37, layer, Ogr::kCurve},
            {stPolyline, 37, layer, Ogr::kCurve},
            {stPolyline, 4, layer, Ogr::kNone},  // the spline's control polygon
            {stText, -1, layer, Ogr::kPoint},    // the MTEXT; the HATCH after it makes nothing
            {stPolyline, 21, layer, Ogr::kCurve}, // arc and circle with extrusion 0,0,-1
            {stCircle, -1, layer, Ogr::kCircle},
            {stPolyline, 4, layer, Ogr::kSurface}, // the polyface's vertices, no face records
        };
        t.insert(t.end(), more.begin(), more.end());
    }
    return t;
}

void CheckFixture(const std::string& name, bool r2000) {
    SCOPED_TRACE(name);
    Loader l;
    ASSERT_TRUE(l.Load(ReadAll(kDir + name + ".dxf")));
    EXPECT_TRUE(l.prompt.log.empty());
    const std::vector<TKShape*> shapes = l.Shapes();
    const std::vector<Expect> table = ExpectedShapes(r2000);

    // Both blocks are found although each ENDBLK ends with the pair 8/0.
    ASSERT_NE(FindBlock(l.canvas, "ARROW"), nullptr);
    ASSERT_NE(FindBlock(l.canvas, "TANK"), nullptr);
    EXPECT_EQ(FindBlock(l.canvas, "ARROW")->Shapes.size(), 2u);
    EXPECT_EQ(FindBlock(l.canvas, "TANK")->Shapes.size(), 3u); // its circle is not kept

    std::vector<Feature> ogr = ParseOgrCsv(ReadAll(kDir + name + ".ogr.csv"));
    // GDAL draws the HATCH and the spline's curve; the plan has neither.
    std::erase_if(ogr, [](const Feature& f) {
        return f.fields.size() > 3 && (f.fields[3].find("AcDbHatch") != std::string::npos);
    });
    size_t s = 0, g = 0;
    for (const Expect& e : table) {
        SCOPED_TRACE("shape " + std::to_string(s) + " feature " + std::to_string(g));
        ASSERT_LT(g, ogr.size());
        const Feature& f = ogr[g++];
        const int count = e.ogr == Ogr::kInsert ? e.lines : 1;
        std::vector<std::vector<Pt>> gdalLines;
        for (const auto& part : f.parts)
            if (part.size() == 2) gdalLines.push_back(part);
        for (int k = 0; k < count; ++k) {
            ASSERT_LT(s, shapes.size());
            const TKShape* sh = shapes[s++];
            EXPECT_EQ(sh->Type, e.type);
            EXPECT_EQ(sh->PenFg, e.color);
            const std::vector<Pt> v = Vertices(sh);
            if (e.vertices >= 0) {
                EXPECT_EQ(static_cast<int>(v.size()), e.vertices);
            }
            ASSERT_FALSE(f.parts.empty());
            const std::vector<Pt>& gp = f.parts[0];
            switch (e.ogr) {
            case Ogr::kLine:
            case Ogr::kPoint:
            case Ogr::kExact: {
                // GDAL closes a ring with the first vertex again.
                ASSERT_GE(gp.size(), v.size());
                EXPECT_LE(gp.size(), v.size() + 1);
                for (size_t i = 0; i < v.size(); ++i) {
                    EXPECT_NEAR(v[i].x, gp[i].x, 1e-6);
                    EXPECT_NEAR(v[i].y, gp[i].y, 1e-6);
                }
                break;
            }
            case Ogr::kCircle: {
                const auto* c = static_cast<const TKCircle*>(sh);
                double lo = INFINITY, hi = -INFINITY;
                for (const Pt& p : gp) {
                    EXPECT_NEAR(std::hypot(p.x - c->CX, p.y - c->CY), c->Radius, 1e-6 * c->Radius);
                    lo = std::fmin(lo, p.x);
                    hi = std::fmax(hi, p.x);
                }
                EXPECT_NEAR(hi - lo, 2 * c->Radius, 0.01 * c->Radius); // the whole circle
                break;
            }
            case Ogr::kCurve: {
                double worst = 0;
                EXPECT_TRUE(SameCurve(v, gp, &worst)) << "off by " << worst;
                break;
            }
            case Ogr::kInsert: {
                ASSERT_EQ(static_cast<int>(gdalLines.size()), count);
                for (int i = 0; i < 2; ++i) {
                    EXPECT_NEAR(v[i].x, gdalLines[k][i].x, 1e-9);
                    EXPECT_NEAR(v[i].y, gdalLines[k][i].y, 1e-9);
                }
                break;
            }
            case Ogr::kSurface: {
                // Every vertex of the line is a corner of a face and every corner a vertex.
                for (const Pt& p : v) {
                    bool found = false;
                    for (const auto& ring : f.parts)
                        for (const Pt& q : ring) found = found || (p.x == q.x && p.y == q.y);
                    EXPECT_TRUE(found) << p.x << "," << p.y;
                }
                for (const auto& ring : f.parts)
                    for (const Pt& q : ring) EXPECT_LT(DistToPolyline(q, v), 1e-12);
                break;
            }
            case Ogr::kNone:
                break;
            }
        }
    }
    EXPECT_EQ(s, shapes.size());
    EXPECT_EQ(g, ogr.size());

    // Texts read as ezdxf reads them.
    const QJsonObject oracle = QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(kDir + "texts.json"))).object();
    const QJsonArray texts = oracle["files"].toObject()[QString::fromStdString(name)].toArray();
    std::vector<const TKText*> got;
    for (const TKShape* sh : shapes)
        if (sh->Type == stText) got.push_back(static_cast<const TKText*>(sh));
    ASSERT_EQ(got.size(), static_cast<size_t>(texts.size()));
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i]->Caption.toStdString(), texts[static_cast<qsizetype>(i)].toString().toStdString());
        EXPECT_EQ(got[i]->Text(), got[i]->Caption);
        EXPECT_EQ(got[i]->Justify, 2);
    }
    EXPECT_EQ(got[0]->Height, 3);
    EXPECT_EQ(got[1]->Height, 2.5); // 0.05 is no readable height
    EXPECT_EQ(got[1]->Angle, 30);
    EXPECT_EQ(got[1]->XMax, 30 + 4 * 0.6 * 10 + 10); // extents of the default height
}

TEST(DXFFixtures, R12ShapesMatchTheTableGdalAndEzdxf) { CheckFixture("r12", false); }
TEST(DXFFixtures, R2000ShapesMatchTheTableGdalAndEzdxf) { CheckFixture("r2000", true); }

TEST(DXFFixtures, LineEndsByteOrderMarkAndPaddedCodesReadAlike) {
    const std::string lf = ReadAll(kDir + "r2000.dxf");
    ASSERT_EQ(lf.find('\r'), std::string::npos);
    std::string crlf, padded;
    size_t line = 0;
    for (size_t i = 0; i < lf.size(); ++i) {
        if (lf[i] == '\n') {
            crlf += "\r\n";
            padded += (line % 2 == 0) ? "\t \r\n" : "\n";
            ++line;
            continue;
        }
        crlf += lf[i];
        if (line % 2 == 0 && (i == 0 || lf[i - 1] == '\n')) padded += " \t";
        padded += lf[i];
    }
    Loader l;
    // Each ends with its end marker, also behind blank lines and the end-of-file
    // character of DOS programs: none may be taken for a file cut short.
    const std::pair<std::string, std::string> files[] = {
        {lf, "lf.dxf"},          {crlf, "crlf.dxf"},
        {"\xEF\xBB\xBF" + crlf, "bom.dxf"}, {padded, "padded.dxf"},
        {crlf + "\r\n \n\x1a", "tail.dxf"},
    };
    for (const auto& [bytes, name] : files) {
        ASSERT_TRUE(l.Load(bytes, name)) << name;
        EXPECT_EQ(l.warning, "") << name;
    }
    const std::string want = l.Sig("lf.dxf");
    EXPECT_EQ(std::count(want.begin(), want.end(), '\n'), 28);
    for (const auto& [bytes, name] : files) EXPECT_EQ(l.Sig(name), want) << name;
}

// A title block on a layout sheet, far from the site (paperspace.dxf, made by
// tests/tools/make_paperspace.py): only the model's three shapes, and the view
// fitted to them.
TEST(DXFFixtures, PaperSpaceIsLeftOut) {
    Loader l;
    ASSERT_TRUE(l.Load(ReadAll(kDir + "paperspace.dxf")));
    std::vector<int> types;
    for (const TKShape* s : l.Shapes()) types.push_back(s->Type);
    EXPECT_EQ(types, (std::vector<int>{stLine, stCircle, stPolyline}));
    EXPECT_LE(l.canvas.WorldLeft, 500000);
    EXPECT_GE(l.canvas.WorldRight, 500200);
    EXPECT_LE(l.canvas.WorldBottom, 4500000);
    EXPECT_GE(l.canvas.WorldTop, 4500100);
    EXPECT_LT(l.canvas.GetWorldWidth(), 1000);
    EXPECT_LT(l.canvas.GetWorldHeight(), 1000);
}

TEST(DXFColours, NumbersAndTheLayerTable) {
    struct Case {
        int aci;
        TColor want;
    };
    for (const Case& c : std::vector<Case>{{1, kRed}, {7, clWhite}, {9, 0xC0C0C0}, {10, kAci10},
                                           {100, platform::RGBToColor(164, 116, 180)},
                                           {255, platform::RGBToColor(239, 219, 203)}, {0, -1}, {256, -1},
                                           {300, -1}, {-3, -1}})
        EXPECT_EQ(AciToColor(c.aci), c.want) << c.aci;

    // On the plan: 0, 256 and out of range take the layer's colour, the last LAYER
    // entry with a colour decides it, and 7 is the plan's contrast colour.
    auto tables = [](const std::string& layers) {
        return "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n" + layers + "0\nENDTAB\n0\nENDSEC\n";
    };
    auto line = [](int aci) {
        return "0\nLINE\n8\nA\n" + (aci == -1 ? std::string() : "62\n" + std::to_string(aci) + "\n") +
               "10\n0\n20\n0\n11\n1\n21\n1\n";
    };
    const std::string body = line(-1) + line(0) + line(256) + line(300) + line(3) + line(7) + line(100);
    struct Table {
        std::string layers;
        TColor layer;
    };
    for (const Table& t : std::vector<Table>{
             {"0\nLAYER\n2\nA\n62\n1\n", kRed},
             {"0\nLAYER\n2\nA\n62\n1\n0\nLAYER\n2\nB\n62\n-5\n0\nLAYER\n62\n4\n0\nLAYER\n2\nC\n62\n256\n", kRed},
             {"0\nLAYER\n2\nA\n62\n1\n0\nLAYER\n2\nB\n70\n0\n", clBlack}, // without 62: colour 7
             {"", clBlack}}) {
        Loader l;
        ASSERT_TRUE(l.Load(tables(t.layers) + Entities(body)));
        std::vector<TColor> got;
        for (TKShape* s : l.Shapes()) got.push_back(s->PenFg);
        const TColor L = t.layer;
        EXPECT_EQ(got, (std::vector<TColor>{L, L, L, L, 0x00FF00, clBlack, platform::RGBToColor(164, 116, 180)}))
            << t.layers;
        EXPECT_EQ(l.canvas.GetLayerPenFg(l.Layer()), L);
    }
    // On a dark plan colour 7 is white.
    Loader dark;
    dark.canvas.SetBackColor(clBlack);
    ASSERT_TRUE(dark.Load(Entities(line(7))));
    ASSERT_FALSE(dark.Shapes().empty());
    EXPECT_EQ(dark.Shapes()[0]->PenFg, clWhite);
}

TEST(DXFText, InlineCodesReadAsEzdxfReadsThem) {
    const QJsonObject oracle = QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(kDir + "texts.json"))).object();
    const QJsonArray codes = oracle["codes"].toArray();
    ASSERT_GT(codes.size(), 40);
    for (const auto& v : codes) {
        const QJsonObject c = v.toObject();
        const QString in = c["in"].toString();
        EXPECT_EQ(dxf::StripMTextFormatting(in), c["mtext"].toString()) << in.toStdString();
        EXPECT_EQ(dxf::StripTextFormatting(in), c["text"].toString()) << in.toStdString();
    }
    EXPECT_EQ(dxf::DecodeUnicodeEscapes("a\\U+00FC\\U+03A9\\U+03a9\\U+12"), QString::fromUtf8("aüΩ\\U+03a9\\U+12"));
}

TEST(DXFText, ValuesDecodeByTheirCodePage) {
    Loader l;
    ASSERT_TRUE(l.Load(ReadAll(kDir + "cp1254.dxf"), "cp1254.dxf"));
    ASSERT_FALSE(l.Shapes("cp1254.dxf").empty());
    EXPECT_EQ(l.canvas.GetShapeText(l.Shapes("cp1254.dxf")[0]->Id), QString::fromUtf8("Ölçü şİğ"));
    // UTF-8 stays UTF-8 whatever the header says; other bytes follow the code page,
    // ANSI_1252 when the header names none.
    auto text = [](const std::string& bytes) { return "0\nTEXT\n10\n0\n20\n0\n1\n" + bytes + "\n"; };
    auto header = [](const std::string& cp) {
        return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$DWGCODEPAGE\n3\n" + cp + "\n0\nENDSEC\n";
    };
    struct Case {
        std::string file;
        const char* want;
    };
    for (const Case& c : std::vector<Case>{
             {Entities(text("\xC3\xBC \xD0\x96")), "ü Ж"},
             {header("ANSI_1254") + Entities(text("\xC3\xBC \xD0\x96")), "ü Ж"},
             {Entities(text("\xFC\xDE\x80")), "üÞ€"},
             {header("ANSI_1254") + Entities(text("\xFC\xDE\x80")), "üŞ€"},
             {header("ANSI_1251") + Entities(text("\xC6\xE8")), "Жи"},
             {header("ANSI_1253") + Entities(text("\xC1\xAA")), "Α\xEF\xBF\xBD"}, // AA is undefined there
         }) {
        Loader m;
        ASSERT_TRUE(m.Load(c.file));
        ASSERT_FALSE(m.Shapes().empty()) << c.want;
        EXPECT_EQ(m.canvas.GetShapeText(m.Shapes()[0]->Id), QString::fromUtf8(c.want)) << c.want;
    }
}

TEST(DXFBlocks, EachDrawingInsertsItsOwnBlock) {
    auto drawing = [](const std::string& arrowEnd, const std::string& extra) {
        return "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nARROW\n70\n0\n10\n0\n20\n0\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n" +
               arrowEnd + "\n0\nENDBLK\n8\n0\n0\nENDSEC\n" +
               Entities("0\nINSERT\n8\n0\n2\nARROW\n10\n100\n20\n200\n" + extra);
    };
    Loader l;
    platform::MakeDirs(l.home.Path("a"));
    platform::MakeDirs(l.home.Path("b"));
    const int other = l.canvas.DrawLine(0, 0, 1, 1, 0);
    ASSERT_TRUE(l.Load(drawing("5\n21\n0", ""), "a/harbour.dxf"));
    ASSERT_TRUE(l.Load(drawing("0\n21\n7", "0\nINSERT\n2\narrow\n"), "b/harbour.dxf"));
    const int layer = l.canvas.LayerFindByName("_dxf_harbour.dxf");
    EXPECT_EQ(l.canvas.DXFLayerId, layer);
    EXPECT_EQ(l.canvas.CurrentLayer, layer);
    EXPECT_TRUE(l.canvas.FindLayer(layer)->Locked);
    // Only b's shapes: its own ARROW, upright; "arrow" is another name.
    EXPECT_EQ(Signature(l.canvas, layer), "3 c000000 w1 100,200 100,207\n");
    ASSERT_EQ(l.canvas.Blocks.size(), 1u);
    EXPECT_EQ(FindBlock(l.canvas, "ARROW"), l.canvas.Blocks[0]);
    EXPECT_EQ(FindBlock(l.canvas, "arrow"), nullptr);
    EXPECT_NE(l.canvas.FindShape(other), nullptr);
}

// Small entities and what each becomes.
TEST(DXFGeometry, EntityRules) {
    struct Case {
        const char* what;
        std::string body;
        std::string want; // signature
    };
    const std::vector<Case> cases = {
        {"arc of sweep 0: 21 equal vertices", "0\nARC\n10\n0\n20\n0\n40\n2\n50\n30\n51\n30\n", ""},
        {"LINE with only 10 and 20", "0\nLINE\n10\n1\n20\n2\n", "3 c000000 w1 1,2 0,0\n"},
        {"SOLID triangle, corners 1 2 4 (3 = 4)",
         "0\nSOLID\n10\n0\n20\n0\n11\n1\n21\n0\n12\n1\n22\n1\n13\n1\n23\n1\n",
         "6 c000000 w1 closed 0,0 1,0 1,1\n"},
        {"LWPOLYLINE: a vertex only where 20 follows 10; 90 reserves nothing",
         "0\nLWPOLYLINE\n90\n2147483647\n70\n1\n20\n9\n10\n1\n10\n2\n20\n3\n10\n4\n20\n5\n10\n6\n",
         "6 c000000 w1 closed 2,3 4,5\n"},
        {"POLYLINE: face records and frame points add nothing",
         "0\nPOLYLINE\n66\n1\n70\n64\n0\nVERTEX\n10\n1\n20\n1\n70\n192\n0\nVERTEX\n10\n2\n20\n1\n70\n192\n"
         "0\nVERTEX\n70\n128\n71\n1\n72\n2\n0\nVERTEX\n10\n9\n20\n9\n70\n16\n0\nSEQEND\n",
         "5 c000000 w1 open 1,1 2,1\n"},
        {"POLYLINE without SEQEND ends at the next entity",
         "0\nPOLYLINE\n0\nVERTEX\n10\n1\n20\n1\n0\nVERTEX\n10\n2\n20\n2\n0\nPOINT\n10\n5\n20\n5\n",
         "5 c000000 w1 open 1,1 2,2\n17 c000000 w1 5,5\n"},
        {"SPLINE with unequal x and y counts", "0\nSPLINE\n10\n0\n20\n0\n10\n1\n20\n1\n10\n2\n", ""},
        {"INSERT: base, x and y scale, rotation, then insertion point", "", "3 c0000FF w1 10,10 4,12\n"},
        {"a value line LINE inside a HATCH is no entity",
         "0\nHATCH\n2\nSOLID\n8\nLINE\n1\nLINE\n0\nDIMENSION\n2\nLINE\n", ""},
        {"lower-case line is no entity", "0\nline\n10\n1\n20\n1\n11\n2\n21\n2\n", ""},
        {"ellipse 41 = 0, 42 = 2pi - 0.01 is closed; 6.27 open",
         "0\nELLIPSE\n10\n0\n20\n0\n11\n2\n21\n0\n40\n1\n41\n0\n42\n6.2731853071795864\n"
         "0\nELLIPSE\n10\n0\n20\n0\n11\n2\n21\n0\n40\n1\n41\n0\n42\n6.27\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loader l;
        std::string file = Entities(c.body);
        if (std::string(c.what).rfind("INSERT", 0) == 0)
            file = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n10\n1\n20\n1\n0\nLINE\n10\n1\n20\n1\n11\n2\n21\n3\n"
                   "0\nENDBLK\n0\nENDSEC\n" +
                   Entities("0\nINSERT\n2\nB\n10\n10\n20\n10\n41\n2\n42\n3\n50\n90\n62\n1\n0\nINSERT\n2\nb\n");
        l.Load(file);
        const std::string sig = l.Sig();
        if (!c.want.empty()) {
            if (std::string(c.what).rfind("INSERT", 0) == 0) {
                ASSERT_EQ(l.Shapes().size(), 1u);
                const auto v = Vertices(l.Shapes()[0]);
                ASSERT_EQ(v.size(), 2u);
                // (1,1)-(2,3) from the base (1,1), scaled 2 and 3, turned a quarter.
                EXPECT_NEAR(v[0].x, 10, 1e-12);
                EXPECT_NEAR(v[0].y, 10, 1e-12);
                EXPECT_NEAR(v[1].x, 4, 1e-12);
                EXPECT_NEAR(v[1].y, 12, 1e-12);
                EXPECT_EQ(l.Shapes()[0]->PenFg, kRed);
            } else {
                EXPECT_EQ(sig, c.want);
            }
        }
    }
    {
        Loader l;
        ASSERT_TRUE(l.Load(Entities(cases[0].body + cases.back().body)));
        const auto s = l.Shapes();
        ASSERT_EQ(s.size(), 3u);
        const auto arc = Vertices(s[0]);
        ASSERT_EQ(arc.size(), 21u);
        for (const Pt& p : arc) {
            EXPECT_DOUBLE_EQ(p.x, arc[0].x);
            EXPECT_DOUBLE_EQ(p.y, arc[0].y);
        }
        auto* closed = static_cast<TKPolyline*>(s[1]);
        auto* open = static_cast<TKPolyline*>(s[2]);
        EXPECT_EQ(closed->Type, stPolygon);
        ASSERT_EQ(closed->PointCount(), 37);
        EXPECT_EQ(closed->GetPointX(36), closed->GetPointX(0)); // the first repeated exactly
        EXPECT_EQ(closed->GetPointY(36), closed->GetPointY(0));
        EXPECT_EQ(open->Type, stPolyline);
        EXPECT_EQ(s[0]->PenWidth, 1);
    }
    {
        Loader l; // mirrored and tilted object planes
        ASSERT_TRUE(l.Load(
            "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n10\n0\n20\n0\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n2\n"
            "0\nENDBLK\n0\nENDSEC\n" +
            Entities("0\nELLIPSE\n10\n0\n20\n0\n11\n2\n21\n0\n40\n0.5\n41\n0\n42\n1.5707963267948966\n230\n-1\n"
                     "0\nTEXT\n10\n3\n20\n4\n50\n30\n1\nT\n230\n-1.0\n"
                     "0\nCIRCLE\n10\n1\n20\n1\n40\n1\n210\n0.6\n220\n0\n230\n0.8\n"
                     "0\nLWPOLYLINE\n10\n1\n20\n1\n10\n2\n20\n2\n230\n-1\n"
                     "0\nLINE\n10\n1\n20\n1\n11\n2\n21\n2\n230\n-1\n"
                     "0\nINSERT\n2\nB\n10\n5\n20\n6\n230\n-1\n"
                     "0\nSOLID\n10\n1\n20\n0\n11\n2\n21\n0\n12\n1\n22\n1\n13\n1\n23\n1\n230\n-1\n"
                     "0\nTRACE\n10\n3\n20\n0\n11\n4\n21\n0\n12\n3\n22\n1\n13\n4\n23\n1\n230\n-1\n")));
        const auto s = l.Shapes();
        ASSERT_EQ(s.size(), 7u); // the tilted circle is left out
        // Seen from below, x runs the other way: the insertion point and the
        // block's own x, and the corners of SOLID and TRACE.
        const auto insert = Vertices(s[4]), solid = Vertices(s[5]), trace = Vertices(s[6]);
        ASSERT_EQ(insert.size(), 2u);
        EXPECT_EQ(insert[0].x, -5);
        EXPECT_EQ(insert[1].x, -6);
        EXPECT_EQ(insert[1].y, 8);
        ASSERT_EQ(solid.size(), 3u);
        EXPECT_EQ(solid[1].x, -2);
        ASSERT_EQ(trace.size(), 4u);
        EXPECT_EQ(trace[1].x, -4);
        auto* e = static_cast<TKPolyline*>(s[0]);
        EXPECT_NEAR(e->GetPointX(36), 0, 1e-12); // quarter turn clockwise: ends at (0, -1)
        EXPECT_NEAR(e->GetPointY(36), -1, 1e-12);
        auto* t = static_cast<TKText*>(s[1]);
        EXPECT_EQ(t->X, -3);
        EXPECT_EQ(t->Angle, 150);
        EXPECT_EQ(Vertices(s[2])[1].x, -2);
        EXPECT_EQ(Vertices(s[3])[1].x, 2); // LINE is in world coordinates
    }
}

TEST(DXFFailures, BadValuesAndHostileFilesNeverDrawWhatTheFileDoesNotHold) {
    // Entities with values that cannot be drawn are left out, the others stay.
    {
        Loader l;
        ASSERT_TRUE(l.Load(Entities("0\nLINE\n10\nnan\n20\n0\n11\n1\n21\n1\n"
                                    "0\nCIRCLE\n10\n1e999\n20\n0\n40\n1\n"
                                    "0\nPOINT\n10\n2e15\n20\n0\n"
                                    "0\nTEXT\n10\n0\n20\n0\n40\ninf\n1\nx\n"
                                    "0\nARC\n10\n0\n20\n0\n40\n-inf\n"
                                    "0\nLINE\n10\n1e-999\n20\n0\n11\n1\n21\n1\n")));
        EXPECT_EQ(l.Sig(), "3 c000000 w1 0,0 1,1\n");
    }
    // A failed import keeps the earlier one and says why, once, to its caller.
    Loader l;
    const std::string good = Entities("0\nLINE\n10\n0\n20\n0\n11\n5\n21\n5\n");
    ASSERT_TRUE(l.Load(good));
    const std::string before = l.Sig();
    const double left = l.canvas.WorldLeft;
    auto failsKeeping = [&](const std::string& bytes, const char* reason) {
        EXPECT_FALSE(l.Load(bytes));
        EXPECT_EQ(l.error, reason);
        EXPECT_EQ(l.Sig(), before);
        EXPECT_EQ(l.canvas.WorldLeft, left);
        EXPECT_TRUE(l.prompt.log.empty());
    };
    const char* const broken = "not an ASCII DXF file";
    failsKeeping("0\nSECTION\n2\nTABLES\n0\nENDSEC\n0\nEOF\n", "ENTITIES section not found");
    failsKeeping(std::string("AutoCAD Binary DXF\r\n\x1a\0", 21) + std::string(64, '\x01'), broken);
    failsKeeping(Entities("0\nLINE\n10\n0\nx\n1\n"), broken); // a code line that is no number
    failsKeeping(Entities("0\nLINE\n 1 0\n0\n"), broken);
    failsKeeping(Entities("0\nLINE\n\n10\n0\n"), broken); // a blank code line inside

    // The INSERT bomb: 1e5 inserts of a 1e5-line block ask for 1e10 lines.
    {
        std::string bomb = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n";
        for (int i = 0; i < 100000; ++i) bomb += "0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n";
        bomb += "0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
        for (int i = 0; i < 100000; ++i) bomb += "0\nINSERT\n2\nB\n10\n" + std::to_string(i) + "\n20\n0\n";
        bomb += "0\nENDSEC\n0\nEOF\n";
        failsKeeping(bomb, "drawing too large");
        EXPECT_TRUE(l.canvas.Blocks.empty() || l.canvas.Blocks[0]->Shapes.size() != 100000u);
    }

    // A file above 1 GiB is not read at all (a sparse one costs nothing here).
    {
        const std::string big = l.home.Path("plan.dxf");
        WriteAll(big, good);
        ASSERT_EQ(::truncate(big.c_str(), (1LL << 30) + 1), 0);
        EXPECT_FALSE(DXFLoad(l.canvas, QString::fromStdString(big), &l.error));
        EXPECT_EQ(l.error, "drawing too large");
        EXPECT_TRUE(l.prompt.log.empty());
        EXPECT_EQ(l.Sig(), before);
    }

    // A FIFO is not read (opening it for reading would wait for a writer).
    const std::string fifo = l.home.Path("pipe.dxf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, l.home.Path("missing.dxf")}) {
        l.error.clear();
        EXPECT_FALSE(DXFLoad(l.canvas, QString::fromStdString(path), &l.error));
        EXPECT_FALSE(l.error.empty()) << path;
        EXPECT_EQ(l.error.find(path), std::string::npos) << l.error; // the caller names the file
    }
    EXPECT_EQ(l.canvas.LayerFindByName("_dxf_missing.dxf"), -1);
    EXPECT_EQ(l.canvas.LayerFindByName("_dxf_pipe.dxf"), -1);

    // An ENTITIES section with nothing handled empties the layer and still fits the view.
    l.canvas.DrawLine(1000, 1000, 2000, 2000, 0);
    EXPECT_FALSE(l.Load(Entities("0\nHATCH\n2\nSOLID\n")));
    EXPECT_EQ(l.error, "no shape the plan can draw");
    EXPECT_EQ(l.Sig(), "");
    EXPECT_NEAR(l.canvas.WorldLeft, 1000 - 50 - 0, 500); // fitted to what is left
    EXPECT_GT(l.canvas.WorldRight, 2000);
    // Blank lines after the last section are no broken group code.
    EXPECT_TRUE(l.Load("0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n1\n20\n2\n0\nENDSEC\n\r\n \n\n"));
}

// A file cut short, as a copy still arriving or `head -c` leaves it: what it
// holds is drawn with the warning that it ends before its end marker; one that
// holds no whole shape (empty, or cut before its ENTITIES) is refused for the cut.
TEST(DXFFailures, FileCutAnywhereShowsOnlyWholeEntities) {
    const std::string full = ReadAll(kDir + "r2000.dxf");
    Loader whole;
    ASSERT_TRUE(whole.Load(full));
    EXPECT_EQ(whole.warning, "");
    const std::string all = whole.Sig();
    const size_t entities = full.find("ENTITIES");
    for (int k = 0; k <= 10; ++k) {
        const size_t at = k < 10 ? full.size() * k / 10 : entities + (full.size() - entities) * 97 / 100;
        SCOPED_TRACE(at);
        Loader l;
        const bool drawn = l.Load(full.substr(0, at));
        const std::string got = l.Sig();
        // Whatever is shown is the start of what the whole file shows.
        EXPECT_EQ(all.compare(0, got.size(), got), 0) << got;
        if (at > entities + 2000) {
            EXPECT_FALSE(got.empty());
        }
        EXPECT_EQ(drawn, !got.empty());
        EXPECT_EQ(drawn ? l.warning : l.error, "file ends before its end marker 0/EOF");
        EXPECT_EQ(drawn ? l.error : l.warning, "");
        EXPECT_TRUE(l.prompt.log.empty());
    }
}

// The reader sees a drawing through a buffer of a megabyte that is refilled as
// it goes, and reads a section again from its offset: a drawing of a few
// megabytes, shifted a byte at a time, must read alike wherever the buffer's end
// cuts a group code, a value, a CR LF, a block name or a text.
// A drawing with all four sections, each of which a pass of its own reads: a
// layer table, a block of one line that an INSERT places, a line and whatever
// extra holds. The digit d is in every section, so drawings of one extra are of
// one size with their sections at the same offsets.
std::string FourSections(char d, const std::string& extra = "") {
    const std::string n(1, d);
    return "0\nSECTION\n2\nHEADER\n9\n$DWGCODEPAGE\n3\nANSI_1252\n0\nENDSEC\n"
           "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\n0\n62\n" + n + "\n0\nENDTAB\n0\nENDSEC\n"
           "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB\n10\n0\n20\n0\n"
           "0\nLINE\n10\n0\n20\n0\n11\n" + n + "\n21\n1\n0\nENDBLK\n0\nENDSEC\n"
           "0\nSECTION\n2\nENTITIES\n0\nINSERT\n2\nB\n10\n" + n + "0\n20\n0\n"
           "0\nLINE\n10\n" + n + "\n20\n" + n + "\n11\n9\n21\n9\n" + extra + "0\nENDSEC\n0\nEOF\n";
}

// Returns once a change made now is stamped with a later change time than the
// file's last change: the kernel may stamp changes from a clock that moves in
// ticks of a few milliseconds, and a file opened and changed within one tick
// would keep its change time.
void UntilAChangeIsStampedLater(const std::string& path) {
    struct stat file {};
    ASSERT_EQ(::stat(path.c_str(), &file), 0);
    const std::string probe = path + ".probe";
    for (;;) {
        WriteAll(probe, "x");
        struct stat now {};
        ASSERT_EQ(::stat(probe.c_str(), &now), 0);
        if (now.st_ctim.tv_sec > file.st_ctim.tv_sec ||
            (now.st_ctim.tv_sec == file.st_ctim.tv_sec && now.st_ctim.tv_nsec > file.st_ctim.tv_nsec))
            break;
    }
    ::unlink(probe.c_str());
}

// Sets the reader's between-passes call for one scope.
struct AfterPass {
    explicit AfterPass(std::function<void(int)> f) { DXFAfterPassForTests = std::move(f); }
    ~AfterPass() { DXFAfterPassForTests = nullptr; }
};

TEST(DXFFailures, AFileChangedBetweenPassesIsRefusedAndLeavesThePlanAsItWas) {
    const std::string point = "0\nPOINT\n10\n7\n20\n7\n";
    const std::string first = FourSections('1', point);
    enum How { kInPlace, kTimePutBack, kRenamedOver, kRemoved };
    struct Change {
        const char* what;
        How how;
        std::string bytes;
    };
    const Change changes[] = {
        {"same size, rewritten in place", kInPlace, FourSections('2', point)},
        {"longer, rewritten in place", kInPlace, FourSections('2', point + point)},
        {"shorter, rewritten in place", kInPlace, FourSections('2')},
        {"longer at its start, rewritten in place", kInPlace, "999\nsaved again\n" + FourSections('2', point)},
        // As copy tools that keep the source's time do: only the change time moves.
        {"same size, rewritten in place, its modification time put back", kTimePutBack, FourSections('2', point)},
        {"same size, saved anew under its name", kRenamedOver, FourSections('2', point)},
        {"longer, saved anew under its name", kRenamedOver, FourSections('2', point + point)},
        {"shorter, saved anew under its name", kRenamedOver, FourSections('2')},
        {"removed", kRemoved, ""},
    };
    ASSERT_EQ(changes[0].bytes.size(), first.size());
    ASSERT_NE(changes[0].bytes, first);

    // Unchanged between the passes, the drawing reads as without the call.
    Loader plain;
    ASSERT_TRUE(plain.Load(first));
    ASSERT_EQ(plain.Shapes().size(), 3u); // the inserted block line, the line, the point
    {
        Loader l;
        std::vector<int> passes;
        AfterPass call([&](int pass) { passes.push_back(pass); });
        ASSERT_TRUE(l.Load(first)) << l.error;
        EXPECT_EQ(l.Sig(), plain.Sig());
        EXPECT_EQ(passes, (std::vector<int>{1, 2, 3, 4}));
    }

    for (const Change& c : changes) {
        for (int pass = 1; pass <= 4; ++pass) {
            SCOPED_TRACE(std::string(c.what) + ", after pass " + std::to_string(pass));
            Loader l;
            // An earlier import of the same file name, which a failed one keeps.
            ASSERT_TRUE(l.Load(FourSections('5')));
            const std::string before = l.Sig();
            const std::vector<TKBlock*> blocks = l.canvas.Blocks;
            const size_t shapes = l.canvas.Shapes().size();
            const double left = l.canvas.WorldLeft, top = l.canvas.WorldTop;

            const std::string path = l.home.Path("plan.dxf");
            WriteAll(path, first);
            // Saved an hour ago: a rewrite now is not within the clock's last tick.
            const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            AfterPass call([&](int done) {
                if (done != pass) return;
                if (c.how == kInPlace) {
                    WriteAll(path, c.bytes);
                } else if (c.how == kTimePutBack) {
                    UntilAChangeIsStampedLater(path);
                    WriteAll(path, c.bytes);
                    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
                } else if (c.how == kRenamedOver) {
                    WriteAll(path + ".new", c.bytes);
                    ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
                } else {
                    ASSERT_EQ(::unlink(path.c_str()), 0);
                }
            });
            EXPECT_FALSE(DXFLoad(l.canvas, QString::fromStdString(path), &l.error));
            EXPECT_EQ(l.error, "file changed while it was read");
            // Nothing of either version: the plan is the earlier import's.
            EXPECT_EQ(l.Sig(), before);
            EXPECT_EQ(l.canvas.Blocks, blocks);
            EXPECT_EQ(l.canvas.Shapes().size(), shapes);
            EXPECT_EQ(l.canvas.WorldLeft, left);
            EXPECT_EQ(l.canvas.WorldTop, top);
            EXPECT_TRUE(l.prompt.log.empty());
        }
    }
}

TEST(DXFFailures, WhereverTheReadingBufferCutsThePairsTheDrawingReadsAlike) {
    std::string entities;
    for (int i = 0; i < 48000; ++i) {
        const std::string x = std::to_string(i) + ".25", y = std::to_string(i % 997) + ".5";
        switch (i % 4) {
        case 0: entities += "0\r\nLINE\r\n8\r\nQ\r\n10\r\n" + x + "\r\n20\r\n" + y + "\r\n11\r\n1\r\n21\r\n2\r\n"; break;
        case 1: entities += "  0\nTEXT\n 10\n" + x + "\n 20\n" + y + "\n  1\nlabel " + std::to_string(i) + "\n"; break;
        case 2: entities += "0\nLWPOLYLINE\n90\n3\n10\n" + x + "\n20\n0\n10\n1\n20\n" + y + "\n10\n2\n20\n3\n"; break;
        default: entities += "0\nINSERT\n2\nSTATION MARK\n10\n" + x + "\n20\n" + y + "\n"; break;
        }
    }
    auto drawing = [&](size_t shift) {
        return "0\nSECTION\n2\nHEADER\n999\n" + std::string(shift, 'h') +
               "\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nSTATION MARK\n10\n0\n20\n0\n"
               "0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDBLK\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n" +
               entities + "0\nENDSEC\n0\nEOF\n";
    };
    ASSERT_GT(drawing(0).size(), size_t(2) << 20); // the buffer's end falls in the entities twice
    Loader first;
    ASSERT_TRUE(first.Load(drawing(0)));
    ASSERT_EQ(first.Shapes().size(), 48000u);
    const std::string all = first.Sig();
    EXPECT_NE(all.find("label 47997"), std::string::npos);
    // Every cut of the longest entity falls somewhere within these shifts.
    for (size_t shift = 1; shift <= 48; ++shift) {
        SCOPED_TRACE(shift);
        Loader l;
        ASSERT_TRUE(l.Load(drawing(shift))) << l.error;
        EXPECT_EQ(l.Sig(), all);
    }
}

TEST(DXFFailures, LongLinesAndHugeCountsCostNothing) {
    Loader l;
    const std::string file = l.home.Path("long.dxf");
    {
        std::ofstream f(file, std::ios::binary);
        f << "0\nSECTION\n2\nENTITIES\n0\nLINE\n999\n";
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 100; ++i) f << chunk;
        f << "\n10\n0\n20\n0\n11\n3\n21\n4\n0\nTEXT\n10\n0\n20\n0\n1\n";
        for (int i = 0; i < 2; ++i) f << chunk;
        f << "\n0\nLWPOLYLINE\n90\n2147483647\n10\n0\n20\n0\n10\n1\n20\n1\n0\nENDSEC\n0\nEOF\n";
    }
    ASSERT_TRUE(DXFLoad(l.canvas, QString::fromStdString(file)));
    // The 100 MB comment is passed over; a 2 MB text is no label.
    EXPECT_EQ(Signature(l.canvas, l.canvas.DXFLayerId), "3 c000000 w1 0,0 3,4\n5 c000000 w1 open 0,0 1,1\n");
}

} // namespace
