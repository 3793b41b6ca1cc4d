#pragma once
// The shapes of the plan canvas: a small class hierarchy under TKShape. Each shape
// draws itself for a given world window, tests whether a world point hits it,
// keeps its world bounding box (extents) and moves, scales and rotates itself.
// Shapes hold no link to the canvas; the canvas (or a DXF block) owns them.
//
// A survey day puts up to a million shapes on the plan, so the base class is kept
// small: the two free-text strings and the three values that are only stored
// (BrushBg, BrushMode, ZOrder) live in a side table that holds an entry only for
// the few shapes where one of them differs from its default, and the type code
// is 16 bits (its getter answers a short).
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "canvas/CanvasTypes.h"
#include "canvas/ShapeMemory.h"

class TKDrawSurface;

class TKShape {
public:
    TKShape() = default;
    virtual ~TKShape();
    TKShape(const TKShape&) = delete;
    TKShape& operator=(const TKShape&) = delete;

    // Draws the shape for the world window (left, right, top, bottom) on a client
    // of the given size. A window that is empty, inverted or not finite draws nothing.
    virtual void Draw(TKDrawSurface& surface, double left, double right, double top, double bottom,
                      int clientWidth, int clientHeight) const = 0;
    // True when the world point lies within the tolerance (world units).
    virtual bool HitTest(double x, double y, double tolerance) const = 0;
    virtual void UpdateExtents() = 0;
    virtual void Translate(double dx, double dy) = 0;
    virtual void Scale(double sx, double sy, double cx, double cy) = 0;
    // Counter-clockwise in world axes for positive degrees.
    virtual void Rotate(double degrees, double cx, double cy) = 0;

    // The free texts: Notes, and Text (a text shape made by TextAdd gets a copy
    // of its caption here).
    const QString& Notes() const;
    const QString& Text() const;
    void SetNotes(const QString& s);
    void SetText(const QString& s);
    // Stored values that drawing does not use.
    TColor BrushBg() const;  // 0xFFFFFF unless set
    int32_t BrushMode() const;
    int32_t ZOrder() const;  // a stored number; the draw order is the list order
    void SetBrushBg(TColor v);
    void SetBrushMode(int32_t v);
    void SetZOrder(int32_t v);

    // Extents: the world bounding box, recomputed by UpdateExtents.
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0;

    int32_t Id = 0;    // set by the canvas; change it only before the shape is added
    int32_t Layer = 0; // once in the canvas, change it with ShapeToLayer
    TColor PenFg = 0;  // outline colour; also the colour of a text
    int32_t PenWidth = 1;
    int32_t PenStyle = psSolid; // stored and copied; drawing does not apply it
    TColor BrushFg = 0xFFFFFF;
    int16_t Type = 0;
    uint8_t BrushStyle = bsClear;
    bool Selected = false; // drawn in pure red
    bool Visible = true;   // an invisible shape is neither drawn nor hit

    struct Extras; // the side table's entry

private:
    Extras* ExtrasFor(bool create);
    const Extras* ExtrasOf() const;
    bool hasExtras_ = false; // the side table holds an entry for this shape

protected:
    // The outline colour: pure red when selected.
    TColor OutlineColor() const { return Selected ? clRed : PenFg; }
};

class TKPoint final : public TKShape {
public:
    TKPoint() { Type = stPoint; }
    // Declared first so that it fits in the base class's tail padding.
    int32_t PointSize = 3; // only sets the extents; the dot follows PenWidth
    double X = 0, Y = 0, Z = 0;

    void Draw(TKDrawSurface& surface, double left, double right, double top, double bottom, int clientWidth,
              int clientHeight) const override;
    bool HitTest(double x, double y, double tolerance) const override;
    void UpdateExtents() override;
    void Translate(double dx, double dy) override;
    void Scale(double sx, double sy, double cx, double cy) override;
    void Rotate(double degrees, double cx, double cy) override;

    // Points are the bulk of a survey plan; they come from a slab pool.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
};

// A shape given by two points (a segment's ends, a box's opposite corners in any
// order): its extents, move and scale are those of the two points.
class TKTwoPointShape : public TKShape {
public:
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;

    void UpdateExtents() final;
    void Translate(double dx, double dy) final;
    void Scale(double sx, double sy, double cx, double cy) final;
};

class TKLine final : public TKTwoPointShape {
public:
    TKLine() { Type = stLine; }

    void Draw(TKDrawSurface& surface, double left, double right, double top, double bottom, int clientWidth,
              int clientHeight) const override;
    bool HitTest(double x, double y, double tolerance) const override;
    void Rotate(double degrees, double cx, double cy) override;

    // Track segments are the other bulk kind.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
};

class TKCircle final : public TKShape {
public:
    TKCircle() { Type = stCircle; }
    double CX = 0, CY = 0, Radius = 0;

    void Draw(TKDrawSurface& surface, double left, double right, double top, double bottom, int clientWidth,
              int clientHeight) const override;
    bool HitTest(double x, double y, double tolerance) const override;
    void UpdateExtents() override;
    void Translate(double dx, double dy) override;
    // The radius grows by the mean of |sx| and |sy|: a mirror keeps it positive.
    void Scale(double sx, double sy, double cx, double cy) override;
    void Rotate(double degrees, double cx, double cy) override;

    // A drawing brings them by the hundred thousand: from a slab pool.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
};

class TKRectangle final : public TKTwoPointShape {
public:
    TKRectangle() { Type = stRectangle; }
    double Z = 0;                          // carried value (a grid cell's depth); not drawn
    bool Rounded = false;
    double CornerRadius = 10; // world units

    void Draw(TKDrawSurface& surface, double left, double right, double top, double bottom, int clientWidth,
              int clientHeight) const override;
    bool HitTest(double x, double y, double tolerance) const override;
    // Stays axis-aligned: the corners do not move.
    void Rotate(double degrees, double cx, double cy) override;

    // The cells of a sounding grid: from a slab pool.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
};

class TKEllipse final : public TKTwoPointShape {
public:
    TKEllipse() { Type = stEllipse; }

    void Draw(TKDrawSurface& surface, double left, double right, double top, double bottom, int clientWidth,
              int clientHeight) const override;
    bool HitTest(double x, double y, double tolerance) const override;
    // Stays axis-aligned: the corners do not move.
    void Rotate(double degrees, double cx, double cy) override;
};

class TKText final : public TKShape {
public:
    TKText() { Type = stText; }
    double X = 0, Y = 0; // the anchor
    QString Caption;     // the drawn string
    int32_t FontIndex = 0;
    double Angle = 0;    // degrees, counter-clockwise
    int32_t Align = 0;   // 0 left, 1 centre, 2 right
    int32_t Justify = 0; // 0 top, 1 middle, 2 bottom
    double Height = 10;  // font size in points when drawn; world length in the extents
    QString FontName = QStringLiteral("Arial");
    bool Bold = false;
    bool Italic = false;

    void Draw(TKDrawSurface& surface, double left, double right, double top, double bottom, int clientWidth,
              int clientHeight) const override;
    bool HitTest(double x, double y, double tolerance) const override;
    void UpdateExtents() override;
    void Translate(double dx, double dy) override;
    void Scale(double sx, double sy, double cx, double cy) override;
    // Turns the text; the anchor stays.
    void Rotate(double degrees, double cx, double cy) override;

    // The point size a text is drawn with: Height cut to a whole number (10 when
    // not above 0), kept within 4..72.
    int DrawSize() const;

    // Labels of a drawing or a sounding file: from a slab pool.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
};

// A list of vertices drawn as an open polyline (type 5), a polygon (6), a spline
// through the vertices (8) or a three-point arc (10).
class TKPolyline final : public TKShape {
public:
    TKPolyline() { Type = stPolyline; }
    TVertexList Vertices;
    bool Closed = false;

    void AddPoint(double x, double y);
    double GetPointX(int i) const;
    double GetPointY(int i) const;
    void SetPoint(int i, double x, double y);
    int PointCount() const { return static_cast<int>(Vertices.size()); }

    void Draw(TKDrawSurface& surface, double left, double right, double top, double bottom, int clientWidth,
              int clientHeight) const override;
    bool HitTest(double x, double y, double tolerance) const override;
    // With no vertices the extents stay as they were.
    void UpdateExtents() override;
    void Translate(double dx, double dy) override;
    void Scale(double sx, double sy, double cx, double cy) override;
    void Rotate(double degrees, double cx, double cy) override;

    // The bulk of a drawing with the lines: from a slab pool.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
};

// Three fixed points joined by two straight lines.
class TKArc final : public TKShape {
public:
    TKArc() { Type = stArc3P; }
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, X3 = 0, Y3 = 0;

    void Draw(TKDrawSurface& surface, double left, double right, double top, double bottom, int clientWidth,
              int clientHeight) const override;
    bool HitTest(double x, double y, double tolerance) const override;
    void UpdateExtents() override;
    void Translate(double dx, double dy) override;
    void Scale(double sx, double sy, double cx, double cy) override;
    void Rotate(double degrees, double cx, double cy) override;
};

// A DXF block: a named group of shapes with a base point. The DXF reader fills it;
// the canvas owns it and frees it with its shapes.
struct TKBlock {
    TKBlock() = default;
    ~TKBlock();
    TKBlock(const TKBlock&) = delete;
    TKBlock& operator=(const TKBlock&) = delete;
    QString Name;
    double BaseX = 0, BaseY = 0;
    std::vector<TKShape*> Shapes; // owned
    int32_t Layer = -1; // the import layer whose file defined it; its next import replaces it
};
