// File > Import: KML/KMZ backgrounds projected onto the plan, XYZ soundings with
// depth labels, DXF drawings. Each goes to a layer named after the file, and that
// layer is replaced only once the new content has been read: a refused or broken
// file leaves the operator's background as it was.
#include "navigation/NavImport.h"
#include "navigation/unavigation.h"

#include "canvas/TolvexCanvas.h"
#include "formats/DXFImport.h"
#include "formats/InputFile.h"
#include "formats/Tolvexkmzloader.h"
#include "navigation/NavGeodesy.h"
#include "platform/DayFolders.h"
#include "platform/Formats.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"

#include <cmath>
#include <sys/stat.h>
#include <vector>

std::map<std::string, navimport::FileStamp> ImportedXYZFileTimes;

namespace navimport {

std::optional<XYZPoint> ReadXYZLine(std::string_view line) {
    if (line.size() < 3) return std::nullopt;
    const char c = line[0];
    if (!((c >= '0' && c <= '9') || c == '-' || c == '+')) return std::nullopt; // also "#", "/" and blanks
    std::string text(line);
    for (char& ch : text)
        if (ch == ',' || ch == '\t') ch = ' ';
    double v[4] = {0, 0, 0, 0};
    int n = 0;
    size_t pos = 0;
    while (n < 4 && formats::ScanReal(text, pos, v[n])) ++n;
    XYZPoint p;
    if (n == 4) p = {v[1], v[2], v[3]}; // a point number first
    else if (n == 3) p = {v[0], v[1], v[2]};
    else return std::nullopt;
    if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(p.Z)) return std::nullopt;
    if (n == 4 && !std::isfinite(v[0])) return std::nullopt;
    if (p.X == 0 && p.Y == 0) return std::nullopt;
    return p;
}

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

const char* kImportFilter =
    "KML/KMZ Files [*.kml;*.kmz]|*.kml;*.kmz|XYZ Files [*.xyz;*.txt;*.csv]|*.xyz;*.txt;*.csv|AutoCAD 2018 DXF "
    "[*.dxf]|*.dxf|All Files [*.*]|*.*";

// The projection KMLToLocalGrid uses during one KML import.
const TNavGeodesy* gImportProjection = nullptr;

void Say(const std::string& text) { platform::GetPrompt().Message(QString::fromStdString(text)); }

// Opens the layer or empties it, and marks it as an import's.
int ReplaceLayer(TTolvexCanvas* canvas, const std::string& name) {
    const QString qname = QString::fromStdString(name);
    int id = canvas->LayerFindByName(qname);
    if (id < 0) id = canvas->LayerOpen(qname);
    else canvas->CadClearShapes(id);
    canvas->SetLayerAction(id, 15);
    return id;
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
    const QString chosen = platform::GetPrompt().OpenFileName(this, QStringLiteral("Dialog Open"), QString(),
                                                              QString::fromLatin1(kImportFilter));
    if (chosen.isEmpty()) {
        EnsureStandardLayers(fcad);
        return;
    }
    const std::string path = chosen.toStdString();
    const std::string fileName = platform::ExtractFileName(path);
    const size_t dot = fileName.find_last_of('.');
    const std::string ext = dot == std::string::npos ? "" : platform::LowerAscii(fileName.substr(dot));
    const std::string name = navimport::TargetLayerName(path);
    const std::string logPath = navimport::EscapeControls(path), logName = navimport::EscapeControls(name);

    if (ext == ".kml" || ext == ".kmz") {
        // The map's own datum and projection: those fixed at the real-time start
        // while real time runs, else the ones the next start will load.
        TNavGeodesy fromSettings;
        const TNavGeodesy* projection = geodesy_.get();
        if (!(RealtimeRunning && geodesy_->Ready())) {
            platform::IniFile ini;
            std::string why;
            if (!fromSettings.Load(ini, &why)) {
                Say("Please configure datum parameters in GPS Settings before importing KML/KMZ files. (" + why + ")");
                return;
            }
            projection = &fromSettings;
        }
        TTolvexKMZLoader loader;
        loader.OnConvertCoordinate = [this](double* x, double* y, double lat, double lon) {
            KMLToLocalGrid(x, y, lat, lon);
        };
        bool loaded = false;
        {
            struct Scope {
                explicit Scope(const TNavGeodesy* p) { gImportProjection = p; }
                ~Scope() { gImportProjection = nullptr; }
            } scope(projection);
            loaded = loader.LoadFromFile(path);
        }
        if (!loaded) {
            Say("Failed to load KML/KMZ file: " + loader.LastError);
        } else {
            const int layer = ReplaceLayer(fcad, name);
            auto drawn = [](const TKMLPoint& p) { return p.X != 0 || p.Y != 0; };
            for (const TKMLPoint& p : loader.GetAllPoints())
                if (drawn(p)) fcad->DrawPoint(p.X, p.Y, layer);
            for (const auto& line : loader.GetAllPolylines()) {
                TPointPairVector pairs;
                for (const TKMLPoint& p : line)
                    if (drawn(p)) pairs.emplace_back(p.X, p.Y);
                if (pairs.size() > 1) fcad->DrawPolyline(pairs, layer, false);
            }
            for (const TKMLPlacemark& pm : loader.Placemarks) {
                if (pm.Name.empty()) continue;
                const QString label = QString::fromStdString(pm.Name);
                for (const TKMLGeometry& g : pm.Geometries)
                    if (!g.Points.empty() && drawn(g.Points[0]))
                        fcad->TextAdd(layer, label, g.Points[0].X, g.Points[0].Y, 0);
            }
            AppendAutoEvent("Imported KML/KMZ: " + logPath + " to layer: " + logName, DayEventLogFile());
            ShowCurrentFileFolder(path);
            fcad->WorldExtents();
        }
    } else if (ext == ".xyz" || ext == ".txt" || ext == ".csv") {
        const auto stamp = navimport::StampOf(path);
        const auto seen = ImportedXYZFileTimes.find(path);
        if (stamp && seen != ImportedXYZFileTimes.end() && seen->second == *stamp) {
            Say("File unchanged since last import. Skipping.");
            return;
        }
        std::vector<navimport::XYZPoint> points;
        const long long lines = formats::ForEachLine(
            path, formats::kMaxPointLine,
            [&](std::string_view l) {
                if (auto p = navimport::ReadXYZLine(l)) points.push_back(*p);
            },
            nullptr, formats::kMaxPointFileBytes);
        if (lines < 0) {
            Say("Failed to open XYZ file: " + path);
        } else {
            if (stamp) ImportedXYZFileTimes[path] = *stamp;
            else ImportedXYZFileTimes.erase(path);
            const int layer = ReplaceLayer(fcad, name);
            for (const navimport::XYZPoint& p : points) {
                const int id = fcad->DrawPoint(p.X, p.Y, layer);
                if (id > 0) {
                    fcad->SetShapePointSize(id, 1);
                    fcad->SetShapePenWidth(id, 1);
                }
                const int t = fcad->TextAdd(layer, QString::fromStdString(navimport::DepthLabel(p.Z)), p.X, p.Y, 0);
                if (t > 0) {
                    fcad->SetShapeTextAlign(t, 1);
                    fcad->SetShapeTextJustify(t, 1);
                }
            }
            AppendAutoEvent("Imported XYZ: " + logPath + " (" + std::to_string(points.size()) +
                                " points) to layer: " + logName,
                            DayEventLogFile());
            ShowCurrentFileFolder(path);
            fcad->WorldExtents();
        }
    } else {
        // The DXF import draws on a layer of its own and fits the view itself.
        if (!DXFLoadReplace(*fcad, chosen)) {
            Say("Failed to load DXF file: " + path);
        } else {
            ReplaceLayer(fcad, name);
            ShowCurrentFileFolder(path);
            AppendAutoEvent("Imported DXF: " + logPath, DayEventLogFile());
        }
    }
    EnsureStandardLayers(fcad);
}
