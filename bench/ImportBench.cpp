// File > Import of an XYZ sounding file: each line becomes a point and a label,
// all on the GUI thread that the serial handlers wait on. Targets: 1e5 lines
// (2e5 shapes) at most 1 s; 1e6 lines at most 10 s and 1 GB.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include "BenchFiles.h"
#include "TestGeodesy.h"

#include "canvas/TolvexCanvas.h"
#include "navigation/NavImport.h"
#include "navigation/unavigation.h"
#include "platform/DayFolders.h"
#include "platform/Paths.h"
#include "platform/Prompt.h"

#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

size_t HeapInUse() {
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

void BM_ImportXyz(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    platform::MakeDirs(home.path().toStdString() + "/bin");
    platform::SetProgramPath(home.path().toStdString() + "/bin/Quarnel");
    InitDayFolders();
    const std::string path = home.path().toStdString() + "/Soundings.xyz";
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        for (int i = 0; i < lines; ++i)
            std::fprintf(f, "%d,%.2f,%.2f,%.2f\r\n", i + 1, 416000.0 + (i % 1000) * 2.0,
                         4535000.0 + (i / 1000) * 2.0, 3.0 + (i % 977) * 0.013);
        std::fclose(f);
    }
    platform::ScriptedPrompt prompt;
    platform::ScopedPrompt scoped(&prompt);
    const size_t heapBefore = HeapInUse();
    size_t heapAfter = heapBefore;
    {
        auto nav = std::make_unique<TFNav>();
        nav->EnsureStandardLayers(nav->fcad);
        for (auto _ : state) {
            state.PauseTiming();
            prompt.files.push_back(QString::fromStdString(path));
            ImportedXYZFileTimes.clear();
            benchfiles::PaintedGui(); // the state the running program imports in
            state.ResumeTiming();
            nav->Import1Click();
        }
        state.counters["shapes"] = static_cast<double>(nav->fcad->LiveShapeCount());
        heapAfter = HeapInUse();
        if (!prompt.Texts("message").empty()) state.SkipWithError("the import reported a failure");
    }
    state.counters["heap_MB"] = (static_cast<double>(heapAfter) - static_cast<double>(heapBefore)) / 1e6;
    platform::SetProgramPath("");
    qputenv("HOME", oldHome);
}
BENCHMARK(BM_ImportXyz)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
