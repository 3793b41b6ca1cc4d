#pragma once
// The plan canvas without its window: shapes in draw order, layers, the font
// table, DXF blocks, the selection, the world window with its mapping to client
// pixels, the back buffer with the grid and the live overlays. TTolvexCanvas (the
// widget) derives from it and adds only what needs a window; tests and tools
// drive this class directly.
//
// Conventions of every operation: a bad id or index is never an error. Getters
// answer a fixed default, setters do nothing, creating operations return the new
// shape id or -1. Operations that change shapes, layers, the selection marking or
// the world window set Dirty and leave the repaint to the owner; the clearing
// operations repaint at once; overlay setters only request a paint.
//
// Scale: a survey day puts 1e5 to 3e6 shapes on the plan, so nothing that looks
// up one shape, one layer's shapes or a layer name walks the whole drawing. The
// draw order is an array of shape pointers in which removed entries are left
// empty; the few shapes above a small removal move down over the gap, and the
// rest is squeezed out only where that is in proportion to what was removed. Ids
// map to positions through a paged table; each layer keeps the ids of its shapes;
// and every run of 256 consecutive shapes keeps the box around its extents, which
// culls painting and hit testing. The map tick clears and redraws the vessel
// symbol near the top of the draw order on every tick: the back buffer caches the
// plan beneath such a layer's shapes and draws them, and shapes added on top,
// over it.
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "canvas/CanvasTypes.h"
#include "canvas/IdIndex.h"
#include "canvas/MappedVector.h"
#include "canvas/Shapes.h"

class QPainter;
class QRegion;
class TKDrawSurface;
struct TKPixelMap;

// Dirty reads and writes as a bool. Writing it asks for a whole new render of the
// back buffer. The canvas's own appends, and its removals of shapes that the
// cached plan does not hold, only Soften it: the next paint then draws just
// those shapes over the cached plan, which gives the same pixels as a whole
// render because they lie on top in the draw order.
class TKDirtyFlag {
public:
    TKDirtyFlag& operator=(bool v) {
        value_ = whole_ = v;
        return *this;
    }
    operator bool() const { return value_; }
    void Soften() { value_ = true; }
    bool Whole() const { return whole_; }

private:
    bool value_ = true;
    bool whole_ = true;
};

// Mouse buttons and the modifier keys of the input handlers; the modifier bits
// are the codes the canvas events report.
enum TMouseButton : int { mbLeft = 0, mbRight = 1, mbMiddle = 2, mbOther = 3 };
enum TShiftBits : int { ssShift = 1, ssCtrl = 2, ssAlt = 4 };

class TCanvasModel {
public:
    TCanvasModel();
    virtual ~TCanvasModel();
    TCanvasModel(const TCanvasModel&) = delete;
    TCanvasModel& operator=(const TCanvasModel&) = delete;

    // ---- Events (skipped while unassigned) ----
    using TKShapeSelectedEvent = std::function<void(TCanvasModel* Sender, short ShapeType, int ShapeNumber)>;
    using TKWorldMouseMoveEvent =
        std::function<void(TCanvasModel* Sender, short Shift, double X, double Y, double Magnitude, double Angle)>;
    using TKWorldMouseDownEvent =
        std::function<void(TCanvasModel* Sender, short Button, short Shift, short Action, double X, double Y)>;
    using TKDrawBeginEvent = std::function<void(TCanvasModel* Sender, short ShapeType, double X, double Y)>;
    TKShapeSelectedEvent OnShapeNumberSelected;
    TKWorldMouseMoveEvent OnWorldMouseMove;
    TKWorldMouseDownEvent OnWorldMouseDown;
    TKDrawBeginEvent OnDrawBegin;
    TKDrawBeginEvent OnDrawEnd;

    // ---- World window and client ----
    double WorldLeft = 0;
    double WorldRight = 1000;
    double WorldTop = 1000;
    double WorldBottom = 0;
    // Client size in pixels; the widget keeps it equal to its own size.
    int Width = 400;
    int Height = 300;

    // ---- Drawing ----
    int CurrentLayer = 0;   // the layer LayerOpen last returned; the tools draw on it
    int NextLayerId = 0;    // id the next new layer gets
    int DXFLayerId = 0;     // target layer of the latest DXF import
    int NextShapeId = 1;    // id the next new shape gets
    int ShapeCount = 0;     // counted by every shape-adding operation, recounted by CadClearShapes
    std::vector<TKBlock*> Blocks; // owned; filled by the DXF reader
    std::vector<TKFont> Fonts;
    int TextAlign = 0;
    int TextJustify = 0;

    // ---- Tools ----
    int Action = 0;
    bool KeepAction = false;
    bool DeleteKeyEnabled = false;
    bool FollowVessel = true;
    bool ToolActive = false;
    bool FirstPointSet = false;
    bool SkipNextLeftClick = false;
    double AnchorX = 0, AnchorY = 0;
    double RubberX = 0, RubberY = 0;
    bool Panning = false;
    bool DynamicZooming = false;
    int DragPixelX = 0, DragPixelY = 0;
    TKPolyline* PolylineInProgress = nullptr; // owned; not in the shape list until finished
    double LastClickX = 0, LastClickY = 0;

    // ---- Grid ----
    bool GridVisible = false;
    bool GridAutoScale = true;
    double GridSpacingX = 100;
    double GridSpacingY = 100;
    TColor GridColor = clSilver;
    int GridOnTop = 0; // 0 under the shapes, 1 over them, other values no grid

    // ---- Selection ----
    std::vector<int> SelectedIds; // in selection order; an id may stand more than once

    // ---- Painting ----
    TColor BackColor = clWhite;
    // Background, grid and shapes; re-rendered when Dirty. A window on a larger
    // store of pixels, which a scroll moves over them.
    QImage BackBuffer;
    TKDirtyFlag Dirty;
    int RenderCount = 0; // whole renders of the back buffer so far

    // ---- Overlays ----
    struct DepthLabel {
        double X = 0, Y = 0;
        double Depth = 0;
    };
    struct EventLabel {
        double X = 0, Y = 0;
        int32_t Number = 0;
    };
    bool Measuring = false;
    double MeasureStartX = 0, MeasureStartY = 0, MeasureEndX = 0, MeasureEndY = 0;
    double MeasureDistance = 0, MeasureBearing = 0;
    std::vector<DepthLabel> DepthLabels;
    bool DepthLabelsEnabled = true;
    double DepthLabelGap = 10;
    QString DepthLabelFont = QStringLiteral("Arial");
    int DepthLabelSize = 12;
    TColor DepthLabelColor = clBlack;
    std::vector<EventLabel> EventLabels;
    double CurrentDepth = 0, CurrentSecondDepth = 0;
    bool DepthVisible = false;
    double CurrentSpeed = 0;
    bool SpeedVisible = false;
    int DepthSpeedDisplayMode = 0; // 0 bottom-left, 1 bottom-right, 2 top-right, 3 top-left
    int GGAOverlayPosition = 0;    // 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left

    // ---- Repaint requests; the widget turns them into Qt's ----
    virtual void Invalidate() { ++InvalidateCount; }
    virtual void RepaintNow() { ++RepaintCount; }
    // The mouse cursor the tools ask for: 0 default, 1 crosshair, 2 four-way arrow.
    virtual void ShowCursor(int) {}
    int InvalidateCount = 0;
    int RepaintCount = 0;

    // ======== Shapes, layers, fonts, lookups ========
    // All shapes in draw order (the first is drawn first, the last lies on top).
    const TKMappedVector<TKShape*>& Shapes();
    // The same without closing the holes first (nullptr where a shape was
    // removed): a reader of every shape pays no compaction and the plan's index
    // and culling blocks stay as they are.
    const TKMappedVector<TKShape*>& ShapeSlots() const { return shapes_; }
    int LiveShapeCount() const { return static_cast<int>(live_); }
    const std::vector<TKLayer*>& Layers() const { return layers_; }

    TKLayer* FindLayer(int id) const;
    TKShape* FindShape(int id) const;
    // Id of the top-most visible shape within the pick tolerance of the world point, or -1.
    int GetShapeAt(double x, double y);
    int LayerOpen(const QString& name);
    int LayerFindByName(const QString& name) const;
    void LayerCopy(int fromLayer, int toLayer, int mode);
    // Ids of the shapes on the layer, in draw order.
    std::vector<int> LayerShapeIds(int layer);

    int GetLayerAction(int layer) const;
    TColor GetLayerPenFg(int layer) const;
    int GetLayerPenWidth(int layer) const;
    int GetLayerPenStyle(int layer) const;
    TColor GetLayerBrushFg(int layer) const;
    TColor GetLayerBrushBg(int layer) const;
    int GetLayerBrushStyle(int layer) const;
    int GetLayerBrushMode(int layer) const;
    bool GetLayerVisible(int layer) const;
    void SetLayerAction(int layer, int value);
    void SetLayerPenFg(int layer, TColor value);   // also recolours the layer's shapes
    void SetLayerPenWidth(int layer, int value);   // also the layer's shapes
    // Both of the above in one walk over the layer's shapes.
    void SetLayerPen(int layer, TColor fg, int width);
    void SetLayerPenStyle(int layer, int value);
    void SetLayerBrushFg(int layer, TColor value);
    void SetLayerBrushBg(int layer, TColor value);
    void SetLayerBrushStyle(int layer, int value);
    void SetLayerBrushMode(int layer, int value);
    void SetLayerVisible(int layer, bool value);

    // Appends a font-table entry from "Name", "Name,Size" or "Name,Size,Flags"
    // (flags B and I); returns its index.
    int FontOpen(const QString& spec, int unused = 0);
    void CadFontBehaviorReset();
    void LayerFontBehaviorReset(int) {}
    void ShapeFontBehaviorReset(int) {}

    // For the file readers: appends a shape they built (with its Id and Layer set)
    // on top of the draw order and takes ownership.
    void AppendShape(TKShape* shape);
    // Room for so many more shapes on the layer before a reader appends them: the
    // draw order and the layer's list are made at their size at once (in large
    // pages) instead of growing and being met page by page.
    void ReserveShapes(size_t more, int layer);
    // Removes every shape and every layer and starts both id sequences over; the
    // reader that replaces the drawing then opens "Default" again.
    void ClearShapesAndLayers();
    // A shape's geometry or pen width was changed by writing its fields: keeps
    // culling and hit testing right. The canvas's own operations do this themselves.
    void ShapeChanged(int id);

    // ======== Creation and shape properties ========
    int DrawLine(double x1, double y1, double x2, double y2, int layer);
    int DrawCircle(double cx, double cy, double radius, int layer);
    int DrawRectangle(double x1, double y1, double x2, double y2, int layer);
    int DrawPoint(double x, double y, int layer);
    int DrawTwoPointEllipse(double x1, double y1, double x2, double y2, int layer);
    int DrawThreePointArc(double x1, double y1, double x2, double y2, double x3, double y3, int layer);
    int TextAdd(int layer, const QString& text, double x, double y, int fontIndex);
    int DrawPolyline(const TPointPairVector& vertices, int layer, bool closed);
    int ShapeAdd(int, int) { return -1; }

    short GetShapeType(int id) const;
    int GetShapeOnLayer(int id) const;
    bool GetShapeIsSelected(int id) const;
    int GetShapePenWidth(int id) const;
    TColor GetShapePenFg(int id) const;
    int GetShapePenStyle(int id) const;
    TColor GetShapeBrushFg(int id) const;
    int GetShapeBrushStyle(int id) const;
    int GetShapeBrushMode(int id) const;
    QString GetShapeText(int id) const;
    QString GetShapeNotes(int id) const;
    int GetShapeZOrder(int id) const;
    int GetShapeTextAlign(int id) const;
    int GetShapeTextJustify(int id) const;
    int GetShapePointSize(int id) const;
    void SetShapePenWidth(int id, int value);
    void SetShapePenFg(int id, TColor value);
    void SetShapePenStyle(int id, int value);
    void SetShapeBrushFg(int id, TColor value);
    void SetShapeBrushStyle(int id, int value);
    void SetShapeBrushMode(int id, int value);
    void SetShapeText(int id, const QString& value);
    void SetShapeNotes(int id, const QString& value);
    void SetShapeZOrder(int id, int value);
    void SetShapeTextAlign(int id, int value);
    void SetShapeTextJustify(int id, int value);
    void SetShapePointSize(int id, int value);

    // ======== Removal, z-order, transforms, vertices ========
    void CadClearShapes(int layer); // -1: every shape, and ids start over at 1
    void LayerClear(int layer) { CadClearShapes(layer); }
    void CadClearShapesByLayerName(const QString& name);
    void ShapeDelete(int id);
    int ShapeHitTest(double x, double y) { return GetShapeAt(x, y); }
    void ShapeToLayer(int id, int layer);
    void ShapeToFront(int id);
    void ShapeToBack(int id);
    void ShapeZOrderJump(int id, int step);
    void ShapeTranslate(int id, double dx, double dy);
    void ShapeScale(int id, double cx, double cy, double sx, double sy);
    void ShapeRotate(int id, double degrees, double cx, double cy);
    void ShapeReflect(int id, int axis, double cx, double cy);
    double ShapePointGetX(int id, int index) const;
    double ShapePointGetY(int id, int index) const;
    void ShapePointSet(int id, int index, double x, double y);
    void ShapePointInsert(int id, int index, double x, double y);
    void ShapePointDelete(int id, int index);
    int ShapePointCount(int id) const;

    // ======== World window ========
    // A window is usable when its four values and spans are finite and both spans
    // are positive; mapping, hit testing and drawing refuse any other window.
    bool WorldWindowValid() const;
    // World point to client pixel, truncated toward zero and saturated to the int
    // range; false (and 0, 0) for an unusable window.
    bool WorldToScreen(double x, double y, int& px, int& py) const;
    void ScreenToWorld(int px, int py, double& x, double& y) const;
    int WorldToAbsX(double x) const;
    int WorldToAbsY(double y) const;
    double GetWorldWidth() const { return WorldRight - WorldLeft; }
    double GetWorldHeight() const { return WorldTop - WorldBottom; }
    void WorldExtents();
    void WorldZoom(int, double factor, double cx, double cy);
    void WorldPan(double dx, double dy);
    // WorldPan by the whole number of pixels nearest to (dx, dy): the cached plan
    // moves with the window and only the uncovered strips are drawn.
    void WorldPanWhole(double dx, double dy);
    void WorldSet(double left, double top, double right, double bottom);
    // A new client size; keeps one world unit the same length on both axes.
    void Resize(int width, int height);
    void SetBackColor(TColor c);
    TColor GetContrastColor(TColor c) const;

    // ======== Painting and grid ========
    // Brings the back buffer up to date when Dirty or when its size differs from
    // the client: shapes added on top (and the few of a layer cleared and drawn
    // again, such as the vessel symbol) are drawn over the cached plan; anything
    // else renders it whole. True after a whole render.
    bool RenderIfNeeded();
    // What a paint of the control does: the buffer, then every overlay over it.
    void Paint(QPainter& painter);
    // The client pixels the buffer changed in since the last call: the boxes of
    // the shapes drawn over the cached plan and of those taken off it, or the
    // whole client after a whole render. Empty when nothing changed.
    QRect TakeChangedPixels();
    void DrawAllShapes();
    void DrawGrid();
    static double NiceGridStep(double span, int parts);
    void Refresh();
    void Update() { Refresh(); }
    // A paint of what the canvas's own operations changed: Dirty, and a repaint
    // request, without forcing the whole plan to be rendered again.
    void RequestPaint();
    int MetafileSave(const QString&) { return 0; }
    int MetafileToClipboard() { return 0; }
    void PrintView(int, const QString&) {}
    int ViewDialogShow(int, int) { return 0; }
    void AboutBox();

    // ======== Mouse, keyboard and touch input ========
    // X and Y are client pixels; shift holds ssShift, ssCtrl and ssAlt.
    void MouseDown(TMouseButton button, int shift, int X, int Y);
    void MouseMove(int shift, int X, int Y);
    void MouseUp(TMouseButton button, int shift, int X, int Y);
    // Delete (46) and Esc (27); true when the key was acted on.
    bool KeyDown(unsigned short& key, int shift);
    // A vertical wheel movement in eighths of a degree (120 per notch) at a client
    // pixel; true when it was taken.
    bool WMMouseWheel(int delta, int X, int Y);
    // A touch screen gives only the left button, yet polylines, polygons and
    // selections end with the right one. So a touch press acts only at its first
    // move beyond TouchSlopPixels or at its lift (a left click); held in place for
    // TouchHoldMs it is a right click instead. The widget runs the timer and
    // calls TouchHold when it runs out.
    static constexpr int TouchHoldMs = 800;
    static constexpr int TouchSlopPixels = 4;
    void TouchPress(int X, int Y);
    void TouchMove(int X, int Y);
    void TouchRelease(int X, int Y);
    void TouchCancel();
    void TouchHold();
    bool TouchHoldPending() const { return touch_ == TouchState::Pending; }
    // Ends drawing mode without an event: the polyline in progress is dropped.
    void ClearDrawingState();

    // ======== Selection ========
    void ShapeSelect(int id, bool add);
    void ShapeDeselect(int id);
    void LayerSelectShapes(int layer, bool add);
    void LayerDeselectShapes(int layer);
    void CadSelectShapes();
    void CadDeselectShapes();
    void ClearSelection();
    void SelectShapesOnLayers(const std::vector<int>& layers);
    void SelectShapesInPolygon(const std::vector<TPointF>& polygon, const std::vector<int>& layers);
    void SelectAllShapesInPolygon(const std::vector<TPointF>& polygon);
    static bool PointInPolygon(double x, double y, const std::vector<TPointF>& polygon);
    void ShapeSelectMoveDelta(double dx, double dy);
    int SelectedShapeCount() const;
    // The ids of SelectedIds in order; nothing (not an empty list) when it is empty.
    std::optional<std::vector<int32_t>> GetShapeSelectNumbers() const;
    void CadClearSelectedShapes();
    void DeleteSelectedShapes();
    void ShapeSelectDelete();
    TPointPairVector GetLastPolylinePoints() const;

    // ======== Overlays ========
    void StartDistanceMeasure(double x, double y);
    void UpdateDistanceMeasure(double x, double y, double distance, double bearing);
    void EndDistanceMeasure();
    void AddDepthLabel(double x, double y, double depth);
    void ClearDepthLabels();
    void SetDepthLabelSettings(bool enabled, double spacing, const std::string& fontName, int fontSize,
                               TColor colour);
    void AddEventLabel(double x, double y, int number);
    void ClearEventLabels();
    void SetCurrentDepth(double depth, double secondDepth, bool visible);
    void SetCurrentSpeed(double knots, bool visible);
    void ToggleDepthSpeedDisplayMode();
    void ToggleGGAOverlayPosition();
    // The four texts of the depth and speed box: large depth, its small last digit
    // with "m", large speed, "kn"; empty parts are not shown.
    struct DepthBoxTexts {
        QString DepthMain, DepthTail, SpeedMain, SpeedTail;
    };
    DepthBoxTexts CurrentDepthTexts() const;
    // The status box's rectangle where it is drawn, in whichever corner; empty
    // when there is no status text.
    bool GGAOverlayRect(int& left, int& top, int& right, int& bottom) const;
    bool IsPointInGGAOverlay(int px, int py) const;
    void DrawDistanceOverlay(TKDrawSurface& surface);
    void DrawDepthLabelsOverlay(TKDrawSurface& surface);
    void DrawEventLabelsOverlay(TKDrawSurface& surface);
    void DrawCurrentDepthOverlay(TKDrawSurface& surface);
    void DrawCurrentSpeedOverlay(TKDrawSurface&) {}
    void DrawGGAOverlay(TKDrawSurface& surface);
    // The shape in progress, XOR-drawn over the copied buffer.
    void DrawRubberBand(TKDrawSurface& surface);
    // Every overlay, in paint order, on a surface over the copied buffer; with
    // `only`, a paint of those pixels alone, just the overlays that meet them
    // (an overlay whose box is not known for what it draws now is drawn).
    void DrawOverlays(TKDrawSurface& surface, const QRegion* only = nullptr);
    // The overlays as pieces, each with the client pixels it covers and a
    // signature of what it draws; a label is a piece of its own. A piece that
    // appears, goes or changes is repainted where it was and where it is.
    struct OverlayPiece {
        QRect box;
        size_t signature = 0;
        bool operator<(const OverlayPiece& o) const {
            return std::make_tuple(signature, box.left(), box.top(), box.right(), box.bottom()) <
                   std::make_tuple(o.signature, o.box.left(), o.box.top(), o.box.right(), o.box.bottom());
        }
    };
    std::vector<OverlayPiece> OverlayPieces();

private:
    // The labels drawn (with `only`, those whose box meets it), or with `pieces`
    // only measured into it.
    void DepthLabelsOverlay(TKDrawSurface& surface, std::vector<OverlayPiece>* pieces,
                            const QRegion* only = nullptr);
    void EventLabelsOverlay(TKDrawSurface& surface, std::vector<OverlayPiece>* pieces,
                            const QRegion* only = nullptr);
    // What OverlayPieces last found of each overlay other than the labels: the
    // calls it made on its surface, and the box and signature of the picture
    // those calls recorded. The same calls draw the same picture.
    struct OverlayMemo {
        std::vector<char> calls;
        bool known = false;    // the calls are all it draws (it drew nothing through the painter itself)
        QRect box;             // the piece's box, empty when it drew nothing
        QRect paintBox;        // the pixels a paint must cover to show it
        size_t signature = 0;
    };
    OverlayMemo overlayMemo_[5];
    // Overlay i's calls now, into `calls`, drawn on nothing (the scratch painter
    // draws on nothing either): whether they are all it draws, and whether it
    // made any.
    struct OverlayCalls {
        bool complete, drew;
    };
    OverlayCalls SignOverlay(size_t i, QPainter& scratch, std::vector<char>& calls);
    // The memo of overlay i when the overlay's calls now are those it remembers.
    const OverlayMemo* KnownOverlay(size_t i, QPainter& scratch, std::vector<char>& calls);

    // ---- Input ----
    enum class TouchState { None, Pending, Acted, Held };
    TouchState touch_ = TouchState::None;
    int touchX_ = 0, touchY_ = 0;
    int wheelRest_ = 0; // wheel units not yet worth a zoom step
    void EndDrawingByRightButton(double x, double y);
    void PickShape(double x, double y, int shift);
    void LeftToolStep(int X, int Y, double x, double y);
    void StartShape(double x, double y);
    void ResetShape();
    void BeginPolyline(int type, double x, double y);
    void ZoomToBox(double x, double y);

    // Deletes every shape with its index, blocks and selection; layers and the
    // id sequence stay.
    void DropAllShapes();
    // Sets one stored property of a layer or shape and marks the plan for
    // repainting; a missing id changes nothing.
    template <class Field, class Value>
    void SetLayerField(int layer, Field TKLayer::*field, Value value) {
        if (TKLayer* l = FindLayer(layer)) {
            l->*field = static_cast<Field>(value);
            Dirty = true;
        }
    }
    template <class Field, class Value>
    void SetShapeField(int id, Field TKShape::*field, Value value) {
        if (TKShape* s = FindShape(id)) {
            s->*field = static_cast<Field>(value);
            Dirty = true;
        }
    }

    // ---- Index of the draw order ----
    static constexpr int kBlockShift = 8; // 256 shapes per culling block
    struct Block {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // box of the extents of its shapes
        double maxPen = 3;                     // largest pick width in pixels
        bool empty = true;
        bool unbounded = false; // holds a shape whose hit area may leave its extents
        bool unboxed = false;   // holds a shape whose extents are not finite
        bool points = false;    // holds a point
        bool plain = true;      // holds only lines and points
        bool stale = false;
    };
    // Inside a block every span of 64 shapes, and inside a span every run of 8,
    // keeps a box of its own, refreshed with its block. Track lines as long as
    // the view put nearly every block across one of its edges; a scroll then
    // looks only at the spans and runs that lie along the edges and the
    // uncovered strips, not at whole blocks.
    static constexpr int kRunShift = 3;
    static constexpr size_t kRunMask = (size_t(1) << kRunShift) - 1;
    static constexpr int kSpanShift = 6;
    static constexpr size_t kSpanMask = (size_t(1) << kSpanShift) - 1;
    // A run's box is kept in floats rounded outward: it only culls, so a box a
    // little too large costs a look at the run's shapes and nothing else, and
    // a day holds one for every eight shapes.
    struct Run {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0; // box of the extents of its shapes, rounded outward
        int16_t reach = 0;      // the farthest its shapes' pens write past their extents, in pixels
        bool empty = true;
        bool unbounded = false; // as a block's
        bool plain = true;      // only lines and points
        bool points = false;    // holds a point, drawn or not
    };
    // How far past its extents, in pixels, a shape's pen may write when drawn. A
    // line is drawn by the surface itself: from the pixels its ends lie in, the
    // round pen's dot reaches w / 2 pixels to the left and up and (w - 1) / 2 to
    // the right and down, which whole pixels of the client meet only w / 2 past
    // the extents; one pixel more keeps rounding between world and client out.
    // What the painter draws may reach further, with its caps, joins and curves.
    static int PenReach(const TKShape* s) {
        const int w = s->PenWidth < 1 ? 1 : s->PenWidth > 1000 ? 1000 : s->PenWidth;
        return s->Type == stLine && typeid(*s) == typeid(TKLine) ? w / 2 + 1 : w + 4;
    }
    // Raises a run's or span's reach to `reach` pixels (at most PenReach's
    // largest) when that is farther.
    static void WidenReach(Run& q, int reach);
    struct LayerShapes {
        TKMappedVector<int32_t> ids; // may hold ids that left the layer; checked on use
        size_t live = 0;
        bool penKnown = false; // the shapes all have penFg / penWidth (when uniform)
        bool fgUniform = true, widthUniform = true;
        TColor penFg = 0;
        int penWidth = 1;
    };

    int PosOf(int id) const; // first position of the id in draw order, or -1
    template <class F>
    void ForEachPosOfId(int id, F f) const;
    void IndexId(int id, size_t pos);
    void UnindexId(int id, size_t pos);
    size_t AppendIndexed(TKShape* s);          // appends at the end and indexes it
    void RemoveAt(size_t pos, bool destroy);   // empties the entry and unindexes it
    void NoteLayerJoin(TKShape* s);
    void NoteLayerLeave(int layer);
    std::vector<uint32_t> LayerPositions(int layer); // sorted, live, on the layer
    // Calls visit(shape, position) on each live shape of the layer, in no set
    // order and perhaps twice for one shape, squeezing out the ids that left; the
    // positions, sorted, into `positions` when given.
    template <class F>
    void ForEachOnLayer(int layer, F visit, std::vector<uint32_t>* positions);
    // The layer's pen colour and width (either may be null) and its shapes'.
    void SetLayerPenFields(int layer, const TColor* fg, const int* width);
    // The list positions of the shapes on any of the layers (each layer once), in draw order.
    std::vector<uint32_t> PositionsOnLayers(const std::vector<int>& layers);
    // Calls f for every shape, in draw order, except the runs whose box lies
    // outside the given box.
    template <class F>
    void ForEachShapeInBox(double x0, double y0, double x1, double y1, F f);
    void Compact(bool force);
    void RebuildIndex();
    void GrowBlock(size_t pos, const TKShape* s); // and its span and run
    // Empties block b, its spans and its runs before its shapes are grown into it again.
    void ClearBlock(size_t b);
    // Blocks, spans and runs for a draw order of n entries.
    void SizeBlocks(size_t n);
    void MarkStale(int id);
    void RefreshBlocks();
    void RemoveFromSelection(const std::unordered_set<int>& ids);
    void DeleteFlaggedShapes();
    int CreateCommon(TKShape* s, int layer, bool brush, bool penStyle, bool penWidth = true);
    TKLayer* LayerForNewShape(int& layer);
    // ---- Rendering ----
    // Where the drawing of the shapes stands after a stretch of the draw order.
    struct RenderState {
        int lastX = -9999, lastY = -9999; // the last point drawn, for thinning
        int count = 0;                    // shapes drawn, against the cap
        bool capped = false;
        size_t stopPos = 0; // where the cap stopped the first pass
    };
    // What the cached plan was rendered for; a change of any of it renders whole.
    struct ViewKey {
        double left, right, top, bottom;
        int width, height;
        TColor back;
        bool gridVisible, gridAuto;
        double gridX, gridY;
        TColor gridColor;
        int gridOnTop;
        std::vector<char> layersShown;
        bool operator==(const ViewKey&) const = default;
    };
    ViewKey CurrentViewKey() const;
    std::vector<char> LayersShown() const;
    void DrawShapePasses(TKDrawSurface& surface);
    // Draws the non-text shapes of [from, to) that the first pass draws; texts met
    // on the way are collected when `texts` is given. False when it stopped at a
    // text and no list was given.
    bool DrawRange(TKDrawSurface& surface, size_t from, size_t to, RenderState& st, std::vector<uint32_t>* texts,
                   const std::vector<char>& shown);
    // Whether the first pass leaves out a shape that passed its culling: a point
    // too near the last point drawn (which it becomes otherwise), a shape below
    // half a pixel across. A point is thinned by the pixel it lies in, as lines
    // take their vertices: one just past the top or left edge keeps its place
    // among its neighbours when the view moves by whole pixels, so the points
    // thinned after it are those a whole render of the moved view thins.
    static bool LeftOut(const TKShape* s, RenderState& st, double left, double top, double pixel);
    // The shapes of [0, to) that may touch disjoint pieces of the client, listed
    // for each piece they may touch (the points all pass through the thinning)
    // for DrawPieces; nothing counts against the cap: the caller gives the range
    // the cached plan holds. One walk over the shapes serves all the pieces, as
    // most of a scroll's cost is reading the shapes that meet them; a scroll
    // lists them while its own walk has left them in the caches, and a line's
    // stroke is listed whole, so that drawing it reads nothing more. False when
    // it met a text.
    struct Stroke {
        double x1, y1, x2, y2; // a line's ends in client pixels
        TColor color;
        int width;
        uint32_t pos;
        bool line; // else the shape at pos draws itself
    };
    struct Pieces {
        std::vector<QRect> rects;
        // The culling blocks that may hold a shape in view, in order; all when null.
        const std::vector<uint32_t>* blocks = nullptr;
        // Per piece, in the shapes' order: the canvas's own lists, whose room
        // every scroll uses again.
        std::vector<std::vector<Stroke>>* strokes = nullptr;
        // The first piece listed: those before it are listed already.
        size_t from = 0;
    };
    // A line's stroke in pen colour `pen`, red when selected.
    static Stroke LineStroke(const TKLine* l, size_t pos, const TKPixelMap& map, TColor pen);
    std::vector<std::vector<Stroke>> strokeLists_; // what Pieces::strokes points to
    // What a scroll's own walk lists of the strips along the edges the move
    // uncovers: a stroke and, for a line, the client pixels (inclusive, held to
    // well outside the client) that the surface writes for it; l > r where they
    // are not bounded.
    struct NearStroke {
        Stroke e;
        int32_t l, t, r, b;
        bool Bounded() const { return l <= r; }
    };
    std::vector<NearStroke> nearStrokes_;
    bool ListPieces(Pieces& pieces, size_t to, const std::vector<char>& shown);
    // Positions [from, to) of one run whose shapes a walk reads, with what the
    // walk found of the run.
    struct Pick {
        size_t from, to;
        uint64_t mask;
    };
    // The runs of [0, end) a walk reads: of the blocks (those listed, or all),
    // those block(b, block) gives a mask, of their spans those test(span, mask
    // of its block) gives one, of those spans' runs those test(run, mask of its
    // span) gives one. Level by level, each level's boxes fetched together
    // before they are tested: the boxes a scroll enters lie far apart.
    template <class BlockTest, class BoxTest>
    void FindRuns(size_t end, const std::vector<uint32_t>* list, BlockTest block, BoxTest test,
                  std::vector<Pick>& picks) const;
    // Each piece's strokes, clipped to it.
    void DrawPieces(TKDrawSurface& surface, const Pieces& pieces);
    // The positions in [from, to) of the texts that would go to the text pass,
    // in draw order, until f returns false.
    template <class F>
    void ForEachTextIn(size_t from, size_t to, const std::vector<char>& shown, F f);
    bool RangeHasTexts(size_t from, size_t to, const std::vector<char>& shown);
    // The start of the top stretch that stays out of the cache: from the lowest
    // shape of a layer that is cleared and drawn again near the top, or the end.
    size_t TailStart() const;
    // A layer cleared and drawn again with few shapes: kept out of the cache.
    bool LayerRedrawnOnTop(int layer) const;
    static constexpr size_t kMaxTail = 256;
    static constexpr size_t kVolatileLayerShapes = 64;
    // The tail over the cache, with the pixels beneath kept to take it off again.
    void DrawTail(TKDrawSurface& surface, size_t from, const std::vector<char>& shown);
    // The client pixels that drawing the shapes of [from, to) may touch, with room
    // for pens, caps and dots; the whole client where that cannot be bounded.
    QRect PixelBox(size_t from, size_t to, const std::vector<char>& shown) const;
    void TakeTailOff();
    bool DrawOverCache();
    // A window moved by whole pixels since the cached plan was rendered: moves
    // the cached pixels with it and renders again only what a whole render would
    // draw differently there: the uncovered strips (lines and polylines that
    // cross an edge are drawn clipped to them), the grid's lines and labels, the
    // shapes drawn by the painter at the edges, and under the cap the shapes a
    // move lets in or pushes out. False when only a whole render gives the right
    // pixels; the caller then renders whole.
    bool ShiftCache();
    // The back buffer as a window of w x h on a new store, in its middle.
    void SizeStore(int w, int h);
    void ViewStore(int x, int y, int w, int h);
    // Moves the back buffer's pixels so that its new (x, y) is the old
    // (x + kx, y + ky); what comes in from outside is left undefined.
    void MovePixels(int kx, int ky);
    // The grid steps for the current window, capped; false when there is no grid.
    bool GridSteps(double& sx, double& sy) const;
    void DrawGridOn(TKDrawSurface& surface);
    // A removal at this position: the cache keeps what lies below it.
    void NoteRemovedAt(size_t pos);
    // Closes the holes from `from` on by moving the few shapes above them down.
    void CloseHolesFrom(size_t from, size_t removed);

    size_t basePos_ = 0;      // shapes_[0, basePos_) are in the cached plan
    RenderState baseState_;   // the drawing's state after them
    bool cacheValid_ = false; // more shapes may be drawn over the cache
    ViewKey cacheKey_{};
    bool tailDrawn_ = false;
    int tailX_ = 0, tailY_ = 0;
    QImage tailSave_; // the cached pixels under the tail
    // The back buffer's pixels and a margin around them, held by the buffer and
    // its copies too.
    std::shared_ptr<uchar[]> store_;
    int storeW_ = 0, storeH_ = 0;
    uchar* StoreAt(int x, int y) const { return store_.get() + (size_t(y) * storeW_ + x) * 4; }
    int viewX_ = 0, viewY_ = 0; // where the back buffer starts in the store
    QRect changed_;   // pixels of the buffer changed since TakeChangedPixels
    std::unordered_set<int> volatileLayers_; // layers cleared of shapes at least once

    TKMappedVector<TKShape*> shapes_; // draw order; nullptr where a shape was removed
    size_t live_ = 0;
    TKIdIndex ids_; // id -> position + 1 (0: none)
    std::unordered_set<int> dupIds_; // ids that more than one shape carries
    std::unordered_map<int, LayerShapes> layerShapes_;
    std::vector<Block> blocks_;
    // In large pages: a scroll reads a few boxes each from thousands of places.
    TKMappedVector<Run> runs_;  // index: position >> kRunShift
    TKMappedVector<Run> spans_; // index: position >> kSpanShift, boxed as runs are
    bool anyStale_ = false;

    std::vector<TKLayer*> layers_;
    std::unordered_map<int, TKLayer*> layerById_;
    std::unordered_map<QString, int> layerByName_;
};

template <class F>
inline void TCanvasModel::ForEachPosOfId(int id, F f) const {
    if (!dupIds_.empty() && dupIds_.count(id)) {
        for (size_t p = 0; p < shapes_.size(); ++p)
            if (shapes_[p] && shapes_[p]->Id == id) f(p);
        return;
    }
    const int p = PosOf(id);
    if (p >= 0) f(static_cast<size_t>(p));
}
