// The KML/KMZ reader: GDAL's KML and LIBKML output against ogrinfo's listing and
// cct's projection, the text rules of the scanner, encodings, and hostile
// archives that must be refused without writing anything outside a temporary
// folder or running anything.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <optional>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "../survey/GeodesyFixture.h"
#include "TestSupport.h"
#include "formats/Tolvexkmzloader.h"
#include "survey/Geodesy.h"

using testing_support::ReadAll;
using testing_support::WriteAll;

namespace {

// Joins the name to the formats folder under the fixture root that the build passes in as
// QUARNEL_FIXTURES.
std::string Fixture(const std::string& name) { return std::string(QUARNEL_FIXTURES) + "/formats/" + name; }

// ---- What ogrinfo -al -q lists ----

struct ExpectedGeometry {
    // ReadOgrinfo sorts a placemark's geometries by this value. The order points, lines, polygons
    // therefore holds only if the kgt constants rise in that order.
    int type = kgtPoint;
    // Pairs in WKT order, x then y, which for these listings is longitude then latitude.
    std::vector<std::pair<double, double>> lonLat;
};
struct ExpectedPlacemark {
    std::string name;
    std::vector<ExpectedGeometry> geometries; // in the reader's order: points, lines, polygons
};

// Reads one WKT geometry at s[pos]; polygons keep their first ring only.
void ParseWkt(const std::string& s, size_t& pos, std::vector<ExpectedGeometry>& out) {
    // Steps over the blanks and commas between tokens. This is how the separators after a ring and
    // between collection members are consumed.
    auto skip = [&] {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == ',')) ++pos;
    };
    // Reads the run of letters after any separators. For "POINT (1 2)" it returns "POINT" and
    // leaves pos on the blank before the parenthesis.
    auto word = [&] {
        skip();
        size_t b = pos;
        while (pos < s.size() && std::isalpha(static_cast<unsigned char>(s[pos]))) ++pos;
        return s.substr(b, pos - b);
    };
    // Reads one parenthesised list of tuples and leaves pos just past its ')'. A tuple's third
    // value, present in LIBKML's Z geometries, is left in the stream and ignored.
    auto ring = [&] { // "(x y,x y,...)"
        std::vector<std::pair<double, double>> pts;
        skip();
        // A missing '(' only records a failure, and the parse goes on from the next character.
        EXPECT_EQ(s[pos], '(');
        ++pos;
        while (pos < s.size() && s[pos] != ')') {
            // The classic locale keeps '.' as the decimal mark whatever the process locale is. If
            // no ',' or ')' follows, find_first_of gives npos and substr takes the rest of the
            // line.
            std::istringstream in(s.substr(pos, s.find_first_of(",)", pos) - pos));
            in.imbue(std::locale::classic());
            double x = 0, y = 0;
            in >> x >> y;
            pts.emplace_back(x, y);
            pos = s.find_first_of(",)", pos);
            // An unterminated list ends the loop instead of reading past the end of the line.
            if (pos == std::string::npos) break;
            if (s[pos] == ',') ++pos;
        }
        ++pos;
        return pts;
    };
    const std::string kind = word();
    // For "POINT Z (1 2 3)" the word stops at the blank, so " Z" is matched and skipped here
    // before the ring is read.
    if (s.compare(pos, 2, " Z") == 0) pos += 2; // LIBKML's geometries carry the altitude
    skip();
    if (kind == "POINT") {
        out.push_back({kgtPoint, ring()});
    } else if (kind == "LINESTRING") {
        out.push_back({kgtLineString, ring()});
    } else if (kind == "POLYGON") {
        // Skips the '(' that opens the list of rings and reads only the first ring. The depth
        // count then steps over every further ring, up to the polygon's own closing ')'. For
        // "POLYGON ((0 0,1 0,0 0),(2 2,3 2,2 2))" it stops just past the last ')'.
        ++pos; // "("
        out.push_back({kgtPolygon, ring()});
        int depth = 1;
        while (depth > 0 && pos < s.size()) depth += s[pos] == '(' ? 1 : s[pos] == ')' ? -1 : 0, ++pos;
    } else if (kind == "GEOMETRYCOLLECTION") {
        ++pos;
        while (pos < s.size()) {
            skip();
            if (s[pos] == ')') break;
            ParseWkt(s, pos, out);
        }
        ++pos;
    } else {
        // Moving pos to the end makes the callers stop instead of looping on an unknown word.
        ADD_FAILURE() << "unexpected geometry " << kind;
        pos = s.size();
    }
}

// Walks the ogrinfo listing line by line. Each "OGRFeature(" line opens a placemark, and the "Name
// (String) = " line, 18 characters with its indent, gives its name. An indented line that starts
// with a capital, holds " (" and is not a Style line is taken as its geometry.
std::vector<ExpectedPlacemark> ReadOgrinfo(const std::string& path) {
    std::vector<ExpectedPlacemark> out;
    std::istringstream in(ReadAll(path));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("OGRFeature(", 0) == 0) out.emplace_back();
        else if (line.rfind("  Name (String) = ", 0) == 0) out.back().name = line.substr(18);
        else if (!out.empty() && line.size() > 2 && std::isupper(static_cast<unsigned char>(line[2])) &&
                 line.find(" (") != std::string::npos && line.rfind("  Style", 0) != 0) {
            // Starts after the two-space indent of the geometry line.
            size_t pos = 2;
            ParseWkt(line, pos, out.back().geometries);
            // The stable sort orders by type and keeps the file order among geometries of the same
            // type. This matches the reader's points, lines, polygons order.
            std::stable_sort(out.back().geometries.begin(), out.back().geometries.end(),
                             [](const ExpectedGeometry& a, const ExpectedGeometry& b) { return a.type < b.type; });
        }
    }
    return out;
}

// cct's grid coordinates of every vertex, keyed by "lat lon".
struct GridTable {
    geodesy_fixture::Table table;
    // Filled by LoadTmTable once the datum and projection parameters have been read from the
    // table.
    std::optional<geodesy::LocalGrid> grid;
    // Linear search with a 1e-9 tolerance on both angles. It returns nullptr when no row matches,
    // and the caller asserts against that.
    const std::vector<double>* Row(double lat, double lon) const {
        for (const auto& r : table.rows)
            if (std::fabs(r[0] - lat) < 1e-9 && std::fabs(r[1] - lon) < 1e-9) return &r;
        return nullptr;
    }
};

// The datum parameter holds two ellipsoid values followed by seven Helmert values, indices 2 to 8.
// The tm parameter holds five projection values. at() throws if the fixture lists fewer.
GridTable LoadTmTable() {
    GridTable t;
    t.table = geodesy_fixture::Load(Fixture("kml_grid_tm.txt"));
    const auto& d = t.table.Param("datum");
    const auto& p = t.table.Param("tm");
    t.grid.emplace(geodesy::Ellipsoid(d.at(0), d.at(1)),
                   geodesy::HelmertParameters{d.at(2), d.at(3), d.at(4), d.at(5), d.at(6), d.at(7), d.at(8)},
                   geodesy::TMParameters{p.at(0), p.at(1), p.at(2), p.at(3), p.at(4)});
    return t;
}

// Loads a fixture with a converter that projects each vertex through the local grid. It then
// checks names, geometry types, raw longitudes and latitudes against ogrinfo, and projected X and
// Y against cct within 0.001.
void ExpectMatchesOgr(const std::string& file, const std::string& ogrinfo) {
    SCOPED_TRACE(file);
    const GridTable grid = LoadTmTable();
    TTolvexKMZLoader k;
    // The converter gets lat before lon. When FromWgs84 gives no result, x and y are left as they
    // were.
    k.OnConvertCoordinate = [&](double* x, double* y, double lat, double lon) {
        if (auto g = grid.grid->FromWgs84(lat, lon)) {
            *x = g->easting;
            *y = g->northing;
        }
    };
    ASSERT_TRUE(k.LoadFromFile(Fixture(file))) << k.LastError;
    EXPECT_EQ(k.LastError, "");
    EXPECT_EQ(k.LastWarning, "");
    // For a KMZ the loader has to remove its unpacking folder before LoadFromFile returns.
    EXPECT_EQ(k.TempFolder, "");
    const auto expected = ReadOgrinfo(Fixture(ogrinfo));
    // Both fixtures hold five features, so a listing that fails to parse cannot pass with zero
    // comparisons.
    ASSERT_EQ(expected.size(), 5u);
    ASSERT_EQ(k.Placemarks.size(), expected.size());
    int checked = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const TKMLPlacemark& pm = k.Placemarks[i];
        EXPECT_EQ(pm.Name, expected[i].name);
        ASSERT_EQ(pm.Geometries.size(), expected[i].geometries.size()) << pm.Name;
        for (size_t g = 0; g < pm.Geometries.size(); ++g) {
            const auto& want = expected[i].geometries[g];
            EXPECT_EQ(pm.Geometries[g].GeometryType, want.type);
            ASSERT_EQ(pm.Geometries[g].Points.size(), want.lonLat.size());
            for (size_t p = 0; p < want.lonLat.size(); ++p) {
                const TKMLPoint& pt = pm.Geometries[g].Points[p];
                EXPECT_DOUBLE_EQ(pt.Longitude, want.lonLat[p].first);
                EXPECT_DOUBLE_EQ(pt.Latitude, want.lonLat[p].second);
                EXPECT_EQ(pt.Altitude, 0);
                const auto* row = grid.Row(pt.Latitude, pt.Longitude);
                ASSERT_NE(row, nullptr);
                EXPECT_NEAR(pt.X, (*row)[2], 0.001);
                EXPECT_NEAR(pt.Y, (*row)[3], 0.001);
                ++checked;
            }
        }
    }
    // 16 is the number of vertices over every point, line and outer ring. Inner-ring vertices
    // would raise it.
    EXPECT_EQ(checked, 16); // the polygon's inner ring is not read
}

TEST(KmlReader, GdalKmlMatchesOgrinfoAndCct) { ExpectMatchesOgr("ogr_plain.kml", "ogr_plain.ogrinfo.txt"); }

// LIBKML's archive keeps doc.kml as a NetworkLink to layers/features.kml, with
// ids on every placemark and the coordinates one tuple per line.
TEST(KmlReader, GdalLibkmlKmzMatchesOgrinfoAndCct) {
    ExpectMatchesOgr("ogr_libkml.kmz", "ogr_libkml.ogrinfo.txt");
}

// ---- The scanner's rules ----

TEST(KmlReader, CoordinateTuples) {
    // Each case gives the coordinates text and the tuples the scanner should keep, as longitude,
    // latitude and altitude.
    struct Case {
        const char* text;
        std::vector<std::array<double, 3>> lonLatAlt;
    };
    // A tuple at exactly 0,0 is dropped, as are non-finite values and positions outside ±180
    // longitude or ±90 latitude. An altitude that does not read or overflows becomes 0 while the
    // point is kept, as in "1,2,abc" and "1,2,1e999".
    const Case cases[] = {
        {"1,2", {{1, 2, 0}}},
        {"1,2,3 4,5,6", {{1, 2, 3}, {4, 5, 6}}},
        {"1,2,3,4", {{1, 2, 0}}}, // the altitude text is "3,4"
        {"  1,2\r\n3,4\n5,6\t7,8   9,10  ", {{1, 2, 0}, {3, 4, 0}, {5, 6, 0}, {7, 8, 0}, {9, 10, 0}}},
        {"1,2\r3,4", {}},          // a lone CR joins the two tuples into one unreadable latitude
        {"1,2\r 3,4", {{1, 2, 0}, {3, 4, 0}}},
        {"0,0 0,5 5,0", {{0, 5, 0}, {5, 0, 0}}},
        {"nan,1 1,nan 1e999,1 1,-1e999 inf,1", {}},
        {"181,1 -180.5,1 1,90.0001 1,-91 180,90 -180,-90", {{180, 90, 0}, {-180, -90, 0}}},
        {"1;2;3 abc x,1 1,y", {}},
        {"+1.5,-2.25,1e2 1,2,abc 1,2,1e999", {{1.5, -2.25, 100}, {1, 2, 0}, {1, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TTolvexKMZLoader k;
        std::vector<TKMLPoint> pts;
        // ParseCoordinates runs no converter, so X and Y must stay at 0 for every point.
        k.ParseCoordinates(c.text, pts);
        ASSERT_EQ(pts.size(), c.lonLatAlt.size());
        for (size_t i = 0; i < pts.size(); ++i) {
            EXPECT_EQ(pts[i].Longitude, c.lonLatAlt[i][0]);
            EXPECT_EQ(pts[i].Latitude, c.lonLatAlt[i][1]);
            EXPECT_EQ(pts[i].Altitude, c.lonLatAlt[i][2]);
            EXPECT_EQ(pts[i].X, 0);
            EXPECT_EQ(pts[i].Y, 0);
        }
    }
}

// The name keeps its entity and markup as written and only loses its outer blanks. The CDATA
// section stays in the description. Geometries are reordered points, lines, polygons, and the
// polygon keeps only its outer ring. The placemark whose only point is 0,0, the empty one, the
// PlacemarkStyle element and the unclosed last placemark all drop out.
TEST(KmlReader, PlacemarksAndGeometries) {
    const std::string kml =
        "<kml><Document>"
        "<Placemark id=\"a\" ><name>  &amp; Quay <b>1</b>\t</name><description><![CDATA[x]]></description>"
        "<MultiGeometry><LineString><coordinates>1,1 2,2</coordinates></LineString>"
        "<Point id=\"p\"><coordinates>3,3</coordinates></Point>"
        "<Polygon><outerBoundaryIs><LinearRing><coordinates>4,4 5,4 5,5 4,4</coordinates></LinearRing>"
        "</outerBoundaryIs><innerBoundaryIs><LinearRing><coordinates>4.1,4.1 4.2,4.1 4.1,4.1</coordinates>"
        "</LinearRing></innerBoundaryIs></Polygon>"
        "<Point><coordinates>6,6</coordinates></Point><LineString><coordinates>7,7</coordinates></LineString>"
        "</MultiGeometry></Placemark>"
        "<Placemark/><PlacemarkStyle>x</PlacemarkStyle>"
        "<Placemark><name>no geometry</name><Point><coordinates>0,0</coordinates></Point></Placemark>"
        "<Placemark><Point><coordinates>8,9,10</coordinates></Point></Placemark>"
        "<Placemark><name>cut</name><Point><coordinates>1,1</coordinates></Point>"
        "</Document></kml>";
    TTolvexKMZLoader k;
    int calls = 0;
    // One call per kept point: 1 + 1 + 2 + 1 + 4 = 9 in the first placemark and 1 in the second,
    // so 10.
    k.OnConvertCoordinate = [&](double* x, double* y, double lat, double lon) {
        ++calls;
        *x = lon * 10;
        *y = lat * 100;
    };
    ASSERT_TRUE(k.ParseKML(kml));
    ASSERT_EQ(k.Placemarks.size(), 2u);
    const TKMLPlacemark& a = k.Placemarks[0];
    EXPECT_EQ(a.Name, "&amp; Quay <b>1</b>");
    EXPECT_EQ(a.Description, "<![CDATA[x]]>");
    ASSERT_EQ(a.Geometries.size(), 5u);
    const int types[] = {kgtPoint, kgtPoint, kgtLineString, kgtLineString, kgtPolygon};
    const size_t sizes[] = {1, 1, 2, 1, 4};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(a.Geometries[i].GeometryType, types[i]);
        EXPECT_EQ(a.Geometries[i].Points.size(), sizes[i]);
    }
    // Geometries[1] is the second point, 6,6, so x = 6 × 10 = 60 and y = 6 × 100 = 600.
    EXPECT_EQ(a.Geometries[1].Points[0].X, 60);
    EXPECT_EQ(a.Geometries[1].Points[0].Y, 600);
    EXPECT_EQ(k.Placemarks[1].Name, "");
    EXPECT_EQ(k.Placemarks[1].Geometries[0].Points[0].Altitude, 10);
    EXPECT_EQ(calls, 10);

    // The points are 3,3 and 6,6 from the first placemark and 8,9 from the second, in that order.
    const auto points = k.GetAllPoints();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[2].Longitude, 8);
    // The second list is the polygon's four-point ring, so polygon rings are counted among the
    // polylines.
    const auto lines = k.GetAllPolylines(); // the one-point line string is left out
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 2u);
    EXPECT_EQ(lines[1].size(), 4u);

    // A converter that gives no finite result leaves the point at 0, 0.
    k.OnConvertCoordinate = [](double* x, double* y, double, double) {
        *x = NAN;
        *y = 5;
    };
    // Runs the converter again over the stored points. A NaN x resets both x and y to 0, not just
    // the x.
    k.ConvertCoordinates();
    EXPECT_EQ(k.GetAllPoints()[0].X, 0);
    EXPECT_EQ(k.GetAllPoints()[0].Y, 0);

    EXPECT_FALSE(k.ParseKML(""));
    EXPECT_EQ(k.LastError, "Empty KML content");
    // A text with placemarks but no usable coordinates fails and clears the placemarks kept from
    // the earlier parse.
    EXPECT_FALSE(k.ParseKML("<kml><Placemark><name>x</name></Placemark></kml>"));
    EXPECT_EQ(k.LastError, "No placemark with coordinates found");
    EXPECT_TRUE(k.Placemarks.empty());
}

// ---- A file cut short ----

// Three placemarks; the first and the last hold the closing tag in their
// descriptions, as text, and so must never stand for the file's end.
const std::string kThreePlacemarks =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n"
    "<Placemark><name>A</name><description>ends with </kml></description>"
    "<Point><coordinates>29.01,40.98</coordinates></Point></Placemark>\n"
    "<Placemark id=\"b\"><name>B</name><Point><coordinates>29.02,40.99</coordinates></Point></Placemark>\n"
    "<Placemark><name>C</name><description>see </kml> here</description>"
    "<LineString><coordinates>29.0,40.9 29.1,41.0</coordinates></LineString></Placemark>\n"
    "</Document></kml>\n";

// The text up to (and with) the first occurrence of mark at or after the
// occurrence of after.
std::string CutAt(const std::string& text, const std::string& mark, const std::string& after = "") {
    // If after does not occur, the search starts at 0. A missing mark records a failure and
    // returns an empty text.
    const size_t from = text.find(after);
    const size_t at = text.find(mark, from == std::string::npos ? 0 : from);
    EXPECT_NE(at, std::string::npos) << mark;
    return text.substr(0, at == std::string::npos ? 0 : at + mark.size());
}

// Concatenates the names, so "AB" means placemark A followed by placemark B.
std::string NamesOf(const TTolvexKMZLoader& k) {
    std::string names;
    for (const TKMLPlacemark& pm : k.Placemarks) names += pm.Name;
    return names;
}

// A file still being copied, or cut by a full disk, gives its whole placemarks
// and the warning; one loader reads every row, so a warning left over from the
// row before shows as well.
TEST(KmlReader, AFileCutShortGivesItsWholePlacemarksAndSaysSo) {
    const std::string cut = TTolvexKMZLoader::kEndsBeforeClosingTag;
    EXPECT_EQ(cut, "file ends before its closing </kml>");
    struct Case {
        const char* what;
        std::string text;
        std::string names; // empty: refused
        std::string warning;
    };
    const std::string& t = kThreePlacemarks;
    // The text through the line end that closes placemark C, so every placemark in it is whole.
    const std::string lastWhole = CutAt(t, "</Placemark>\n", "<name>C");
    // Copies the whole text and inserts s just before "</Document>", so the file still ends in its
    // closing tag.
    const auto beforeDocumentEnd = [&](const std::string& s) {
        return std::string(t).insert(t.find("</Document>"), s);
    };
    // "Before any whole placemark" cuts at the first "</kml>", which lies in A's description, so A
    // never closes and the file is refused. "Inside the closing tag" keeps all three placemarks
    // but still warns, because "</k" is not the closing tag.
    const Case cases[] = {
        {"between placemarks", CutAt(t, "</Placemark>\n", "<name>B"), "AB", cut},
        {"whole", t, "ABC", ""},
        {"inside a placemark, behind the tag in its description", CutAt(t, "</kml> here"), "AB", cut},
        {"whole, with a comment, white space and junk behind the tag",
         t + "<!-- written by hand -->\r\n\t" + std::string("\0\0x<", 4), "ABC", ""},
        {"inside a placemark's start tag", CutAt(t, "<Placemark id="), "A", cut},
        {"inside the closing tag", CutAt(t, "</k", "</Document>"), "ABC", cut},
        {"in a line end behind the last placemark", CutAt(t, "</Placemark>\n", "<name>C"), "ABC", cut},
        {"before any whole placemark", CutAt(t, "</kml>"), "", ""},
        // Comments and CDATA sections hide placemark starts and closing tags alike.
        {"whole, with a placemark start in a comment", beforeDocumentEnd("<!-- <Placemark> draft -->"), "ABC", ""},
        {"whole, with a placemark start in a CDATA section",
         beforeDocumentEnd("<Folder><name><![CDATA[<Placemark>]]></name></Folder>"), "ABC", ""},
        {"whole, with an empty placemark behind the last", beforeDocumentEnd("<Placemark/>"), "ABC", ""},
        {"whole, closed by </kml >", CutAt(t, "</Document>") + "</kml >\n", "ABC", ""},
        {"whole, closed by </kml CR LF >", CutAt(t, "</Document>") + "</kml\r\n>\r\n", "ABC", ""},
        {"behind the last placemark, with the tag in a comment", lastWhole + "<!-- closes with </kml> -->", "ABC", cut},
        {"behind the last placemark, with the tag in a CDATA section",
         lastWhole + "<Folder><name><![CDATA[ends with </kml>]]></name></Folder>", "ABC", cut},
        {"inside a comment behind the last placemark", lastWhole + "<!-- closes with </kml>", "ABC", cut},
        {"inside a CDATA section behind the last placemark", lastWhole + "<![CDATA[ends with </kml>", "ABC", cut},
        {"inside a placemark begun behind a placemark start in a comment",
         lastWhole + "<!-- <Placemark> draft -->\n<Placemark><name>D</name><description>see </kml> here", "ABC", cut},
    };
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/cut.kml";
    // One loader serves every row. Each load must therefore reset the placemarks, the warning and
    // the error, or the next row's expectations fail.
    TTolvexKMZLoader k;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(path, c.text);
        EXPECT_EQ(k.LoadFromFile(path), !c.names.empty());
        EXPECT_EQ(NamesOf(k), c.names);
        EXPECT_EQ(k.LastWarning, c.warning);
        EXPECT_EQ(k.LastError, c.names.empty() ? "No placemark with coordinates found" : "");
    }
    // The text alone is read alike.
    EXPECT_TRUE(k.ParseKML(CutAt(t, "</Placemark>")));
    EXPECT_EQ(k.LastWarning, cut);
    EXPECT_TRUE(k.ParseKML(t));
    EXPECT_EQ(k.LastWarning, "");
}

// Writes an archive of (name, bytes) entries, deflated, as KMZ writers make them.
void WriteKmz(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    // libzip is given the bytes without taking ownership (freep 0) and reads them only at
    // zip_close. The caller's entries must therefore outlive this function's call to zip_close,
    // which they do. ZIP_FL_OVERWRITE makes a repeated name replace the earlier entry.
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr) << err;
    for (const auto& [name, bytes] : entries) {
        zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
        ASSERT_NE(src, nullptr);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0) << name;
    }
    // zip_close is where the archive is written. A failure here means the case's archive does not
    // exist.
    ASSERT_EQ(zip_close(z), 0);
}

// The archive itself is whole (a cut one does not open); the KML inside it was
// cut before it was packed, the one the archive holds or one it links to.
TEST(KmlReader, AKmzWhoseKmlIsCutSaysSo) {
    const std::string& t = kThreePlacemarks;
    const std::string cutKml = CutAt(t, "</Placemark>\n", "<name>B");
    // doc.kml only links to layers/p.kml, so the placemarks come from the linked entry.
    const std::string links =
        "<kml><Document><NetworkLink><Link><href>layers/p.kml</href></Link></NetworkLink></Document></kml>\n";
    // The picture is placed before doc.kml, so the KML is not the archive's first entry.
    const std::string picture = "\x89PNG";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;
        std::string names, warning;
    };
    const std::string cut = TTolvexKMZLoader::kEndsBeforeClosingTag;
    const Case cases[] = {
        {"doc.kml cut", {{"images/a.png", picture}, {"doc.kml", cutKml}}, "AB", cut},
        {"doc.kml whole", {{"images/a.png", picture}, {"doc.kml", t}}, "ABC", ""},
        {"a linked KML cut", {{"doc.kml", links}, {"layers/p.kml", cutKml}}, "AB", cut},
        {"a linked KML whole", {{"doc.kml", links}, {"layers/p.kml", t}}, "ABC", ""},
    };
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/cut.kmz";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteKmz(path, c.entries);
        TTolvexKMZLoader k;
        ASSERT_TRUE(k.LoadFromFile(path)) << k.LastError;
        EXPECT_EQ(NamesOf(k), c.names);
        EXPECT_EQ(k.LastWarning, c.warning);
        EXPECT_EQ(k.LastError, "");
        // The unpacking folder must be gone after each load, whether or not the KML was cut.
        EXPECT_EQ(k.TempFolder, "");
    }
}

// ---- Files: encodings and what is not a KML file ----

std::string Utf16(const std::string& utf8, bool littleEndian) {
    // QString turns the UTF-8 text into UTF-16 code units, and the function prepends the matching
    // byte order mark. Each unit is written low byte first for little-endian. For example 'ö',
    // U+00F6, becomes F6 00, or 00 F6 for big-endian.
    const std::u16string w = QString::fromUtf8(utf8.c_str()).toStdU16String();
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t c : w) {
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        out += littleEndian ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

TEST(KmlReader, EncodingsAndLineEnds) {
    QTemporaryDir dir;
    // CR LF line ends throughout. The four-value tuple "29.1,41.2,3,4" gives altitude 0 because
    // "3,4" is not a number.
    const std::string body =
        "<?xml version=\"1.0\"?>\r\n<kml><Placemark><name>Köprü\r\n İskele</name>\r\n<LineString><coordinates>\r\n"
        "29.1,41.2,3,4\r\n29.2,41.3\r\n</coordinates></LineString></Placemark></kml>\r\n";
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The ".txt" and upper-case ".KML" names load like the others, so the text is read as KML
    // whatever the name's suffix.
    const Case cases[] = {
        {"plain.kml", body},
        {"bom8.kml", "\xEF\xBB\xBF" + body},
        {"le.kml", Utf16(body, true)},
        {"be.KML", Utf16(body, false)},
        {"lf.txt", QString::fromStdString(body).replace("\r\n", "\n").toStdString()},
        {"cr.kml", QString::fromStdString(body).replace("\r\n", "\r").toStdString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path().toStdString() + "/" + c.name;
        WriteAll(path, c.bytes);
        TTolvexKMZLoader k;
        ASSERT_TRUE(k.LoadFromFile(path)) << k.LastError;
        ASSERT_EQ(k.Placemarks.size(), 1u);
        // Lines are joined with CR LF whatever ended them in the file.
        EXPECT_EQ(k.Placemarks[0].Name, "Köprü\r\n İskele");
        const auto& pts = k.Placemarks[0].Geometries.at(0).Points;
        ASSERT_EQ(pts.size(), 2u);
        EXPECT_EQ(pts[0].Longitude, 29.1);
        EXPECT_EQ(pts[0].Latitude, 41.2);
        EXPECT_EQ(pts[0].Altitude, 0);
        EXPECT_EQ(pts[1].Latitude, 41.3);
    }
}

// Each case fails with the expected message naming the path. The FIFOs have no writer, so a reader
// that opened them for reading would block here.
TEST(KmlReader, RefusesWhatIsNotAReadableFile) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string fifo = root + "/pipe.kml", fifoKmz = root + "/pipe.kmz", empty = root + "/empty.kml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(fifoKmz.c_str(), 0600), 0);
    WriteAll(empty, "");
    struct Case {
        std::string path, error;
    };
    const Case cases[] = {
        {root + "/missing.kml", "File not found: " + root + "/missing.kml"},
        {fifo, "Not a regular file: " + fifo},
        {fifoKmz, "Not a regular file: " + fifoKmz},
        {"/dev/zero", "Not a regular file: /dev/zero"},
        {root, "Not a regular file: " + root},
        {empty, "Empty KML content"},
    };
    for (const Case& c : cases) {
        TTolvexKMZLoader k;
        // The pre-filled placemarks show that a failed load clears what an earlier load left.
        k.Placemarks.resize(3);
        EXPECT_FALSE(k.LoadFromFile(c.path));
        EXPECT_EQ(k.LastError, c.error);
        EXPECT_TRUE(k.Placemarks.empty());
    }
}

// ---- Archives ----

// Points TMPDIR at a private folder and the working folder at another, so that
// anything an archive manages to write outside the reader's own temporary
// folder shows up.
class KmzSandbox : public ::testing::Test {
protected:
    // Creates tmp/inner and cwd inside the box, then points TMPDIR and the working folder at them.
    // The reader's unpacking folder and any stray relative write therefore land inside the box,
    // where the listing taken last sees them.
    void SetUp() override {
        ASSERT_TRUE(box_.isValid());
        root_ = box_.path().toStdString();
        QDir().mkpath(box_.path() + "/tmp/inner");
        QDir().mkpath(box_.path() + "/cwd");
        const char* t = std::getenv("TMPDIR");
        hadTmp_ = t != nullptr;
        if (t) oldTmp_ = t;
        setenv("TMPDIR", (root_ + "/tmp/inner").c_str(), 1);
        oldCwd_ = QDir::currentPath();
        QDir::setCurrent(box_.path() + "/cwd");
        before_ = Listing();
    }
    // Restores the working folder and TMPDIR, unsetting TMPDIR if it was unset before, so later
    // tests run as before.
    void TearDown() override {
        QDir::setCurrent(oldCwd_);
        if (hadTmp_) setenv("TMPDIR", oldTmp_.c_str(), 1); else unsetenv("TMPDIR");
    }
    // Every entry under the box, hidden and system ones included, recursively and sorted. Two
    // listings can then be compared as text.
    QStringList Listing() const {
        QStringList all;
        QDirIterator it(box_.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) all << it.next();
        all.sort();
        return all;
    }
    // The files below folder with their paths relative to it, sorted, blank-separated.
    static std::string UnpackedFiles(const std::string& folder) {
        QStringList files;
        const QDir base(QString::fromStdString(folder));
        QDirIterator it(base.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) files << base.relativeFilePath(it.next());
        files.sort();
        return files.join(' ').toStdString();
    }
    // An archive copied to a name that would run commands if a shell saw it.
    std::string HostileCopy(const std::string& from) {
        const std::string to = root_ + "/$(touch pwned) '; touch pwned; '.kmz";
        ::unlink(to.c_str());
        WriteAll(to, ReadAll(from));
        return to;
    }
    // The hostile copy is removed from the comparison because the test itself made it. /tmp/x.kml
    // is blamed only if it did not exist when the fixture was built.
    void ExpectNothingLeft() {
        QStringList now = Listing();
        now.removeAll(QString::fromStdString(root_ + "/$(touch pwned) '; touch pwned; '.kmz"));
        EXPECT_EQ(now.join("\n").toStdString(), before_.join("\n").toStdString());
        EXPECT_FALSE(QFileInfo::exists("/tmp/x.kml") && !xExisted_);
    }

    QTemporaryDir box_;
    std::string root_;
    QStringList before_;
    bool hadTmp_ = false;
    std::string oldTmp_;
    QString oldCwd_;
    // Taken when the fixture is constructed, before any archive is read.
    bool xExisted_ = QFileInfo::exists("/tmp/x.kml");
};

// Eleven archives, each of which must fail with its own message. Each must also leave no
// placemarks, no unpacking folder and no new entry in the box.
TEST_F(KmzSandbox, HostileArchivesAreRefusedAndLeaveNothing) {
    // The large ones are built here rather than committed.
    ASSERT_TRUE(testing_support::Installed("python3"));
    // Since TMPDIR now points into the box, this folder is created inside it. The listing is
    // therefore taken again after the script has written the large archives.
    QTemporaryDir big;
    QProcess py;
    py.start("/usr/bin/python3",
             {QStringLiteral(QUARNEL_SOURCE_DIR "/tests/tools/make_hostile_kmz.py"), "--big", big.path()});
    // Allows the script up to ten minutes to build the large archives.
    ASSERT_TRUE(py.waitForFinished(600000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const std::string b = big.path().toStdString();
    before_ = Listing();

    struct Case {
        std::string file, error;
    };
    const Case cases[] = {
        {Fixture("hostile/dotdot.kmz"), "Unsafe path in KMZ archive: ../x.kml"},
        {Fixture("hostile/backslash.kmz"), "Unsafe path in KMZ archive: ..\\x.kml"},
        {Fixture("hostile/absolute.kmz"), "Absolute path in KMZ archive: /tmp/x.kml"},
        {Fixture("hostile/symlink_kml.kmz"), "Symbolic link in KMZ archive: doc.kml"},
        {Fixture("hostile/encrypted.kmz"), "Encrypted entry in KMZ archive: doc.kml"},
        {Fixture("hostile/shellnames.kmz"), "No KML file found in KMZ archive"},
        {Fixture("hostile/emptydoc.kmz"), "Empty KML content"},
        {Fixture("hostile/damaged.kmz"), "Cannot open KMZ archive: Not a zip archive"},
        {b + "/bomb.kmz", "KML entry too large: doc.kml"},
        // Sizes that claim 1000 bytes: only counting what inflates stops it.
        {b + "/lying_bomb.kmz", "KML entry too large: doc.kml"},
        {b + "/many.kmz", "KMZ archive too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TTolvexKMZLoader k;
        // Each archive is read through its hostile copy, so the loader also meets the shell-like
        // file name.
        EXPECT_FALSE(k.LoadFromFile(HostileCopy(c.file)));
        EXPECT_EQ(k.LastError, c.error);
        EXPECT_TRUE(k.Placemarks.empty());
        EXPECT_EQ(k.TempFolder, "");
        ExpectNothingLeft();
    }
}

// Sub/deep.kml is in a subfolder and so does not count. Harbour.KML is the first top-level KML in
// archive order, which makes the upper-case suffix still a KML.
TEST_F(KmzSandbox, ArchiveKmlIsFoundInArchiveOrderAndTheFolderGoes) {
    TTolvexKMZLoader k;
    // images/a.png, Sub/deep.kml, Harbour.KML, z.kml: the first top-level one counts.
    ASSERT_TRUE(k.LoadFromFile(HostileCopy(Fixture("hostile/otherkml.kmz")))) << k.LastError;
    ASSERT_EQ(k.Placemarks.size(), 1u);
    EXPECT_EQ(k.Placemarks[0].Name, "Top");
    ExpectNothingLeft();

    // ExtractKMZ alone keeps its folder, with every KML entry, until RemoveTempFolder.
    const std::string text = k.ExtractKMZ(Fixture("hostile/otherkml.kmz"));
    EXPECT_NE(text.find("<name>Top</name>"), std::string::npos);
    ASSERT_NE(k.TempFolder, "");
    // The folder has to sit under the TMPDIR set by SetUp.
    EXPECT_EQ(k.TempFolder.rfind(root_ + "/tmp/inner/", 0), 0u) << k.TempFolder;
    // Every KML entry is unpacked with its relative path, while the picture is not written.
    EXPECT_EQ(UnpackedFiles(k.TempFolder), "Harbour.KML Sub/deep.kml z.kml");
    const std::string folder = k.TempFolder;
    // Removing the folder clears TempFolder as well as deleting the folder from disk.
    k.RemoveTempFolder();
    EXPECT_EQ(k.TempFolder, "");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder)));
    ExpectNothingLeft();
}

} // namespace

namespace {

// Pictures and other entries beside the drawing are passed over unread: a
// symbolic link, a name no file system takes, an entry of 1 GiB. The drawing
// loads and only it is written to the temporary folder.
TEST_F(KmzSandbox, EntriesBesideTheDrawingArePassedOver) {
    ASSERT_TRUE(testing_support::Installed("python3"));
    QTemporaryDir big;
    QProcess py;
    py.start("/usr/bin/python3", {QStringLiteral(QUARNEL_SOURCE_DIR "/tests/tools/make_hostile_kmz.py"), "--big", big.path()});
    ASSERT_TRUE(py.waitForFinished(600000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    // As in the test above, the archives are built under the redirected TMPDIR, so the listing is
    // taken again after the script.
    before_ = Listing();
    for (const std::string& file : {Fixture("hostile/symlink.kmz"), Fixture("hostile/longname.kmz"),
                                    big.path().toStdString() + "/bigentry.kmz"}) {
        SCOPED_TRACE(file);
        TTolvexKMZLoader k;
        ASSERT_TRUE(k.LoadFromFile(HostileCopy(file))) << k.LastError;
        ASSERT_EQ(k.Placemarks.size(), 1u);
        EXPECT_EQ(k.Placemarks[0].Name, "Ok");
        ExpectNothingLeft();
        // Unpacking the original archive directly must also give the drawing's text.
        EXPECT_NE(k.ExtractKMZ(file), "");
        // Only the drawing is written. The link, the long name and the large entry never reach the
        // disk.
        EXPECT_EQ(UnpackedFiles(k.TempFolder), "doc.kml");
        // The folder must be gone before the next archive's listing check.
        k.RemoveTempFolder();
        ExpectNothingLeft();
    }
}

} // namespace
