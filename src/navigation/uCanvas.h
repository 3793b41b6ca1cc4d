#pragma once
// The waterfall window: a borderless, stay-on-top window with a scrolling depth
// trace (the echogram). The operator drags it by its inside and resizes it by its
// 6-pixel edges. The navigation window's echogram tick adds one depth per tick
// through DrawEchogram; the picture is drawn by plain functions onto an image, so
// that a test reads its pixels.
#include <QImage>
#include <QWidget>

// The echogram history: the depths of the last columns, oldest first, and the
// pixel row at which the last drawing put each. They live for the whole run and
// are never cleared; only the first DataWidth entries are used.
constexpr int kEchogramMaxColumns = 200;
extern double EchogramDepths[kEchogramMaxColumns];
extern double EchogramRows[kEchogramMaxColumns];

namespace echogram {

// The number of columns the arrays can hold for a stored data width: 1 to 200.
int ClampColumns(int columns);

// The depth range shown: from the positive depths of the history with a margin
// once there are more than three of them and they differ, else the default range.
struct Range {
    double top = 0, bottom = 0, span = 1;
};
Range DepthRange(const double* depths, int columns, double defaultTop, double defaultBottom);

// The depth scale: a step of 1, 2, 2.5 or 5 times a power of ten giving about four
// lines over the span, and the decimals its labels need.
struct Scale {
    double step = 1;
    int decimals = 0;
};
Scale ScaleFor(double span);

// Moves the history one column towards the front and puts depth last.
void Push(double* depths, double* rows, int columns, double depth);

// Adds depth to the history and draws the whole echogram into image (its size is
// the window's client size). columns must already be clamped.
void Draw(QImage& image, double* depths, double* rows, int columns, double depth, double defaultTop,
          double defaultBottom);

// The edge zones of the window, 6 pixels wide, with the codes the system's
// hit test uses; 0 inside.
enum Zone {
    ZoneNone = 0,
    ZoneLeft = 10,
    ZoneRight = 11,
    ZoneTop = 12,
    ZoneTopLeft = 13,
    ZoneTopRight = 14,
    ZoneBottom = 15,
    ZoneBottomLeft = 16,
    ZoneBottomRight = 17,
};
constexpr int kEdgeWidth = 6;
int HitTest(int x, int y, int width, int height);

} // namespace echogram

class TfWaterfal : public QWidget {
    Q_OBJECT
public:
    explicit TfWaterfal(QWidget* parent = nullptr);
    ~TfWaterfal() override;

    int DataWidth = 50;  // echogram columns, from ECHOGRAM when shown
    int Interval = 100;  // ms, given to the navigation window's echogram timer
    bool Dragging = false;
    int DragStartX = 0, DragStartY = 0;

    // The latest drawing; painted as it stands until the next one.
    QImage Picture;

    void FormShow();
    // Stores the data width and interval and the placement; never refuses.
    void FormCloseQuery();
    void FormMouseDown(Qt::MouseButton button, int x, int y);
    void FormMouseMove(int x, int y);
    void FormMouseUp(Qt::MouseButton button);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool shown_ = false; // the stored values were read
};

extern TfWaterfal* fWaterfal;

// Adds one depth to the echogram and draws it on the waterfall window; nothing
// while that window is not shown or has no size.
void DrawEchogram(double depth, double defaultTop, double defaultBottom, int columns);
