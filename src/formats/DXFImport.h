#pragma once
// DXF import onto the plan: every LINE, CIRCLE, ARC, ELLIPSE, SOLID, TRACE, POINT,
// SPLINE, TEXT, MTEXT, LWPOLYLINE, POLYLINE and INSERT of an ASCII DXF file becomes
// a canvas shape on one layer named "_dxf_" + the file name. Blocks hold the lines
// that INSERTs copy.
//
// An import either shows what the file holds or leaves the plan as it was: the
// file is read and checked whole before the layer of an earlier import of the same
// file name is emptied.
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "platform/Colors.h"

class TCanvasModel;
struct TKBlock;

// One import makes at most this many shapes; a drawing that asks for more (a
// block inserted many times over) is refused.
constexpr long long kDXFMaxShapes = 10000000;

// Imports the file: the entities of the model, not those of layout sheets (group
// 67 = 1). True when at least one shape was made. Otherwise false with error set to
// the reason, which does not name the file: a missing file, one that is no regular
// file, one that is not DXF text ("not an ASCII DXF file") or whose ENTITIES section
// is missing ("ENTITIES section not found"), a drawing that is too large
// ("drawing too large"), one that changed while it was read ("file changed
// while it was read": rewritten, saved anew under its name or removed, also with
// its modification time put back) and one cut short before its first whole shape
// ("file ends before its end marker 0/EOF", which also stands for a missing
// ENTITIES section in such a file) leave the plan unchanged; a drawing without a
// shape to draw ("no shape the plan can draw") empties the layer of an earlier
// import of that file name.
// A file that ends before its end marker (group 0 EOF) but holds whole shapes is
// drawn as far as it goes, and warning is set to that reason: the drawing may be
// incomplete. warning is empty otherwise. Nothing is shown: the caller tells the
// operator.
bool DXFLoad(TCanvasModel& canvas, const QString& path, std::string* error = nullptr,
             std::string* warning = nullptr);
// For tests only, unset in the program: called after each of the first four of
// the reader's passes over the file (1 the index of its sections, 2 the header,
// 3 the layers, 4 the blocks; 5, the entities, comes last), so that a test can
// change the file between two of them.
extern std::function<void(int pass)> DXFAfterPassForTests;

// The same as DXFLoad: the import always replaces its own layer's shapes.
bool DXFLoadReplace(TCanvasModel& canvas, const QString& path, std::string* error = nullptr,
                    std::string* warning = nullptr);

// The target layer of the latest import, whatever the DXF layer name.
int GetOrCreateDXFLayer(TCanvasModel& canvas, const std::string& layerName);

// The first block of that exact name (case and every character count), or null.
TKBlock* FindBlock(const std::vector<TKBlock*>& blocks, const QString& name);
TKBlock* FindBlock(const TCanvasModel& canvas, const QString& name);

// A DXF colour number to a colour value: 1 to 9 the basic colours (7 white),
// 10 to 255 the program's ramp; 0 (by block), 256 (by layer) and every other
// number -1 (no colour of its own). The import draws colour 7 in the plan's
// contrast colour instead of white.
TColor AciToColor(int aci);
