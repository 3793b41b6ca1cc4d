// Real-time start and stop of the navigation window.
#include "navigation/unavigation.h"

#include "navigation/NavGeodesy.h"
#include "navigation/NavLinks.h"
#include "navigation/NavTexts.h"
#include "navigation/RealtimeData.h"
#include "navigation/UMsg.h"
#include "platform/Clock.h"
#include "platform/DayFolders.h"
#include "platform/Formats.h"
#include "receivers/TolvexSerialGPS.h"

#include <QGroupBox>
#include <QPalette>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

uint32_t NowTick() {
    uint32_t t = static_cast<uint32_t>(platform::TickMs());
    return t ? t : 1; // 0 means "not started"
}

void SetBarColor(QToolBar* bar, TColor c, bool system) {
    if (system) {
        bar->setAutoFillBackground(false);
        bar->setPalette(QPalette());
        bar->setProperty("barColor", QVariant());
        return;
    }
    bar->setAutoFillBackground(true);
    QPalette p = bar->palette();
    p.setColor(QPalette::Window, platform::ToQColor(c));
    bar->setPalette(p);
    bar->setProperty("barColor", static_cast<qlonglong>(c));
}

// What the operator is told when positions will not be projected, and why. The
// fields are taken at each start, so one corrected during the run changes nothing
// until the next.
std::string NotProjectedText(const std::string& why) {
    return "Geodetic parameters not usable (" + why +
           "): positions will not be projected. Fields corrected now take effect when real time is started again.";
}

} // namespace

void TFNav::RealtimeClick(QObject*) {
    if (RealtimeRunning == 0) {
        // The parameters in force go to the day's geodesy log, and the map
        // projects with exactly those.
        WriteGeodesySessionLog();
        // Port settings from the settings dialog (a setting that is no number
        // ends the click here, before any port is opened).
        NavLinks::CopyPortSettings();
        // Without the GNSS port there is no real time: the sounder is not tried.
        ZGPS1->Open();
        if (!ZGPS1->Connected) {
            ReportMessage("Cannot open GPS port " + TTolvexSerialGPS::PortName(ZGPS1->Port) +
                          ". Realtime not started.");
            Realtime->setChecked(false);
            return;
        }
        GnssStartTick = NowTick();
        DepthLabelPending = false;
        // A heading known from an earlier run is not this run's: the gyro's counts
        // again from its first HDT line, as the course does from the port's opening.
        gyroHeadingSeen_ = false;
        // The sounder is optional: a port that will not open is noted in the
        // message window and real time runs on with GNSS alone.
        if (NavLinks::SensorEnabled()) {
            try {
                ZSENSOR->Open();
                if (FMsg) FMsg->Post("ZSENSOR Open called on port: " + TTolvexSerialGPS::PortName(ZSENSOR->Port), false);
            } catch (const std::exception& e) {
                if (FMsg) FMsg->Post(std::string("ZSENSOR Open failed: ") + e.what(), false);
            } catch (...) {
                if (FMsg) FMsg->Post("ZSENSOR Open failed with unknown error", false);
            }
            tEchogram->start();
            SounderWatchStartTick = NowTick();
            SounderTimeoutReported = false;
            if (fRealtime) {
                fRealtime->DepthFrameHi->hide();
                fRealtime->DepthFrameLo->hide();
            }
        } else if (fRealtime) {
            fRealtime->DepthFrameHi->hide();
            fRealtime->DepthFrameLo->hide();
            fRealtime->SetClientHeight(191);
        }
        // The button and the bar show that real time runs.
        Realtime->setText(QStringLiteral("Stop"));
        NavLinks::SetButtonFontColor(Realtime, clWhite);
        SetBarColor(tRealtime, clGreen, false);
        AppendAutoEvent("Realtime STARTED", DayEventLogFile());
        RealtimeRunning = 1;
    } else {
        ZGPS1->Close();
        ZSENSOR->Close();
        tMap->stop();
        tEchogram->stop();
        SounderActive = false;
        LastSounderTick = 0;
        SounderWatchStartTick = 0;
        SounderTimeoutReported = false;
        GnssStartTick = 0;
        DepthLabelPending = false;
        NavLinks::ShowWaterfall(false);
        Realtime->setText(QStringLiteral("Start"));
        NavLinks::SetButtonFontColor(Realtime, clNavy);
        SetBarColor(tRealtime, clBtnFace, true);
        AppendAutoEvent("Realtime STOPPED", DayEventLogFile());
        RealtimeRunning = 0;
    }
}

void TFNav::WriteGeodesySessionLog() {
    auto now = platform::Now();
    std::string date = platform::FormatDate(now);
    std::string path = DayLogFolder + date + " Geodesy.txt";
    // The settings dialog's fields as they stand, saved or not: what the operator
    // sees there is what positions are projected with, and what the log states.
    const std::optional<GeodesyTexts> texts = NavLinks::DialogGeodesyTexts();
    const std::string time = platform::FormatTimeLong(now);
    navtexts::AppendGeodesyBlock(path, date, navtexts::GeodesyStartBlock(texts.value_or(GeodesyTexts{}), time));
    std::string why = "the settings dialog does not exist";
    if (!texts) geodesy_->Clear();
    if (!texts || !geodesy_->Build(*texts, &why)) ReportMessage(NotProjectedText(why));
}

void TFNav::FollowProjectionChoice() {
    const auto chosen = NavLinks::ChosenProjection();
    if (!chosen || *chosen == geodesy_->Chosen()) return;
    // The instant the new grid applies from: the rows of lines that arrived before
    // it stay on the old grid however late they are handled, and the block below
    // states this same instant.
    const int64_t sinceTick = platform::TickMs();
    const auto now = platform::Now();
    // Told once for each change of the boxes that leaves positions unprojected.
    geodesy_->Choose(*chosen, sinceTick);
    if (!geodesy_->Ready()) {
        ReportMessage(NotProjectedText(geodesy_->WhyNotReady()));
        return;
    }
    // The rows from this instant on lie on another grid: the day's files say
    // which, and from when. The numbers are those of the start; the boxes those
    // the operator has just set.
    GeodesyTexts inForce = geodesy_->Texts();
    if (const auto dialog = NavLinks::DialogGeodesyTexts()) {
        inForce.useTm = dialog->useTm;
        inForce.useLcc = dialog->useLcc;
        inForce.lambert1 = dialog->lambert1;
    }
    const std::string date = platform::FormatDate(now);
    try {
        navtexts::AppendGeodesyBlock(DayLogFolder + date + " Geodesy.txt", date,
                                     navtexts::GeodesyChangeBlock(inForce, platform::FormatTimeLong(now)));
    } catch (const std::exception& e) {
        ReportMessage(std::string("The change of projection could not be written to the geodesy log: ") + e.what());
    }
    AppendAutoEvent(std::string("Projection changed to ") + ProjectionName(*chosen) +
                        "; its parameters are in the day's geodesy log.",
                    DayEventLogFile());
}
