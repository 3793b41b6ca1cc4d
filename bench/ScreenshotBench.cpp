// The part of a screenshot tick that runs on the GUI thread (grabbing the
// monitors and handing the pictures to the worker), with three 1920x1080 screens:
//   QT_QPA_PLATFORM=offscreen:configfile=bench/three_screens.json \
//     build/quarnel_bench --benchmark_filter=Screenshot
// The encoding and writing that follow on the worker are left out of the time.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <memory>

#include "navigation/UMsg.h"
#include "navigation/unavigation.h"
#include "platform/DayFolders.h"
#include "platform/Paths.h"

namespace {

void BM_ScreenshotTickGuiThread(benchmark::State& state) {
    if (QGuiApplication::screens().size() != 3) {
        state.SkipWithError("needs three screens: QT_QPA_PLATFORM=offscreen:configfile=bench/three_screens.json");
        return;
    }
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    platform::MakeDirs(home.path().toStdString() + "/bin");
    platform::SetProgramPath(home.path().toStdString() + "/bin/Quarnel");
    InitDayFolders();
    auto nav = std::make_unique<TFNav>();
    FMsg = new TFMsg(nav.get());
    nav->show();
    for (auto _ : state) {
        nav->tScreenshotTimer();
        state.PauseTiming();
        nav->DrainScreenshots();
        state.ResumeTiming();
    }
    int pixels = 0;
    for (QScreen* s : QGuiApplication::screens()) pixels += s->geometry().width() * s->geometry().height();
    state.counters["Mpixels"] = pixels / 1e6;
    state.counters["files"] = QDir(home.path() + "/QJD/" + QString::fromStdString(StartDate) + "/PNG").entryList(QDir::Files).size();
    nav.reset();
    FMsg = nullptr;
    FNav = nullptr;
}
BENCHMARK(BM_ScreenshotTickGuiThread)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
