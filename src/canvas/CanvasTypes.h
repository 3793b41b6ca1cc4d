#pragma once
// Small types shared by the plan canvas, its shapes and the windows that feed it.
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/Colors.h"

// A vertex of a polyline or a selection polygon. World coordinates are doubles
// everywhere: a 32-bit float would move a northing of 4.5e6 m by up to 0.25 m.
struct TPointF {
    double X = 0;
    double Y = 0;
};

// (x, y) pairs of world coordinates, as DrawPolyline takes them.
using TPointPairVector = std::vector<std::pair<double, double>>;

// Shape type codes, kept in every shape's Type field.
enum ShapeTypeCode : int {
    stRectangle = 1,
    stLine = 3,
    stEllipseLayout = 4, // the layout file also reads and writes 4 as an ellipse
    stPolyline = 5,
    stPolygon = 6,
    stSpline = 8,
    stArc3P = 10,
    stText = 11,
    stPoint = 17,
    stCircle = 19,
    stEllipse = 20,
};

// Tool codes, the values of the canvas's Action.
enum CanvasActionCode : int {
    caDynamicZoom = -4,
    caZoomWindow = -3,
    caSelectAlt = -1,
    caSelect = 0,
    caRectangle = 1,
    caLine = 3,
    caEllipse = 4,
    caPolyline = 5,
    caPolygon = 6,
    caSpline = 8,
    caArc = 10,
    caText = 11,
    caPoint = 17,
    caCircle = 19,
};

// Brush style codes of the shapes and layers.
enum : uint8_t {
    bsSolid = 0,
    bsClear = 1,
    bsHorizontal = 2,
    bsVertical = 3,
    bsFDiagonal = 4,
    bsBDiagonal = 5,
    bsCross = 6,
    bsDiagCross = 7,
};

// Pen style codes (stored with shapes and layers; the grid uses the dotted one).
enum : int {
    psSolid = 0,
    psDash = 1,
    psDot = 2,
    psDashDot = 3,
    psDashDotDot = 4,
    psClear = 5,
};

// One layer of the drawing. Its name is fixed when the layer is opened, so the
// canvas can find it by name without searching.
struct TKLayer {
    TKLayer(int id, const QString& name) : Id(id), Name(name) {}
    const int32_t Id;
    const QString Name; // compared exactly: case and every character
    bool Visible = true;
    bool Locked = false; // set by the DXF reader; the canvas does not test it
    int32_t Action = 0;  // stored per layer for the owner
    TColor PenFg = 0;
    int32_t PenWidth = 1;
    int32_t PenStyle = psSolid;
    TColor BrushFg = 0xFFFFFF;
    TColor BrushBg = 0xFFFFFF;
    uint8_t BrushStyle = bsClear;
    int32_t BrushMode = 0;
};

// One entry of the font table.
struct TKFont {
    QString Name = QStringLiteral("Arial");
    int32_t Size = 10; // points
    bool Bold = false;
    bool Italic = false;
};
