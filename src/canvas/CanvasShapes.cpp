// Creating shapes, their property accessors, removal, z-order, transforms and
// vertex edits.
#include <algorithm>
#include <unordered_set>

#include "canvas/CanvasModel.h"

// ---- Creation ----

TKLayer* TCanvasModel::LayerForNewShape(int& layer) {
    // layer is passed by reference, so the caller sees the Default id whenever the one it gave is
    // unknown.
    TKLayer* l = FindLayer(layer);
    if (!l) {
        // An unknown layer is not an error: the shape goes to Default, which is
        // made when missing and becomes the current layer.
        layer = LayerOpen(QStringLiteral("Default"));
        l = FindLayer(layer);
    }
    return l;
}

// Extents are computed from the fields the Draw method has set, before the id is handed out and
// the shape is indexed. The pen colour always comes from the layer; pen width, pen style and brush
// come from it only when their flag asks. Ids rise by one per shape, and CadClearShapes(-1)
// restarts them at 1.
int TCanvasModel::CreateCommon(TKShape* s, int layer, bool brush, bool penStyle, bool penWidth) {
    TKLayer* l = LayerForNewShape(layer);
    s->Layer = layer;
    s->UpdateExtents();
    s->Id = NextShapeId++;
    s->PenFg = l->PenFg;
    if (penWidth) s->PenWidth = l->PenWidth;
    if (penStyle) s->PenStyle = l->PenStyle;
    if (brush) {
        s->BrushFg = l->BrushFg;
        s->BrushStyle = l->BrushStyle;
    }
    AppendIndexed(s);
    ++ShapeCount;
    // A new shape softens Dirty instead of setting it.
    Dirty.Soften();
    return s->Id;
}

int TCanvasModel::DrawLine(double x1, double y1, double x2, double y2, int layer) {
    auto* s = new TKLine;
    s->X1 = x1;
    s->Y1 = y1;
    s->X2 = x2;
    s->Y2 = y2;
    // Lines take neither brush nor pen style from the layer; the pen-width flag is left to its
    // default.
    return CreateCommon(s, layer, false, false);
}

int TCanvasModel::DrawCircle(double cx, double cy, double radius, int layer) {
    auto* s = new TKCircle;
    s->CX = cx;
    s->CY = cy;
    s->Radius = radius;
    return CreateCommon(s, layer, true, false);
}

int TCanvasModel::DrawRectangle(double x1, double y1, double x2, double y2, int layer) {
    auto* s = new TKRectangle;
    s->X1 = x1;
    s->Y1 = y1;
    s->X2 = x2;
    s->Y2 = y2;
    return CreateCommon(s, layer, true, false);
}

int TCanvasModel::DrawPoint(double x, double y, int layer) {
    auto* s = new TKPoint;
    s->X = x;
    s->Y = y;
    return CreateCommon(s, layer, false, false);
}

int TCanvasModel::DrawTwoPointEllipse(double x1, double y1, double x2, double y2, int layer) {
    auto* s = new TKEllipse;
    s->X1 = x1;
    s->Y1 = y1;
    s->X2 = x2;
    s->Y2 = y2;
    return CreateCommon(s, layer, false, false);
}

int TCanvasModel::DrawThreePointArc(double x1, double y1, double x2, double y2, double x3, double y3, int layer) {
    auto* s = new TKArc;
    s->X1 = x1;
    s->Y1 = y1;
    s->X2 = x2;
    s->Y2 = y2;
    s->X3 = x3;
    s->Y3 = y3;
    return CreateCommon(s, layer, false, false);
}

// Caption and SetText both receive the text. Align and Justify copy the model's current TextAlign
// and TextJustify.
int TCanvasModel::TextAdd(int layer, const QString& text, double x, double y, int fontIndex) {
    auto* s = new TKText;
    s->X = x;
    s->Y = y;
    s->Caption = text;
    s->FontIndex = fontIndex;
    s->SetText(text);
    // The extents use the default height of 10, before a font entry may change it.
    CreateCommon(s, layer, false, false, false);
    s->Align = TextAlign;
    s->Justify = TextJustify;
    // An index outside the font table keeps the default font fields, but FontIndex still holds the
    // index given.
    if (fontIndex >= 0 && fontIndex < static_cast<int>(Fonts.size())) {
        const TKFont& f = Fonts[fontIndex];
        s->FontName = f.Name;
        s->Height = f.Size;
        s->Bold = f.Bold;
        s->Italic = f.Italic;
    }
    return s->Id;
}

int TCanvasModel::DrawPolyline(const TPointPairVector& vertices, int layer, bool closed) {
    // Fewer than two vertices creates nothing and returns -1. This is the only creator that asks
    // for brush, pen style and pen width.
    if (vertices.size() < 2) return -1;
    auto* s = new TKPolyline;
    s->Closed = closed;
    s->Type = closed ? stPolygon : stPolyline;
    s->Vertices.reserve(vertices.size());
    for (const auto& v : vertices) s->Vertices.push_back({v.first, v.second});
    return CreateCommon(s, layer, true, true);
}

// ---- Shape properties ----

short TCanvasModel::GetShapeType(int id) const {
    // Each getter returns a fixed default for an unknown id: type 0, layer -1, pen width 1, brush
    // colour 0xFFFFFF, and empty strings.
    const TKShape* s = FindShape(id);
    return s ? s->Type : 0;
}
int TCanvasModel::GetShapeOnLayer(int id) const {
    const TKShape* s = FindShape(id);
    return s ? s->Layer : -1;
}
bool TCanvasModel::GetShapeIsSelected(int id) const {
    const TKShape* s = FindShape(id);
    return s ? s->Selected : false;
}
int TCanvasModel::GetShapePenWidth(int id) const {
    const TKShape* s = FindShape(id);
    return s ? s->PenWidth : 1;
}
TColor TCanvasModel::GetShapePenFg(int id) const {
    const TKShape* s = FindShape(id);
    return s ? s->PenFg : 0;
}
int TCanvasModel::GetShapePenStyle(int id) const {
    const TKShape* s = FindShape(id);
    return s ? s->PenStyle : 0;
}
TColor TCanvasModel::GetShapeBrushFg(int id) const {
    const TKShape* s = FindShape(id);
    return s ? s->BrushFg : 0xFFFFFF;
}
int TCanvasModel::GetShapeBrushStyle(int id) const {
    const TKShape* s = FindShape(id);
    return s ? s->BrushStyle : 0;
}
int TCanvasModel::GetShapeBrushMode(int id) const {
    const TKShape* s = FindShape(id);
    return s ? s->BrushMode() : 0;
}
QString TCanvasModel::GetShapeText(int id) const {
    const TKShape* s = FindShape(id);
    return s ? s->Text() : QString();
}
QString TCanvasModel::GetShapeNotes(int id) const {
    const TKShape* s = FindShape(id);
    return s ? s->Notes() : QString();
}
int TCanvasModel::GetShapeZOrder(int id) const {
    const TKShape* s = FindShape(id);
    return s ? s->ZOrder() : 0;
}
int TCanvasModel::GetShapeTextAlign(int id) const {
    const TKShape* s = FindShape(id);
    // The class is judged by the Type code before the static_cast, so a shape's Type must agree
    // with its class.
    return s && s->Type == stText ? static_cast<const TKText*>(s)->Align : 0;
}
int TCanvasModel::GetShapeTextJustify(int id) const {
    const TKShape* s = FindShape(id);
    return s && s->Type == stText ? static_cast<const TKText*>(s)->Justify : 0;
}
int TCanvasModel::GetShapePointSize(int id) const {
    const TKShape* s = FindShape(id);
    return s && s->Type == stPoint ? static_cast<const TKPoint*>(s)->PointSize : 0;
}

void TCanvasModel::SetShapePenWidth(int id, int value) {
    if (TKShape* s = FindShape(id)) {
        s->PenWidth = value;
        ShapeChanged(id);
    }
}
// Unlike the other setters, this one clears the layer record's fgUniform whenever the new colour
// differs from the record's penFg. Nothing here sets it back.
void TCanvasModel::SetShapePenFg(int id, TColor value) {
    if (TKShape* s = FindShape(id)) {
        s->PenFg = value;
        auto it = layerShapes_.find(s->Layer);
        if (it != layerShapes_.end() && value != it->second.penFg) it->second.fgUniform = false;
        Dirty = true;
    }
}
void TCanvasModel::SetShapePenStyle(int id, int value) { SetShapeField(id, &TKShape::PenStyle, value); }
void TCanvasModel::SetShapeBrushFg(int id, TColor value) { SetShapeField(id, &TKShape::BrushFg, value); }
// Only the low byte is kept: 0x107 stores 7.
void TCanvasModel::SetShapeBrushStyle(int id, int value) { SetShapeField(id, &TKShape::BrushStyle, value & 0xFF); }
void TCanvasModel::SetShapeBrushMode(int id, int value) {
    if (TKShape* s = FindShape(id)) {
        s->SetBrushMode(value);
        Dirty = true;
    }
}
void TCanvasModel::SetShapeText(int id, const QString& value) {
    if (TKShape* s = FindShape(id)) {
        s->SetText(value);
        Dirty = true;
    }
}
void TCanvasModel::SetShapeNotes(int id, const QString& value) {
    if (TKShape* s = FindShape(id)) s->SetNotes(value);
}
void TCanvasModel::SetShapeZOrder(int id, int value) {
    if (TKShape* s = FindShape(id)) {
        s->SetZOrder(value);
        Dirty = true;
    }
}
void TCanvasModel::SetShapeTextAlign(int id, int value) {
    TKShape* s = FindShape(id);
    if (s && s->Type == stText) {
        static_cast<TKText*>(s)->Align = value;
        Dirty = true;
    }
}
void TCanvasModel::SetShapeTextJustify(int id, int value) {
    TKShape* s = FindShape(id);
    if (s && s->Type == stText) {
        static_cast<TKText*>(s)->Justify = value;
        Dirty = true;
    }
}
void TCanvasModel::SetShapePointSize(int id, int value) {
    TKShape* s = FindShape(id);
    if (s && s->Type == stPoint) {
        static_cast<TKPoint*>(s)->PointSize = value;
        Dirty = true;
    }
}

// ---- Removal ----

void TCanvasModel::RemoveFromSelection(const std::unordered_set<int>& ids) {
    if (SelectedIds.empty() || ids.empty()) return;
    SelectedIds.erase(std::remove_if(SelectedIds.begin(), SelectedIds.end(), [&](int id) { return ids.count(id); }),
                      SelectedIds.end());
}

// Layer -1 drops every shape and restarts ids at 1.
void TCanvasModel::CadClearShapes(int layer) {
    if (layer == -1) {
        DropAllShapes();
        NextShapeId = 1;
    } else {
        // Only the layer's own shapes are visited, and the few shapes above them
        // move down over the gap: clearing and redrawing a small layer near the
        // top (the vessel symbol, on every map tick) costs what it removes.
        const std::vector<uint32_t> pos = LayerPositions(layer);
        std::unordered_set<int> removed;
        // Ids are collected only when something is selected, because that is the only case where
        // the order needs pruning.
        if (!SelectedIds.empty()) removed.reserve(pos.size());
        for (uint32_t p : pos) {
            if (!SelectedIds.empty()) removed.insert(shapes_[p]->Id);
            RemoveAt(p, true);
        }
        layerShapes_.erase(layer);
        RemoveFromSelection(removed);
        // A layer that was empty leaves the plan as it was drawn: a save clears
        // two layers that are often empty, and a render of a large plan is dear.
        if (!pos.empty()) {
            volatileLayers_.insert(layer);
            CloseHolesFrom(pos.front(), pos.size());
            // A whole-list squeeze only where it is in proportion to what went.
            if (pos.size() * 8 >= live_) Compact(false);
            Dirty.Soften();
        }
    }
    // ShapeCount is set again from live_, whichever branch ran.
    ShapeCount = static_cast<int>(live_);
    RepaintNow();
}

void TCanvasModel::CadClearShapesByLayerName(const QString& name) {
    // The same exact comparison as LayerFindByName: names that differ only in
    // characters an 8-bit code page cannot hold stay apart.
    std::vector<int> ids;
    for (const TKLayer* l : layers_)
        if (l->Name == name) ids.push_back(l->Id);
    std::unordered_set<int> removed;
    // first tracks the lowest removed position, so closing the holes starts there.
    size_t first = shapes_.size();
    for (int layer : ids) {
        for (uint32_t p : LayerPositions(layer)) {
            removed.insert(shapes_[p]->Id);
            RemoveAt(p, true);
            first = std::min<size_t>(first, p);
        }
        layerShapes_.erase(layer);
        if (!removed.empty()) volatileLayers_.insert(layer);
    }
    RemoveFromSelection(removed);
    if (!removed.empty()) {
        CloseHolesFrom(first, removed.size());
        if (removed.size() * 8 >= live_) Compact(false);
    }
    // Dirty is softened and a repaint runs even when nothing matched the name.
    Dirty.Soften();
    RepaintNow();
}

void TCanvasModel::ShapeDelete(int id) {
    int pos = -1;
    // Every position holding this id is visited, and the last one visited is kept.
    ForEachPosOfId(id, [&](size_t p) { pos = static_cast<int>(p); }); // the top-most of equal ids
    if (pos >= 0) {
        const int layer = shapes_[pos]->Layer;
        RemoveAt(pos, true);
        NoteLayerLeave(layer);
        CloseHolesFrom(pos, 1);
    }
    // The id leaves the order even when no shape was found.
    SelectedIds.erase(std::remove(SelectedIds.begin(), SelectedIds.end(), id), SelectedIds.end());
    Compact(false);
    Dirty.Soften();
}

// ---- Layer and z-order ----

void TCanvasModel::ShapeToLayer(int id, int layer) {
    TKShape* s = FindShape(id);
    if (!s) return;
    const int old = s->Layer;
    // The old layer is left before the new one is joined. Nothing here checks that the target
    // layer exists.
    if (old != layer) {
        s->Layer = layer;
        NoteLayerLeave(old);
        NoteLayerJoin(s);
    }
    Dirty = true;
}

void TCanvasModel::ShapeToFront(int id) {
    const int pos = PosOf(id);
    // Nothing moves when the shape is unknown or already last, but Dirty is still set.
    if (pos >= 0 && static_cast<size_t>(pos) + 1 != shapes_.size()) {
        TKShape* s = shapes_[pos];
        shapes_[pos] = nullptr;
        shapes_.push_back(s);
        // The index stores the new size after the push, which is the new position plus one. An id
        // held by more than one shape is not updated in it.
        if (dupIds_.empty() || !dupIds_.count(id)) ids_.Set(id, static_cast<uint32_t>(shapes_.size()));
        GrowBlock(shapes_.size() - 1, s);
        Compact(false);
    }
    Dirty = true;
}

void TCanvasModel::ShapeToBack(int id) {
    const int pos = PosOf(id);
    // The whole list is rebuilt with the shape first and every hole dropped, and the index is
    // rebuilt to match. A shape already at position 0 is left where it is.
    if (pos > 0) {
        TKMappedVector<TKShape*> order;
        order.reserve(live_ + live_ / 8);
        order.push_back(shapes_[pos]);
        for (size_t p = 0; p < shapes_.size(); ++p)
            if (shapes_[p] && p != static_cast<size_t>(pos)) order.push_back(shapes_[p]);
        shapes_.swap(order);
        RebuildIndex();
    }
    Dirty = true;
}

void TCanvasModel::ShapeZOrderJump(int id, int step) {
    // Only the sign of step counts: any positive step goes all the way to the front, and zero does
    // nothing.
    if (step > 0)
        ShapeToFront(id);
    else if (step < 0)
        ShapeToBack(id);
}

// ---- Transforms ----

void TCanvasModel::ShapeTranslate(int id, double dx, double dy) {
    if (TKShape* s = FindShape(id)) {
        s->Translate(dx, dy);
        ShapeChanged(id);
    }
}

void TCanvasModel::ShapeScale(int id, double cx, double cy, double sx, double sy) {
    if (TKShape* s = FindShape(id)) {
        s->Scale(sx, sy, cx, cy);
        ShapeChanged(id);
    }
}

void TCanvasModel::ShapeRotate(int id, double degrees, double cx, double cy) {
    if (TKShape* s = FindShape(id)) {
        s->Rotate(degrees, cx, cy);
        ShapeChanged(id);
    }
}

void TCanvasModel::ShapeReflect(int id, int axis, double cx, double cy) {
    if (TKShape* s = FindShape(id)) {
        // Axis 0 mirrors x about cx and axis 1 mirrors y about cy. Any other axis scales by 1 on
        // both, but ShapeChanged is still called.
        s->Scale(axis == 0 ? -1.0 : 1.0, axis == 1 ? -1.0 : 1.0, cx, cy);
        ShapeChanged(id);
    }
}

// ---- Vertices ----

double TCanvasModel::ShapePointGetX(int id, int index) const {
    // Vertex access works only on polylines; any other shape, or an unknown id, reads 0.0.
    const auto* p = dynamic_cast<const TKPolyline*>(FindShape(id));
    return p ? p->GetPointX(index) : 0.0;
}

double TCanvasModel::ShapePointGetY(int id, int index) const {
    const auto* p = dynamic_cast<const TKPolyline*>(FindShape(id));
    return p ? p->GetPointY(index) : 0.0;
}

void TCanvasModel::ShapePointSet(int id, int index, double x, double y) {
    if (auto* p = dynamic_cast<TKPolyline*>(FindShape(id))) {
        p->SetPoint(index, x, y);
        ShapeChanged(id);
    }
}

void TCanvasModel::ShapePointInsert(int id, int index, double x, double y) {
    auto* p = dynamic_cast<TKPolyline*>(FindShape(id));
    // index may equal the point count, which appends. Example: with three points, index 3 adds a
    // fourth at the end.
    if (!p || index < 0 || index > p->PointCount()) return;
    p->Vertices.insert(p->Vertices.begin() + index, TPointF{x, y});
    p->UpdateExtents();
    ShapeChanged(id);
}

void TCanvasModel::ShapePointDelete(int id, int index) {
    auto* p = dynamic_cast<TKPolyline*>(FindShape(id));
    // Nothing stops a delete from leaving a polyline with fewer than two points.
    if (!p || index < 0 || index >= p->PointCount()) return;
    p->Vertices.erase(p->Vertices.begin() + index);
    p->UpdateExtents();
    ShapeChanged(id);
}

int TCanvasModel::ShapePointCount(int id) const {
    const auto* p = dynamic_cast<const TKPolyline*>(FindShape(id));
    return p ? p->PointCount() : 0;
}
