#pragma once
// Placemarks of KML files and KMZ archives for the plan's backgrounds. Not an XML
// parser: fixed tags are found by exact search in one text and the text between
// a start tag and its end tag is taken; attributes on a start tag are allowed,
// namespaces, entities, CDATA, styles and folders are not understood (only the
// check for a closing tag behind the last placemark passes over comments and CDATA).
//
// KMZ archives usually come from other people, so the unpacking trusts nothing:
// libzip writes into a fresh temporary folder, entries that would leave it
// (absolute names, "..", symbolic links) and encrypted entries refuse the whole
// archive, and the count of entries and of bytes actually inflated is bounded.
// No shell command is ever built from a file name.
//
// Every coordinate goes through the caller's converter while it is read.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QTemporaryDir;

struct TKMLPoint {
    double Latitude = 0;
    double Longitude = 0;
    double Altitude = 0;
    double X = 0; // projected easting from the converter; 0 when none ran
    double Y = 0;
};

enum KMLGeometryType : int { kgtPoint = 0, kgtLineString = 1, kgtPolygon = 2 };

struct TKMLGeometry {
    int GeometryType = kgtPoint;
    std::vector<TKMLPoint> Points;
};

struct TKMLPlacemark {
    std::string Name;        // raw text between the tags, trimmed (UTF-8)
    std::string Description; // the same
    // All points first, then all line strings, then all polygons, each in file order.
    std::vector<TKMLGeometry> Geometries;
};

// Writes the plan coordinates of a WGS 84 position into *X and *Y; leaving them
// untouched keeps 0.
using TKMLCoordinateConverter = std::function<void(double* X, double* Y, double Latitude, double Longitude)>;

class TTolvexKMZLoader {
public:
    // Bounds of an archive: entries, and bytes inflated over all its KML entries.
    static constexpr int64_t kMaxEntries = 10000;
    static constexpr int64_t kMaxInflatedBytes = int64_t(1) << 30;

    TTolvexKMZLoader();
    ~TTolvexKMZLoader();
    TTolvexKMZLoader(const TTolvexKMZLoader&) = delete;
    TTolvexKMZLoader& operator=(const TTolvexKMZLoader&) = delete;

    // A ".kmz" archive (any case) or any other file as KML text. True when at
    // least one placemark with a geometry was read; after false LastError says why.
    // A text cut short (a file still being copied, a disk that filled) gives the
    // placemarks it holds whole and sets LastWarning (see there).
    bool LoadFromFile(const std::string& path);
    // Unpacks the archive into a fresh temporary folder and returns the text of
    // its KML ("doc.kml", else the first top-level ".kml" in archive order).
    // Empty on failure (LastError set) and for an empty KML file.
    std::string ExtractKMZ(const std::string& path);
    void RemoveTempFolder();
    // Fills Placemarks from KML text; sets LastWarning as LoadFromFile does.
    bool ParseKML(const std::string& text);
    void ParseGeometries(std::string_view block, TKMLPlacemark& placemark);
    void ParseCoordinates(std::string_view text, std::vector<TKMLPoint>& points);
    std::vector<TKMLPoint> GetAllPoints() const;
    // Line strings and polygons with more than one point.
    std::vector<std::vector<TKMLPoint>> GetAllPolylines() const;
    // Runs the converter again over every point.
    void ConvertCoordinates();

    // The file's text as the reader sees it: a UTF-8 or UTF-16 byte-order mark
    // selects that decoding (into UTF-8), without one the bytes are taken as
    // UTF-8; lines (ended by CR LF, LF or CR) are joined with CR LF.
    static std::string DecodeKMLText(std::string_view bytes);

    std::string LastError;
    // Why the placemarks of a successful load may not be all the file held, empty
    // after a whole file and after every failure: kEndsBeforeClosingTag when a KML
    // text read for the result (the file, or the archive's KML and the others read
    // when that one holds no placemark) has no "</kml>" (or "</kml >", white space
    // before the '>') after its last whole placemark. A placemark begun and never
    // ended runs to the end of the text, as the scanner reads it, so a "</kml>" in
    // its text does not count, nor does one in a whole placemark's name or
    // description. Behind the last whole placemark, a "<Placemark" or "</kml>" in a
    // comment or CDATA section does not count either, and a text ending inside one
    // was cut; white space, comments or anything else after the closing tag change
    // nothing.
    std::string LastWarning;
    static constexpr const char* kEndsBeforeClosingTag = "file ends before its closing </kml>";
    std::string TempFolder; // the folder of the archive unpacked last; empty once removed
    TKMLCoordinateConverter OnConvertCoordinate;
    std::vector<TKMLPlacemark> Placemarks;

private:
    // Appends the placemarks of text; false when text ends before its closing tag.
    bool ParseInto(std::string_view text);
    void Convert(TKMLPoint& p) const;
    bool ReadKMLFile(const std::string& path, std::string& text);

    std::unique_ptr<QTemporaryDir> tempDir_;
    // The ".kml" entries of the archive unpacked last, in archive order, and the
    // one ExtractKMZ chose.
    std::vector<std::string> kmlEntries_;
    std::string chosenKml_;
};
