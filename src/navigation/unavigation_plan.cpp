// The navigation window's side of the plan: the drawing-tool buttons, zoom,
// following the vessel, clearing tracks and the user's shapes, the distance
// measurement, the "Clicked:" read-out, the polygon selection of tracks or shapes
// and their deletion, the route hand-off to the run-line window, the window's keys
// and the double click on the position status box.
#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <cmath>

#include "canvas/TolvexCanvas.h"
#include "navigation/NavLinks.h"
#include "navigation/NavStatusBar.h"
#include "navigation/RealtimeData.h"
#include "navigation/URunlines.h"
#include "navigation/unavigation.h"
#include "platform/DayFolders.h"
#include "platform/Formats.h"
#include "platform/Prompt.h"
#include "platform/TranslationPass.h"

bool DistanceMeasuring = false;
double DistanceStartX = 0, DistanceStartY = 0;
bool TrackSelectMode = false;
bool ShapeSelectMode = false;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr unsigned short kKeyDelete = 46, kKeyEscape = 27, kKeyF2 = 113, kKeyF3 = 114;

const QString kUserLayer = QStringLiteral("tolvex_usershape");
const QString kRouteLayer = QStringLiteral("Tolvex_Route");
const QString kSelectLayer = QStringLiteral("Tolvex_SelectPoly");

void SetPanel(TNavStatusBar* bar, int i, const QString& text) {
    if (bar && bar->PanelCount() > i) bar->SetPanelText(i, text);
}

} // namespace

double PlanDistance(double x1, double y1, double x2, double y2) {
    return std::sqrt((x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1));
}

double PlanBearing(double a, double b, double c, double d) {
    double u = c - a;
    const double v = d - b;
    if (u == 0) u = 1e-16;
    const double r = std::atan(v / u);
    if (u < 0) return r + kPi;
    if (v / u < 0) return r + 2 * kPi;
    return r;
}

// ---- Tools and zoom ----

namespace {

// The user's shapes layer, opened when it is missing.
int UserLayer(TTolvexCanvas* c) {
    int user = c->LayerFindByName(kUserLayer);
    if (user == -1) user = c->LayerOpen(kUserLayer);
    UserShapeLayerIndex = user;
    return user;
}

// A drawing tool draws on the user layer from its first click: the layer current
// until then is the one LayerOpen returned last, the vessel's (emptied by every
// map tick) or the run lines' (emptied by each regeneration), and the point tool
// raises no draw-begin that could move it.
void UseShapeTool(TTolvexCanvas* c, int action) {
    c->CurrentLayer = UserLayer(c);
    c->Action = action;
}

} // namespace

void TFNav::ToolButton10Click(QObject*) { UseShapeTool(fcad, caPoint); }
void TFNav::ToolButton9Click(QObject*) { UseShapeTool(fcad, caLine); }
void TFNav::ToolButton16Click(QObject*) { UseShapeTool(fcad, caRectangle); }
void TFNav::ToolButton14Click(QObject*) { UseShapeTool(fcad, caPolyline); }
void TFNav::ToolButton19Click(QObject*) { UseShapeTool(fcad, caEllipse); }
void TFNav::ToolButton15Click(QObject*) { UseShapeTool(fcad, caPolygon); }
void TFNav::ToolButton17Click(QObject*) { UseShapeTool(fcad, caSpline); }
void TFNav::ToolButton20Click(QObject*) { UseShapeTool(fcad, caArc); }
void TFNav::ToolButton18Click(QObject*) { UseShapeTool(fcad, caCircle); }
void TFNav::ZoomwindowClick(QObject*) { fcad->Action = caZoomWindow; }
void TFNav::ZoomdynamicClick(QObject*) { fcad->Action = caDynamicZoom; }

void TFNav::ZoominClick(QObject*) {
    fcad->WorldZoom(0, 0.2, (fcad->WorldLeft + fcad->WorldRight) / 2, (fcad->WorldTop + fcad->WorldBottom) / 2);
}

void TFNav::ZoomoutClick(QObject*) {
    fcad->WorldZoom(0, -0.2, (fcad->WorldLeft + fcad->WorldRight) / 2, (fcad->WorldTop + fcad->WorldBottom) / 2);
}

void TFNav::ZoomextentsClick(QObject*) { fcad->WorldExtents(); }
void TFNav::bFollowVesselClick(QObject*) { FollowVesselOn = true; }
void TFNav::ToolButton13Click(QObject*) { FollowVesselOn = false; }

// ---- Clearing ----

void TFNav::ToolButton11Click(QObject*) {
    if (platform::GetPrompt().AskBeforeDestroying(
            QStringLiteral("Warning"), TranslateCaption(QStringLiteral("User added shapes to be deleted! Continue?"))) !=
        platform::Answer::Yes)
        return;
    // By name: after a layout read the remembered id may belong to another layer,
    // and a missing layer (-1) would mean every shape to CadClearShapes.
    const int layer = fcad->LayerFindByName(kUserLayer);
    if (layer == -1) return;
    UserShapeLayerIndex = layer;
    fcad->CadClearShapes(layer);
}

void TFNav::ClearTrackLayer(const char* layerName, const QString& question, const std::string& eventLine) {
    if (platform::GetPrompt().AskBeforeDestroying(QStringLiteral("Warning"), TranslateCaption(question)) !=
        platform::Answer::Yes)
        return;
    const int layer = fcad->LayerFindByName(QString::fromLatin1(layerName));
    if (layer == -1) return; // -1 would clear every layer
    fcad->CadClearShapes(layer);
    fcad->Update();
    AppendAutoEvent(eventLine, DayEventLogFile());
}

// Each question and event line names the points of the layer it empties: quality
// 4 on "track_fix", 5, 2 and 3 on "track_float", the rest on "track_nofix".
void TFNav::tbFixedClick(QObject*) {
    ClearTrackLayer("track_fix", QStringLiteral("RTK fixed tracking points to be cleared. Continue?"),
                    "Cleared RTK fixed tracklines");
}

void TFNav::tbFloatClick(QObject*) {
    ClearTrackLayer("track_float", QStringLiteral("Float/DGPS tracking points to be cleared. Continue?"),
                    "Cleared Float/DGPS tracklines");
}

void TFNav::tbAutoClick(QObject*) {
    ClearTrackLayer("track_nofix", QStringLiteral("Autonomous/no-fix tracking points to be cleared. Continue?"),
                    "Cleared Autonomous/no-fix tracklines");
}

// ---- Selection ----

namespace {

// Opens the selection polygon's layer empty and makes the polygon tool draw on it.
void StartSelectionPolygon(TTolvexCanvas* c) {
    int sel = c->LayerFindByName(kSelectLayer);
    if (sel != -1)
        c->CadClearShapes(sel);
    else
        sel = c->LayerOpen(kSelectLayer);
    c->CurrentLayer = sel;
    c->Action = caPolygon;
    c->KeepAction = false;
}

} // namespace

void TFNav::bSelectTracksClick(QObject*) {
    TrackSelectMode = true;
    ShapeSelectMode = false;
    // Shown only: as a Qt shortcut, Delete would never reach FormKeyDown.
    if (Deletetracksselected1) {
        QString text = Deletetracksselected1->text();
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        if (tab >= 0) text.truncate(tab);
        Deletetracksselected1->setText(text + QStringLiteral("\tDel"));
    }
    StartSelectionPolygon(fcad);
    SetPanel(sStatusBar, 0, QStringLiteral("Draw polygon to select tracks (right-click to finish)"));
}

void TFNav::bMouseSelectClick(QObject*) {
    ShapeSelectMode = true;
    TrackSelectMode = false;
    StartSelectionPolygon(fcad);
    SetPanel(sStatusBar, 0, QStringLiteral("Draw polygon to select shapes (right-click to finish)"));
}

void TFNav::bDelSelectedClick(QObject*) {
    if (fcad->SelectedShapeCount() > 0) {
        fcad->CadClearSelectedShapes();
        fcad->Refresh();
    }
}

void TFNav::FinishSelection(bool tracks) {
    (tracks ? TrackSelectMode : ShapeSelectMode) = false;
    try {
        // The polygon this drawing made, and no other: with fewer than 3 clicks
        // none was kept, and the newest polyline of the route layer is no
        // selection the operator drew.
        std::vector<TPointF> polygon;
        if (const auto* pl = dynamic_cast<const TKPolyline*>(fcad->FindShape(drawnPolylineId_)))
            polygon.assign(pl->Vertices.begin(), pl->Vertices.end());
        const int sel = fcad->LayerFindByName(kSelectLayer);
        if (sel != -1) fcad->CadClearShapes(sel);
        std::vector<int> layers;
        if (tracks)
            for (const char* name : {"track_fix", "track_nofix", "track_float"}) {
                const int id = fcad->LayerFindByName(QString::fromLatin1(name));
                if (id != -1) layers.push_back(id);
            }
        if ((!tracks || !layers.empty()) && polygon.size() >= 3) {
            if (tracks)
                fcad->SelectShapesInPolygon(polygon, layers);
            else
                fcad->SelectAllShapesInPolygon(polygon);
            fcad->Refresh();
            const int n = fcad->SelectedShapeCount();
            SetPanel(sStatusBar, 0,
                     n >= 1 ? QStringLiteral("%1 %2 selected. Press Delete to remove.")
                                  .arg(n)
                                  .arg(tracks ? QStringLiteral("track(s)") : QStringLiteral("shape(s)"))
                            : QString());
        }
        fcad->Action = caSelect;
        fcad->ClearDrawingState();
    } catch (...) {
        fcad->ClearDrawingState();
    }
}

// ---- Canvas events ----

void TFNav::fcadShapeNumberSelected(TCanvasModel*, short, int) {}

void TFNav::fcadWorldMouseMove(TCanvasModel*, short, double X, double Y, double, double) {
    // A start with X or Y exactly 0 stands for "none"; the canvas's own
    // measurement still follows the mouse.
    if (!DistanceMeasuring || DistanceStartX == 0 || DistanceStartY == 0) return;
    const double distance = PlanDistance(DistanceStartX, DistanceStartY, X, Y);
    const double bearing = PlanBearing(DistanceStartY, DistanceStartX, Y, X) * 180 / kPi;
    fcad->UpdateDistanceMeasure(X, Y, distance, bearing);
}

void TFNav::fcadWorldMouseDown(TCanvasModel*, short Button, short, short, double X, double Y) {
    if (Button == 2) {
        if (DistanceMeasuring) {
            DistanceMeasuring = false;
            fcad->EndDistanceMeasure();
            DistanceStartX = DistanceStartY = 0;
        } else {
            DistanceMeasuring = true;
            DistanceStartX = X;
            DistanceStartY = Y;
            fcad->StartDistanceMeasure(X, Y);
        }
        return;
    }
    if (!sStatusBar || sStatusBar->PanelCount() <= 2) return;
    const QString text = QString::fromStdString("Clicked: E" + platform::FormatFixed(X, 2) + ", N" +
                                                platform::FormatFixed(Y, 2));
    sStatusBar->SetPanelText(2, text);
    sStatusBar->SetPanelWidth(2, sStatusBar->TextWidth(text) + 20);
}

void TFNav::fcadDrawBegin(TCanvasModel*, short, double, double) {
    // The operator's shapes belong on the user layer, whatever layer LayerOpen
    // made current last (a route or a selection polygon set their own).
    const int user = UserLayer(fcad);
    fcad->CurrentLayer = user;
    drawnPolylineId_ = -1;
    if (TKPolyline* pl = fcad->PolylineInProgress) {
        drawnPolylineId_ = pl->Id;
        // Made at the first click on the layer current before: a route or a
        // selection polygon stays where it was started, anything else moves.
        const int route = fcad->LayerFindByName(kRouteLayer), sel = fcad->LayerFindByName(kSelectLayer);
        if (pl->Layer != user && (route == -1 || pl->Layer != route) && (sel == -1 || pl->Layer != sel)) {
            pl->Layer = user;
            if (const TKLayer* l = fcad->FindLayer(user)) {
                pl->PenFg = l->PenFg;
                pl->PenWidth = l->PenWidth;
                if (pl->Type == stPolygon) {
                    pl->BrushFg = l->BrushFg;
                    pl->BrushStyle = l->BrushStyle;
                }
            }
        }
    }
    // The map tick goes on through the drawing, so that the status box still
    // tells a lost fix; it keeps the view still until the drawing ends.
}

void TFNav::fcadDrawEnd(TCanvasModel*, short ShapeType, double, double) {
    fcad->KeepAction = false;
    if (GnssStartTick != 0) tMap->start();
    if (TrackSelectMode && ShapeType == caPolygon) {
        FinishSelection(true);
    } else if (ShapeSelectMode && ShapeType == caPolygon) {
        FinishSelection(false);
    } else if (fRunline1 && fRunline1->isVisible() &&
               (ShapeType == caLine || ShapeType == caPolyline || ShapeType == caPolygon)) {
        TPointPairVector points;
        if (fcad->LayerFindByName(kRouteLayer) != -1 || fcad->LayerFindByName(kSelectLayer) != -1) {
            points = fcad->GetLastPolylinePoints();
        } else if (const auto* pl = dynamic_cast<const TKPolyline*>(fcad->FindShape(drawnPolylineId_))) {
            // Without a route layer only what this drawing made is a route, never
            // an imported line that happens to be the newest polyline.
            for (const TPointF& v : pl->Vertices) points.emplace_back(v.X, v.Y);
        }
        if (points.size() >= 2) fRunline1->SetRoute(points);
    }
    drawnPolylineId_ = -1;
}

void TFNav::fcadDblClick(TTolvexCanvas*) {
    // Where the second press was: with a mouse the cursor's place, with a finger
    // the tap's, which the cursor need not follow.
    const QPoint p = fcad->PressPixel;
    if (!fcad->IsPointInGGAOverlay(p.x(), p.y())) return;
    if (fRealtime && fRealtime->btHideImageIndex == 1) {
        tRealtime->show();
        tDraw->show();
        pRealtime->show();
        NavLinks::ShowNavset(true);
        const bool visible = isVisible();
        setWindowFlag(Qt::FramelessWindowHint, false);
        MainMenu1->show();
        if (visible) show();
        fRealtime->btHideImageIndex = 0;
        if (SounderActive) NavLinks::ShowWaterfall(true);
        tShape->show();
    } else if (fRealtime) {
        fRealtime->btHideClick();
    }
}

// ---- Keys ----

bool TFNav::FormKeyDown(unsigned short& Key, int) {
    switch (Key) {
    case kKeyEscape:
        if (fRealtime && fRealtime->btHideImageIndex == 1) fRealtime->btHideClick();
        if (TrackSelectMode) {
            TrackSelectMode = false;
            fcad->ClearSelection();
            SetPanel(sStatusBar, 0, QString());
        }
        if (ShapeSelectMode) {
            ShapeSelectMode = false;
            fcad->ClearSelection();
            SetPanel(sStatusBar, 0, QString());
        }
        return false; // on to the focused control: the canvas abandons its drawing
    case kKeyF2:
        fcad->ToggleDepthSpeedDisplayMode();
        return false;
    case kKeyF3:
        fcad->ToggleGGAOverlayPosition();
        return false;
    case kKeyDelete:
        bDelSelectedClick();
        Key = 0;
        return true;
    default:
        return false;
    }
}
