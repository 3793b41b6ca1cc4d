#pragma once
// The plan as an R12 ASCII DXF drawing for CAD and GIS programs: lines, circles,
// points, texts, rectangles, ellipses and polylines on their layers.
#include <QString>
#include <string>

class TCanvasModel;

// Writes the drawing to path through a temporary file that replaces it only
// when every byte was written: false (and an earlier file untouched) when the
// file cannot be created or written. Names and texts are Windows-1254, the code
// page the header declares; other characters are written as "\U+XXXX" and
// control characters as blanks. Shapes with a coordinate, radius or angle that
// is not finite are left out. Every exported layer has a name of its own, also
// where two canvas names differ only in case or in characters written as "_".
bool DXFSave(TCanvasModel& canvas, const QString& path);

namespace dxf {
// A text in the file's code page: control characters as blanks, characters the
// code page lacks as "\U+XXXX". A layer name (name) has "_" instead of those and
// of the characters CAD programs refuse in names (< > / \ " : ; ? * = `).
std::string EncodeAnsi1254(const QString& s, bool name = false);
} // namespace dxf
