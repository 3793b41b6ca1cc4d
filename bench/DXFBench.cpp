// DXF import of a harbour-plan-sized drawing: a million entities (lines, light
// polylines, circles, arcs, points and texts at projected coordinates, written
// the way CAD programs write R2000), read onto a plan. GDAL's ogrinfo and ezdxf
// read the same file in the same run for comparison.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "canvas/CanvasModel.h"
#include "formats/DXFExport.h"
#include "formats/DXFImport.h"

namespace {

constexpr int kEntities = 1000000;

size_t HeapInUse() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

const std::string& DrawingPath() {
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
    for (int i = 0; i < kEntities; ++i) {
        const double e = 500000.0 + (i % 1000) * 1.25, n = 4500000.0 + (i / 1000) * 2.5;
        const char* head = "  5\n%X\n330\n1F\n100\nAcDbEntity\n  8\nQUAY\n";
        int len = 0;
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

// Wall time of a whole external command reading the file, output discarded.
double RunSeconds(const QString& program, const QStringList& args) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    p.waitForFinished(-1);
    return static_cast<double>(t.nsecsElapsed()) / 1e9;
}

void BM_DXFLoad1e6(benchmark::State& state) {
    const QString path = QString::fromStdString(DrawingPath());
    size_t shapes = 0, heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto c = std::make_unique<TCanvasModel>();
        const size_t before = HeapInUse();
        state.ResumeTiming();
        benchmark::DoNotOptimize(DXFLoad(*c, path));
        state.PauseTiming();
        heap = HeapInUse() - before;
        shapes = c->Shapes().size();
        c.reset();
        state.ResumeTiming();
    }
    state.counters["shapes"] = static_cast<double>(shapes);
    state.counters["heap_MB_after"] = static_cast<double>(heap) / (1 << 20);
}
BENCHMARK(BM_DXFLoad1e6)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same file through GDAL's summary reader, whole process.
void BM_OgrinfoSameFile(benchmark::State& state) {
    const std::string path = DrawingPath();
    for (auto _ : state) {
        const double s = RunSeconds("/usr/bin/ogrinfo", {"-al", "-so", QString::fromStdString(path)});
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_OgrinfoSameFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// ezdxf reading the same file, for the record (it takes a while).
void BM_EzdxfReadfileSameFile(benchmark::State& state) {
    const std::string path = DrawingPath();
    for (auto _ : state) {
        const double s = RunSeconds(
            "/usr/bin/python3", {"-c", "import ezdxf, sys; ezdxf.readfile(sys.argv[1])", QString::fromStdString(path)});
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_EzdxfReadfileSameFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

namespace {

// The export of a survey-day plan: a million shapes, mostly track points and
// segments, some polylines, circles and texts.
void BM_DXFSave1e6(benchmark::State& state) {
    TCanvasModel c;
    const int track = c.LayerOpen("track_fix"), plan = c.LayerOpen(QString::fromUtf8("Kıyı"));
    for (int i = 0; i < kEntities; ++i) {
        const double e = 500000.0 + (i % 1000) * 1.25, n = 4500000.0 + (i / 1000) * 2.5;
        switch (i % 10) {
        case 0: case 1: case 2: case 3: case 4: c.DrawPoint(e, n, track); break;
        case 5: case 6: case 7: c.DrawLine(e, n, e + 1, n + 0.5, track); break;
        case 8: c.DrawPolyline({{e, n}, {e + 0.2, n + 0.1}, {e + 0.4, n}, {e + 0.6, n + 0.1}}, plan, false); break;
        default: c.TextAdd(plan, QStringLiteral("12.5 m"), e, n, -1); break;
        }
    }
    const QString path = QDir::tempPath() + "/quarnel_bench_export.dxf";
    for (auto _ : state) benchmark::DoNotOptimize(DXFSave(c, path));
    state.counters["MB"] = static_cast<double>(QFileInfo(path).size()) / (1 << 20);
    QFile::remove(path);
}
BENCHMARK(BM_DXFSave1e6)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
