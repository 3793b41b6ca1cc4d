// Real time while the GUI thread saves a large layout: the program's own windows
// at their default settings, a feeder thread playing the receiver (GGA and RMC at
// 5 Hz) and the sounder (10 Hz) on pseudo-terminals, and File > Save of a plan of
// a million shapes two seconds into the run. Measured: the save itself, the
// longest gap between two handled serial polls and between two map ticks
// during it (against the same gaps in the quiet second before it), and how many
// sounding rows came out with a time more than 100 ms from their line's sending.
// A gap as long as the save means the GUI thread stood still for it; the rows
// keep their own time and fix all the same.
#include <benchmark/benchmark.h>

#include "BenchFeed.h"
#include "BenchHome.h"
#include "ProgramWindows.h"
#include "TestGeodesy.h"
#include "app/Startup.h"
#include "canvas/TolvexCanvas.h"
#include "platform/Clock.h"
#include "platform/Formats.h"
#include "platform/TextFile.h"
#include "receivers/TolvexSerialGPS.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

// The longest gap between successive times that overlaps [from, to), or with
// `within` that lies inside it.
double LongestGapMs(const std::vector<SteadyClock::time_point>& times, SteadyClock::time_point from,
                    SteadyClock::time_point to, bool within = false) {
    double worst = 0;
    for (size_t i = 1; i < times.size(); ++i)
        if (within ? times[i - 1] >= from && times[i] <= to : times[i] > from && times[i - 1] < to)
            worst = std::max(worst, std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
    return worst;
}

void BM_RealtimeGapsDuringLargeSave(benchmark::State& state) {
    const int shapes = int(state.range(0));
    for (auto _ : state) {
        BenchHome home;
        BenchPty gnss, sounder;
        WriteSurveySettings(gnss.path, sounder.path, "5");
        WriteTestGeodesySettings();
        CreateWindows();
        if (!FNav || !Offsets || !FNav->fcad) {
            state.SkipWithError("windows missing");
            return;
        }
        FNav->show();
        Offsets->OffsetA->setText("0.5");
        Offsets->SV->setText("1480");
        Offsets->hide();
        TTolvexCanvas* cad = FNav->fcad;
        const int layer = cad->LayerOpen(QStringLiteral("planned_lines"));
        for (int i = 0; i < shapes; ++i) {
            const double e = 416000.0 + (i % 1000) * 1.5, n = 4535000.0 + (i / 1000) * 2.0;
            cad->DrawLine(e, n, e + 1.5, n + 0.25, layer);
        }
        std::vector<SteadyClock::time_point> polls, ticks;
        QObject::connect(FNav->ZSENSOR->PollTimer, &QTimer::timeout, FNav, [&] { polls.push_back(SteadyClock::now()); });
        QObject::connect(FNav->tMap, &QTimer::timeout, FNav, [&] { ticks.push_back(SteadyClock::now()); });
        FNav->Realtime->click();
        if (!FNav->ZGPS1->Connected || !FNav->ZSENSOR->Connected) {
            state.SkipWithError("ports did not open");
            DestroyProgramWindows();
            return;
        }

        constexpr int kEpochs = 35; // 7 s
        std::vector<std::pair<int64_t, std::string>> sent; // wall ms, raw depth text
        std::atomic<bool> fed{false};
        std::thread feeder([&] {
            const auto start = SteadyClock::now();
            for (int e = 0; e < kEpochs; ++e) {
                auto at = [&](int ms) { std::this_thread::sleep_until(start + std::chrono::milliseconds(e * 200 + ms)); };
                at(0);
                gnss.Send(EpochFixLines(e));
                for (int k : {0, 1}) {
                    at(50 + 100 * k);
                    const std::string raw = DepthRaw(2 * e + k);
                    sent.emplace_back(platform::ToEpochMs(platform::Now()), raw);
                    sounder.Send(DepthLine(raw));
                }
            }
            fed = true;
        });
        SteadyClock::time_point saveFrom, saveTo;
        QTimer::singleShot(2000, FNav, [&] {
            saveFrom = SteadyClock::now();
            FNav->Save1Click();
            saveTo = SteadyClock::now();
        });
        QElapsedTimer wait;
        wait.start();
        while (!fed && wait.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 5);
        feeder.join();
        std::string rows;
        auto rowCount = [&] {
            rows.clear();
            platform::ReadFileBytes(DayCoordinatesFile, rows);
            return long(std::count(rows.begin(), rows.end(), '\n')) - 1;
        };
        while (wait.elapsed() < 60000 && rowCount() < long(sent.size()))
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        FNav->Realtime->click();

        // Rows whose time is more than 100 ms off their line's sending.
        long offTime = 0, row = -1;
        for (size_t at = 0, nl; (nl = rows.find('\n', at)) != std::string::npos; at = nl + 1, ++row) {
            if (row < 0 || size_t(row) >= sent.size()) continue;
            platform::DateTime t;
            if (std::sscanf(rows.c_str() + at, "%4d-%2d-%2d %2d%2d%2d%3d", &t.year, &t.month, &t.day, &t.hour,
                            &t.minute, &t.second, &t.msec) == 7)
                offTime += std::llabs(platform::ToEpochMs(t) - sent[size_t(row)].first) > 100;
        }
        const double saveMs = std::chrono::duration<double, std::milli>(saveTo - saveFrom).count();
        state.SetIterationTime(saveMs / 1000);
        state.counters["save_ms"] = saveMs;
        state.counters["poll_gap_max_ms"] = LongestGapMs(polls, saveFrom, saveTo);
        state.counters["tick_gap_max_ms"] = LongestGapMs(ticks, saveFrom, saveTo);
        state.counters["quiet_poll_gap_max_ms"] = LongestGapMs(polls, saveFrom - std::chrono::seconds(1), saveFrom, true);
        state.counters["quiet_tick_gap_max_ms"] = LongestGapMs(ticks, saveFrom - std::chrono::seconds(1), saveFrom, true);
        state.counters["rows"] = double(row);
        state.counters["rows_off_time_100ms"] = double(offTime);
        DestroyProgramWindows();
    }
}
BENCHMARK(BM_RealtimeGapsDuringLargeSave)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
