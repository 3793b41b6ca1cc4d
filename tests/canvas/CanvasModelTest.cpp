// The canvas model: layers, fonts, creation, properties, removal, z-order,
// transforms, vertices, hit testing, and the index that keeps lookups fast.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "canvas/CanvasModel.h"

namespace {

// Exercises TCanvasModel through Google Test, with each test building a fresh model and driving it
// only through its public calls and fields. Most tests create shapes with the Draw and TextAdd
// calls, change them, and then read back ids, layers, pens, the Dirty flag or the hit test.
// OrderIds reads the draw order by walking Shapes() from first to last, so a later position means
// a shape drawn above the earlier ones. The index tests compare the model against a plain vector
// of ids and layers that is updated the same way, step by step. Hit-test expectations depend on
// the default world of 0..1000 being shown on 400 pixels.
std::vector<int> OrderIds(TCanvasModel& c) {
    std::vector<int> ids;
    for (TKShape* s : c.Shapes()) ids.push_back(s->Id);
    return ids;
}

// ---- Layers and fonts ----

TEST(CanvasLayers, FreshCanvasHasDefaultAndOneFont) {
    TCanvasModel c;
    ASSERT_EQ(c.Layers().size(), 1u);
    EXPECT_EQ(c.Layers()[0]->Id, 0);
    EXPECT_EQ(c.Layers()[0]->Name, "Default");
    EXPECT_EQ(c.CurrentLayer, 0);
    EXPECT_EQ(c.NextLayerId, 1);
    EXPECT_EQ(c.NextShapeId, 1);
    ASSERT_EQ(c.Fonts.size(), 1u);
    EXPECT_EQ(c.Fonts[0].Name, "Arial");
    EXPECT_EQ(c.Fonts[0].Size, 10);
    // Opening a font name that is not yet known appends a new entry, so Verdana gets index 1 after
    // the built-in Arial at index 0.
    EXPECT_EQ(c.FontOpen("Verdana"), 1);
}

TEST(CanvasLayers, OpenFindsOrMakesAndMakesCurrent) {
    TCanvasModel c;
    // Ids count up from NextLayerId, and opening a name that already exists returns the old id
    // without adding a layer, but still makes it current.
    EXPECT_EQ(c.LayerOpen("Tracks"), 1);
    EXPECT_EQ(c.LayerOpen("Grid"), 2);
    EXPECT_EQ(c.CurrentLayer, 2);
    EXPECT_EQ(c.LayerOpen("Tracks"), 1);
    EXPECT_EQ(c.CurrentLayer, 1);
    EXPECT_EQ(c.Layers().size(), 3u);
    EXPECT_EQ(c.LayerFindByName("Tracks"), 1);
    EXPECT_EQ(c.LayerFindByName("default"), -1); // exact, case included
    EXPECT_EQ(c.LayerFindByName("Tracks "), -1);
    EXPECT_EQ(c.FindLayer(2)->Name, "Grid");
    EXPECT_EQ(c.FindLayer(7), nullptr);
}

TEST(CanvasLayers, GettersOfAMissingLayerAnswerDefaults) {
    TCanvasModel c;
    // Layer 9 does not exist, so each getter returns a fixed fallback. Visibility falls back to
    // false even though a real layer such as 0 reports true.
    EXPECT_EQ(c.GetLayerPenWidth(9), 1);
    EXPECT_EQ(c.GetLayerBrushStyle(9), 1);
    EXPECT_EQ(c.GetLayerBrushFg(9), 0xFFFFFF);
    EXPECT_EQ(c.GetLayerBrushBg(9), 0xFFFFFF);
    EXPECT_FALSE(c.GetLayerVisible(9));
    EXPECT_EQ(c.GetLayerPenFg(9), 0);
    EXPECT_EQ(c.GetLayerAction(9), 0);
    c.Dirty = false;
    // Setting a value on a missing layer must leave Dirty false, so callers cannot use Dirty to
    // detect a failed set.
    c.SetLayerPenWidth(9, 4); // nothing for a missing layer
    EXPECT_FALSE(c.Dirty);
    EXPECT_TRUE(c.GetLayerVisible(0));
    c.SetLayerAction(0, 15);
    EXPECT_EQ(c.GetLayerAction(0), 15);
    EXPECT_TRUE(c.Dirty);
}

TEST(CanvasLayers, PenSettersReachExistingShapesBrushOnlyLaterOnes) {
    TCanvasModel c;
    const int a = c.DrawLine(0, 0, 1, 1, 0);
    const int b = c.DrawCircle(0, 0, 5, 0);
    // Pen colour and width are pushed to shapes that are already on the layer, while the brush
    // colour is only stored for shapes drawn after it.
    c.SetLayerPenFg(0, clBlue);
    c.SetLayerPenWidth(0, 3);
    c.SetLayerBrushFg(0, clYellow);
    EXPECT_EQ(c.GetShapePenFg(a), clBlue);
    EXPECT_EQ(c.GetShapePenFg(b), clBlue);
    EXPECT_EQ(c.GetShapePenWidth(a), 3);
    EXPECT_EQ(c.GetShapeBrushFg(b), 0xFFFFFF);
    EXPECT_EQ(c.GetShapeBrushFg(c.DrawCircle(0, 0, 1, 0)), clYellow);

    // A single shape recoloured, then the layer set back to the colour it had:
    // every shape of the layer takes it again.
    c.SetShapePenFg(a, clRed);
    // Setting the layer pen to a colour it already has must not be skipped as a no-op. Shape a was
    // recoloured by itself, so only a fresh push brings it back to blue.
    c.SetLayerPenFg(0, clBlue);
    EXPECT_EQ(c.GetShapePenFg(a), clBlue);
    // The same for a shape that joined with another pen.
    auto* l = new TKLine;
    l->Id = c.NextShapeId++;
    l->Layer = 0;
    l->PenFg = clLime;
    c.AppendShape(l);
    c.SetLayerPenFg(0, clBlue);
    EXPECT_EQ(l->PenFg, clBlue);
    const int moved = c.DrawLine(0, 0, 2, 2, c.LayerOpen("Other"));
    c.SetShapePenFg(moved, clAqua);
    // A shape moved in from another layer keeps its aqua pen until the next layer pen update also
    // covers it.
    c.ShapeToLayer(moved, 0);
    c.SetLayerPenFg(0, clBlue);
    EXPECT_EQ(c.GetShapePenFg(moved), clBlue);
}

TEST(CanvasLayers, LayerCopyMovesOnlyInModeOne) {
    TCanvasModel c;
    const int l1 = c.LayerOpen("A");
    const int s = c.DrawPoint(1, 1, l1);
    // Mode 0 leaves shape s on l1, and only mode 1 below moves it. The expected per-layer id lists
    // show that a move updates the layer index as well as the shape's own Layer.
    c.LayerCopy(l1, 0, 0);
    EXPECT_EQ(c.GetShapeOnLayer(s), l1);
    c.Dirty = false;
    c.LayerCopy(l1, 42, 1); // the target need not exist
    EXPECT_EQ(c.GetShapeOnLayer(s), 42);
    EXPECT_TRUE(c.Dirty);
    EXPECT_EQ(c.LayerShapeIds(42), std::vector<int>{s});
    EXPECT_TRUE(c.LayerShapeIds(l1).empty());
}

TEST(CanvasFonts, FontOpenParsesItsSpec) {
    TCanvasModel c;
    struct Case {
        const char* spec;
        const char* name;
        int size;
        bool bold, italic;
    } cases[] = {
        {"Courier New,12,bi", "Courier New", 12, true, true},
        {"txt,8", "Arial", 8, false, false},
        {"Verdana", "Verdana", 10, false, false},
        {"Tahoma,x", "Tahoma", 10, false, false},
        {"Tahoma,14,I", "Tahoma", 14, false, true},
        {"Tahoma,zz,B", "Tahoma", 10, true, false},
    };
    // Each spec is read as name, size and flags. A size that does not parse falls back to 10, the
    // flags b and i are accepted in either case, and the name txt opens as Arial.
    for (const Case& k : cases) {
        const int i = c.FontOpen(k.spec);
        const TKFont& f = c.Fonts[i];
        EXPECT_EQ(f.Name, k.name) << k.spec;
        EXPECT_EQ(f.Size, k.size) << k.spec;
        EXPECT_EQ(f.Bold, k.bold) << k.spec;
        EXPECT_EQ(f.Italic, k.italic) << k.spec;
    }
}

// ---- Creation ----

TEST(CanvasCreate, IdsRunFromOneAndShapesTakeTheLayersPen) {
    TCanvasModel c;
    const int l = c.LayerOpen("L");
    c.SetLayerPenFg(l, clBlue);
    c.SetLayerPenWidth(l, 3);
    c.SetLayerPenStyle(l, 2);
    c.SetLayerBrushFg(l, clYellow);
    c.SetLayerBrushStyle(l, 0);
    // Shape ids start at NextShapeId, which begins at 1, so the first two shapes get 1 and 2
    // regardless of the layer settings made above.
    EXPECT_EQ(c.DrawLine(0, 0, 10, 10, l), 1);
    EXPECT_EQ(c.DrawCircle(0, 0, 5, l), 2);
    const int e = c.DrawTwoPointEllipse(0, 0, 4, 2, l);
    const int r = c.DrawRectangle(0, 0, 4, 2, l);
    const int p = c.DrawPolyline({{0, 0}, {1, 1}, {2, 0}}, l, true);
    const int t = c.TextAdd(l, "T", 0, 0, 0);
    const int pt = c.DrawPoint(0, 0, l);

    EXPECT_EQ(c.GetShapePenWidth(1), 3);
    EXPECT_EQ(c.GetShapePenStyle(1), 0); // only polylines take the pen style
    EXPECT_EQ(c.GetShapeBrushStyle(1), 1);
    EXPECT_EQ(c.GetShapeBrushFg(2), clYellow); // a circle takes the brush
    EXPECT_EQ(c.GetShapeBrushStyle(2), 0);
    // The layer's brush was yellow with style 0, yet the two-point ellipse keeps style 1 and the
    // fallback brush colour, unlike the circle and the rectangle.
    EXPECT_EQ(c.GetShapeBrushStyle(e), 1); // an ellipse never does
    EXPECT_EQ(c.GetShapeBrushFg(e), 0xFFFFFF);
    EXPECT_EQ(c.GetShapeBrushFg(r), clYellow);
    EXPECT_EQ(c.GetShapePenStyle(p), 2);
    EXPECT_EQ(c.GetShapeType(p), 6);
    EXPECT_EQ(c.GetShapeBrushStyle(p), 0);
    EXPECT_EQ(c.GetShapePenFg(t), clBlue);
    EXPECT_EQ(c.GetShapePenWidth(t), 1); // a text takes only the colour
    EXPECT_EQ(c.GetShapeType(pt), 17);
    // The point's size and pen width are both 3, matching the layer pen width set above.
    EXPECT_EQ(c.GetShapePointSize(pt), 3);
    EXPECT_EQ(c.GetShapePenWidth(pt), 3);
    // Seven shapes were drawn, so NextShapeId moves from 1 to 8 and ShapeCount reaches 7.
    EXPECT_EQ(c.NextShapeId, 8);
    EXPECT_EQ(c.ShapeCount, 7);
}

TEST(CanvasCreate, MissingLayerGoesToDefault) {
    TCanvasModel c;
    c.LayerOpen("Other");
    // Layer 99 does not exist, so the point falls back to layer 0 and CurrentLayer switches to 0.
    // No layer is created, so only Default and Other remain.
    const int id = c.DrawPoint(5, 5, 99);
    EXPECT_EQ(c.GetShapeOnLayer(id), 0);
    EXPECT_EQ(c.CurrentLayer, 0);
    EXPECT_EQ(c.Layers().size(), 2u);
}

TEST(CanvasCreate, PolylineNeedsTwoVertices) {
    TCanvasModel c;
    c.LayerOpen("X");
    // A single vertex is refused with -1 before any side effect. No id is used, and CurrentLayer
    // stays at 1 from the LayerOpen above rather than falling back to 0 as in the previous test.
    EXPECT_EQ(c.DrawPolyline({{1, 2}}, 99, false), -1);
    EXPECT_EQ(c.NextShapeId, 1);
    EXPECT_EQ(c.CurrentLayer, 1); // no layer opened
    const int id = c.DrawPolyline({{1, 2}, {3, 4}}, 0, false);
    EXPECT_EQ(c.GetShapeType(id), 5);
    EXPECT_EQ(c.ShapePointCount(id), 2);
    EXPECT_DOUBLE_EQ(c.FindShape(id)->XMax, 3);
}

TEST(CanvasCreate, TextTakesTheFontEntryAndCanvasAlignment) {
    TCanvasModel c;
    c.FontOpen("Courier New,14,b");
    // The last argument picks an entry of Fonts. Index 0 is still Arial even though Courier New
    // was opened just before as entry 1.
    const int a = c.TextAdd(0, "abc", 1, 2, 0);
    c.TextAlign = 1;
    const int b = c.TextAdd(0, "abc", 1, 2, 1);
    // Index 5 is past the two font entries, so the text falls back to Arial but still stores
    // FontIndex 5.
    const int m = c.TextAdd(0, "abc", 1, 2, 5);
    c.CadFontBehaviorReset();
    // After CadFontBehaviorReset, index -1 is accepted and the text takes alignment 0, although
    // TextAlign was set to 1 above.
    const int d = c.TextAdd(0, "abc", 1, 2, -1);
    auto* ta = static_cast<TKText*>(c.FindShape(a));
    auto* tb = static_cast<TKText*>(c.FindShape(b));
    auto* tm = static_cast<TKText*>(c.FindShape(m));
    EXPECT_EQ(ta->FontName, "Arial");
    EXPECT_DOUBLE_EQ(ta->Height, 10);
    EXPECT_EQ(tb->FontName, "Courier New");
    EXPECT_DOUBLE_EQ(tb->Height, 14);
    EXPECT_TRUE(tb->Bold);
    // Worked out, the expected XMax is 1 + 18 + 10 = 29. That is taken from the anchor x of 1 and
    // three characters at 0.6 of height 10, plus a margin of 10, even though the font is 14 high.
    EXPECT_DOUBLE_EQ(tb->XMax, 1 + 3 * 0.6 * 10 + 10); // extents from the height of 10
    EXPECT_EQ(tm->FontName, "Arial");
    EXPECT_EQ(tm->FontIndex, 5);
    EXPECT_EQ(c.GetShapeTextAlign(b), 1);
    EXPECT_EQ(c.GetShapeTextAlign(d), 0);
    EXPECT_EQ(c.GetShapeText(a), "abc");
    // SetShapeText changes what GetShapeText returns but leaves the Caption field as it was, so
    // the two are separate fields.
    c.SetShapeText(a, "changed");
    EXPECT_EQ(c.GetShapeText(a), "changed");
    EXPECT_EQ(ta->Caption, "abc");
}

TEST(CanvasCreate, AccessorsOfMissingOrOtherShapes) {
    TCanvasModel c;
    const int line = c.DrawLine(0, 0, 1, 1, 0);
    // Id 50 was never created, so every getter returns a fallback: type 0, layer -1, unselected,
    // pen width 1 and brush style 0.
    EXPECT_EQ(c.GetShapeType(50), 0);
    EXPECT_EQ(c.GetShapeOnLayer(50), -1);
    EXPECT_FALSE(c.GetShapeIsSelected(50));
    EXPECT_EQ(c.GetShapePenWidth(50), 1);
    EXPECT_EQ(c.GetShapeBrushFg(50), 0xFFFFFF);
    EXPECT_EQ(c.GetShapeBrushStyle(50), 0);
    EXPECT_TRUE(c.GetShapeText(50).isEmpty());
    EXPECT_EQ(c.ShapeAdd(1, 2), -1);
    // Text alignment and point size apply only to their own classes. On a line, both setters are
    // ignored and the getters read 0.
    c.SetShapeTextAlign(line, 2);
    EXPECT_EQ(c.GetShapeTextAlign(line), 0);
    c.SetShapePointSize(line, 9);
    EXPECT_EQ(c.GetShapePointSize(line), 0);
    // Only 2 comes back from the style 0x102, so bits above the shown value are dropped on store
    // or read.
    c.SetShapeBrushStyle(line, 0x102);
    EXPECT_EQ(c.GetShapeBrushStyle(line), 2);
    c.Dirty = false;
    // Notes are stored without marking the drawing dirty, unlike z-order just below.
    c.SetShapeNotes(line, "n");
    EXPECT_FALSE(c.Dirty);
    EXPECT_EQ(c.GetShapeNotes(line), "n");
    c.SetShapeZOrder(line, 7);
    EXPECT_EQ(c.GetShapeZOrder(line), 7);
    EXPECT_TRUE(c.Dirty);
}

// ---- Removal ----

TEST(CanvasRemove, ClearAllStartsIdsOverClearingALayerDoesNot) {
    TCanvasModel c;
    const int l = c.LayerOpen("T");
    c.DrawLine(0, 0, 1, 1, 0);
    const int s2 = c.DrawLine(0, 0, 1, 1, l);
    c.ShapeSelect(s2, false);
    c.RepaintCount = 0;
    // Clearing one layer repaints once, empties the selection even though the selected shape was
    // the one removed, and keeps the layer and its name.
    c.CadClearShapes(l);
    EXPECT_EQ(c.RepaintCount, 1);
    EXPECT_TRUE(c.SelectedIds.empty());
    EXPECT_EQ(c.LayerFindByName("T"), l);
    EXPECT_EQ(c.DrawLine(0, 0, 1, 1, l), 3);
    EXPECT_EQ(c.ShapeCount, 2);
    c.ShapeSelect(1, false);
    // The argument -1 clears every layer. Ids restart at 1, but both layers remain.
    c.CadClearShapes(-1);
    EXPECT_TRUE(c.Shapes().empty());
    EXPECT_TRUE(c.SelectedIds.empty());
    EXPECT_EQ(c.DrawLine(0, 0, 1, 1, 0), 1);
    EXPECT_EQ(c.Layers().size(), 2u);
}

TEST(CanvasRemove, ClearByNameComparesExactly) {
    // Names that an 8-bit code page would both turn into "?" stay apart.
    TCanvasModel c;
    const int a = c.LayerOpen(QString::fromUtf8("Ж"));
    const int b = c.LayerOpen(QString::fromUtf8("Щ"));
    const int lower = c.LayerOpen("track");
    const int sa = c.DrawPoint(0, 0, a);
    const int sb = c.DrawPoint(0, 0, b);
    const int sl = c.DrawPoint(0, 0, lower);
    // Both names are matched exactly, so only the layer named Ж loses its shape. Clearing Track
    // leaves the lowercase track layer untouched.
    c.CadClearShapesByLayerName(QString::fromUtf8("Ж"));
    c.CadClearShapesByLayerName("Track");
    EXPECT_EQ(c.FindShape(sa), nullptr);
    EXPECT_NE(c.FindShape(sb), nullptr);
    EXPECT_NE(c.FindShape(sl), nullptr);
}

TEST(CanvasRemove, DeleteOneShapeAndItsSelection) {
    TCanvasModel c;
    const int a = c.DrawPoint(0, 0, 0);
    const int b = c.DrawPoint(1, 1, 0);
    // The selection list may hold ids with no shape (77) and repeats. Deleting 77 removes no shape
    // and leaves the list as it is apart from dropping 77.
    c.SelectedIds = {b, 77, b};
    c.ShapeDelete(77);
    EXPECT_EQ(c.SelectedIds, (std::vector<int>{b, b}));
    EXPECT_EQ(c.LiveShapeCount(), 2);
    // Deleting b removes every copy of b from SelectedIds. NextShapeId stays at 3, so deleted ids
    // are not reused.
    c.ShapeDelete(b);
    EXPECT_TRUE(c.SelectedIds.empty());
    EXPECT_EQ(OrderIds(c), std::vector<int>{a});
    EXPECT_EQ(c.NextShapeId, 3);
}

// ---- Z-order and hit testing ----

TEST(CanvasZOrder, FrontAndBackChangeWhatIsHitFirst) {
    TCanvasModel c; // 0..1000 on 400 pixels: 2.5 world units per pixel
    const int a = c.DrawCircle(500, 500, 100, 0);
    const int b = c.DrawRectangle(350, 350, 650, 650, 0);
    const int d = c.DrawPoint(900, 900, 0);
    // The circle a was drawn first, so the rectangle b above it wins at (600, 500), where both can
    // be picked.
    EXPECT_EQ(c.GetShapeAt(600, 500), b);
    c.ShapeToFront(a);
    EXPECT_EQ(c.GetShapeAt(600, 500), a);
    EXPECT_EQ(OrderIds(c), (std::vector<int>{b, d, a}));
    c.ShapeToBack(a);
    EXPECT_EQ(OrderIds(c), (std::vector<int>{a, b, d}));
    EXPECT_EQ(c.GetShapeAt(600, 500), b);
    // The jump of 5 is more than the two places above a, and it still lands a on top rather than
    // failing.
    c.ShapeZOrderJump(a, 5);
    ASSERT_FALSE(OrderIds(c).empty());
    EXPECT_EQ(OrderIds(c).back(), a);
    c.Dirty = false;
    // A jump of 0 counts as no change and leaves Dirty false.
    c.ShapeZOrderJump(a, 0);
    EXPECT_FALSE(c.Dirty);
    c.ShapeToFront(404); // an unknown id moves nothing but still marks dirty
    EXPECT_TRUE(c.Dirty);
}

TEST(CanvasHit, ToleranceFollowsPenWidthAndHiddenShapesAreSkipped) {
    TCanvasModel c;
    const int p = c.DrawPoint(500, 500, 0);
    // A point's tolerance is the larger of its pen width and 3 pixels: 3 x 2.5 = 7.5 units, so
    // 507.4 hits and 507.6 misses.
    EXPECT_EQ(c.GetShapeAt(507.4, 500), p); // 3 pixels of 2.5
    EXPECT_EQ(c.GetShapeAt(507.6, 500), -1);
    c.SetShapePenWidth(p, 5);
    // Pen width 5 gives 5 x 2.5 = 12.5 units, moving the edge between 512.4 and 512.6.
    EXPECT_EQ(c.GetShapeAt(512.4, 500), p);
    EXPECT_EQ(c.GetShapeAt(512.6, 500), -1);
    c.SetLayerVisible(0, false); // a hidden layer is still hit
    EXPECT_EQ(c.GetShapeAt(500, 500), p);
    // Only the shape's own Visible flag hides it from GetShapeAt and ShapeHitTest, not the layer's
    // visibility.
    c.FindShape(p)->Visible = false;
    EXPECT_EQ(c.GetShapeAt(500, 500), -1);
    EXPECT_EQ(c.ShapeHitTest(500, 500), -1);
}

// A layer's pen width reaches the pick tolerance of every shape on it, widened
// or narrowed, alone or with the colour, in blocks full of other shapes.
TEST(CanvasHit, ALayersPenWidthMovesTheToleranceBothWays) {
    TCanvasModel c;
    const int layer = c.LayerOpen("Track");
    // The 600 filler points around p put it in blocks with many other shapes, so the index has to
    // carry the width change for the whole layer.
    for (int i = 0; i < 300; ++i) c.DrawPoint(i, 0, layer);
    const int p = c.DrawPoint(5000, 5000, layer); // 2.5 world units to a pixel
    for (int i = 0; i < 300; ++i) c.DrawPoint(i, 10, layer);
    struct Step {
        int width;
        bool withColour;
    } steps[] = {{10, false}, {4, true}, {20, true}, {1, false}, {6, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.width);
        if (s.withColour)
            c.SetLayerPen(layer, s.width % 3 ? clRed : clBlue, s.width);
        else
            c.SetLayerPenWidth(layer, s.width);
        // Width 1 gives 2.5 x 3 = 7.5, because the 3-pixel floor applies, while width 20 gives 50.
        // The test probes 0.1 inside and 0.1 outside that reach.
        const double reach = 2.5 * std::max(s.width, 3);
        EXPECT_EQ(c.GetShapeAt(5000 + reach - 0.1, 5000), p);
        EXPECT_EQ(c.GetShapeAt(5000 + reach + 0.1, 5000), -1);
        EXPECT_EQ(c.GetShapePenWidth(p), s.width);
        if (s.withColour) EXPECT_EQ(c.GetShapePenFg(p), s.width % 3 ? clRed : clBlue);
    }
}

TEST(CanvasHit, EllipseAndTextAreFoundOutsideTheirExtents) {
    // Their pick areas reach past the extents: culling must not hide them.
    TCanvasModel c;
    const int t = c.TextAdd(0, "a", 100, 100, 0); // extents 90..116 by 90..110
    // The pick point at y 77.6 lies 12.4 units below the text's extents, which start at 90, yet
    // the text must still be returned.
    EXPECT_EQ(c.GetShapeAt(100, 100 - 3 * 7.5 + 0.1), t);
    for (int i = 0; i < 600; ++i) c.DrawPoint(900, 900, 0);
    const int e = c.DrawTwoPointEllipse(0, 480, 1000, 520, 0);
    for (int i = 0; i < 600; ++i) c.DrawPoint(900, 900, 0);
    // The point x 1010 is 10 units past the ellipse's XMax of 1000, beyond a 7.5-unit tolerance,
    // so the ellipse's pick area must reach further than its extents.
    EXPECT_EQ(c.GetShapeAt(1010, 500), e);
}

// ---- Transforms and vertices ----

TEST(CanvasTransform, ScaleRotateReflect) {
    TCanvasModel c;
    const int l = c.DrawLine(1, 1, 2, 2, 0);
    // Scaling about (0, 0) by 2 in x and 3 in y maps (1, 1) to (2, 3) and (2, 2) to (4, 6).
    c.ShapeScale(l, 0, 0, 2, 3);
    auto* line = static_cast<TKLine*>(c.FindShape(l));
    EXPECT_DOUBLE_EQ(line->X1, 2);
    EXPECT_DOUBLE_EQ(line->Y1, 3);
    EXPECT_DOUBLE_EQ(line->X2, 4);
    EXPECT_DOUBLE_EQ(line->Y2, 6);
    const int p = c.DrawPoint(10, 0, 0);
    // Rotating by 90 about the origin carries (10, 0) to (0, 10), within rounding error.
    c.ShapeRotate(p, 90, 0, 0);
    auto* pt = static_cast<TKPoint*>(c.FindShape(p));
    EXPECT_NEAR(pt->X, 0, 1e-12);
    EXPECT_NEAR(pt->Y, 10, 1e-12);
    const struct {
        int axis;
        double x, y;
    } mirror[] = {{0, -1, 4}, {1, 3, -2}, {2, 3, 4}};
    // Reflecting (3, 4) about (1, 1): axis 0 mirrors x to 2 - 3 = -1, axis 1 mirrors y to 2 - 4 =
    // -2, and axis 2 leaves the point unchanged.
    for (const auto& m : mirror) {
        const int q = c.DrawPoint(3, 4, 0);
        c.ShapeReflect(q, m.axis, 1, 1);
        auto* s = static_cast<TKPoint*>(c.FindShape(q));
        EXPECT_DOUBLE_EQ(s->X, m.x) << m.axis;
        EXPECT_DOUBLE_EQ(s->Y, m.y) << m.axis;
    }
    const int circle = c.DrawCircle(5, 5, 3, 0);
    // Mirroring x about 0 moves the centre from 5 to -5 with the radius kept. The shift of 10 then
    // puts it back at 5, so XMin is 5 - 3 = 2.
    c.ShapeReflect(circle, 0, 0, 0);
    EXPECT_DOUBLE_EQ(static_cast<TKCircle*>(c.FindShape(circle))->Radius, 3);
    c.ShapeTranslate(circle, 10, 0);
    EXPECT_DOUBLE_EQ(c.FindShape(circle)->XMin, 2);
    // A moved shape is found at its new place by the hit test.
    c.WorldSet(-1000, 1000, 1000, -1000);
    const int far = c.DrawPoint(-900, -900, 0);
    // The point moves from (-900, -900) to (900, 900) in the new world. The hit test must find it
    // there, not at its old place.
    c.ShapeTranslate(far, 1800, 1800);
    EXPECT_EQ(c.GetShapeAt(900, 900), far);
}

TEST(CanvasVertices, InsertDeleteSetAndOtherClasses) {
    TCanvasModel c;
    const int id = c.DrawPolyline({{0, 0}, {10, 0}}, 0, false);
    // The vertices become (-5, 0), (0, 0), (10, 0), (20, 5), so index 3 has y = 5. The extents
    // grow to XMin -5.
    c.ShapePointInsert(id, 2, 20, 5); // at the count: appends
    c.ShapePointInsert(id, 0, -5, 0); // at 0: prepends
    c.ShapePointInsert(id, 9, 1, 1);  // beyond: nothing
    ASSERT_EQ(c.ShapePointCount(id), 4);
    EXPECT_DOUBLE_EQ(c.ShapePointGetX(id, 0), -5);
    EXPECT_DOUBLE_EQ(c.ShapePointGetY(id, 3), 5);
    EXPECT_DOUBLE_EQ(c.FindShape(id)->XMin, -5);
    c.ShapePointSet(id, 1, 4500000.01, 7);
    // An exact comparison checks that a large coordinate with a small fraction is stored without
    // loss.
    EXPECT_EQ(c.ShapePointGetX(id, 1), 4500000.01);
    for (int i = 0; i < 4; ++i) c.ShapePointDelete(id, 0);
    EXPECT_EQ(c.ShapePointCount(id), 0);
    ASSERT_NE(c.FindShape(id), nullptr); // stays in the drawing
    // A polyline with no vertices stays in the list but can no longer be hit at its former vertex.
    EXPECT_EQ(c.GetShapeAt(0, 0), -1);
    const int circle = c.DrawCircle(0, 0, 1, 0);
    const int arc = c.DrawThreePointArc(0, 0, 1, 1, 2, 0, 0);
    EXPECT_EQ(c.ShapePointCount(circle), 0);
    // Vertex calls on a circle or an arc return 0 rather than failing.
    EXPECT_EQ(c.ShapePointGetX(arc, 0), 0);
    EXPECT_EQ(c.GetShapeType(arc), 10);
}

// ---- Selection ----

TEST(CanvasSelection, FlagsAndIdsKeptSideBySide) {
    TCanvasModel c;
    const int a = c.DrawPoint(0, 0, 0);
    const int b = c.DrawPoint(1, 1, 0);
    const int d = c.DrawPoint(2, 2, c.LayerOpen("L"));
    c.ShapeSelect(a, true);
    // Selecting twice records the id twice in SelectedIds, while SelectedShapeCount counts flagged
    // shapes and stays 1.
    c.ShapeSelect(a, true);
    EXPECT_EQ(c.SelectedIds, (std::vector<int>{a, a}));
    EXPECT_EQ(c.SelectedShapeCount(), 1);
    EXPECT_EQ(c.GetShapeSelectNumbers()->size(), 2u);
    c.ShapeDeselect(a);
    // After the deselect, no numbers are left, and the getter returns an empty optional rather
    // than an empty list.
    EXPECT_FALSE(c.GetShapeSelectNumbers().has_value());
    c.ShapeSelect(b, false);
    c.CadSelectShapes();
    // Selecting everything adds entries without merging them with the earlier one for b, so three
    // shapes give four ids.
    EXPECT_EQ(c.SelectedIds.size(), 4u);
    EXPECT_EQ(c.SelectedShapeCount(), 3);
    c.LayerDeselectShapes(1);
    EXPECT_EQ(c.SelectedShapeCount(), 2);
    EXPECT_EQ(std::count(c.SelectedIds.begin(), c.SelectedIds.end(), d), 0);
    // Only the selected shapes a and b are deleted. d was deselected with its layer just before,
    // so it survives.
    c.CadClearSelectedShapes();
    EXPECT_EQ(OrderIds(c), std::vector<int>{d});
    EXPECT_EQ(c.SelectedShapeCount(), 0);
    c.SelectShapesOnLayers({1});
    EXPECT_EQ(c.SelectedIds, std::vector<int>{d});
    c.ClearSelection();
    EXPECT_FALSE(c.GetShapeIsSelected(d));
}

TEST(CanvasSelection, PolygonSelections) {
    TCanvasModel c;
    const std::vector<TPointF> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_TRUE(TCanvasModel::PointInPolygon(5, 5, square));
    EXPECT_FALSE(TCanvasModel::PointInPolygon(15, 5, square));
    // A point on the right edge counts as outside while one on the left edge counts as inside, so
    // edge points depend on which edge they lie on.
    EXPECT_FALSE(TCanvasModel::PointInPolygon(10, 5, square));
    EXPECT_TRUE(TCanvasModel::PointInPolygon(0, 5, square));
    // The line crosses the square but neither end lies inside it, so no selection below takes it.
    const int crossing = c.DrawLine(-5, 5, 15, 5, 0);
    const int poly = c.DrawPolyline({{-5, -5}, {5, 5}, {20, 20}}, 0, false);
    const int big = c.DrawRectangle(-100, -100, 110, 110, 0); // corners outside, centre (5, 5) inside
    const int text = c.TextAdd(0, "abcdefghij", 5, 5, 0);       // anchor inside, extents' centre not
    const int sel = c.LayerOpen("Tolvex_SelectPoly");
    // The polyline is drawn on the layer with that name, so both whole-polygon selections skip it,
    // and GetLastPolylinePoints later reads its four vertices.
    const int own = c.DrawPolyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, sel, true);
    c.SelectAllShapesInPolygon(square);
    EXPECT_EQ(c.SelectedIds, (std::vector<int>{poly, big, text}));
    // Limited to layer 0, the text drops out although it is on layer 0, so this call judges texts
    // differently from SelectAllShapesInPolygon.
    c.SelectShapesInPolygon(square, {0});
    EXPECT_EQ(c.SelectedIds, (std::vector<int>{poly, big}));
    c.SelectShapesInPolygon(square, {});
    EXPECT_TRUE(c.SelectedIds.empty());
    EXPECT_FALSE(c.GetShapeIsSelected(crossing));
    EXPECT_EQ(c.GetLastPolylinePoints().size(), 4u); // the selection polygon itself
    c.ShapeDelete(own);
    EXPECT_TRUE(c.GetLastPolylinePoints().empty()); // the layer exists, with nothing on it
}

// ---- The index against a plain reference ----

// Random sequences of operations must leave the draw order, the per-layer lists,
// lookups by id and the hit test exactly as a plain list would.
TEST(CanvasIndex, MatchesAPlainListUnderRandomOperations) {
    // A fixed seed makes each run replay the same 30000 steps, so a failure message with its step
    // number can be reproduced.
    std::mt19937 rng(12345);
    TCanvasModel c;
    // With 1000 pixels across a world of 1000 units, a pixel is one unit, so the reference below
    // can pass the pixel tolerance straight to HitTest.
    c.Width = 1000;
    c.Height = 1000;
    std::vector<int> layers{0};
    for (int i = 0; i < 4; ++i) layers.push_back(c.LayerOpen(QString("L%1").arg(i)));
    struct Ref {
        int id, layer;
    };
    std::vector<Ref> ref;
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    for (int step = 0; step < 30000; ++step) {
        // Out of 100, the operations split into 60 draws, 15 deletes, 7 layer moves, 6 to-front, 2
        // to-back, 2 layer clears, 2 layer moves in mode 1, 3 translations and 3 hit tests. An
        // empty reference always draws.
        const int op = pick(100);
        if (op < 60 || ref.empty()) {
            const int layer = layers[pick(int(layers.size()))];
            const double x = pick(1000), y = pick(1000);
            const int id = pick(2) ? c.DrawPoint(x, y, layer) : c.DrawLine(x, y, x + pick(20), y + pick(20), layer);
            ref.push_back({id, layer});
        } else if (op < 75) {
            const size_t k = pick(int(ref.size()));
            c.ShapeDelete(ref[k].id);
            ref.erase(ref.begin() + k);
        } else if (op < 82) {
            const size_t k = pick(int(ref.size()));
            const int layer = layers[pick(int(layers.size()))];
            c.ShapeToLayer(ref[k].id, layer);
            ref[k].layer = layer;
        } else if (op < 88) {
            // To-front and to-back are mirrored in the reference by moving the entry to the end or
            // the start of the vector, which is the draw order.
            const size_t k = pick(int(ref.size()));
            c.ShapeToFront(ref[k].id);
            Ref r = ref[k];
            ref.erase(ref.begin() + k);
            ref.push_back(r);
        } else if (op < 90) {
            const size_t k = pick(int(ref.size()));
            c.ShapeToBack(ref[k].id);
            Ref r = ref[k];
            ref.erase(ref.begin() + k);
            ref.insert(ref.begin(), r);
        } else if (op < 92) {
            const int layer = layers[pick(int(layers.size()))];
            c.CadClearShapes(layer);
            ref.erase(std::remove_if(ref.begin(), ref.end(), [&](const Ref& r) { return r.layer == layer; }),
                      ref.end());
        } else if (op < 94) {
            const int from = layers[pick(int(layers.size()))], to = layers[pick(int(layers.size()))];
            c.LayerCopy(from, to, 1);
            // Mode 1 moves every shape of the source layer, so the reference relabels each
            // matching entry. When from equals to, nothing changes.
            for (Ref& r : ref)
                if (r.layer == from) r.layer = to;
        } else if (op < 97) {
            const size_t k = pick(int(ref.size()));
            c.ShapeTranslate(ref[k].id, pick(200) - 100, pick(200) - 100);
        } else {
            const double x = pick(1000), y = pick(1000);
            int expect = -1;
            // The scan runs from the last entry down, matching GetShapeAt's rule that the top-most
            // shape in draw order wins.
            for (size_t k = ref.size(); k-- > 0;) {
                TKShape* s = c.FindShape(ref[k].id);
                if (s->HitTest(x, y, std::max(s->PenWidth, 3))) {
                    expect = ref[k].id;
                    break;
                }
            }
            ASSERT_EQ(c.GetShapeAt(x, y), expect) << "step " << step;
        }
        // Every 1000 steps, the full draw order, each layer's id list and each id's lookup and
        // layer are compared, not just the hit test.
        if (step % 1000 == 999) {
            std::vector<int> ids;
            for (const Ref& r : ref) ids.push_back(r.id);
            ASSERT_EQ(OrderIds(c), ids) << "step " << step;
            for (int layer : layers) {
                std::vector<int> on;
                for (const Ref& r : ref)
                    if (r.layer == layer) on.push_back(r.id);
                ASSERT_EQ(c.LayerShapeIds(layer), on) << "layer " << layer;
            }
            for (const Ref& r : ref) {
                ASSERT_NE(c.FindShape(r.id), nullptr);
                ASSERT_EQ(c.GetShapeOnLayer(r.id), r.layer);
            }
        }
    }
}

TEST(CanvasIndex, DuplicateIdsFollowTheListOrder) {
    // The drawing tools take an id for a polyline at its first click; a clear-all
    // before it is finished lets a later shape carry the same id.
    TCanvasModel c;
    const int first = c.DrawPoint(1, 1, 0);
    // A second shape is appended with the same id as the first, placed at x 2 with its extents
    // refreshed so the index sees its position.
    auto* dup = new TKPoint;
    dup->Id = first;
    dup->X = 2;
    dup->UpdateExtents();
    c.AppendShape(dup);
    EXPECT_NE(c.FindShape(first), dup); // the first in the list
    // Delete takes the later copy, dup, which is top-most, while FindShape returned the earlier
    // one. After one delete, the original remains.
    c.ShapeDelete(first);               // removes the top-most
    EXPECT_EQ(c.LiveShapeCount(), 1);
    EXPECT_NE(c.FindShape(first), nullptr);
    EXPECT_NE(c.FindShape(first), dup);
    c.ShapeDelete(first);
    EXPECT_EQ(c.FindShape(first), nullptr);
}

// The index keeps a page's positions near a base of the page; shapes moved
// further through the draw order than that reaches must still be found, and so
// must the other shapes of their pages.
TEST(CanvasIndex, ShapesMovedFarThroughTheDrawOrderAreFound) {
    TCanvasModel c;
    std::vector<int> ids;
    // 70000 shapes spread over many pages of the index, so the moves below cross page boundaries
    // in both directions.
    for (int i = 0; i < 70000; ++i) ids.push_back(c.DrawPoint(i, 0, 0));
    auto toFront = [&](int id) {
        c.ShapeToFront(id);
        ids.erase(std::find(ids.begin(), ids.end(), id));
        ids.push_back(id);
    };
    auto toBack = [&](int id) {
        c.ShapeToBack(id);
        ids.erase(std::find(ids.begin(), ids.end(), id));
        ids.insert(ids.begin(), id);
    };
    // Each move takes its index from the updated ids vector, so later positions refer to the order
    // after the earlier moves.
    toFront(ids[2]);       // from the first page to the top
    toBack(ids[69990]);    // from the last page to the bottom
    toFront(ids[40000]);
    toBack(ids[1]);
    ASSERT_EQ(OrderIds(c), ids);
    for (int id : ids) {
        const TKShape* s = c.FindShape(id);
        ASSERT_NE(s, nullptr) << id;
        ASSERT_EQ(s->Id, id);
    }
    // Deleting the top-most shape must not disturb the lookup of the bottom one, which also came
    // from a far move.
    c.ShapeDelete(ids.back());
    EXPECT_EQ(c.FindShape(ids.back()), nullptr);
    EXPECT_NE(c.FindShape(ids.front()), nullptr);
}

TEST(CanvasIndex, ReplaceDrawingStartsLayersAndIdsOver) {
    TCanvasModel c;
    c.LayerOpen("A");
    c.DrawPoint(0, 0, 1);
    // Clearing shapes and layers removes even the Default layer and resets both counters.
    // Reopening Default gets id 0, and the next shape gets id 1.
    c.ClearShapesAndLayers();
    EXPECT_TRUE(c.Layers().empty());
    EXPECT_EQ(c.LayerOpen("Default"), 0);
    EXPECT_EQ(c.DrawPoint(0, 0, 0), 1);
    EXPECT_EQ(c.LayerFindByName("A"), -1);
}

} // namespace
