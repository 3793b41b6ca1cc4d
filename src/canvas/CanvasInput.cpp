// Mouse, wheel, key and touch input of the plan canvas: the drawing tools as a
// small state machine on Action, the select tool, zoom and pan by mouse, the
// distance measurement from the right button, and the rubber band of the shape
// in progress.
//
// Drawing mode has three states: idle (neither ToolActive nor FirstPointSet),
// placing (both set: a first point or a chain is in progress) and armed
// (ToolActive alone: the tool goes on after a finished shape). Only the right
// button, Esc and ClearDrawingState leave it; the right button tells the owner
// through OnDrawEnd, the other two end it silently.
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "canvas/CanvasModel.h"
#include "canvas/DrawSurface.h"

namespace {

constexpr double kRadToDeg = 57.295779513082320876798;
constexpr int kPanDeadBand = 2;      // pan moves of at most this many pixels on both axes are ignored
constexpr int kZoomDeadBand = 3;     // dynamic-zoom moves of at most this many pixels are ignored
constexpr double kZoomPerPixel = 0.01;
constexpr int kWheelNotch = 120;     // one notch of an ordinary wheel
constexpr double kWheelStep = 0.1;
constexpr double kMinZoomBox = 0.001; // world units
constexpr unsigned short kKeyDelete = 46;
constexpr unsigned short kKeyEscape = 27;
constexpr int kCursorDefault = 0, kCursorCross = 1, kCursorPan = 2;

short ButtonCode(TMouseButton b) { return b == mbLeft ? 1 : b == mbRight ? 2 : 4; }
short ShiftCode(int shift) { return static_cast<short>(shift & (ssShift | ssCtrl | ssAlt)); }

} // namespace

// ---- Press ----

void TCanvasModel::MouseDown(TMouseButton button, int shift, int X, int Y) {
    double x, y;
    ScreenToWorld(X, Y, x, y);
    if (button == mbRight && (ToolActive || FirstPointSet)) {
        EndDrawingByRightButton(x, y);
        return;
    }
    if (OnWorldMouseDown) OnWorldMouseDown(this, ButtonCode(button), ShiftCode(shift), static_cast<short>(Action), x, y);
    if (button == mbRight) {
        StartDistanceMeasure(x, y); // the last press point stays where it was
        return;
    }
    if (button == mbLeft) {
        if (SkipNextLeftClick) {
            // The release of the right button that ended a drawing is often
            // followed by a stray left click; it only marks the press point.
            SkipNextLeftClick = false;
            LastClickX = x;
            LastClickY = y;
            return;
        }
        if (!ToolActive && !FirstPointSet && (Action == caSelect || Action == caSelectAlt)) PickShape(x, y, shift);
        LeftToolStep(X, Y, x, y);
    } else if (button == mbMiddle) {
        Panning = true;
        DragPixelX = X;
        DragPixelY = Y;
        RubberX = x;
        RubberY = y;
        ShowCursor(kCursorPan);
    }
    LastClickX = x;
    LastClickY = y;
}

void TCanvasModel::EndDrawingByRightButton(double x, double y) {
    if (TKPolyline* pl = PolylineInProgress) {
        PolylineInProgress = nullptr;
        if (pl->PointCount() >= 2) {
            pl->UpdateExtents();
            AppendShape(pl);
            Dirty = true;
        } else {
            delete pl;
        }
    }
    FirstPointSet = false;
    ToolActive = false;
    SkipNextLeftClick = true;
    if (OnDrawEnd) OnDrawEnd(this, static_cast<short>(Action), x, y);
    // Read after the event: the owner clears KeepAction in its handler.
    if (!KeepAction) Action = caSelect;
    ShowCursor(kCursorDefault);
    Invalidate();
    LastClickX = x;
    LastClickY = y;
}

void TCanvasModel::PickShape(double x, double y, int shift) {
    const int id = GetShapeAt(x, y);
    if (!(shift & (ssShift | ssCtrl))) ClearSelection();
    if (id != -1) {
        if (TKShape* s = FindShape(id)) {
            s->Selected = true;
            SelectedIds.push_back(id); // also when it is there already
            if (OnShapeNumberSelected) OnShapeNumberSelected(this, s->Type, id);
        }
    }
    Dirty = true;
    Invalidate();
}

void TCanvasModel::StartShape(double x, double y) {
    FirstPointSet = true;
    ToolActive = true;
    AnchorX = RubberX = x;
    AnchorY = RubberY = y;
    ShowCursor(kCursorCross);
    if (OnDrawBegin) OnDrawBegin(this, static_cast<short>(Action), x, y);
}

void TCanvasModel::ResetShape() {
    FirstPointSet = false;
    AnchorX = AnchorY = RubberX = RubberY = 0;
}

void TCanvasModel::BeginPolyline(int type, double x, double y) {
    delete PolylineInProgress; // an earlier one the owner left behind by switching tools
    auto* pl = new TKPolyline;
    pl->Type = static_cast<int16_t>(type);
    pl->Id = NextShapeId++;
    // The layer of this first click: the owner's OnDrawBegin may change
    // CurrentLayer, and that reaches only the shapes made after it.
    pl->Layer = CurrentLayer;
    if (const TKLayer* l = FindLayer(CurrentLayer)) {
        pl->PenFg = l->PenFg;
        pl->PenWidth = l->PenWidth;
        if (type == stPolygon) {
            pl->BrushFg = l->BrushFg;
            pl->BrushStyle = l->BrushStyle;
        }
    }
    pl->Closed = type == stPolygon;
    pl->AddPoint(x, y);
    PolylineInProgress = pl;
    StartShape(x, y);
}

void TCanvasModel::ZoomToBox(double x, double y) {
    double x0 = std::min(AnchorX, x), x1 = std::max(AnchorX, x);
    double y0 = std::min(AnchorY, y), y1 = std::max(AnchorY, y);
    double w = x1 - x0, h = y1 - y0;
    if (w > kMinZoomBox && h > kMinZoomBox) {
        // Grow the box to the client's aspect, so that all of it shows.
        const double a = double(std::max(Width, 1)) / std::max(Height, 1);
        if (w / h > a)
            h = w / a;
        else
            w = h * a;
        const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        WorldLeft = cx - w / 2;
        WorldRight = cx + w / 2;
        WorldBottom = cy - h / 2;
        WorldTop = cy + h / 2;
        Dirty = true;
    }
    FirstPointSet = false;
    ToolActive = false;
    ShowCursor(kCursorDefault);
    if (!KeepAction) Action = caSelect;
    Invalidate();
}

void TCanvasModel::LeftToolStep(int X, int Y, double x, double y) {
    const bool first = !FirstPointSet;
    switch (Action) {
    case caRectangle:
        if (first) {
            StartShape(x, y);
        } else {
            if (x != AnchorX || y != AnchorY) {
                DrawRectangle(AnchorX, AnchorY, x, y, CurrentLayer);
                Dirty = true;
                Invalidate();
            }
            ResetShape();
        }
        break;
    case caLine:
        if (first) {
            StartShape(x, y);
        } else if (x != AnchorX || y != AnchorY) {
            DrawLine(AnchorX, AnchorY, x, y, CurrentLayer);
            AnchorX = x;
            AnchorY = y;
            Dirty = true;
            Invalidate();
        }
        break;
    case caEllipse:
        if (first) {
            StartShape(x, y);
        } else {
            if (x != AnchorX && y != AnchorY) {
                DrawTwoPointEllipse(AnchorX, AnchorY, x, y, CurrentLayer);
                Dirty = true;
                Invalidate();
            }
            ResetShape();
        }
        break;
    case caPolyline:
    case caPolygon:
    case caSpline:
        if (first) {
            BeginPolyline(Action, x, y);
        } else if (x != AnchorX || y != AnchorY) {
            if (PolylineInProgress) PolylineInProgress->AddPoint(x, y);
            AnchorX = x;
            AnchorY = y;
            Dirty = true;
            Invalidate();
        }
        break;
    case caArc:
        if (first) {
            BeginPolyline(stArc3P, x, y);
        } else if (TKPolyline* pl = PolylineInProgress) {
            pl->AddPoint(x, y);
            if (pl->PointCount() < 3) {
                AnchorX = x;
                AnchorY = y;
            } else {
                PolylineInProgress = nullptr;
                pl->UpdateExtents();
                AppendShape(pl);
                FirstPointSet = false;
                AnchorX = AnchorY = 0;
                Dirty = true;
            }
            Invalidate();
        }
        break;
    case caPoint:
        DrawPoint(x, y, CurrentLayer);
        if (OnDrawEnd) OnDrawEnd(this, caPoint, x, y);
        if (!KeepAction) Action = caSelect;
        Invalidate();
        break;
    case caCircle:
        if (first) {
            StartShape(x, y);
        } else {
            const double r = std::sqrt((x - AnchorX) * (x - AnchorX) + (y - AnchorY) * (y - AnchorY));
            if (r > 0) {
                DrawCircle(AnchorX, AnchorY, r, CurrentLayer);
                Dirty = true;
                Invalidate();
            }
            ResetShape();
        }
        break;
    case caZoomWindow:
        if (first) {
            FirstPointSet = true;
            ToolActive = true;
            AnchorX = RubberX = x;
            AnchorY = RubberY = y;
            ShowCursor(kCursorCross);
        } else {
            ZoomToBox(x, y);
        }
        break;
    case caDynamicZoom:
        DynamicZooming = true;
        DragPixelX = X;
        DragPixelY = Y;
        break;
    default:
        break; // the select tool and codes without a tool
    }
}

// ---- Move and release ----

void TCanvasModel::MouseMove(int shift, int X, int Y) {
    double x, y;
    ScreenToWorld(X, Y, x, y);
    const double dx = x - LastClickX, dy = y - LastClickY;
    const double magnitude = std::sqrt(dx * dx + dy * dy);
    const double angle = dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx) * kRadToDeg;
    if (OnWorldMouseMove) OnWorldMouseMove(this, ShiftCode(shift), x, y, magnitude, angle);

    if (Panning) {
        const int ddx = X - DragPixelX, ddy = Y - DragPixelY;
        if (std::abs(ddx) <= kPanDeadBand && std::abs(ddy) <= kPanDeadBand) return;
        double ax, ay;
        ScreenToWorld(DragPixelX, DragPixelY, ax, ay);
        WorldPan(ax - x, ay - y); // the point under the mouse stays under it
        DragPixelX = X;
        DragPixelY = Y;
    } else if (DynamicZooming) {
        const int d = DragPixelY - Y;
        if (d >= -kZoomDeadBand && d <= kZoomDeadBand) return;
        WorldZoom(0, d * kZoomPerPixel, (WorldLeft + WorldRight) / 2, (WorldBottom + WorldTop) / 2);
        DragPixelX = X;
        DragPixelY = Y;
    } else if (ToolActive) {
        RubberX = x;
        RubberY = y;
        Invalidate();
    } else if (Measuring) {
        const double mx = x - MeasureStartX, my = y - MeasureStartY;
        const double distance = std::sqrt(mx * mx + my * my);
        double bearing = 0; // clockwise from +y, unlike Angle
        if (mx != 0 || my != 0) {
            bearing = std::atan2(mx, my) * kRadToDeg;
            if (bearing < 0) bearing += 360;
        }
        UpdateDistanceMeasure(x, y, distance, bearing);
        Invalidate();
    }
}

void TCanvasModel::MouseUp(TMouseButton button, int, int, int) {
    if (button == mbMiddle) {
        if (Panning) {
            Panning = false;
            ShowCursor(kCursorDefault);
        }
    } else if (button == mbRight) {
        if (Measuring) EndDistanceMeasure();
    } else if (button == mbLeft) {
        if (Panning) {
            Panning = false;
            ShowCursor(kCursorDefault);
        } else if (DynamicZooming) {
            DynamicZooming = false;
        }
    }
}

// ---- Keys and wheel ----

bool TCanvasModel::KeyDown(unsigned short& key, int) {
    if (key == kKeyDelete && DeleteKeyEnabled) {
        ShapeSelectDelete();
        return true;
    }
    if (key == kKeyEscape && (FirstPointSet || ToolActive)) {
        delete PolylineInProgress;
        PolylineInProgress = nullptr;
        FirstPointSet = false;
        ToolActive = false;
        ShowCursor(kCursorDefault);
        Invalidate();
        return true;
    }
    return false;
}

bool TCanvasModel::WMMouseWheel(int delta, int X, int Y) {
    // A tilted wheel or the end of a touchpad swipe brings no vertical movement:
    // that is no zoom in either direction.
    if (delta == 0) return false;
    delta = std::clamp(delta, -(1 << 20), 1 << 20);
    // Touchpads and fine wheels send a notch in pieces: they add up to one step
    // per notch. A turn the other way starts afresh. One message is one step at
    // most, however many notches it carries.
    if (wheelRest_ != 0 && (wheelRest_ > 0) != (delta > 0)) wheelRest_ = 0;
    wheelRest_ += delta;
    if (std::abs(wheelRest_) < kWheelNotch) return true;
    const double factor = wheelRest_ > 0 ? kWheelStep : -kWheelStep;
    wheelRest_ %= kWheelNotch;
    double x, y;
    ScreenToWorld(X, Y, x, y);
    WorldZoom(0, factor, x, y);
    return true;
}

// ---- Touch ----

void TCanvasModel::TouchPress(int X, int Y) {
    touch_ = TouchState::Pending;
    touchX_ = X;
    touchY_ = Y;
}

void TCanvasModel::TouchMove(int X, int Y) {
    if (touch_ == TouchState::Pending) {
        const int dx = X - touchX_, dy = Y - touchY_;
        if (dx * dx + dy * dy <= TouchSlopPixels * TouchSlopPixels) return; // a finger never lies quite still
        touch_ = TouchState::Acted;
        MouseDown(mbLeft, 0, touchX_, touchY_);
        MouseMove(0, X, Y);
    } else if (touch_ == TouchState::Acted) {
        MouseMove(0, X, Y);
    }
}

void TCanvasModel::TouchRelease(int X, int Y) {
    const TouchState was = touch_;
    touch_ = TouchState::None;
    if (was == TouchState::Pending) {
        MouseDown(mbLeft, 0, touchX_, touchY_);
        MouseUp(mbLeft, 0, X, Y);
    } else if (was == TouchState::Acted) {
        MouseUp(mbLeft, 0, X, Y);
    }
}

void TCanvasModel::TouchCancel() {
    if (touch_ == TouchState::Acted) MouseUp(mbLeft, 0, touchX_, touchY_);
    touch_ = TouchState::None;
}

void TCanvasModel::TouchHold() {
    if (touch_ != TouchState::Pending) return;
    touch_ = TouchState::Held; // the lift that follows does nothing
    MouseDown(mbRight, 0, touchX_, touchY_);
    MouseUp(mbRight, 0, touchX_, touchY_);
}

// ---- Drawing state and rubber band ----

void TCanvasModel::ClearDrawingState() {
    SkipNextLeftClick = false;
    FirstPointSet = false;
    ToolActive = false;
    delete PolylineInProgress;
    PolylineInProgress = nullptr;
    ShowCursor(kCursorDefault);
}

void TCanvasModel::DrawRubberBand(TKDrawSurface& surface) {
    if (!ToolActive || !FirstPointSet || !WorldWindowValid()) return;
    const TKPixelMap map(WorldLeft, WorldRight, WorldTop, WorldBottom, Width, Height);
    if (!map.Valid) return;
    const double ax = map.X(AnchorX), ay = map.Y(AnchorY), rx = map.X(RubberX), ry = map.Y(RubberY);

    // XOR, so that the band shows on any background and a second draw would
    // take it away; exact pixels need the raster engine without antialiasing.
    QPainter& painter = surface.Painter();
    const QPainter::CompositionMode mode = painter.compositionMode();
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    surface.SetPen(clWhite, 1, psSolid);
    surface.SetBrush(clWhite, bsClear);

    auto throughVertices = [&](bool close) {
        const TKPolyline* pl = PolylineInProgress;
        if (!pl || pl->PointCount() < 1) return;
        std::vector<QPointF> pts;
        pts.reserve(pl->Vertices.size() + 2);
        for (const TPointF& v : pl->Vertices) pts.emplace_back(map.X(v.X), map.Y(v.Y));
        pts.emplace_back(rx, ry);
        if (close) pts.push_back(pts.front());
        surface.PolylineD(pts.data(), static_cast<int>(pts.size()));
    };

    switch (Action) {
    case caRectangle:
    case caEllipse:
    case caZoomWindow:
    case caSelectAlt:
        surface.RectangleD(ax, ay, rx, ry);
        break;
    case caLine:
        surface.LineD(ax, ay, rx, ry);
        break;
    case caPolyline:
    case caSpline:
    case caArc:
        throughVertices(false);
        break;
    case caPolygon:
        throughVertices(true);
        break;
    case caCircle: {
        const double rad = std::hypot(RubberX - AnchorX, RubberY - AnchorY);
        const double c = std::abs(SatTrunc(map.X(AnchorX + rad)) - SatTrunc(ax));
        surface.EllipseD(ax - c, ay - c, ax + c, ay + c);
        break;
    }
    default:
        break;
    }
    surface.Flush();
    painter.setCompositionMode(mode);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}
