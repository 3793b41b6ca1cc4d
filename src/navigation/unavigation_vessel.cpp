// The map tick's drawing steps: the vessel symbol, the track and the depth labels.
#include "navigation/unavigation.h"

#include "canvas/DisplaySettings.h"
#include "canvas/TolvexCanvas.h"
#include "navigation/GnssLines.h"
#include "navigation/NavGeodesy.h"
#include "navigation/NavLinks.h"
#include "navigation/NavNumbers.h"
#include "navigation/VesselTrack.h"
#include "receivers/TolvexSerialGPS.h"

void TFNav::ReadVesselShapeValues() {
    auto t = NavLinks::VesselShapeTexts();
    if (!t[0].empty()) numbers_->Integer("Vessel shape edAmount", t[0], vesselShape_.circles);
    if (!t[1].empty()) numbers_->Real("Vessel shape edInterval", t[1], vesselShape_.interval);
    if (!t[2].empty()) numbers_->Real("Vessel shape edRadious", t[2], vesselShape_.firstRadius);
    if (!t[3].empty()) numbers_->Real("Vessel shape edLArrow", t[3], vesselShape_.halfWidth);
    if (!t[4].empty()) numbers_->Real("Vessel shape edBArrow", t[4], vesselShape_.arrowLength);
}

void TFNav::DrawVesselSymbol(bool current) {
    vesselDrawnCurrent_ = current;
    // Without its layer the symbol is not drawn: a missing id must never reach
    // CadClearShapes (-1 clears the whole plan) or fall back to "Default".
    if (!fcad || !fcad->FindLayer(VesselLayerIndex)) return;
    fcad->CadClearShapes(VesselLayerIndex);
    if (CurrentEasting == 0 && CurrentNorthing == 0) return;
    auto nav = NavLinks::NavsetValues();
    numbers_->Integer("Navigation settings VesselWidth", nav.vesselWidth, vesselWidth_);
    // A position that is no longer current stays on the plan in grey, so that
    // nobody steers by it.
    fcad->SetLayerPenFg(VesselLayerIndex, current ? nav.vesselColor : clGray);
    fcad->SetLayerPenWidth(VesselLayerIndex, vesselWidth_);
    auto sym = vesseltrack::VesselSymbol(CurrentEasting, CurrentNorthing, VesselHeading, vesselShape_);
    for (const auto& l : sym.lines) fcad->DrawLine(l.x1, l.y1, l.x2, l.y2, VesselLayerIndex);
    for (const auto& c : sym.circles) fcad->DrawCircle(c.cx, c.cy, c.r, VesselLayerIndex);
}

void TFNav::TrackStep() {
    auto nav = NavLinks::NavsetValues();
    numbers_->Real("Navigation settings TrackDistance", nav.trackDistance, trackDistance_);
    vesseltrack::TrackState st{LastTrackEasting, LastTrackNorthing, TrackStarted};
    // A track never starts or continues from grid (0, 0): that is no position.
    if (st.started && LastTrackEasting == 0 && LastTrackNorthing == 0) st.started = false;
    // Nor from a point on another grid (a projection changed during the run, or
    // other fields at a new start): it begins anew where the new grid's first
    // position is. On the same grid a new run goes on from the last point.
    if (geodesy_->GridKey() != trackGridKey_) {
        st.started = false;
        trackGridKey_ = geodesy_->GridKey();
    }
    auto d = vesseltrack::TrackStep(st, CurrentEasting, CurrentNorthing, trackDistance_);
    if (d.add) {
        int q = ZGPS1->GetFixQuality();
        int layer = fcad ? fcad->LayerFindByName(QString::fromLatin1(gnsslines::TrackLayerName(q))) : -1;
        if (layer >= 0) {
            TColor color = q == 4 ? nav.fixColor : (q == 5 || q == 2 || q == 3) ? nav.floatColor : clRed;
            numbers_->Integer("Navigation settings TrackWidth", nav.trackWidth, trackWidth_);
            fcad->SetLayerPen(layer, color, trackWidth_);
            if (nav.lineOrDot) fcad->DrawLine(CurrentEasting, CurrentNorthing, d.fromE, d.fromN, layer);
            else fcad->DrawPoint(CurrentEasting, CurrentNorthing, layer);
        }
    }
    LastTrackEasting = st.lastE;
    LastTrackNorthing = st.lastN;
    TrackStarted = st.started;
}

void TFNav::DepthLabelStep() {
    // Only a sounding that arrived since the last label attempt lays a label: a
    // depth left over from an earlier run never does.
    if (!DepthLabelPending) return;
    DepthLabelPending = false;
    if (!DisplaySettings.ShowDepthLabels || !(TrueDepthHi > 0)) return;
    if (CurrentEasting == 0 && CurrentNorthing == 0) return;
    if (!fcad) return;
    fcad->SetDepthLabelSettings(DisplaySettings.ShowDepthLabels, DisplaySettings.DepthLabelSpacing,
                                DisplaySettings.DepthLabelFontName, DisplaySettings.DepthLabelFontSize,
                                DisplaySettings.DepthLabelTextColor);
    fcad->AddDepthLabel(CurrentEasting, CurrentNorthing, TrueDepthHi);
}
