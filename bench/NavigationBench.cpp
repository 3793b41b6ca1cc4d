// One map tick of the navigation window with a survey day on the plan: 200,000
// track shapes and a 50,000-shape background. The tick's own work (status texts,
// projection, view, vessel symbol, status bar, track point) is measured apart
// from painting the plan, which Qt does later in the event loop.
#include <benchmark/benchmark.h>

#include "TestGeodesy.h"
#include "BenchFix.h"
#include "BenchHome.h"

#include "canvas/TolvexCanvas.h"
#include "navigation/unavigation.h"
#include "platform/DayFolders.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "receivers/TolvexSerialGPS.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

namespace {

struct SurveyDay {
    BenchHome home;
    double lat0 = 40.9666666, lon0 = 29.01;

    SurveyDay() {
        // The settings dialog with the test's datum typed in (the start takes it
        // from there), made before the navigation window so that it leaves the
        // plan's grid off, as these figures have always been taken.
        FGPS = new TFGPS();
        TypeTestGeodesy(*FGPS);
        FNav = new TFNav();
        FNav->fcad->resize(1200, 800);
        FNav->EnsureStandardLayers(FNav->fcad);
        FNav->WriteGeodesySessionLog(); // takes the projection, as a real-time start does
        TTolvexCanvas* cad = FNav->fcad;
        // The background: 50,000 lines of an imported drawing around the survey area.
        int bg = cad->LayerOpen(QStringLiteral("Background"));
        const double e0 = 416777, n0 = 4535704;
        for (int i = 0; i < 50000; ++i) {
            double x = e0 - 2500 + (i % 250) * 20, y = n0 - 2500 + (i / 250) * 25;
            cad->DrawLine(x, y, x + 15, y + 10, bg);
        }
        // A day's tracks: 200,000 segments along 100 survey lines 10 m apart.
        int fix = cad->LayerFindByName(QStringLiteral("track_fix"));
        for (int i = 0; i < 200000; ++i) {
            int line = i / 2000, k = i % 2000;
            double x = e0 - 500 + line * 10, y = n0 - 2000 + k * 2;
            cad->DrawLine(x, y, x, y + 2, fix);
        }
        GiveFix(lat0, lon0);
    }
};

SurveyDay& Day() {
    static SurveyDay day;
    return day;
}

void BM_MapTick(benchmark::State& state) {
    SurveyDay& day = Day();
    int i = 0;
    for (auto _ : state) {
        // The vessel moves 2 m north per tick.
        state.PauseTiming();
        GiveFix(day.lat0 + (i++ % 5000) * 0.000018, day.lon0);
        state.ResumeTiming();
        FNav->tMapTimer();
    }
    state.counters["shapes"] = static_cast<double>(FNav->fcad->LiveShapeCount());
}
BENCHMARK(BM_MapTick)->Unit(benchmark::kMillisecond);

// Painting the plan after a tick: the back buffer rendered again (the view moved)
// and the overlays drawn, into a 1200 x 800 image.
void BM_PaintAfterTick(benchmark::State& state) {
    SurveyDay& day = Day();
    QImage img(1200, 800, QImage::Format_ARGB32_Premultiplied);
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        GiveFix(day.lat0 + (i++ % 5000) * 0.000018, day.lon0);
        FNav->tMapTimer();
        state.ResumeTiming();
        QPainter p(&img);
        FNav->fcad->Paint(p);
    }
}
BENCHMARK(BM_PaintAfterTick)->Unit(benchmark::kMillisecond);

} // namespace
