// The selection: each shape's Selected flag (drawing, counting, moving, deleting)
// and SelectedIds, the order in which shapes were selected (only reported).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <typeinfo>
#include <unordered_set>

#include "canvas/CanvasModel.h"

// Clears every Selected flag and the selection order together, so the two start equal again. Null
// slots in shapes_, such as the one ShapeToFront leaves at a shape's old position, are skipped.
void TCanvasModel::ClearSelection() {
    for (TKShape* s : shapes_)
        if (s) s->Selected = false;
    SelectedIds.clear();
    // The marking changed without Dirty: it shows at the next render, which
    // must then be a whole one.
    cacheValid_ = false;
}

// Without add, the old selection is dropped first. An unknown id still clears it and sets Dirty. A
// found id is appended without looking for an earlier entry of the same id.
void TCanvasModel::ShapeSelect(int id, bool add) {
    if (!add) ClearSelection();
    if (TKShape* s = FindShape(id)) {
        s->Selected = true;
        SelectedIds.push_back(id);
    }
    Dirty = true;
}

// Erase-remove drops every entry of id from the order, even when no shape with that id exists any
// more.
void TCanvasModel::ShapeDeselect(int id) {
    if (TKShape* s = FindShape(id)) s->Selected = false;
    SelectedIds.erase(std::remove(SelectedIds.begin(), SelectedIds.end(), id), SelectedIds.end());
    Dirty = true;
}

// LayerPositions gives indices into shapes_, and each one is dereferenced without a null test, so
// these positions must hold live shapes. The ids are appended in the order LayerPositions returns
// them.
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
    // Each remaining id is matched by its shape's current layer. An id whose shape can no longer
    // be found is kept.
    SelectedIds.erase(std::remove_if(SelectedIds.begin(), SelectedIds.end(),
                                     [&](int id) {
                                         const TKShape* s = FindShape(id);
                                         return s && s->Layer == layer;
                                     }),
                      SelectedIds.end());
    Dirty = true;
}

// Nothing is cleared first, so shapes that were already selected are appended to the order a
// second time.
void TCanvasModel::CadSelectShapes() {
    for (TKShape* s : shapes_)
        if (s) {
            s->Selected = true;
            SelectedIds.push_back(s->Id);
        }
    Dirty = true;
}

// The same as ClearSelection, but it also sets Dirty.
void TCanvasModel::CadDeselectShapes() {
    ClearSelection();
    Dirty = true;
}

// The set drops repeated layers so none is gathered twice. Its iteration order is unspecified, so
// the sort puts the result in ascending position order. Example: layers {2, 2, 5}, with layer 2 at
// {7, 1} and layer 5 at {4}, gives {1, 4, 7}.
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

// The selection is replaced. Shapes are marked in ascending position, and since ShapeToFront
// appends to the end, that runs from back to front.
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

// Even-odd ray cast: each edge whose ends lie on opposite sides of the horizontal line through y,
// and which crosses that line to the right of x, flips the result. The side test is strict on one
// end, so a horizontal edge never reaches the division and yj - yi is never zero there. Example:
// square (0,0),(2,0),(2,2),(0,2) and point (1,1): only the edge at x = 2 crosses to the right, so
// the point is inside.
bool TCanvasModel::PointInPolygon(double x, double y, const std::vector<TPointF>& polygon) {
    const size_t n = polygon.size();
    bool inside = false;
    if (n == 0) return false;
    // j trails i, so the first edge runs from the last vertex back to the first and closes the
    // ring.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = polygon[i].X, yi = polygon[i].Y, xj = polygon[j].X, yj = polygon[j].Y;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

namespace {

// A selection polygon with its box. A point outside the box is outside (the even-
// odd count of a closed ring is even there), so most points of a large drawing
// are settled without walking the edges. A vertex that is not finite drops its
// two edges, and what is left is not bounded by the other vertices: no box then.
struct PolygonProbe {
    // The box starts inverted at plus and minus HUGE_VAL, so the first vertex sets it. An empty
    // polygon keeps it inverted, and operator() then rejects every point.
    explicit PolygonProbe(const std::vector<TPointF>& p) : poly(p) {
        for (const TPointF& v : p) {
            if (!std::isfinite(v.X) || !std::isfinite(v.Y)) {
                x0 = y0 = -HUGE_VAL;
                x1 = y1 = HUGE_VAL;
                return;
            }
            x0 = std::min(x0, v.X);
            x1 = std::max(x1, v.X);
            y0 = std::min(y0, v.Y);
            y1 = std::max(y1, v.Y);
        }
    }
    // The box test runs first because it is cheap. A NaN coordinate fails every comparison, so
    // such a point is rejected before the edge walk.
    bool operator()(double x, double y) const {
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && TCanvasModel::PointInPolygon(x, y, poly);
    }
    // A reference, not a copy: a probe must not outlive the vector it was built from. Callers
    // build it on the stack for a single selection call.
    const std::vector<TPointF>& poly;
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
};

// Layer ids as a set that answers in constant time for the usual small range.
class LayerSet {
public:
    // A span below 2^20 gets a byte per layer id, and a wider span uses the hash set. The
    // differences are taken in int64_t so hi - lo cannot overflow. Example: layers {3, 7} give lo_
    // 3 and five bytes, with bytes 0 and 4 set. INT_MIN and INT_MAX together go to the sparse set.
    explicit LayerSet(const std::vector<int>& layers) {
        if (layers.empty()) return;
        lo_ = *std::min_element(layers.begin(), layers.end());
        const int hi = *std::max_element(layers.begin(), layers.end());
        if (int64_t(hi) - lo_ < (1 << 20)) {
            dense_.assign(size_t(int64_t(hi) - lo_ + 1), 0);
            for (int l : layers) dense_[size_t(int64_t(l) - lo_)] = 1;
        } else {
            sparse_.insert(layers.begin(), layers.end());
        }
    }
    // An empty dense_ means either no layers or the sparse form. With no layers sparse_ is empty
    // too, so every layer is absent. An id below lo_ gives a negative k and is rejected.
    bool Has(int layer) const {
        if (!dense_.empty()) {
            const int64_t k = int64_t(layer) - lo_;
            return k >= 0 && k < int64_t(dense_.size()) && dense_[size_t(k)];
        }
        return sparse_.count(layer) != 0;
    }

private:
    // lo_ is only read while dense_ is in use.
    int lo_ = 0;
    std::vector<char> dense_;
    std::unordered_set<int> sparse_;
};

// Points, lines and polylines are taken by any of their vertices in both polygon
// selections. False for the other classes, whose rule differs between the two.
// Every shape class is final, so its exact type decides.
bool VertexHit(const PolygonProbe& in, const TKShape* s, const std::type_info& t, bool& hit) {
    // The return value says whether this class was handled, and hit is written only then. The
    // caller passes typeid(*s) in, so the type is found once per shape.
    if (t == typeid(TKPoint)) {
        const auto* pt = static_cast<const TKPoint*>(s);
        hit = in(pt->X, pt->Y);
    } else if (t == typeid(TKLine)) {
        const auto* l = static_cast<const TKLine*>(s);
        hit = in(l->X1, l->Y1) || in(l->X2, l->Y2);
    } else if (t == typeid(TKPolyline)) {
        const auto* pl = static_cast<const TKPolyline*>(s);
        hit = std::any_of(pl->Vertices.begin(), pl->Vertices.end(), [&](const TPointF& v) { return in(v.X, v.Y); });
    } else {
        return false;
    }
    return true;
}

} // namespace

// shapes_ is split into runs of 2^kBlockShift positions, each with a Block that holds an empty
// flag, an unboxed flag and a box. RefreshBlocks runs first, so boxes left stale by
// ShapeSelectMoveDelta are brought up to date before they are trusted. A block is skipped only
// when it is empty, or when it has a box that lies wholly outside the one asked for. With an
// infinite probe box nothing is skipped.
template <class F>
void TCanvasModel::ForEachShapeInBox(double x0, double y0, double x1, double y1, F f) {
    // Every point a shape is tested by lies within its extents (a text's anchor
    // and an ellipse's centre too, though their pick areas reach further), so
    // whole runs of shapes whose box misses the polygon's box are passed over.
    RefreshBlocks();
    const size_t run = size_t(1) << kBlockShift;
    for (size_t b = 0; b < blocks_.size(); ++b) {
        const Block& k = blocks_[b];
        if (k.empty || (!k.unboxed && (k.x1 < x0 || k.x0 > x1 || k.y1 < y0 || k.y0 > y1))) continue;
        // The last run may be short: it stops at the end of shapes_.
        const size_t hi = std::min(shapes_.size(), (b + 1) * run);
        for (size_t p = b * run; p < hi; ++p)
            if (TKShape* s = shapes_[p]) f(s);
    }
}

// With fewer than three vertices, or with no layers, the selection stays empty. ClearSelection has
// already dropped the cache, but no Invalidate follows.
void TCanvasModel::SelectShapesInPolygon(const std::vector<TPointF>& polygon, const std::vector<int>& layers) {
    ClearSelection();
    if (polygon.size() < 3 || layers.empty()) return;
    const PolygonProbe in(polygon);
    const LayerSet wanted(layers);
    ForEachShapeInBox(in.x0, in.y0, in.x1, in.y1, [&](TKShape* s) {
        if (!wanted.Has(s->Layer)) return;
        bool hit;
        const std::type_info& t = typeid(*s);
        // A shape of any other class is taken when the centre of its extents lies inside the
        // polygon.
        if (!VertexHit(in, s, t, hit)) hit = in((s->XMin + s->XMax) / 2, (s->YMin + s->YMax) / 2);
        if (hit) {
            s->Selected = true;
            SelectedIds.push_back(s->Id);
        }
    });
    cacheValid_ = false;
    Invalidate();
}

// Every layer counts except the one LayerFindByName returns for the select-polygon name. A shape
// of a class not listed below stays unselected.
void TCanvasModel::SelectAllShapesInPolygon(const std::vector<TPointF>& polygon) {
    ClearSelection();
    if (polygon.size() < 3) return;
    const int sel = LayerFindByName(QStringLiteral("Tolvex_SelectPoly"));
    const PolygonProbe in(polygon);
    ForEachShapeInBox(in.x0, in.y0, in.x1, in.y1, [&](TKShape* s) {
        if (s->Layer == sel) return;
        bool hit = false;
        const std::type_info& t = typeid(*s);
        if (VertexHit(in, s, t, hit)) {
            // decided by a vertex
        } else if (t == typeid(TKRectangle)) {
            const auto* r = static_cast<const TKRectangle*>(s);
            // A rectangle is taken by any of its four corners or by its centre.
            hit = in(r->X1, r->Y1) || in(r->X2, r->Y2) || in(r->X1, r->Y2) || in(r->X2, r->Y1) ||
                  in((r->X1 + r->X2) / 2, (r->Y1 + r->Y2) / 2);
        } else if (t == typeid(TKCircle)) {
            const auto* c = static_cast<const TKCircle*>(s);
            hit = in(c->CX, c->CY);
        } else if (t == typeid(TKEllipse)) {
            const auto* e = static_cast<const TKEllipse*>(s);
            hit = in((e->X1 + e->X2) / 2, (e->Y1 + e->Y2) / 2);
        } else if (t == typeid(TKText)) {
            const auto* tx = static_cast<const TKText*>(s);
            hit = in(tx->X, tx->Y);
        } else if (t == typeid(TKArc)) {
            const auto* a = static_cast<const TKArc*>(s);
            hit = in(a->X1, a->Y1) || in(a->X2, a->Y2) || in(a->X3, a->Y3);
        }
        if (hit) {
            s->Selected = true;
            SelectedIds.push_back(s->Id);
        }
    });
    cacheValid_ = false;
    Invalidate();
}

// Moves go by the Selected flags, not by SelectedIds. The block holding position p is marked
// stale, so its box is rebuilt the next time RefreshBlocks runs, and anyStale_ records that at
// least one block needs this.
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

// Counts the flags, so the result can differ from the size of SelectedIds.
int TCanvasModel::SelectedShapeCount() const {
    int n = 0;
    for (const TKShape* s : shapes_)
        if (s && s->Selected) ++n;
    return n;
}

// An empty order gives nullopt, not an empty vector.
std::optional<std::vector<int32_t>> TCanvasModel::GetShapeSelectNumbers() const {
    if (SelectedIds.empty()) return std::nullopt;
    return std::vector<int32_t>(SelectedIds.begin(), SelectedIds.end());
}

// The walk goes from the top down, so whatever RemoveAt does at p leaves the positions still to be
// visited alone. The whole order is then emptied and the list compacted once, at the end.
void TCanvasModel::DeleteFlaggedShapes() {
    for (size_t p = shapes_.size(); p-- > 0;) {
        TKShape* s = shapes_[p];
        if (s && s->Selected) {
            // The layer is read before RemoveAt, because the shape may not be reachable after it.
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
    // Deletes the flagged shapes, then repaints at once instead of waiting for an Invalidate.
    DeleteFlaggedShapes();
    RepaintNow();
}

void TCanvasModel::DeleteSelectedShapes() {
    DeleteFlaggedShapes();
    Invalidate();
}

void TCanvasModel::ShapeSelectDelete() {
    // With no live shapes, this returns before deleting, compacting or invalidating.
    if (live_ == 0) return;
    DeleteFlaggedShapes();
    Invalidate();
}

// Takes the vertices of the top-most polyline with at least two points that lies on the route
// layer or the select-polygon layer. When neither layer exists, any polyline qualifies. If none
// matches, the result is empty.
TPointPairVector TCanvasModel::GetLastPolylinePoints() const {
    const int route = LayerFindByName(QStringLiteral("Tolvex_Route"));
    const int sel = LayerFindByName(QStringLiteral("Tolvex_SelectPoly"));
    TPointPairVector out;
    for (size_t p = shapes_.size(); p-- > 0;) {
        // dynamic_cast yields null for both null slots and shapes of other classes, so the next
        // test skips both.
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
