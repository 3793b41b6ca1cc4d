#pragma once
// The pictures of the real-time data window's tool buttons, by the image index a
// button carries. They are drawn, not loaded: each is painted afresh at the size
// and pixel ratio it is shown at, so it stays sharp on any screen.
#include <QIcon>
#include <QImage>
#include <QSize>

namespace realtimeimages {

enum ToolImageIndex : int {
    kEnterCompact = 0, // the layout shrinks to the plan alone
    kLeaveCompact = 1, // the full layout comes back
    kZoomIn = 2,
    kZoomOut = 3,
    kLogFolder = 4,
    kOffsets = 5,
};
constexpr int kToolImageCount = 6;

// The size the buttons show their pictures at, in logical pixels: it leaves the
// frame of a 30 x 26 button room around it.
constexpr QSize kToolImageSize(20, 20);

// The picture drawn at `pixels` device pixels on a transparent image; a null
// image for an index outside 0..5 or an empty size.
QImage ToolImage(int index, QSize pixels);

// An icon of picture `index` that draws it at whatever size and pixel ratio it
// is asked for (greyed for a disabled button). A null icon for an index outside
// 0..5.
QIcon ToolIcon(int index);

} // namespace realtimeimages
