// The map tick: turns the stored GNSS values into the plan display and the grid
// position that the logs use.
#include "navigation/unavigation.h"

#include "navigation/GnssLines.h"
#include "navigation/NavGeodesy.h"
#include "navigation/NavLinks.h"
#include "navigation/NavStatusBar.h"
#include "navigation/NavTexts.h"
#include "navigation/RealtimeData.h"
#include "platform/Formats.h"
#include "platform/VectorState.h"
#include "canvas/TolvexCanvas.h"
#include "receivers/TolvexSerialGPS.h"

#include <QGroupBox>
#include <QLabel>

void TFNav::tMapTimer() {
    platform::CleanVectorState(); // after the paints since the last tick
    // 1. Latency start.
    NavLinks::LatencyTickStarted();
    // Without a fix there is no position: nothing is sent upstream, projected or drawn.
    const bool havePosition = PositionValid;
    // 2. NTRIP position.
    if (havePosition) NavLinks::UpdateNtripPosition(CurrentLatitude, CurrentLongitude, CurrentHeight);
    // 3. Real-time data window.
    const int q = ZGPS1->GetFixQuality();
    const int sats = ZGPS1->GetSatellites();
    std::string tideText = NavLinks::OffsetsVisible() ? "-" : platform::FormatFixed(RtkTide, 2);
    if (fRealtime) {
        fRealtime->Fixed->setText(QString::number(q));
        fRealtime->LAntennaH->setText(QString::fromStdString(platform::FormatFixed(RtkAntennaHeight, 2)));
        fRealtime->LTideHt->setText(QString::fromStdString(tideText));
        fRealtime->SatelliteLabel->setText(QString::number(sats));
    }
    // 4-5. Fix quality and the position status line.
    CurrentFixQuality = q;
    double speed = 0;
    if (fRealtime) {
        speed = platform::ParseDouble(fRealtime->Speed->text().toStdString()).value_or(0);
        tideText = fRealtime->LTideHt->text().toStdString();
    }
    GGAOverlayText = navtexts::StatusLine(q, platform::FormatFixed(speed, 1), sats, RtkAntennaHeight, tideText,
                                          NavLinks::SensorEnabled(), TrueDepthHi);
    // 6. The projection was fixed at the start of real time.
    // 7. Vessel-shape values, every tick.
    ReadVesselShapeValues();
    // 8. Projection.
    if (!havePosition || !geodesy_->Ready()) return;
    auto p = geodesy_->Project(CurrentLatitude, CurrentLongitude, CurrentHeight);
    if (!p) return;
    CurrentEasting = p->easting;
    CurrentNorthing = p->northing;
    GridConvergence = p->convergence;
    GridPositionValid = true;
    // 9. Heading.
    VesselHeading = (NavLinks::GyroEnabled() ? GyroHeading : static_cast<double>(ZGPS1->GetCourse())) + GridConvergence;
    // 10. View.
    if (fcad) {
        if (FollowVesselOn) // by whole pixels, so the cached plan moves with the view
            fcad->WorldPanWhole(CurrentEasting - (fcad->WorldLeft + fcad->WorldRight) / 2,
                                CurrentNorthing - (fcad->WorldTop + fcad->WorldBottom) / 2);
        else
            fcad->RequestPaint(); // the canvas redraws only what changed
    }
    // 11. Vessel symbol.
    DrawVesselSymbol();
    // 12. Status bar.
    ShowPositionInStatusBar();
    // 13-14. Track and depth label.
    TrackStep();
    DepthLabelStep();
    // 15. Canvas overlays.
    if (fcad) {
        if (TrueDepthHi > 0)
            fcad->SetCurrentDepth(TrueDepthHi, fRealtime && !fRealtime->DepthFrameLo->isHidden() ? TrueDepthLo : 0.0,
                                  true);
        fcad->SetCurrentSpeed(SpeedKnots, true);
    }
    // 16. Latency end.
    NavLinks::LatencyTickEnded();
}

void TFNav::ShowPositionInStatusBar() {
    if (!sStatusBar || sStatusBar->PanelCount() < 3) return;
    QString t0 = QString::fromStdString(navtexts::LatLonPanel(CurrentLatitude, CurrentLongitude));
    sStatusBar->SetPanelText(0, t0);
    sStatusBar->SetPanelWidth(0, sStatusBar->TextWidth(t0) + 20);
    QString t1 = QString::fromStdString(navtexts::GridPanel(CurrentEasting, CurrentNorthing));
    sStatusBar->SetPanelText(1, t1);
    sStatusBar->SetPanelWidth(1, sStatusBar->TextWidth(t1) + 20);
}
