// Construction, the index of the draw order, layers, fonts and the hit test.
#include "canvas/CanvasModel.h"

#include <typeinfo>

#include <algorithm>
#include <cmath>

#include "platform/Formats.h"
#include "platform/Prompt.h"

// Index 0 of Fonts is a default TKFont, so the first FontOpen returns index 1; opening "Default"
// also makes it CurrentLayer.
TCanvasModel::TCanvasModel() {
    Fonts.push_back(TKFont{});
    LayerOpen(QStringLiteral("Default"));
}

// The model owns every shape, block, layer and the polyline in progress; slots emptied by RemoveAt
// hold null, which delete passes over.
TCanvasModel::~TCanvasModel() {
    for (TKShape* s : shapes_) delete s;
    for (TKBlock* b : Blocks) delete b;
    for (TKLayer* l : layers_) delete l;
    delete PolylineInProgress;
}

// ---- Index of the draw order ----

int TCanvasModel::PosOf(int id) const {
    // An id carried by more than one shape is found by a scan, which answers the first position in
    // draw order; any other id is looked up in ids_.
    if (!dupIds_.empty() && dupIds_.count(id)) {
        for (size_t p = 0; p < shapes_.size(); ++p)
            if (shapes_[p] && shapes_[p]->Id == id) return static_cast<int>(p);
        return -1;
    }
    // ids_ holds position + 1, so an absent id reads 0 and comes back as -1.
    return static_cast<int>(ids_.Get(id)) - 1;
}

// The first shape with an id keeps the entry; a second one at another position only marks the id
// as duplicate. Setting the same position again is a no-op.
void TCanvasModel::IndexId(int id, size_t pos) {
    const uint32_t now = ids_.Get(id);
    if (now != 0 && now != pos + 1)
        dupIds_.insert(id); // a second shape with this id: found by a scan from now on
    else
        ids_.Set(id, static_cast<uint32_t>(pos + 1));
}

void TCanvasModel::UnindexId(int id, size_t) {
    uint32_t value = 0;
    // RemoveAt nulls the slot before calling this, so the scan sees only the survivors. Example:
    // id at positions 3 and 7, 3 removed: the scan finds 7, count is 1, the id leaves dupIds_ and
    // the entry becomes 8.
    if (!dupIds_.empty() && dupIds_.count(id)) {
        // The entry is already empty: count the shapes that still carry the id.
        int count = 0;
        for (size_t p = 0; p < shapes_.size(); ++p)
            if (shapes_[p] && shapes_[p]->Id == id && count++ == 0) value = static_cast<uint32_t>(p + 1);
        if (count <= 1) dupIds_.erase(id);
    }
    ids_.Set(id, value);
}

// Appends at the end of the draw order and returns that position; the id index, the layer's id
// list and the bounds of the block, run and span under the position are all brought up to date.
size_t TCanvasModel::AppendIndexed(TKShape* s) {
    const size_t pos = shapes_.size();
    shapes_.push_back(s);
    ++live_;
    IndexId(s->Id, pos);
    NoteLayerJoin(s);
    GrowBlock(pos, s);
    return pos;
}

// The first shape of a layer sets its reference pen; later ones can only clear the uniform flags.
// SetLayerPenFields is what sets them back.
void TCanvasModel::NoteLayerJoin(TKShape* s) {
    LayerShapes& ls = layerShapes_[s->Layer];
    ls.ids.push_back(s->Id);
    ++ls.live;
    if (!ls.penKnown) {
        ls.penKnown = true;
        ls.fgUniform = ls.widthUniform = true;
        ls.penFg = s->PenFg;
        ls.penWidth = s->PenWidth;
    } else {
        if (s->PenFg != ls.penFg) ls.fgUniform = false;
        if (s->PenWidth != ls.penWidth) ls.widthUniform = false;
    }
}

// The id list is not trimmed per removal; once it holds more than twice the live count plus 64 it
// is rebuilt. Example: live 100 and 265 ids squeezes, 264 does not.
void TCanvasModel::NoteLayerLeave(int layer) {
    auto it = layerShapes_.find(layer);
    if (it == layerShapes_.end()) return;
    LayerShapes& ls = it->second;
    if (ls.live > 0) --ls.live;
    if (ls.live == 0) {
        layerShapes_.erase(it);
    } else if (ls.ids.size() > 2 * ls.live + 64) {
        LayerPositions(layer); // squeezes out the ids that left
    }
}

// Positions come back sorted in draw order with no repeats.
std::vector<uint32_t> TCanvasModel::LayerPositions(int layer) {
    std::vector<uint32_t> pos;
    ForEachOnLayer(layer, [](TKShape*, size_t) {}, &pos);
    return pos;
}

template <class F>
void TCanvasModel::ForEachOnLayer(int layer, F visit, std::vector<uint32_t>* positions) {
    auto it = layerShapes_.find(layer);
    if (it == layerShapes_.end()) return;
    LayerShapes& ls = it->second;
    std::vector<uint32_t> pos;
    if (dupIds_.empty()) {
        // A layer of a few hundred thousand shapes among a million: the shapes lie
        // apart on the heap, so the next ones are fetched while one is looked at,
        // and each is looked at once. The layer's ids join at the end and so are
        // in draw order as a rule: then the ids kept are the list itself,
        // squeezed in place, and no position list is made unless asked for.
        constexpr size_t kAhead = 16;
        const size_t n = ls.ids.size();
        if (positions) pos.reserve(ls.live);
        size_t kept = 0;
        int last = -1;
        bool inOrder = true;
        // PosOf is asked for the id kAhead places ahead, so the prefetch lands before that shape
        // is visited.
        for (size_t i = 0; i < n; ++i) {
            if (i + kAhead < n) {
                const int ahead = PosOf(ls.ids[i + kAhead]);
                if (ahead >= 0) __builtin_prefetch(shapes_[ahead]);
            }
            const int32_t id = ls.ids[i];
            const int p = PosOf(id);
            if (p < 0 || shapes_[p]->Layer != layer) continue;
            visit(shapes_[p], size_t(p));
            // Equal positions count as out of order, so an id listed twice also sends the list to
            // the sort below.
            if (p <= last) inOrder = false;
            last = p;
            // Positions are gathered only while the order holds; once it breaks they are rebuilt
            // from the kept ids.
            if (positions && inOrder) pos.push_back(static_cast<uint32_t>(p));
            ls.ids[kept++] = id;
        }
        ls.ids.resize(kept);
        if (inOrder) {
            ls.live = kept;
            if (kept == 0) layerShapes_.erase(it);
            if (positions) positions->swap(pos);
            return;
        }
        pos.clear();
        pos.reserve(kept);
        for (int32_t id : ls.ids) pos.push_back(static_cast<uint32_t>(PosOf(id)));
    } else {
        pos.reserve(ls.live);
        for (int32_t id : ls.ids)
            ForEachPosOfId(id, [&](size_t p) {
                if (shapes_[p]->Layer == layer) {
                    visit(shapes_[p], p);
                    pos.push_back(static_cast<uint32_t>(p));
                }
            });
    }
    // The list is rewritten in draw order, so the next call can take the in-order path.
    std::sort(pos.begin(), pos.end());
    pos.erase(std::unique(pos.begin(), pos.end()), pos.end());
    ls.ids.clear();
    ls.ids.reserve(pos.size());
    for (uint32_t p : pos) ls.ids.push_back(shapes_[p]->Id);
    ls.live = pos.size();
    // Erasing the entry invalidates iterators into layerShapes_; SetLayerPenFields looks the layer
    // up again after its walk for that reason.
    if (pos.empty()) layerShapes_.erase(it);
    if (positions) positions->swap(pos);
}

// Leaves a null hole for CloseHolesFrom or Compact to remove, and leaves the layer's id list
// alone: ForEachOnLayer drops the stale id later. With destroy false the caller keeps the shape.
void TCanvasModel::RemoveAt(size_t pos, bool destroy) {
    TKShape* s = shapes_[pos];
    if (!s) return;
    shapes_[pos] = nullptr;
    --live_;
    UnindexId(s->Id, pos);
    NoteRemovedAt(pos);
    if (destroy) delete s;
}

// Shapes below basePos_ are in the cached plan. In a capped render only those up to stopPos were
// drawn, so only their removal forces a full redraw.
void TCanvasModel::NoteRemovedAt(size_t pos) {
    // Past the point where the cap stopped the render a shape was never drawn.
    if (pos < basePos_ && !(baseState_.capped && pos > baseState_.stopPos))
        Dirty = true; // the cached plan holds it
    else
        Dirty.Soften();
}

// Closes holes only when the tail from `from` is short beside the removals: at most 4 × removed +
// 64 slots. Example: 10 removed allows a tail of 104.
void TCanvasModel::CloseHolesFrom(size_t from, size_t removed) {
    const size_t n = shapes_.size();
    if (from >= n || n - from > 4 * removed + 64) return;
    size_t w = from;
    for (size_t r = from; r < n; ++r) {
        TKShape* s = shapes_[r];
        if (!s) continue;
        if (r != w) {
            shapes_[w] = s;
            // Duplicate ids are found by scanning, so their entries are left as they are.
            if (dupIds_.empty() || !dupIds_.count(s->Id)) ids_.Set(s->Id, static_cast<uint32_t>(w + 1));
        }
        ++w;
    }
    shapes_.resize(w);
    if (w < basePos_) basePos_ = w;
    SizeBlocks(w);
    // Every block from `from` on now holds other shapes than its bounds describe, so all of them
    // are rebuilt on the next RefreshBlocks.
    for (size_t b = from >> kBlockShift; b < blocks_.size(); ++b) blocks_[b].stale = true;
    if (from >> kBlockShift < blocks_.size()) anyStale_ = true;
}

void TCanvasModel::Compact(bool force) {
    const size_t holes = shapes_.size() - live_;
    if (holes == 0) return;
    // Without force it waits for holes to exceed 4096 and half the live count. Example: 20000 live
    // shapes compact after 10000 holes.
    if (!force && holes <= std::max<size_t>(4096, live_ / 2)) return;
    TKMappedVector<TKShape*> kept;
    kept.reserve(live_ + live_ / 8);
    size_t base = 0, stop = 0;
    for (size_t p = 0; p < shapes_.size(); ++p)
        if (TKShape* s = shapes_[p]) {
            // basePos_ and stopPos become the number of surviving shapes before them, so they
            // point past the same shapes in the packed order.
            if (p < basePos_) ++base;
            if (p < baseState_.stopPos) ++stop;
            kept.push_back(s);
        }
    basePos_ = base; // the same shapes stay in the cached plan
    baseState_.stopPos = stop;
    shapes_.swap(kept);
    RebuildIndex();
}

// Rebuilds the id index and every block, run and span from the packed positions; any stale marks
// go with them.
void TCanvasModel::RebuildIndex() {
    // Made afresh, so that every page of ids takes a base near its new positions.
    ids_.Clear();
    for (size_t p = 0; p < shapes_.size(); ++p)
        if (TKShape* s = shapes_[p]) ids_.Set(s->Id, static_cast<uint32_t>(p + 1));
    blocks_.clear();
    runs_.clear();
    spans_.clear();
    SizeBlocks(shapes_.size());
    for (size_t p = 0; p < shapes_.size(); ++p)
        if (shapes_[p]) GrowBlock(p, shapes_[p]);
    anyStale_ = false;
}

// Each level gets ceil(n / 2^shift) entries: a partly filled last block, run or span still has its
// entry.
void TCanvasModel::SizeBlocks(size_t n) {
    blocks_.resize((n + (size_t(1) << kBlockShift) - 1) >> kBlockShift);
    runs_.resize((n + (size_t(1) << kRunShift) - 1) >> kRunShift);
    spans_.resize((n + (size_t(1) << kSpanShift) - 1) >> kSpanShift);
}

// Runs and spans are finer levels inside a block: 2^(kBlockShift − shift) of them per block, which
// needs kRunShift and kSpanShift no larger than kBlockShift.
void TCanvasModel::ClearBlock(size_t b) {
    blocks_[b] = Block{};
    auto clear = [b](TKMappedVector<Run>& level, int shift) {
        const size_t per = size_t(1) << (kBlockShift - shift);
        for (size_t r = b * per; r < std::min(level.size(), (b + 1) * per); ++r) level[r] = Run{};
    };
    clear(runs_, kRunShift);
    clear(spans_, kSpanShift);
}

namespace {

// Room for entry i, the room grown by half at a time.
template <class T>
void Reach(TKMappedVector<T>& v, size_t i) {
    if (i < v.size()) return;
    // Example: with capacity 100, entry 100 reserves 150, so appending one shape after another
    // does not reallocate each time.
    if (i >= v.capacity()) v.reserve(std::max(i + 1, v.capacity() + v.capacity() / 2));
    v.resize(i + 1);
}

// The float at or below v, and at or above it.
float FloatDown(double v) {
    // A cast to float may round either way; stepping one float outward keeps the float box around
    // the double extents.
    const float f = static_cast<float>(v);
    return f > v ? std::nextafter(f, -INFINITY) : f;
}
float FloatUp(double v) {
    const float f = static_cast<float>(v);
    return f < v ? std::nextafter(f, INFINITY) : f;
}

} // namespace

void TCanvasModel::WidenReach(Run& q, int reach) {
    // Reach only grows; it falls only when ClearBlock resets the run.
    if (reach > q.reach) q.reach = static_cast<int16_t>(reach);
}

// The block keeps a double box, its runs and spans float boxes rounded outward. A box never
// shrinks here: RefreshBlocks rebuilds it after a change.
void TCanvasModel::GrowBlock(size_t pos, const TKShape* s) {
    const size_t b = pos >> kBlockShift, r = pos >> kRunShift, h = pos >> kSpanShift;
    if (b >= blocks_.size()) blocks_.resize(b + 1);
    Reach(runs_, r);
    Reach(spans_, h);
    Block& k = blocks_[b];
    Run& q = runs_[r];
    Run& span = spans_[h];
    // Pen widths below 3 count as 3, the same floor the hit test uses for its tolerance.
    k.maxPen = std::max(k.maxPen, double(std::max(s->PenWidth, 3)));
    const int reach = PenReach(s);
    WidenReach(q, reach);
    WidenReach(span, reach);
    // typeid compares exact types: only a TKPoint sets points, and any type other than TKPoint or
    // TKLine clears plain.
    if (typeid(*s) == typeid(TKPoint)) {
        k.points = q.points = span.points = true;
    } else if (typeid(*s) != typeid(TKLine)) {
        k.plain = q.plain = span.plain = false;
    }
    // Drawing lets every shape of type point through the thinning, whatever its kind.
    if (s->Type == stPoint) q.points = span.points = true;
    if (s->Type != stPoint && s->Type != stLine &&
        (dynamic_cast<const TKText*>(s) || dynamic_cast<const TKEllipse*>(s)))
        k.unbounded = q.unbounded = span.unbounded = true; // their pick areas reach past their extents
    // A shape with non-finite extents makes the block unbounded and non-empty without touching its
    // box, so the hit test searches the block and skips its bounds test.
    if (!std::isfinite(s->XMin) || !std::isfinite(s->XMax) || !std::isfinite(s->YMin) || !std::isfinite(s->YMax)) {
        k.unbounded = q.unbounded = span.unbounded = true;
        k.unboxed = true;
        k.empty = q.empty = span.empty = false;
        return;
    }
    const double x0 = std::min(s->XMin, s->XMax), x1 = std::max(s->XMin, s->XMax);
    const double y0 = std::min(s->YMin, s->YMax), y1 = std::max(s->YMin, s->YMax);
    auto grow = [](auto& box, auto x0, auto y0, auto x1, auto y1) {
        if (box.empty) {
            box.x0 = x0;
            box.x1 = x1;
            box.y0 = y0;
            box.y1 = y1;
            box.empty = false;
        } else {
            box.x0 = std::min(box.x0, x0);
            box.x1 = std::max(box.x1, x1);
            box.y0 = std::min(box.y0, y0);
            box.y1 = std::max(box.y1, y1);
        }
    };
    grow(k, x0, y0, x1, y1);
    const float fx0 = FloatDown(x0), fy0 = FloatDown(y0), fx1 = FloatUp(x1), fy1 = FloatUp(y1);
    grow(q, fx0, fy0, fx1, fy1);
    grow(span, fx0, fy0, fx1, fy1);
}

// Only flags the blocks; their bounds are rebuilt by the next RefreshBlocks.
void TCanvasModel::MarkStale(int id) {
    ForEachPosOfId(id, [&](size_t p) {
        blocks_[p >> kBlockShift].stale = true;
        anyStale_ = true;
    });
}

// The only place block boxes and pick widths shrink: a stale block is cleared, with its runs and
// spans, and regrown from the shapes still in it.
void TCanvasModel::RefreshBlocks() {
    if (!anyStale_) return;
    for (size_t b = 0; b < blocks_.size(); ++b) {
        if (!blocks_[b].stale) continue;
        ClearBlock(b);
        const size_t lo = b << kBlockShift, hi = std::min(shapes_.size(), lo + (size_t(1) << kBlockShift));
        for (size_t p = lo; p < hi; ++p)
            if (shapes_[p]) GrowBlock(p, shapes_[p]);
    }
    anyStale_ = false;
}

const TKMappedVector<TKShape*>& TCanvasModel::Shapes() {
    // A forced Compact removes every hole, so the vector holds no nulls, but positions held from
    // before may now point at other shapes.
    Compact(true);
    return shapes_;
}

void TCanvasModel::ReserveShapes(size_t more, int layer) {
    if (more == 0) return;
    shapes_.reserve(shapes_.size() + more);
    // operator[] creates the layer's entry even before any shape joins it.
    LayerShapes& ls = layerShapes_[layer];
    ls.ids.reserve(ls.ids.size() + more);
}

// A null shape is ignored; otherwise the model takes ownership. ShapeCount is raised here and is
// not lowered by removals in this file.
void TCanvasModel::AppendShape(TKShape* shape) {
    if (!shape) return;
    AppendIndexed(shape);
    ++ShapeCount;
    Dirty.Soften();
}

// Called after a shape's extents or pen change: its blocks are rebuilt later, and its layer's
// uniform flags can only be cleared here.
void TCanvasModel::ShapeChanged(int id) {
    ForEachPosOfId(id, [&](size_t p) {
        TKShape* s = shapes_[p];
        blocks_[p >> kBlockShift].stale = true;
        anyStale_ = true;
        auto it = layerShapes_.find(s->Layer);
        if (it != layerShapes_.end() && it->second.penKnown) {
            if (s->PenFg != it->second.penFg) it->second.fgUniform = false;
            if (s->PenWidth != it->second.penWidth) it->second.widthUniform = false;
        }
    });
    Dirty = true;
}

// Layers, fonts and NextShapeId survive this; ClearShapesAndLayers resets the rest.
void TCanvasModel::DropAllShapes() {
    // A drawing in progress belongs to the old drawing: its polyline carries an id
    // of the old sequence and a layer that may be gone.
    if (ToolActive || FirstPointSet || PolylineInProgress) ClearDrawingState();
    for (TKShape* s : shapes_) delete s;
    shapes_.release();
    live_ = 0;
    ids_.Clear();
    dupIds_.clear();
    layerShapes_.clear();
    blocks_.clear();
    runs_.clear();
    spans_.clear();
    anyStale_ = false;
    SelectedIds.clear();
    basePos_ = 0;
    cacheValid_ = false;
    Dirty = true;
}

void TCanvasModel::ClearShapesAndLayers() {
    DropAllShapes();
    for (TKLayer* l : layers_) delete l;
    layers_.clear();
    layerById_.clear();
    layerByName_.clear();
    NextLayerId = 0;
    // Shape ids start again at 1 and the next LayerOpen gets layer id 0.
    NextShapeId = 1;
    ShapeCount = 0;
    Dirty = true;
}

// ---- Lookups and hit test ----

TKLayer* TCanvasModel::FindLayer(int id) const {
    auto it = layerById_.find(id);
    return it == layerById_.end() ? nullptr : it->second;
}

TKShape* TCanvasModel::FindShape(int id) const {
    const int p = PosOf(id);
    return p >= 0 ? shapes_[p] : nullptr;
}

// Blocks and then shapes are searched from last to first, so the shape drawn last, the one on top,
// wins. Example: 1000 world units over 500 pixels gives p = 2, and a pen of 1 a tolerance of 6.
int TCanvasModel::GetShapeAt(double x, double y) {
    if (!WorldWindowValid() || Width <= 0 || !std::isfinite(x) || !std::isfinite(y)) return -1;
    const double p = (WorldRight - WorldLeft) / Width; // world size of one pixel
    RefreshBlocks();
    for (size_t b = blocks_.size(); b-- > 0;) {
        const Block& k = blocks_[b];
        if (k.empty) continue;
        if (!k.unbounded) {
            const double tol = p * k.maxPen;
            // The block's box is widened by its widest pen, so a shape whose hit reaches past its
            // extents is not skipped.
            if (x < k.x0 - tol || x > k.x1 + tol || y < k.y0 - tol || y > k.y1 + tol) continue;
        }
        const size_t lo = b << kBlockShift, hi = std::min(shapes_.size(), lo + (size_t(1) << kBlockShift));
        for (size_t i = hi; i-- > lo;) {
            const TKShape* s = shapes_[i];
            if (!s || !s->Visible) continue;
            if (s->HitTest(x, y, p * std::max(s->PenWidth, 3))) return s->Id;
        }
    }
    return -1;
}

// ---- Layers ----

int TCanvasModel::LayerOpen(const QString& name) {
    // An existing name is reused instead of duplicated; either way the layer becomes CurrentLayer.
    int id = LayerFindByName(name);
    if (id == -1) {
        id = NextLayerId++;
        auto* l = new TKLayer(id, name);
        layers_.push_back(l);
        layerById_.emplace(id, l);
        layerByName_.emplace(name, id);
    }
    CurrentLayer = id;
    return id;
}

int TCanvasModel::LayerFindByName(const QString& name) const {
    auto it = layerByName_.find(name);
    return it == layerByName_.end() ? -1 : it->second;
}

std::vector<int> TCanvasModel::LayerShapeIds(int layer) {
    std::vector<int> ids;
    for (uint32_t p : LayerPositions(layer)) ids.push_back(shapes_[p]->Id);
    return ids;
}

// Only mode 1 with two different layers changes shapes, and it moves them: the old layer's list is
// dropped and each shape joins the target, updating the target's uniform flags. Bounds are
// unchanged, so no block goes stale.
void TCanvasModel::LayerCopy(int fromLayer, int toLayer, int mode) {
    if (mode == 1 && fromLayer != toLayer) {
        const std::vector<uint32_t> pos = LayerPositions(fromLayer);
        layerShapes_.erase(fromLayer);
        for (uint32_t p : pos) {
            shapes_[p]->Layer = toLayer;
            NoteLayerJoin(shapes_[p]);
        }
    }
    Dirty = true;
}

// The getters from here on answer a fixed default for an unknown layer: 0, pen width 1, brush
// colours 0xFFFFFF, brush style 1, not visible.
int TCanvasModel::GetLayerAction(int layer) const {
    const TKLayer* l = FindLayer(layer);
    return l ? l->Action : 0;
}
TColor TCanvasModel::GetLayerPenFg(int layer) const {
    const TKLayer* l = FindLayer(layer);
    return l ? l->PenFg : 0;
}
int TCanvasModel::GetLayerPenWidth(int layer) const {
    const TKLayer* l = FindLayer(layer);
    return l ? l->PenWidth : 1;
}
int TCanvasModel::GetLayerPenStyle(int layer) const {
    const TKLayer* l = FindLayer(layer);
    return l ? l->PenStyle : 0;
}
TColor TCanvasModel::GetLayerBrushFg(int layer) const {
    const TKLayer* l = FindLayer(layer);
    return l ? l->BrushFg : 0xFFFFFF;
}
TColor TCanvasModel::GetLayerBrushBg(int layer) const {
    const TKLayer* l = FindLayer(layer);
    return l ? l->BrushBg : 0xFFFFFF;
}
int TCanvasModel::GetLayerBrushStyle(int layer) const {
    const TKLayer* l = FindLayer(layer);
    return l ? l->BrushStyle : 1;
}
int TCanvasModel::GetLayerBrushMode(int layer) const {
    const TKLayer* l = FindLayer(layer);
    return l ? l->BrushMode : 0;
}
bool TCanvasModel::GetLayerVisible(int layer) const {
    const TKLayer* l = FindLayer(layer);
    return l ? l->Visible : false;
}

void TCanvasModel::SetLayerAction(int layer, int value) { SetLayerField(layer, &TKLayer::Action, value); }

// A null pointer leaves that part of the pen as it is.
void TCanvasModel::SetLayerPenFg(int layer, TColor value) { SetLayerPenFields(layer, &value, nullptr); }
void TCanvasModel::SetLayerPenWidth(int layer, int value) { SetLayerPenFields(layer, nullptr, &value); }
void TCanvasModel::SetLayerPen(int layer, TColor fg, int width) { SetLayerPenFields(layer, &fg, &width); }

void TCanvasModel::SetLayerPenFields(int layer, const TColor* fg, const int* width) {
    TKLayer* l = FindLayer(layer);
    if (!l) return;
    if (fg) l->PenFg = *fg;
    if (width) l->PenWidth = *width;
    Dirty.Soften(); // the layer's own pen is not drawn
    auto it = layerShapes_.find(layer);
    if (it == layerShapes_.end()) {
        Invalidate();
        return;
    }
    // The map tick sets the track layer's pen on every tick: when every shape of
    // the layer already has it there is nothing to walk.
    const LayerShapes& known = it->second;
    // A walk is needed unless every shape is already known to carry the new value. Example: the
    // same colour set again on every tick finds the layer uniform and skips the walk.
    const bool recolour = fg && !(known.penKnown && known.fgUniform && known.penFg == *fg);
    const bool rewiden = width && !(known.penKnown && known.widthUniform && known.penWidth == *width);
    if (recolour || rewiden) {
        // A block's pick width is the largest of its shapes': one that does not
        // shrink is kept up to date here, and only a block where it may shrink is
        // measured again (a whole layer's blocks cost as much as the walk itself).
        const int widthNow = rewiden ? std::max(*width, 3) : 0;
        ForEachOnLayer(layer, [&](TKShape* s, size_t p) {
            if (recolour) s->PenFg = *fg;
            if (!rewiden) return;
            Block& k = blocks_[p >> kBlockShift];
            // A shape whose old pick width exceeds the new one may have set the block's maxPen,
            // which can only be measured again; otherwise raising maxPen in place is enough.
            if (std::max(s->PenWidth, 3) > widthNow) {
                k.stale = true;
                anyStale_ = true;
            } else {
                k.maxPen = std::max(k.maxPen, double(widthNow));
            }
            s->PenWidth = *width;
            const int reach = PenReach(s);
            WidenReach(runs_[p >> kRunShift], reach);
            WidenReach(spans_[p >> kSpanShift], reach);
        }, nullptr);
        Dirty = true;
        // ForEachOnLayer may have erased the entry, so the iterator from before the walk cannot be
        // used.
        it = layerShapes_.find(layer);
        if (it != layerShapes_.end()) {
            if (recolour) {
                it->second.fgUniform = true;
                it->second.penFg = *fg;
            }
            if (rewiden) {
                it->second.widthUniform = true;
                it->second.penWidth = *width;
            }
        }
    }
    Invalidate();
}

void TCanvasModel::SetLayerPenStyle(int layer, int value) { SetLayerField(layer, &TKLayer::PenStyle, value); }
void TCanvasModel::SetLayerBrushFg(int layer, TColor value) { SetLayerField(layer, &TKLayer::BrushFg, value); }
void TCanvasModel::SetLayerBrushBg(int layer, TColor value) { SetLayerField(layer, &TKLayer::BrushBg, value); }
void TCanvasModel::SetLayerBrushStyle(int layer, int value) { SetLayerField(layer, &TKLayer::BrushStyle, value); }
void TCanvasModel::SetLayerBrushMode(int layer, int value) { SetLayerField(layer, &TKLayer::BrushMode, value); }
void TCanvasModel::SetLayerVisible(int layer, bool value) { SetLayerField(layer, &TKLayer::Visible, value); }

// ---- Fonts ----

int TCanvasModel::FontOpen(const QString& spec, int) {
    TKFont f;
    const int index = static_cast<int>(Fonts.size());
    const qsizetype c1 = spec.indexOf(QLatin1Char(','));
    if (c1 < 0) {
        f.Name = spec;
    } else {
        f.Name = spec.left(c1);
        const QString rest = spec.mid(c1 + 1);
        const qsizetype c2 = rest.indexOf(QLatin1Char(','));
        if (c2 < 0) {
            // A size that is not a number falls back to 10.
            f.Size = platform::StrToIntDef(rest.toStdString(), 10);
        } else {
            f.Size = platform::StrToIntDef(rest.left(c2).toStdString(), 10);
            const QString flags = rest.mid(c2 + 1).toUpper();
            f.Bold = flags.contains(QLatin1Char('B'));
            f.Italic = flags.contains(QLatin1Char('I'));
        }
    }
    // The name TXT, in any case, stands for Arial.
    if (f.Name.toUpper() == QLatin1String("TXT")) f.Name = QStringLiteral("Arial");
    Fonts.push_back(f);
    return index;
}

void TCanvasModel::CadFontBehaviorReset() {
    TextAlign = 0;
    TextJustify = 0;
}

void TCanvasModel::AboutBox() {
    platform::GetPrompt().Message(
        QStringLiteral("Plan canvas\n\nDraws the survey plan in world coordinates: shapes on layers, "
                       "a grid, and live overlays of depth, speed, events and position status."));
}
