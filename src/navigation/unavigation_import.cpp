// File > Import: KML/KMZ backgrounds projected onto the plan, XYZ soundings with
// depth labels, DXF drawings. Each goes to a layer named after the file (a DXF
// drawing to a layer of its own), and that layer is replaced only once the new
// content has been read: a refused or broken file leaves the operator's
// background as it was.
#include "navigation/NavImport.h"
#include "navigation/unavigation.h"

#include "canvas/TolvexCanvas.h"
#include "formats/DXFImport.h"
#include "formats/Tolvexkmzloader.h"
#include "formats/XYZLoad.h"
#include "navigation/NavGeodesy.h"
#include "navigation/NavLinks.h"
#include "platform/DayFolders.h"
#include "platform/Formats.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"
#include "platform/VectorState.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>
#include <vector>

std::map<std::string, navimport::ImportRecord> ImportedXYZFileTimes;
std::string LastImportFolder;

namespace navimport {

std::string DepthLabel(double z) { return platform::FormatFixed(z, 2); }

std::string TargetLayerName(const std::string& path) {
    std::string name = platform::ExtractFileName(path);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    static const char* const kProgramLayers[] = {
        "Tolvex Grid",      "track_fix",        "track_nofix",     "track_float",       "tolvex_tempshape",
        "tolvex_usershape", "event_number",     "~~Tolvex Vessel", "Tolvex_SelectPoly", "Tolvex_Route",
        "Tolvex_Runlines"};
    for (const char* own : kProgramLayers)
        if (name == own) return name + " (import)";
    return name;
}

std::string EscapeControls(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x20 || u == 0x7F) {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     static_cast<int64_t>(st.st_size)};
}

} // namespace navimport

namespace {

const QString kImportFilter = QStringLiteral(
    "KML/KMZ Files [*.kml;*.kmz] (*.kml *.kmz);;XYZ Files [*.xyz;*.txt;*.csv] (*.xyz *.txt *.csv);;"
    "AutoCAD 2018 DXF [*.dxf] (*.dxf);;All Files [*.*] (*)");

// The projection KMLToLocalGrid uses during one KML import.
const TNavGeodesy* gImportProjection = nullptr;

void Say(const std::string& text) { platform::GetPrompt().Message(QString::fromStdString(text)); }

// One chosen file and where it goes.
struct ImportJob {
    TFNav& nav;
    TTolvexCanvas& cad;
    std::string path;    // as the chooser gave it
    std::string layer;   // the layer named after the file
    std::string logPath; // both as an event line may hold them
    std::string logLayer;
};

// Whether the command ensures the standard layers after an importer: not after
// the early stops of a refused datum and an unchanged file.
enum class After { kEnsureLayers, kStop };

// Opens the layer or empties it, and marks it as an import's.
int ReplaceLayer(TTolvexCanvas& cad, const std::string& name) {
    const QString qname = QString::fromStdString(name);
    int id = cad.LayerFindByName(qname);
    if (id < 0) id = cad.LayerOpen(qname);
    else cad.CadClearShapes(id);
    cad.SetLayerAction(id, 15);
    return id;
}

// What was read is drawn (a file still arriving, a copy cut short), and the
// operator learns that it may not be all of it, in the day's record as well:
// once in a message, and as this note on the event line.
std::string IncompleteNote(const std::string& warning) {
    return warning.empty() ? "" : " (may be incomplete: " + warning + ")";
}
void SayIfIncomplete(const std::string& kind, const std::string& path, const std::string& warning) {
    if (!warning.empty()) Say(kind + " file may be incomplete: " + path + " (" + warning + ")");
}

// Shows the new background and where it came from.
void Finish(const ImportJob& job, const std::string& eventLine) {
    AppendAutoEvent(eventLine, DayEventLogFile());
    job.nav.ShowCurrentFileFolder(job.path);
    job.cad.WorldExtents();
}

// ---- KML and KMZ

void DrawPlacemarks(TTolvexCanvas& cad, int layer, const TTolvexKMZLoader& loader) {
    // A position that could not be projected kept 0, 0 and is left out.
    auto drawn = [](const TKMLPoint& p) { return p.X != 0 || p.Y != 0; };
    for (const TKMLPoint& p : loader.GetAllPoints())
        if (drawn(p)) cad.DrawPoint(p.X, p.Y, layer);
    for (const auto& line : loader.GetAllPolylines()) {
        TPointPairVector pairs;
        for (const TKMLPoint& p : line)
            if (drawn(p)) pairs.emplace_back(p.X, p.Y);
        if (pairs.size() > 1) cad.DrawPolyline(pairs, layer, false);
    }
    for (const TKMLPlacemark& pm : loader.Placemarks) {
        if (pm.Name.empty()) continue;
        const QString label = QString::fromStdString(pm.Name);
        for (const TKMLGeometry& g : pm.Geometries)
            if (!g.Points.empty() && drawn(g.Points[0])) cad.TextAdd(layer, label, g.Points[0].X, g.Points[0].Y, 0);
    }
}

After ImportKml(const ImportJob& job) {
    // The settings dialog's datum and Transverse Mercator fields as they stand now,
    // saved or not, taken again at every import. KML positions always go through
    // the seven-parameter transformation and Transverse Mercator: the Lambert
    // fields and the projection boxes are not read.
    const char* const configure = "Please configure datum parameters in GPS Settings before importing KML/KMZ files.";
    const std::optional<GeodesyTexts> texts = NavLinks::DialogGeodesyTexts();
    if (!texts) {
        Say(std::string(configure) + " (The settings dialog does not exist.)");
        return After::kStop;
    }
    if (texts->sma.text.empty() || texts->cm.text.empty()) {
        Say(configure);
        return After::kStop;
    }
    TNavGeodesy fromDialog;
    std::string why;
    if (!fromDialog.BuildTransverseMercator(*texts, &why)) {
        Say("The datum parameters in GPS Settings cannot be used to import KML/KMZ files: " + why + ".");
        return After::kStop;
    }
    TTolvexKMZLoader loader;
    loader.OnConvertCoordinate = [&job](double* x, double* y, double lat, double lon) {
        job.nav.KMLToLocalGrid(x, y, lat, lon);
    };
    bool loaded = false;
    {
        struct Scope {
            explicit Scope(const TNavGeodesy* p) { gImportProjection = p; }
            ~Scope() { gImportProjection = nullptr; }
        } scope(&fromDialog);
        loaded = loader.LoadFromFile(job.path);
    }
    if (!loaded) {
        Say("Failed to load KML/KMZ file: " + loader.LastError);
        return After::kEnsureLayers;
    }
    DrawPlacemarks(job.cad, ReplaceLayer(job.cad, job.layer), loader);
    Finish(job, "Imported KML/KMZ: " + job.logPath + " to layer: " + job.logLayer +
                    IncompleteNote(loader.LastWarning));
    SayIfIncomplete("KML/KMZ", job.path, loader.LastWarning);
    return After::kEnsureLayers;
}

// ---- XYZ soundings

void DrawSoundings(TTolvexCanvas& cad, int layer, const std::vector<formats::XYZPoint>& points) {
    for (const formats::XYZPoint& p : points) {
        const int id = cad.DrawPoint(p.X, p.Y, layer);
        if (id > 0) {
            cad.SetShapePointSize(id, 1);
            cad.SetShapePenWidth(id, 1);
        }
        const int t = cad.TextAdd(layer, QString::fromStdString(navimport::DepthLabel(p.Z)), p.X, p.Y, 0);
        if (t > 0) {
            cad.SetShapeTextAlign(t, 1);
            cad.SetShapeTextJustify(t, 1);
        }
    }
}

// Whether the layer of an earlier import still shows what that import drew.
bool StillShown(TTolvexCanvas& cad, const navimport::ImportRecord& r) {
    const int id = cad.LayerFindByName(QString::fromStdString(r.layer));
    return id >= 0 && cad.LayerShapeIds(id) == r.shapes;
}

After ImportXyz(const ImportJob& job) {
    const auto stamp = navimport::StampOf(job.path);
    const auto seen = ImportedXYZFileTimes.find(job.path);
    if (stamp && seen != ImportedXYZFileTimes.end() && seen->second.stamp == *stamp &&
        StillShown(job.cad, seen->second)) {
        Say("File unchanged since last import. Skipping.");
        return After::kStop;
    }
    std::vector<formats::XYZPoint> points;
    const long long lines = formats::ForEachPoint(
        job.path, formats::PointLineRules::Import,
        [&](const formats::XYZPoint& p) {
            if (p.X != 0 || p.Y != 0) points.push_back(p); // 0, 0 is no sounding's position
        },
        nullptr);
    if (lines < 0) {
        Say("Failed to open XYZ file: " + job.path);
        return After::kEnsureLayers;
    }
    const int layer = ReplaceLayer(job.cad, job.layer);
    DrawSoundings(job.cad, layer, points);
    if (stamp) ImportedXYZFileTimes[job.path] = {*stamp, job.layer, job.cad.LayerShapeIds(layer)};
    else ImportedXYZFileTimes.erase(job.path);
    Finish(job, "Imported XYZ: " + job.logPath + " (" + std::to_string(points.size()) +
                    " points) to layer: " + job.logLayer);
    return After::kEnsureLayers;
}

// ---- DXF: every other suffix

After ImportDxf(const ImportJob& job) {
    // The drawing goes to a layer of its own and fits the view itself; the layer
    // named after the file is left as it is.
    std::string why, warning;
    if (!DXFLoadReplace(job.cad, QString::fromStdString(job.path), &why, &warning)) {
        Say("Failed to load DXF file: " + job.path + " (" + why + ")");
        return After::kEnsureLayers;
    }
    job.nav.ShowCurrentFileFolder(job.path);
    SayIfIncomplete("DXF", job.path, warning);
    AppendAutoEvent("Imported DXF: " + job.logPath + IncompleteNote(warning), DayEventLogFile());
    return After::kEnsureLayers;
}

// The readers by lower-case suffix.
using Importer = After (*)(const ImportJob&);
struct Reader {
    const char* suffix;
    Importer run;
};
constexpr Reader kReaders[] = {
    {".kml", ImportKml}, {".kmz", ImportKml}, {".xyz", ImportXyz}, {".txt", ImportXyz}, {".csv", ImportXyz},
};

Importer ImporterFor(const std::string& path) {
    const std::string fileName = platform::ExtractFileName(path);
    const size_t dot = fileName.find_last_of('.');
    const std::string ext = dot == std::string::npos ? "" : platform::LowerAscii(fileName.substr(dot));
    for (const Reader& r : kReaders)
        if (ext == r.suffix) return r.run;
    return ImportDxf;
}

// Where the chooser opens: the folder of the latest import while it is there,
// else the day's folder.
QString ImportFolder() {
    if (!LastImportFolder.empty() && QDir(QString::fromStdString(LastImportFolder)).exists())
        return QString::fromStdString(LastImportFolder);
    return QString::fromStdString(DayRootFolder);
}

} // namespace

void TFNav::KMLToLocalGrid(double* X, double* Y, double Latitude, double Longitude) {
    if (!gImportProjection) return;
    // A position that cannot be projected keeps 0, 0 and is left out of the drawing.
    if (auto p = gImportProjection->Project(Latitude, Longitude, 0)) {
        *X = p->easting;
        *Y = p->northing;
    }
}

void TFNav::Import1Click(QObject*) {
    if (!fcad) return;
    const QString chosen =
        platform::GetPrompt().OpenFileName(this, QStringLiteral("Dialog Open"), ImportFolder(), kImportFilter);
    if (chosen.isEmpty()) {
        EnsureStandardLayers(fcad);
        return;
    }
    LastImportFolder = QFileInfo(chosen).absolutePath().toStdString();
    platform::CleanVectorState(); // the dialog painted; the reading runs at the processor's speed
    const std::string path = chosen.toStdString();
    const std::string layer = navimport::TargetLayerName(path);
    const ImportJob job{*this, *fcad, path, layer, navimport::EscapeControls(path), navimport::EscapeControls(layer)};
    if (ImporterFor(path)(job) == After::kEnsureLayers) EnsureStandardLayers(fcad);
}
