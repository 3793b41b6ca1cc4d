#pragma once
// The plan canvas control: a QWidget that is also the canvas model, so the owner
// reaches every operation and public field of the model on the control itself.
// The widget adds only what needs a window: Qt's repaint requests, the resize
// notification that keeps the world window's aspect, the paint that copies the
// back buffer and draws the overlays, the cursor, and the translation of Qt's
// mouse, wheel, key and touch events into the model's input handlers.
#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "canvas/CanvasModel.h"

class TTolvexCanvas : public QWidget, public TCanvasModel {
    Q_OBJECT
public:
    explicit TTolvexCanvas(QWidget* parent = nullptr);
    ~TTolvexCanvas() override;

    // The control's own double-click event (skipped while unassigned); a second
    // touch tap close to the first raises it too.
    std::function<void(TTolvexCanvas* Sender)> OnDblClick;
    // Client pixel of the latest press, mouse or touch: where a double click was.
    QPoint PressPixel;

    void Invalidate() override;
    void RepaintNow() override;
    void ShowCursor(int kind) override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    // Brings the buffer up to date once the current batch of changes is made, and
    // asks Qt to repaint only the pixels that changed: the shapes drawn over the
    // cached plan and the overlays, where they were and where they are now; `now`
    // paints them at once instead.
    void FlushChanges(bool now);
    bool flushQueued_ = false;
    bool shownStale_ = true; // changes made while hidden: the next flush paints whole
    std::vector<OverlayPiece> overlays_; // the overlays at the last flush, sorted
    void TouchTapped(int X, int Y);
    QTimer touchHold_;
    QElapsedTimer lastTap_;
    QPoint lastTapPixel_;
};
