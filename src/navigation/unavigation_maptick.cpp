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
    // The latency window times the whole tick, from here to its last line.
    NavLinks::LatencyTickStarted();
    // The plan follows the rule the rows follow: a position counts only while its
    // fix is current (a fix reported, its GGA at most two seconds old).
    const bool current = FixCurrent();
    // The NTRIP window, and through it the caster, learn the vessel's position
    // (unless the operator typed one in there).
    if (current) NavLinks::UpdateNtripPosition(CurrentLatitude, CurrentLongitude, CurrentHeight);
    // The real-time data window and the plan's status box show the fix, or "No Fix".
    ShowFixStatus(current ? ZGPS1->GetFixQuality() : 0);
    // The datum and projection were taken at the real-time start; which form of
    // them is used follows the settings dialog's Lambert boxes at every tick, as
    // the vessel shape is read every tick, so an edit there shows at once.
    FollowProjectionChoice();
    ReadVesselShapeValues();
    // The grid position that the plan, the logs and the event marks use.
    std::optional<NavProjected> p;
    if (current && geodesy_->Ready()) p = geodesy_->Project(CurrentLatitude, CurrentLongitude, CurrentHeight);
    if (p) {
        CurrentEasting = p->easting;
        CurrentNorthing = p->northing;
        GridConvergence = p->convergence;
        GridPositionValid = true;
        // Heading on the grid: the gyro's or the course over ground, turned by the
        // grid convergence.
        VesselHeading =
            (NavLinks::GyroEnabled() ? GyroHeading : static_cast<double>(ZGPS1->GetCourse())) + GridConvergence;
        // Keep the vessel in the middle of the plan while it is followed; a drawing
        // in progress keeps its view, so the points clicked are where the clicks were.
        const bool drawing = fcad && (fcad->ToolActive || fcad->FirstPointSet);
        if (fcad && FollowVesselOn && !drawing)
            // by whole pixels, so the cached plan moves with the view
            fcad->WorldPanWhole(CurrentEasting - (fcad->WorldLeft + fcad->WorldRight) / 2,
                                CurrentNorthing - (fcad->WorldTop + fcad->WorldBottom) / 2);
        DrawVesselSymbol(true);
        ShowPositionInStatusBar(true);
        TrackStep();
        DepthLabelStep();
    } else {
        // No current position: nothing is sent upstream, moved or tracked, and the
        // vessel stays where it was last known, drawn as not current.
        ShowFixLost();
        // A current fix that has no grid position: the status bar shows the fix and
        // says that it is not projected, rather than a grid position it no longer has.
        if (current) ShowPositionInStatusBar(false);
    }
    // The depth and speed overlays go on through a fix outage; the low-frequency
    // depth only while its box shows.
    if (fcad) {
        if (TrueDepthHi > 0)
            fcad->SetCurrentDepth(TrueDepthHi, fRealtime && !fRealtime->DepthFrameLo->isHidden() ? TrueDepthLo : 0.0,
                                  true);
        fcad->SetCurrentSpeed(SpeedKnots, true);
        // The canvas redraws only what changed, the status box among it.
        fcad->RequestPaint();
    }
    NavLinks::LatencyTickEnded();
}

std::optional<double> TFNav::SourceHeading() const {
    if (NavLinks::GyroEnabled()) return gyroHeadingSeen_ ? std::optional<double>(GyroHeading) : std::nullopt;
    return ZGPS1->CourseKnown ? std::optional<double>(ZGPS1->GetCourse()) : std::nullopt;
}

void TFNav::ShowFixStatus(int q) {
    const int sats = ZGPS1->GetSatellites();
    std::string tideText = NavLinks::OffsetsVisible() ? "-" : platform::FormatFixed(RtkTide, 2);
    if (fRealtime) {
        fRealtime->Fixed->setText(QString::number(q));
        fRealtime->LAntennaH->setText(QString::fromStdString(platform::FormatFixed(RtkAntennaHeight, 2)));
        fRealtime->LTideHt->setText(QString::fromStdString(tideText));
        fRealtime->SatelliteLabel->setText(QString::number(sats));
    }
    CurrentFixQuality = q;
    double speed = 0;
    if (fRealtime) {
        speed = platform::ParseDouble(fRealtime->Speed->text().toStdString()).value_or(0);
        tideText = fRealtime->LTideHt->text().toStdString();
    }
    GGAOverlayText = navtexts::StatusLine(q, platform::FormatFixed(speed, 1), sats, RtkAntennaHeight, tideText,
                                          NavLinks::SensorEnabled(), TrueDepthHi);
}

void TFNav::ShowFixLost() {
    if (vesselDrawnCurrent_) DrawVesselSymbol(false);
}

void TFNav::MarkFixLost() {
    // The map tick stops with the port: the plan is told here that the fix is gone.
    ShowFixStatus(0);
    ShowFixLost();
    if (fcad) fcad->RequestPaint();
}

void TFNav::ShowPositionInStatusBar(bool projected) {
    if (!sStatusBar || sStatusBar->PanelCount() < 3) return;
    QString t0 = QString::fromStdString(navtexts::LatLonPanel(CurrentLatitude, CurrentLongitude));
    sStatusBar->SetPanelText(0, t0);
    sStatusBar->SetPanelWidth(0, sStatusBar->TextWidth(t0) + 20);
    QString t1 = QString::fromStdString(projected ? navtexts::GridPanel(CurrentEasting, CurrentNorthing)
                                                  : navtexts::GridPanelNotProjected(geodesy_->Ready()));
    sStatusBar->SetPanelText(1, t1);
    sStatusBar->SetPanelWidth(1, sStatusBar->TextWidth(t1) + 20);
}
