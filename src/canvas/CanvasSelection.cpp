// The selection: each shape's Selected flag (drawing, counting, moving, deleting)
// and SelectedIds, the order in which shapes were selected (only reported).
#include <algorithm>
#include <unordered_set>

#include "canvas/CanvasModel.h"

namespace {

template <class F>
bool AnyInside(const std::vector<TPointF>& poly, F&& pts) {
    return pts([&](double x, double y) { return TCanvasModel::PointInPolygon(x, y, poly); });
}

} // namespace

void TCanvasModel::ClearSelection() {
    for (TKShape* s : shapes_)
        if (s) s->Selected = false;
    SelectedIds.clear();
    // The marking changed without Dirty: it shows at the next render, which
    // must then be a whole one.
    cacheValid_ = false;
}

void TCanvasModel::ShapeSelect(int id, bool add) {
    if (!add) ClearSelection();
    if (TKShape* s = FindShape(id)) {
        s->Selected = true;
        SelectedIds.push_back(id);
    }
    Dirty = true;
}

void TCanvasModel::ShapeDeselect(int id) {
    if (TKShape* s = FindShape(id)) s->Selected = false;
    SelectedIds.erase(std::remove(SelectedIds.begin(), SelectedIds.end(), id), SelectedIds.end());
    Dirty = true;
}

void TCanvasModel::LayerSelectShapes(int layer, bool add) {
    if (!add) ClearSelection();
    for (uint32_t p : LayerPositions(layer)) {
        shapes_[p]->Selected = true;
        SelectedIds.push_back(shapes_[p]->Id);
    }
    Dirty = true;
}

void TCanvasModel::LayerDeselectShapes(int layer) {
    for (uint32_t p : LayerPositions(layer)) shapes_[p]->Selected = false;
    SelectedIds.erase(std::remove_if(SelectedIds.begin(), SelectedIds.end(),
                                     [&](int id) {
                                         const TKShape* s = FindShape(id);
                                         return s && s->Layer == layer;
                                     }),
                      SelectedIds.end());
    Dirty = true;
}

void TCanvasModel::CadSelectShapes() {
    for (TKShape* s : shapes_)
        if (s) {
            s->Selected = true;
            SelectedIds.push_back(s->Id);
        }
    Dirty = true;
}

void TCanvasModel::CadDeselectShapes() {
    ClearSelection();
    Dirty = true;
}

std::vector<uint32_t> TCanvasModel::PositionsOnLayers(const std::vector<int>& layers) {
    std::vector<uint32_t> pos;
    const std::unordered_set<int> uniq(layers.begin(), layers.end());
    for (int layer : uniq) {
        const std::vector<uint32_t> p = LayerPositions(layer);
        pos.insert(pos.end(), p.begin(), p.end());
    }
    std::sort(pos.begin(), pos.end());
    return pos;
}

void TCanvasModel::SelectShapesOnLayers(const std::vector<int>& layers) {
    ClearSelection();
    const std::vector<uint32_t> pos = PositionsOnLayers(layers);
    for (uint32_t p : pos) {
        shapes_[p]->Selected = true;
        SelectedIds.push_back(shapes_[p]->Id);
    }
    cacheValid_ = false;
    Invalidate();
}

bool TCanvasModel::PointInPolygon(double x, double y, const std::vector<TPointF>& polygon) {
    const size_t n = polygon.size();
    bool inside = false;
    if (n == 0) return false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = polygon[i].X, yi = polygon[i].Y, xj = polygon[j].X, yj = polygon[j].Y;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

void TCanvasModel::SelectShapesInPolygon(const std::vector<TPointF>& polygon, const std::vector<int>& layers) {
    ClearSelection();
    if (polygon.size() < 3 || layers.empty()) return;
    const std::vector<uint32_t> pos = PositionsOnLayers(layers);
    for (uint32_t p : pos) {
        TKShape* s = shapes_[p];
        bool in;
        if (const auto* l = dynamic_cast<const TKLine*>(s)) {
            in = PointInPolygon(l->X1, l->Y1, polygon) || PointInPolygon(l->X2, l->Y2, polygon);
        } else if (const auto* pl = dynamic_cast<const TKPolyline*>(s)) {
            in = std::any_of(pl->Vertices.begin(), pl->Vertices.end(),
                             [&](const TPointF& v) { return PointInPolygon(v.X, v.Y, polygon); });
        } else if (const auto* pt = dynamic_cast<const TKPoint*>(s)) {
            in = PointInPolygon(pt->X, pt->Y, polygon);
        } else {
            in = PointInPolygon((s->XMin + s->XMax) / 2, (s->YMin + s->YMax) / 2, polygon);
        }
        if (in) {
            s->Selected = true;
            SelectedIds.push_back(s->Id);
        }
    }
    cacheValid_ = false;
    Invalidate();
}

void TCanvasModel::SelectAllShapesInPolygon(const std::vector<TPointF>& polygon) {
    ClearSelection();
    if (polygon.size() < 3) return;
    const int sel = LayerFindByName(QStringLiteral("Tolvex_SelectPoly"));
    // Every point a shape is tested by lies within its extents, so whole runs of
    // shapes whose box misses the polygon's box are passed over.
    double px0 = polygon[0].X, px1 = px0, py0 = polygon[0].Y, py1 = py0;
    for (const TPointF& v : polygon) {
        px0 = std::min(px0, v.X);
        px1 = std::max(px1, v.X);
        py0 = std::min(py0, v.Y);
        py1 = std::max(py1, v.Y);
    }
    RefreshBlocks();
    for (size_t p = 0; p < shapes_.size(); ++p) {
        if ((p & ((size_t(1) << kBlockShift) - 1)) == 0) {
            const Block& k = blocks_[p >> kBlockShift];
            if (k.empty || (!k.unbounded && (k.x1 < px0 || k.x0 > px1 || k.y1 < py0 || k.y0 > py1))) {
                p += (size_t(1) << kBlockShift) - 1;
                continue;
            }
        }
        TKShape* s = shapes_[p];
        if (!s || s->Layer == sel) continue;
        bool in = false;
        if (const auto* pt = dynamic_cast<const TKPoint*>(s)) {
            in = PointInPolygon(pt->X, pt->Y, polygon);
        } else if (const auto* l = dynamic_cast<const TKLine*>(s)) {
            in = PointInPolygon(l->X1, l->Y1, polygon) || PointInPolygon(l->X2, l->Y2, polygon);
        } else if (const auto* pl = dynamic_cast<const TKPolyline*>(s)) {
            in = std::any_of(pl->Vertices.begin(), pl->Vertices.end(),
                             [&](const TPointF& v) { return PointInPolygon(v.X, v.Y, polygon); });
        } else if (const auto* r = dynamic_cast<const TKRectangle*>(s)) {
            in = PointInPolygon(r->X1, r->Y1, polygon) || PointInPolygon(r->X2, r->Y2, polygon) ||
                 PointInPolygon(r->X1, r->Y2, polygon) || PointInPolygon(r->X2, r->Y1, polygon) ||
                 PointInPolygon((r->X1 + r->X2) / 2, (r->Y1 + r->Y2) / 2, polygon);
        } else if (const auto* c = dynamic_cast<const TKCircle*>(s)) {
            in = PointInPolygon(c->CX, c->CY, polygon);
        } else if (const auto* e = dynamic_cast<const TKEllipse*>(s)) {
            in = PointInPolygon((e->X1 + e->X2) / 2, (e->Y1 + e->Y2) / 2, polygon);
        } else if (const auto* t = dynamic_cast<const TKText*>(s)) {
            in = PointInPolygon(t->X, t->Y, polygon);
        } else if (const auto* a = dynamic_cast<const TKArc*>(s)) {
            in = PointInPolygon(a->X1, a->Y1, polygon) || PointInPolygon(a->X2, a->Y2, polygon) ||
                 PointInPolygon(a->X3, a->Y3, polygon);
        }
        if (in) {
            s->Selected = true;
            SelectedIds.push_back(s->Id);
        }
    }
    cacheValid_ = false;
    Invalidate();
}

void TCanvasModel::ShapeSelectMoveDelta(double dx, double dy) {
    for (size_t p = 0; p < shapes_.size(); ++p) {
        TKShape* s = shapes_[p];
        if (s && s->Selected) {
            s->Translate(dx, dy);
            blocks_[p >> kBlockShift].stale = true;
            anyStale_ = true;
        }
    }
    Dirty = true;
}

int TCanvasModel::SelectedShapeCount() const {
    int n = 0;
    for (const TKShape* s : shapes_)
        if (s && s->Selected) ++n;
    return n;
}

std::optional<std::vector<int32_t>> TCanvasModel::GetShapeSelectNumbers() const {
    if (SelectedIds.empty()) return std::nullopt;
    return std::vector<int32_t>(SelectedIds.begin(), SelectedIds.end());
}

void TCanvasModel::DeleteFlaggedShapes() {
    for (size_t p = shapes_.size(); p-- > 0;) {
        TKShape* s = shapes_[p];
        if (s && s->Selected) {
            const int layer = s->Layer;
            RemoveAt(p, true);
            NoteLayerLeave(layer);
        }
    }
    SelectedIds.clear();
    Compact(false);
    Dirty = true;
}

void TCanvasModel::CadClearSelectedShapes() {
    DeleteFlaggedShapes();
    RepaintNow();
}

void TCanvasModel::DeleteSelectedShapes() {
    DeleteFlaggedShapes();
    Invalidate();
}

void TCanvasModel::ShapeSelectDelete() {
    if (live_ == 0) return;
    DeleteFlaggedShapes();
    Invalidate();
}

TPointPairVector TCanvasModel::GetLastPolylinePoints() const {
    const int route = LayerFindByName(QStringLiteral("Tolvex_Route"));
    const int sel = LayerFindByName(QStringLiteral("Tolvex_SelectPoly"));
    TPointPairVector out;
    for (size_t p = shapes_.size(); p-- > 0;) {
        const auto* pl = dynamic_cast<const TKPolyline*>(shapes_[p]);
        if (!pl || pl->PointCount() < 2) continue;
        const bool layerOk = (route < 0 && sel < 0) || (route >= 0 && pl->Layer == route) ||
                             (sel >= 0 && pl->Layer == sel);
        if (!layerOk) continue;
        for (const TPointF& v : pl->Vertices) out.emplace_back(v.X, v.Y);
        break;
    }
    return out;
}
