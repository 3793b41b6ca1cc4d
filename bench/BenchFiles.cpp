/*
 * Makes three million-record inputs in the temporary folder and times the program's readers, the
 * geodesy conversion and GDAL on them. Each file getter keeps its path in a function-local static,
 * so the file is made at most once per process and reused from disk by later runs. RunWork picks
 * the work by name, builds its input before starting a Meter so that file making stays out of the
 * timing, and counts a run only when the reader succeeds and its count checks out. Grid holds the
 * one projection that the KML conversion and the geodesy loop share.
 */
#include "BenchFiles.h"
#include "GdalReader.h"

#include <QDir>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <memory>

#include <sys/mman.h>

#include "canvas/CanvasModel.h"
#include "canvas/TolvexCanvas.h"
#include "formats/DXFImport.h"
#include "formats/Tolvexkmzloader.h"
#include "formats/XYZLoad.h"
#include "platform/LargePages.h"
#include "platform/VectorState.h"
#include "survey/Geodesy.h"

namespace benchfiles {

namespace {

// Writes the file through `fill` unless an earlier run left it.
const std::string& Made(std::string& path, const char* name, void (*fill)(FILE*)) {
    // A non-empty path means an earlier call in this process already made or found the file.
    if (!path.empty()) return path;
    path = (QDir::tempPath() + "/" + name).toStdString();
    // The final name only appears after the rename below, so an interrupted run leaves only a
    // .part file and the file is made again.
    if (std::ifstream(path).good()) return path;
    const std::string part = path + ".part";
    FILE* f = std::fopen(part.c_str(), "wb");
    // The path is still returned, with no file behind it.
    if (!f) return path;
    fill(f);
    std::fclose(f);
    std::rename(part.c_str(), path.c_str());
    return path;
}

// Built once on the first call and shared by the KML coordinate callback and both geodesy works.
const geodesy::LocalGrid& Grid() {
    static const geodesy::LocalGrid grid(geodesy::Ellipsoid(6378388, 1 / 297.0),
                                         geodesy::HelmertParameters{1.05, -1.2, -0.3, 0.47, -84.1, -101.8, -129.7},
                                         geodesy::TMParameters{30, 0, 1, 500000, 0});
    return grid;
}

} // namespace

const std::string& PlacemarkFile() {
    static std::string path;
    return Made(path, "quarnel_bench_1e6_placemarks.kml", [](FILE* f) {
        std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml><Document>\n", f);
        // Placemarks lie on a 1000 x 1000 grid of 1e-4 degrees, written longitude first as KML
        // wants: i = 1234 gives 29.0234,40.9001.
        for (int i = 0; i < kMillion; ++i)
            std::fprintf(f,
                         "<Placemark id=\"p.%d\"><name>Sounding %d</name><Point><coordinates>%.7f,%.7f,0"
                         "</coordinates></Point></Placemark>\n",
                         i, i, 29.0 + (i % 1000) * 1e-4, 40.9 + (i / 1000) * 1e-4);
        std::fputs("</Document></kml>\n", f);
    });
}

const std::string& GridFile() {
    static std::string path;
    return Made(path, "quarnel_bench_1e6_grid.xyz", [](FILE* f) {
        // A 1000 x 1000 grid of 2 m cells; the depth cycles every 997 points, so it drifts against
        // the rows: i = 1000 gives 500000.00 4502.../4500002.00 at depth 5.03.
        for (int i = 0; i < kMillion; ++i)
            std::fprintf(f, "%.2f %.2f %.2f\n", 500000.0 + (i % 1000) * 2.0, 4500000.0 + (i / 1000) * 2.0,
                         5.0 + (i % 997) * 0.01);
    });
}

const std::string& DxfDrawing() {
    static std::string path;
    if (!path.empty()) return path;
    path = (QDir::tempPath() + "/quarnel_bench_1e6_v2.dxf").toStdString();
    if (std::ifstream(path).good()) return path; // made by an earlier run
    const std::string part = path + ".part";
    std::ofstream f(part, std::ios::binary);
    f << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n"
         "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n2\n0\nLAYER\n2\n0\n70\n0\n62\n7\n6\nContinuous\n"
         "0\nLAYER\n2\nQUAY\n70\n0\n62\n3\n6\nContinuous\n0\nENDTAB\n0\nENDSEC\n"
         "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\n*Model_Space\n70\n0\n10\n0.0\n20\n0.0\n0\nENDBLK\n8\n0\n"
         "0\nBLOCK\n8\n0\n2\n*Paper_Space\n70\n0\n10\n0.0\n20\n0.0\n0\nENDBLK\n8\n0\n0\nENDSEC\n"
         "0\nSECTION\n2\nENTITIES\n";
    char buf[512];
    for (int i = 0; i < kMillion; ++i) {
        // A 1000 x 1000 grid, 1.25 m apart east and 2.5 m apart north.
        const double e = 500000.0 + (i % 1000) * 1.25, n = 4500000.0 + (i / 1000) * 2.5;
        const char* head = "  5\n%X\n330\n1F\n100\nAcDbEntity\n  8\nQUAY\n";
        int len = 0;
        // Of every ten entities, four are lines, two are five-vertex polylines, and one each is a
        // circle, an arc, a point and a text.
        switch (i % 10) {
        case 0: case 1: case 2: case 3:
            len = std::snprintf(buf, sizeof buf, "  0\nLINE\n%s100\nAcDbLine\n 10\n%.4f\n 20\n%.4f\n 30\n0.0\n 11\n%.4f\n 21\n%.4f\n 31\n0.0\n",
                                head, e, n, e + 1, n + 0.5);
            break;
        case 4: case 5:
            len = std::snprintf(buf, sizeof buf,
                                "  0\nLWPOLYLINE\n%s100\nAcDbPolyline\n 90\n5\n 70\n0\n 43\n0.0\n"
                                " 10\n%.4f\n 20\n%.4f\n 10\n%.4f\n 20\n%.4f\n 10\n%.4f\n 20\n%.4f\n"
                                " 10\n%.4f\n 20\n%.4f\n 10\n%.4f\n 20\n%.4f\n",
                                head, e, n, e + 0.2, n + 0.1, e + 0.4, n, e + 0.6, n + 0.1, e + 0.8, n);
            break;
        case 6:
            len = std::snprintf(buf, sizeof buf, "  0\nCIRCLE\n%s100\nAcDbCircle\n 10\n%.4f\n 20\n%.4f\n 30\n0.0\n 40\n0.5\n",
                                head, e, n);
            break;
        case 7:
            len = std::snprintf(buf, sizeof buf,
                                "  0\nARC\n%s100\nAcDbCircle\n 10\n%.4f\n 20\n%.4f\n 30\n0.0\n 40\n0.5\n100\nAcDbArc\n 50\n30.0\n 51\n300.0\n",
                                head, e, n);
            break;
        case 8:
            len = std::snprintf(buf, sizeof buf, "  0\nPOINT\n%s100\nAcDbPoint\n 10\n%.4f\n 20\n%.4f\n 30\n0.0\n", head, e, n);
            break;
        default:
            len = std::snprintf(buf, sizeof buf,
                                "  0\nTEXT\n%s100\nAcDbText\n 10\n%.4f\n 20\n%.4f\n 30\n0.0\n 40\n1.5\n  1\n%.1f m\n100\nAcDbText\n",
                                head, e, n, (i % 300) / 10.0);
            break;
        }
        std::string s(buf, static_cast<size_t>(len));
        // The handle placeholder.
        const size_t at = s.find("%X");
        // head goes in through %s, so its "%X" is copied literally; here it becomes the entity's
        // handle, 0x100 + i in hex: i = 0 gives 100 and i = 15 gives 10F.
        if (at != std::string::npos) {
            char h[16];
            std::snprintf(h, sizeof h, "%X", 0x100 + i);
            s.replace(at, 2, h);
        }
        f << s;
    }
    f << "  0\nENDSEC\n  0\nEOF\n";
    f.close();
    std::rename(part.c_str(), path.c_str());
    return path;
}


void PaintedGui() {
    // Made on the first call and kept for every later one, so each call only paints again.
    static TTolvexCanvas* canvas = [] {
        auto* c = new TTolvexCanvas; // lives as long as the process
        c->resize(800, 600);
        c->GridVisible = true;
        for (int i = 0; i < 200; ++i) c->DrawLine(i * 5, 0, 1000 - i * 5, 1000, 0);
        c->DrawCircle(500, 500, 200, 0);
        c->show();
        return c;
    }();
    // Refresh and then repaint paint the canvas at once, rather than leaving a paint event in the
    // queue.
    canvas->Refresh();
    canvas->repaint();
}

bool RunWork(const std::string& name, WorkCost& cost) {
    // Reset first, so a run that fails leaves every clock at -1.
    cost = WorkCost{};
    if (name == "kml") {
        const std::string& path = PlacemarkFile();
        const Meter m;
        TTolvexKMZLoader k;
        // A position that FromWgs84 cannot convert leaves x and y as the loader passed them.
        k.OnConvertCoordinate = [](double* x, double* y, double lat, double lon) {
            if (auto g = Grid().FromWgs84(lat, lon)) {
                *x = g->easting;
                *y = g->northing;
            }
        };
        // Because of the short circuit, Stop only records costs when the load succeeded and
        // exactly a million placemarks came back.
        return k.LoadFromFile(path) && k.Placemarks.size() == size_t(kMillion) && m.Stop(cost);
    }
    if (name == "dxf") {
        const QString path = QString::fromStdString(DxfDrawing());
        auto c = std::make_unique<TCanvasModel>();
        const Meter m;
        return DXFLoad(*c, path) && m.Stop(cost);
    }
    if (name == "xyz") {
        const std::string& path = GridFile();
        auto c = std::make_unique<TCanvasModel>();
        const Meter m;
        return XYZLoad(*c, path, 0, 0, 0) && c->LiveShapeCount() == kMillion && m.Stop(cost);
    }
    if (name == "fresh-memory") {
        // What the machine charges for first writing memory, apart from any
        // reader: 100 MiB in large pages, as the shape pools take it.
        constexpr size_t kBytes = size_t(100) << 20;
        const Meter m;
        void* p = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return false;
        platform::AdviseLargePagesMapping(p, kBytes);
        // One write every 4096 bytes touches each page once (25600 of them); volatile keeps the
        // compiler from dropping the writes.
        for (size_t i = 0; i < kBytes; i += 4096) static_cast<volatile char*>(p)[i] = 1;
        ::munmap(p, kBytes);
        return m.Stop(cost);
    }
    if (name == "geodesy" || name == "geodesy-uncleaned") {
        const geodesy::LocalGrid& grid = Grid();
        const Meter m;
        // As the map tick and the importers do on entry.
        if (name == "geodesy") platform::CleanVectorState();
        double sum = 0;
        // A 1000 x 1000 grid of positions 0.006 degrees apart, from 36 N 26.6 E.
        for (int i = 0; i < kMillion; ++i)
            if (auto g = grid.FromWgs84(36.0 + (i % 1000) * 0.006, 26.6 + (i / 1000) * 0.006)) sum += g->easting;
        m.Stop(cost);
        // The sum is returned so that the conversions count as used; Stop has already recorded the
        // costs.
        return sum > 0;
    }
    if (name == "gdal-kml" || name == "gdal-dxf" || name == "gdal-xyz") {
        const GdalReader& gdal = GdalReader::Get();
        if (!gdal.Start()) return false;
        const std::string& path = name == "gdal-kml" ? PlacemarkFile() : name == "gdal-dxf" ? DxfDrawing() : GridFile();
        // Done before the Meter starts, so the cleaning is not timed.
        platform::CleanVectorState(); // as our readers do on entry: the same state for both
        const Meter m;
        if (name == "gdal-xyz") {
            double sum = 0;
            // The band has to yield a million values for the run to count.
            return gdal.ReadGrid(path, sum) == kMillion && m.Stop(cost);
        }
        long geometries = 0;
        const long n = gdal.Read(path, geometries);
        // Every placemark and entity of the files carries a geometry.
        return n > 0 && geometries == n && m.Stop(cost);
    }
    // An unknown name is a failure, with the costs left at -1.
    return false;
}

double WorkSeconds(const std::string& name) {
    WorkCost cost;
    // Only the thread's processor time is returned; the other clocks are dropped.
    return RunWork(name, cost) ? cost.threadCpu : -1;
}

} // namespace benchfiles
