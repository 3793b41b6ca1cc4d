// File > Import: the XYZ line reader, the target layer's name, and the command
// on the window with the file chooser answered through the prompt: XYZ soundings
// with labels and change detection, KML projected with the settings dialog's
// fields (checked against cct), DXF failures, and that nothing the operator had
// is lost when a file is refused.
#include "NavTestSupport.h"

#include "../survey/GeodesyFixture.h"
#include "canvas/Shapes.h"
#include "canvas/TolvexCanvas.h"
#include "formats/DXFImport.h"
#include "formats/XYZLoad.h"
#include "navigation/NavImport.h"
#include "platform/Paths.h"
#include "survey/uSVP.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <QTemporaryDir>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

using testing_support::ReadAll;
using testing_support::WriteAll;

namespace {

using navtest::NavWindow;

// The one reader of point-file lines, which the import and the canvas's loader share.
TEST(ImportXYZLine, Table) {
    struct Case {
        std::string line;
        bool read;
        double x, y;
        const char* label;
    };
    const Case cases[] = {
        {"7,10.5,20.25,-3.5", true, 10.5, 20.25, "-3.50"},
        {"100 200 8", true, 100, 200, "8.00"},
        {"-1\t2.5\t0.004", true, -1, 2.5, "0.00"},
        {"+1,2,3 trailing words", true, 1, 2, "3.00"},
        {"1 2 3 4 5", true, 2, 3, "4.00"},
        {"5 0 1", true, 5, 0, "1.00"},
        {" 100 200 8", false, 0, 0, ""},
        {"abc def ghi", false, 0, 0, ""},
        {"# 100 200 8", false, 0, 0, ""},
        {"/ 100 200 8", false, 0, 0, ""},
        {"100 200", false, 0, 0, ""},
        {"0 0 5", true, 0, 0, "5.00"}, // the import leaves it out, the line is read
        {"7 0 0 5", true, 0, 0, "5.00"},
        {"; 100 200 8", false, 0, 0, ""},
        {"nan 1 2", false, 0, 0, ""},
        {"1 nan 2", false, 0, 0, ""},
        {"1 2 inf", false, 0, 0, ""},
        {"1 2 1e999", false, 0, 0, ""},
        {std::string(3000, '7'), false, 0, 0, ""},
        {"12", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 40));
        const auto p = formats::ReadPointLine(c.line, formats::PointLineRules::Import);
        ASSERT_EQ(p.has_value(), c.read);
        if (!p) continue;
        EXPECT_EQ(p->X, c.x);
        EXPECT_EQ(p->Y, c.y);
        EXPECT_EQ(navimport::DepthLabel(p->Z), c.label);
    }
}

TEST(ImportNames, LayerAndEventText) {
    EXPECT_EQ(navimport::TargetLayerName("/data/Harbour.xyz"), "Harbour");
    EXPECT_EQ(navimport::TargetLayerName("/data/plan.v2.KMZ"), "plan.v2");
    EXPECT_EQ(navimport::TargetLayerName("/data/noext"), "noext");
    EXPECT_EQ(navimport::TargetLayerName("/d/track_fix.csv"), "track_fix (import)");
    EXPECT_EQ(navimport::TargetLayerName("/d/tolvex_usershape.kml"), "tolvex_usershape (import)");
    EXPECT_EQ(navimport::TargetLayerName("/d/Tolvex_Route.xyz"), "Tolvex_Route (import)");
    EXPECT_EQ(navimport::TargetLayerName("/d/Track_Fix.xyz"), "Track_Fix"); // layer names are exact
    EXPECT_EQ(navimport::EscapeControls("a\nb\r\tc\x7f\xc3\xb6"), "a\\x0Ab\\x0D\\x09c\\x7F\xc3\xb6");
}

class ImportWindow : public NavWindow {
protected:
    void SetUp() override {
        NavWindow::SetUp();
        FNav->EnsureStandardLayers(FNav->fcad);
        dir = home.Root() + "data/";
        platform::MakeDirs(dir);
    }

public:
    TTolvexCanvas& Cad() { return *FNav->fcad; }
    int Layer(const std::string& name) { return Cad().LayerFindByName(QString::fromStdString(name)); }
    std::vector<TKShape*> On(const std::string& layer) {
        std::vector<TKShape*> out;
        const int id = Layer(layer);
        if (id < 0) return out;
        for (int s : Cad().LayerShapeIds(id)) out.push_back(Cad().FindShape(s));
        return out;
    }
    int Count(const std::string& layer, int type) {
        int n = 0;
        for (TKShape* s : On(layer)) n += s->Type == type;
        return n;
    }
    void Import(const std::string& path) {
        prompt.files.push_back(QString::fromStdString(path));
        FNav->Import1Click();
    }
    std::vector<QString> Messages() { return prompt.Texts("message"); }
    // The texts of the event lines that begin with start, in order.
    std::vector<std::string> Events(const QString& start) {
        std::vector<std::string> texts;
        for (const QString& line : QString::fromStdString(EventLog()).split("\r\n"))
            if (line.section('\t', -1).startsWith(start)) texts.push_back(line.section('\t', -1).toStdString());
        return texts;
    }
    std::string dir;
};

TEST_F(ImportWindow, XyzSoundingsLabelsAndChangeDetection) {
    const std::string path = dir + "Harbour.xyz";
    WriteAll(path, "# soundings\r\n1,500010.5,4500020.25,-3.5\r\n500100 4500200 8\n 5 5 5\nnan 1 2\n0 0 5\n"
                   "500300.5\t4500300\t12.126");
    Import(path);
    ASSERT_GE(Layer("Harbour"), 0);
    EXPECT_EQ(Cad().GetLayerAction(Layer("Harbour")), 15);
    EXPECT_EQ(Count("Harbour", stPoint), 3);
    std::vector<std::string> labels;
    for (TKShape* s : On("Harbour")) {
        if (auto* t = dynamic_cast<TKText*>(s)) {
            labels.push_back(t->Caption.toStdString());
            EXPECT_EQ(t->Align, 1);
            EXPECT_EQ(t->Justify, 1);
        } else if (auto* p = dynamic_cast<TKPoint*>(s)) {
            EXPECT_EQ(p->PointSize, 1);
            EXPECT_EQ(p->PenWidth, 1);
        }
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"-3.50", "8.00", "12.13"}));
    EXPECT_NE(EventLog().find("Imported XYZ: " + path + " (3 points) to layer: Harbour"), std::string::npos);
    EXPECT_EQ(Messages().size(), 0u);

    // Unchanged: skipped, and the layer keeps what it shows.
    Import(path);
    EXPECT_EQ(Messages(), std::vector<QString>{"File unchanged since last import. Skipping."});
    EXPECT_EQ(Count("Harbour", stPoint), 3);

    // Rewritten with the same size in the same second: read anew.
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    WriteAll(path, ReadAll(path).replace(0, 1, "%"));
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    Import(path);
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Count("Harbour", stPoint), 3);
    EXPECT_EQ(Count("Harbour", stText), 3);

    // A file that cannot be read: the message, the old layer intact, no time kept.
    ::unlink(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    ImportedXYZFileTimes.clear();
    Import(path);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().toStdString(), "Failed to open XYZ file: " + path);
    EXPECT_EQ(Count("Harbour", stPoint), 3);
    EXPECT_EQ(ImportedXYZFileTimes.count(path), 0u);
}

TEST_F(ImportWindow, CancelAndProgramLayerNames) {
    TrackFixLayerIndex = -7;
    EXPECT_EQ(FNav->Import1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
    FNav->Import1->trigger(); // the chooser answers nothing
    ASSERT_EQ(prompt.log.size(), 1u);
    EXPECT_EQ(prompt.log[0].kind, "open");
    EXPECT_EQ(TrackFixLayerIndex, Layer("track_fix"));
    EXPECT_TRUE(Messages().empty());

    Cad().DrawPoint(1, 1, Layer("track_fix"));
    const std::string path = dir + "track_fix.xyz";
    WriteAll(path, "500000 4500000 4\n");
    Import(path);
    EXPECT_EQ(On("track_fix").size(), 1u);
    EXPECT_EQ(Count("track_fix (import)", stPoint), 1);

    // A line break in the file name cannot forge a second event line.
    const std::string odd = dir + "odd\nImported XYZ: forged.xyz";
    WriteAll(odd, "500000 4500000 4\n");
    Import(odd);
    const std::string log = EventLog();
    EXPECT_EQ(log.find("\nImported XYZ: forged"), std::string::npos);
    EXPECT_NE(log.find("odd\\x0AImported XYZ: forged.xyz (1 points) to layer: odd\\x0AImported XYZ: forged"),
              std::string::npos);
}

// Every drawn vertex and name of GDAL's KML lies within 1 mm of cct's grid
// position of that vertex.
void ExpectLikeCct(ImportWindow& w, const std::string& table) {
    SCOPED_TRACE(table);
    const auto t = geodesy_fixture::Load(std::string(QUARNEL_FIXTURES) + "/formats/" + table);
    auto near = [&](double x, double y) {
        for (const auto& r : t.rows)
            if (std::hypot(r[2] - x, r[3] - y) < 0.001) return true;
        ADD_FAILURE() << "no cct position near " << x << " " << y;
        return false;
    };
    int points = 0, lines = 0, vertices = 0, names = 0;
    for (TKShape* s : w.On("ogr_plain")) {
        if (auto* p = dynamic_cast<TKPoint*>(s)) {
            near(p->X, p->Y);
            ++points;
        } else if (auto* l = dynamic_cast<TKPolyline*>(s)) {
            EXPECT_FALSE(l->Closed);
            for (const TPointF& v : l->Vertices) near(v.X, v.Y), ++vertices;
            ++lines;
        } else if (auto* n = dynamic_cast<TKText*>(s)) {
            near(n->X, n->Y);
            ++names;
        }
    }
    EXPECT_EQ(points, 4);
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(vertices, 12); // the polygon's outer ring only
    EXPECT_EQ(names, 7);     // once per geometry: the multi-geometry pier three times
}

TEST_F(ImportWindow, KmlLandsWhereTheDialogsFieldsProject) {
    const std::string kml = std::string(QUARNEL_FIXTURES) + "/formats/ogr_plain.kml";
    // Other parameters saved; the dialog's fields typed and not saved, with the
    // Lambert box ticked and a real-time start's projection taken from other
    // fields: KML always goes through the transformation and Transverse Mercator
    // of the fields as they stand.
    WriteOtherGeodesySettings();
    TypeGeodesy(false);
    FGPS->edFE->setText("123456");
    FNav->WriteGeodesySessionLog();
    RealtimeRunning = 1;
    TypeGeodesy(true);
    Import(kml);
    RealtimeRunning = 0;
    EXPECT_TRUE(Messages().empty());
    ExpectLikeCct(*this, "kml_grid_tm.txt");
    EXPECT_NE(EventLog().find("Imported KML/KMZ: " + kml + " to layer: ogr_plain"), std::string::npos);
    EXPECT_EQ(Cad().GetLayerAction(Layer("ogr_plain")), 15);

    // The next import takes the fields again.
    auto firstPoint = [&]() -> const TKPoint* {
        for (TKShape* s : On("ogr_plain"))
            if (auto* p = dynamic_cast<TKPoint*>(s)) return p;
        return nullptr;
    };
    ASSERT_TRUE(firstPoint());
    const double x = firstPoint()->X, y = firstPoint()->Y;
    FGPS->edFE->setText("400000");
    Import(kml);
    ASSERT_TRUE(firstPoint());
    EXPECT_NEAR(firstPoint()->X, x - 100000, 1e-6);
    EXPECT_NEAR(firstPoint()->Y, y, 1e-6);
}

TEST_F(ImportWindow, RefusedKmlLeavesTheLayer) {
    const int layer = Cad().LayerOpen("ogr_plain");
    Cad().DrawPoint(5, 5, layer);
    const std::string configure =
        "Please configure datum parameters in GPS Settings before importing KML/KMZ files.";
    const std::string unusable = "The datum parameters in GPS Settings cannot be used to import KML/KMZ files: ";
    struct Case {
        const char* edit;
        const char* text;
        std::string message;
    } cases[] = {
        {"edCM", "", configure},
        {"edSMA", "", configure},
        {"edCM", " ", unusable + "Central Meridian (TM Parameters) = \" \" is not a number."},
        {"edRX", "", unusable + "X Rotation (Transformation Parameters from WGS-84) = \"\" is not a number."},
        {"edSF", "0,9996", unusable + "Scale Factor (TM Parameters) = \"0,9996\" is not a number."},
        {"edIF", "298.257",
         unusable + "the ellipsoid (Semi Major Axis (Ellipsoid), Flattening (Ellipsoid)) is not usable."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit) + " \"" + c.text + "\"");
        TypeGeodesy(false);
        FGPS->findChild<QLineEdit*>(c.edit)->setText(QString::fromLatin1(c.text));
        TrackFixLayerIndex = -7;
        const size_t told = Messages().size();
        Import(dir + "ogr_plain.kml"); // not even there: the datum is refused first
        EXPECT_EQ(TrackFixLayerIndex, -7); // an early stop: the standard layers are not ensured
        ASSERT_EQ(Messages().size(), told + 1);
        EXPECT_EQ(Messages().back().toStdString(), c.message);
        EXPECT_EQ(On("ogr_plain").size(), 1u);
    }
    // Without the dialog nothing else stands in for its fields, not even saved ones.
    WriteTestGeodesySettings();
    delete FGPS;
    const size_t told = Messages().size();
    Import(dir + "ogr_plain.kml");
    ASSERT_EQ(Messages().size(), told + 1);
    EXPECT_EQ(Messages().back().toStdString(), configure + " (The settings dialog does not exist.)");
    EXPECT_EQ(On("ogr_plain").size(), 1u);

    TypeGeodesy(false);
    Import(std::string(QUARNEL_FIXTURES) + "/formats/hostile/dotdot.kmz");
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(), "Failed to load KML/KMZ file: Unsafe path in KMZ archive: ../x.kml");
    EXPECT_EQ(Layer("dotdot"), -1);
    EXPECT_EQ(TrackFixLayerIndex, Layer("track_fix"));
    EXPECT_EQ(EventLog().find("Imported KML"), std::string::npos);
}

// A KML file still being copied, or cut by a full disk: its whole placemarks are
// drawn and the operator is told once that it may be incomplete, in the event
// line as well; one without a whole placemark is refused and leaves the layer.
TEST_F(ImportWindow, AKmlCutShortIsDrawnAsFarAsItGoesAndToldAsSuch) {
    TypeGeodesy();
    const std::string full = ReadAll(std::string(QUARNEL_FIXTURES) + "/formats/ogr_plain.kml");
    // Where the second placemark's line ends, and a point within the third's coordinates.
    const size_t second = full.find("</Placemark>\n", full.find("Köprü"));
    const size_t channel = full.find("29.0105", second);
    const size_t first = full.find("</Placemark>");
    ASSERT_NE(second, std::string::npos);
    ASSERT_NE(channel, std::string::npos);
    const size_t afterSecond = second + std::string("</Placemark>\n").size();
    const std::string path = dir + "slow.kml";
    const std::string note = " (may be incomplete: file ends before its closing </kml>)";
    const std::string imported = "Imported KML/KMZ: " + path + " to layer: slow";
    struct Case {
        const char* what;
        size_t length;
        int points, lines, names;
        bool told;
    };
    const Case cases[] = {
        {"whole", full.size(), 4, 3, 7, false},
        {"cut between placemarks", afterSecond, 2, 0, 2, true},
        {"cut inside a placemark", channel, 2, 0, 2, true},
    };
    std::vector<std::string> events;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(path, full.substr(0, c.length));
        const size_t before = Messages().size();
        Import(path);
        if (c.told) {
            ASSERT_EQ(Messages().size(), before + 1);
            EXPECT_EQ(Messages().back().toStdString(), "KML/KMZ file may be incomplete: " + path +
                                                           " (file ends before its closing </kml>)");
        } else {
            EXPECT_EQ(Messages().size(), before);
        }
        events.push_back(imported + (c.told ? note : ""));
        EXPECT_EQ(Events("Imported KML"), events);
        EXPECT_EQ(Count("slow", stPoint), c.points);
        EXPECT_EQ(Count("slow", stPolyline), c.lines);
        EXPECT_EQ(Count("slow", stText), c.names);
    }

    // Cut inside the first placemark: nothing usable, refused as ever, and the
    // layer keeps what the last import drew.
    WriteAll(path, full.substr(0, first));
    const size_t before = Messages().size();
    Import(path);
    ASSERT_EQ(Messages().size(), before + 1);
    EXPECT_EQ(Messages().back(), "Failed to load KML/KMZ file: No placemark with coordinates found");
    EXPECT_EQ(Events("Imported KML"), events);
    EXPECT_EQ(Count("slow", stPoint), 2);
}

TEST_F(ImportWindow, DxfGoesToItsOwnLayer) {
    // A failure is told once, with its reason.
    const std::string broken = dir + "broken.dxf";
    WriteAll(broken, "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n");
    Import(broken);
    EXPECT_EQ(Messages(), std::vector<QString>{QString::fromStdString(
                              "Failed to load DXF file: " + broken + " (ENTITIES section not found)")});
    const std::string big = dir + "big.dxf";
    WriteAll(big, "0\nSECTION\n2\nENTITIES\n");
    ASSERT_EQ(::truncate(big.c_str(), (1LL << 30) + 1), 0); // sparse: costs nothing here
    Import(big);
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[1].toStdString(), "Failed to load DXF file: " + big + " (drawing too large)");
    // Another program saves the drawing again while it is read.
    const std::string saving = dir + "saving.dxf";
    const std::string point = "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n1\n20\n2\n0\nENDSEC\n0\nEOF\n";
    WriteAll(saving, point);
    const timespec anHourAgo[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, saving.c_str(), anHourAgo, 0), 0);
    DXFAfterPassForTests = [&](int) { WriteAll(saving, point + "\n"); };
    Import(saving);
    DXFAfterPassForTests = nullptr;
    ASSERT_EQ(Messages().size(), 3u);
    EXPECT_EQ(Messages()[2].toStdString(), "Failed to load DXF file: " + saving + " (file changed while it was read)");
    EXPECT_EQ(Layer("_dxf_saving.dxf"), -1);
    EXPECT_EQ(EventLog().find("Imported DXF"), std::string::npos);
    EXPECT_EQ(Layer("broken"), -1);

    // Any extension but the five named ones is a DXF file.
    const std::string path = dir + "quay.plan";
    WriteAll(path, ReadAll(std::string(QUARNEL_FIXTURES) + "/formats/quay.dxf"));
    const size_t before = Messages().size();
    Import(path);
    EXPECT_EQ(Messages().size(), before);
    EXPECT_GE(On("_dxf_quay.plan").size(), 4u);
    EXPECT_TRUE(On("quay").empty());
    EXPECT_NE(EventLog().find("Imported DXF: " + path), std::string::npos);
    EXPECT_EQ(CurrentFilePath, path);
    EXPECT_EQ(FNav->sStatusPanels[3]->text().toStdString(), home.Root()); // the folder above the file's
}

// A drawing still arriving, or cut with a byte count as `head -c` cuts it
// (r2000.dxf, which ezdxf wrote through tests/tools/make_dxf_fixtures.py): what
// arrived is drawn and the operator is told it may be incomplete; a file caught
// empty or before its ENTITIES is refused for the cut and leaves what the
// earlier import drew.
TEST_F(ImportWindow, ADxfThatEndsBeforeItsEndMarkerIsToldAsSuch) {
    const std::string full = ReadAll(std::string(QUARNEL_FIXTURES) + "/formats/dxf/r2000.dxf");
    const size_t entities = full.find("ENTITIES"), objects = full.find("OBJECTS");
    ASSERT_NE(entities, std::string::npos);
    ASSERT_NE(objects, std::string::npos);
    const std::string path = dir + "slow.dxf", layer = "_dxf_slow.dxf";
    const std::string reason = "file ends before its end marker 0/EOF";
    auto dxfEvents = [&] { return Events("Imported DXF"); };

    WriteAll(path, full);
    Import(path);
    EXPECT_TRUE(Messages().empty());
    const size_t whole = On(layer).size();
    EXPECT_EQ(dxfEvents(), std::vector<std::string>{"Imported DXF: " + path});

    WriteAll(path, full.substr(0, (entities + objects) / 2));
    Import(path);
    EXPECT_EQ(Messages(), std::vector<QString>{QString::fromStdString("DXF file may be incomplete: " + path + " (" +
                                                                      reason + ")")});
    const size_t part = On(layer).size();
    EXPECT_GT(part, 0u);
    EXPECT_LT(part, whole);
    ASSERT_EQ(dxfEvents().size(), 2u);
    EXPECT_EQ(dxfEvents()[1], "Imported DXF: " + path + " (may be incomplete: " + reason + ")");

    for (const size_t at : {size_t(0), entities / 2}) {
        SCOPED_TRACE(at);
        WriteAll(path, full.substr(0, at));
        const size_t before = Messages().size();
        Import(path);
        ASSERT_EQ(Messages().size(), before + 1);
        EXPECT_EQ(Messages().back().toStdString(), "Failed to load DXF file: " + path + " (" + reason + ")");
        EXPECT_EQ(On(layer).size(), part);
        EXPECT_EQ(dxfEvents().size(), 2u);
    }
}

// An unchanged file is skipped only while its layer still shows what it drew:
// a drawing of the same name and File > New must not leave the layer empty.
TEST_F(ImportWindow, AnUnchangedFileComesBackOnceItsLayerWasEmptied) {
    const std::string xyz = dir + "Harbour.xyz";
    WriteAll(xyz, "500000 4500000 4\n500010 4500010 5\n");
    WriteAll(dir + "Harbour.dxf", ReadAll(std::string(QUARNEL_FIXTURES) + "/formats/quay.dxf"));
    Import(xyz);
    Import(dir + "Harbour.dxf");
    Import(xyz);
    EXPECT_EQ(Count("Harbour", stPoint), 2);
    EXPECT_GE(On("_dxf_Harbour.dxf").size(), 4u);
    EXPECT_EQ(Messages(), std::vector<QString>{"File unchanged since last import. Skipping."});

    FNav->New1->trigger(); // answered Yes
    ASSERT_EQ(Count("Harbour", stPoint), 0);
    Import(xyz);
    EXPECT_EQ(Count("Harbour", stPoint), 2);
    EXPECT_EQ(Count("Harbour", stText), 2);
    EXPECT_EQ(Messages().size(), 1u);
}

// Each file chooser of the program, as Qt's dialog reads its filter, in a folder
// of every kind of file: each caption shows the files of its kind, "All Files" all.
TEST_F(ImportWindow, EveryChooserShowsTheFilesOfItsKind) {
    const std::string folder = dir + "mixed/";
    platform::MakeDirs(folder);
    const QStringList names = {"a.xyz", "B.XYZ", "c.txt", "d.csv",   "e.kml",    "f.KMZ",
                               "g.dxf", "h.qjd", "i.pdf", "README", "j.xyz.bak"};
    for (const QString& n : names) WriteAll(folder + n.toStdString(), "1 2 3\n");
    const std::string all = names.join(' ').toStdString();
    fSVP = new TfSVP(FNav);
    struct Row {
        const char* chooser;
        std::function<void()> open;
        std::vector<std::string> shown; // caption: the files it shows
    };
    const std::vector<Row> rows = {
        {"Import", [&] { FNav->Import1->trigger(); },
         {"KML/KMZ Files [*.kml;*.kmz]: e.kml f.KMZ", "XYZ Files [*.xyz;*.txt;*.csv]: a.xyz B.XYZ c.txt d.csv",
          "AutoCAD 2018 DXF [*.dxf]: g.dxf", "All Files [*.*]: " + all}},
        {"Open", [&] { FNav->Open1->trigger(); }, {"Zewmark [*.qjd]: h.qjd", "All Files [*.*]: " + all}},
        {"Save As", [&] { FNav->SaveAs1->trigger(); }, {"Zewmark [*.qjd]: h.qjd", "All Files [*.*]: " + all}},
        {"Export", [&] { FNav->Export1->trigger(); }, {"AutoCAD R12 DXF [*.dxf]: g.dxf", "All Files [*.*]: " + all}},
        {"Sound velocity", [&] { fSVP->BitBtn1->click(); }, {"Sound Velocity File [*.*]: " + all}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.chooser);
        prompt.log.clear();
        row.open(); // cancelled
        ASSERT_GE(prompt.log.size(), 1u);
        EXPECT_TRUE(prompt.log[0].kind == "open" || prompt.log[0].kind == "save");
        EXPECT_EQ(platform::FileFilterProblem(prompt.log[0].filter).toStdString(), "");
        std::vector<std::string> shown;
        for (const platform::FilterEntry& e : platform::ReadFileFilter(prompt.log[0].filter)) {
            QStringList files;
            for (const QString& n : names)
                if (e.Matches(n)) files << n;
            shown.push_back((e.caption + ": " + files.join(' ')).toStdString());
        }
        EXPECT_EQ(shown, row.shown);
    }

    // The filter of the Windows form matches nothing: the check sees it.
    EXPECT_FALSE(platform::FileFilterProblem("XYZ Files [*.xyz]|*.xyz|All Files [*.*]|*.*").isEmpty());
    EXPECT_FALSE(platform::FileFilterProblem("XYZ Files (*.xyz;*.txt);;All Files (*)").isEmpty());
}

TEST_F(ImportWindow, TheChooserOpensWhereTheLastImportWas) {
    auto openedIn = [&] {
        return prompt.log.empty() ? std::string() : QDir::cleanPath(prompt.log.back().dir).toStdString() + "/";
    };
    LastImportFolder.clear();
    FNav->Import1->trigger();
    EXPECT_EQ(openedIn(), DayRootFolder);

    const std::string folder = dir + "survey 2/";
    platform::MakeDirs(folder);
    WriteAll(folder + "s.xyz", "500000 4500000 4\n");
    Import(folder + "s.xyz");
    FNav->Import1->trigger();
    EXPECT_EQ(openedIn(), folder);

    // A folder removed since: the day's folder again.
    QDir(QString::fromStdString(folder)).removeRecursively();
    FNav->Import1->trigger();
    EXPECT_EQ(openedIn(), DayRootFolder);
}

} // namespace
