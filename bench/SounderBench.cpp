// One sounder line through the navigation window's handler, as a 10 Hz (or
// faster) sounder feeds it: scan, correction, depth boxes, alarm check, the
// projection of the row's own fix to the grid, and the two appends to the day's
// coordinates and plain XYZ files, each opened, written and closed again, in a
// temporary home. The budget is 50 us per line.
#include <benchmark/benchmark.h>

#include "TestGeodesy.h"

#include "navigation/RealtimeData.h"
#include "navigation/GnssLines.h"
#include "navigation/UMsg.h"
#include "navigation/unavigation.h"
#include "platform/Clock.h"
#include "platform/DayFolders.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/TextFile.h"
#include "receivers/TolvexSerialGPS.h"
#include "survey/Bathymetry.h"
#include "survey/UGPS.h"
#include "survey/unavset.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>

namespace {

void BM_SounderLine(benchmark::State& state) {
    // Its own home and windows; whatever another benchmark set up is put back after.
    const QByteArray oldHome = qgetenv("HOME");
    const std::string oldProgram = platform::ProgramPath();
    TFNav* const oldNav = FNav;
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    platform::MakeDirs(home.path().toStdString() + "/bin");
    platform::SetProgramPath(home.path().toStdString() + "/bin/Quarnel");
    InitDayFolders();

    auto* nav = new TFNav();
    FNav = nav;
    Navset = new TNavset(nav);
    FGPS = new TFGPS(nav);
    Offsets = new TOffsets(nav);
    fRealtime = new TfRealtime(nav);
    FMsg = new TFMsg(nav);
    FGPS->cSBESMessage->setCurrentText(QStringLiteral("NMEA DPT"));
    FGPS->eSBESFormat->setText(QStringLiteral("%*6s,%lf"));
    Offsets->OffsetA->setText(QStringLiteral("0.5"));
    Offsets->SV->setText(QStringLiteral("1480"));
    Navset->edDepthAlert1->setText(QStringLiteral("2"));
    nav->Realtime->setChecked(true); // the alarm check runs as in real time
    SoundVelocityCopy = 1480;
    TideHeightCopy = 0.25;
    // The datum and projection of a real-time start, and a current RTK fix; the
    // clock stands still so that the fix stays current.
    platform::FakeClock clock;
    platform::ScopedClock scopedClock(&clock);
    TypeTestGeodesy(*FGPS);
    nav->WriteGeodesySessionLog();
    nav->ZGPS1->FixQuality = 4;
    nav->ZGPS1NewCommand(
        gnsslines::WithChecksum("GPGGA,093005.00,4058.0010800,N,02900.6000000,E,4,12,0.7,45.4,M,6.9,M,1.0,0000"));
    nav->ZGPS1Position3DChange(40.96668466666667, 29.01, 45.4);
    if (!nav->FixCurrent()) state.SkipWithError("no current fix");

    char line[64];
    int i = 0;
    for (auto _ : state) {
        std::snprintf(line, sizeof line, "$SDDPT,%d.%02d,0.5*4A", 8 + i % 20, i % 100);
        nav->ZSENSORNewCommand(line);
        ++i;
    }
    const int64_t bytes = platform::FileSize(DayCoordinatesFile);
    if (bytes < 100 * static_cast<int64_t>(i)) state.SkipWithError("the coordinates file did not get its rows");
    if (platform::FileSize(DayXYZFolder + StartDate + " Simple XYZ.csv") < 20 * static_cast<int64_t>(i))
        state.SkipWithError("the rows had no grid position");
    state.SetItemsProcessed(i);

    delete nav; // the small windows go with it
    FNav = oldNav;
    fRealtime = nullptr;
    FMsg = nullptr;
    if (oldHome.isNull()) qunsetenv("HOME");
    else qputenv("HOME", oldHome);
    platform::SetProgramPath(oldProgram);
    InitDayFolders();
}
BENCHMARK(BM_SounderLine)->Unit(benchmark::kMicrosecond);

} // namespace
