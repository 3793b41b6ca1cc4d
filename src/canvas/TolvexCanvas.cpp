#include "canvas/TolvexCanvas.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleHints>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdlib>

#include "canvas/DrawSurface.h"
#include "platform/Guard.h"
#include "platform/VectorState.h"

namespace {

TMouseButton ButtonOf(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return mbLeft;
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbOther;
    }
}

int ShiftOf(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? ssShift : 0) | (m & Qt::ControlModifier ? ssCtrl : 0) |
           (m & Qt::AltModifier ? ssAlt : 0);
}

// Client pixel of an event position; a fractional position (high-dpi, touch)
// belongs to the pixel it lies in.
int Pixel(double v) { return static_cast<int>(std::floor(v)); }

} // namespace

TTolvexCanvas::TTolvexCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fcad"));
    // The paint covers every pixel from the back buffer: Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    resize(Width, Height);
    touchHold_.setSingleShot(true);
    touchHold_.setInterval(TouchHoldMs);
    connect(&touchHold_, &QTimer::timeout, this, [this] { platform::Guarded([&] { TouchHold(); }); });
}

TTolvexCanvas::~TTolvexCanvas() = default;

void TTolvexCanvas::Invalidate() {
    TCanvasModel::Invalidate();
    // A tick makes several changes in a row: they are drawn together, after it.
    if (flushQueued_) return;
    flushQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { platform::Guarded([&] { if (flushQueued_) FlushChanges(false); }); }, Qt::QueuedConnection);
}

void TTolvexCanvas::FlushChanges(bool now) {
    // Whether queued or at once, this flush takes every change made so far; a
    // change after it queues a flush of its own (a queued call still pending
    // then does that flush, and the one after finds nothing queued).
    flushQueued_ = false;
    // A hidden control draws nothing; once shown, it is painted whole.
    if (!isVisible()) {
        shownStale_ = true;
        return;
    }
    std::vector<OverlayPiece> overlays = OverlayPieces();
    std::sort(overlays.begin(), overlays.end());
    if (RenderIfNeeded() || shownStale_) {
        shownStale_ = false;
        TakeChangedPixels();
        overlays_.swap(overlays);
        now ? repaint() : update();
        return;
    }
    QRegion dirty(TakeChangedPixels());
    // The pieces in one list and not the other: gone, new or changed.
    std::vector<OverlayPiece> changed;
    std::set_symmetric_difference(overlays.begin(), overlays.end(), overlays_.begin(), overlays_.end(),
                                  std::back_inserter(changed));
    for (const OverlayPiece& p : changed) dirty += p.box & rect();
    overlays_.swap(overlays);
    if (dirty.isEmpty()) return;
    now ? repaint(dirty) : update(dirty);
}

void TTolvexCanvas::RepaintNow() {
    TCanvasModel::RepaintNow();
    FlushChanges(true);
}

void TTolvexCanvas::ShowCursor(int kind) {
    switch (kind) {
    case 1: setCursor(Qt::CrossCursor); break;
    case 2: setCursor(Qt::SizeAllCursor); break;
    default: unsetCursor(); break;
    }
}

void TTolvexCanvas::paintEvent(QPaintEvent* e) {
    platform::Guarded([&] {
        // Changes not yet flushed are drawn here: the flush first, so that what
        // it remembers of the overlays is what this paint shows.
        if (flushQueued_) FlushChanges(false);
        RenderIfNeeded();
        QPainter painter(this);
        if (!BackBuffer.isNull())
            for (const QRect& r : e->region()) painter.drawImage(r.topLeft(), BackBuffer, r);
        TKDrawSurface surface(painter, Width, Height, nullptr, BackColor);
        // A paint of part of the control draws only the overlays that reach it.
        const bool whole = (QRegion(rect()) - e->region()).isEmpty();
        DrawOverlays(surface, whole ? nullptr : &e->region());
        // What this paint brought up to date beyond the pixels Qt asked for.
        QRegion late(TakeChangedPixels());
        late -= e->region();
        if (!late.isEmpty()) update(late);
    });
    platform::CleanVectorState(); // the painting leaves the wide registers dirty
}

void TTolvexCanvas::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    platform::Guarded([&] { Resize(width(), height()); });
}

void TTolvexCanvas::mousePressEvent(QMouseEvent* e) {
    QWidget::mousePressEvent(e);
    e->accept();
    PressPixel = QPoint(Pixel(e->position().x()), Pixel(e->position().y()));
    platform::Guarded([&] {
        MouseDown(ButtonOf(e->button()), ShiftOf(e->modifiers()), Pixel(e->position().x()), Pixel(e->position().y()));
    });
}

void TTolvexCanvas::mouseMoveEvent(QMouseEvent* e) {
    QWidget::mouseMoveEvent(e);
    e->accept();
    platform::Guarded([&] { MouseMove(ShiftOf(e->modifiers()), Pixel(e->position().x()), Pixel(e->position().y())); });
}

void TTolvexCanvas::mouseReleaseEvent(QMouseEvent* e) {
    QWidget::mouseReleaseEvent(e);
    e->accept();
    platform::Guarded([&] {
        MouseUp(ButtonOf(e->button()), ShiftOf(e->modifiers()), Pixel(e->position().x()), Pixel(e->position().y()));
    });
}

void TTolvexCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
    // Qt delivers the second press of a double click as this event; QWidget's
    // handling passes it on to mousePressEvent, so it places its vertex too.
    QWidget::mouseDoubleClickEvent(e);
    e->accept();
    platform::Guarded([&] {
        if (OnDblClick) OnDblClick(this);
    });
}

void TTolvexCanvas::keyPressEvent(QKeyEvent* e) {
    QWidget::keyPressEvent(e);
    unsigned short key = 0;
    if (e->key() == Qt::Key_Delete)
        key = 46;
    else if (e->key() == Qt::Key_Escape)
        key = 27;
    if (key == 0) return;
    bool used = false;
    platform::Guarded([&] { used = KeyDown(key, ShiftOf(e->modifiers())); });
    if (used) e->accept();
}

void TTolvexCanvas::wheelEvent(QWheelEvent* e) {
    QWidget::wheelEvent(e);
    e->accept();
    platform::Guarded([&] { WMMouseWheel(e->angleDelta().y(), Pixel(e->position().x()), Pixel(e->position().y())); });
}

void TTolvexCanvas::TouchTapped(int X, int Y) {
    // Accepting touch events leaves Qt nothing to make double clicks of: a second
    // tap close in time and place is one, as the second click of a mouse.
    PressPixel = QPoint(X, Y);
    const int slop = QApplication::startDragDistance();
    const bool second = lastTap_.isValid() &&
                        lastTap_.elapsed() <= QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                        std::abs(X - lastTapPixel_.x()) <= slop && std::abs(Y - lastTapPixel_.y()) <= slop;
    if (second) {
        lastTap_.invalidate();
        if (OnDblClick) OnDblClick(this);
    } else {
        lastTap_.start();
        lastTapPixel_ = QPoint(X, Y);
    }
}

bool TTolvexCanvas::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* t = static_cast<QTouchEvent*>(e);
        e->accept(); // taken: Qt makes no mouse events of it
        if (t->points().isEmpty()) return true;
        // The first finger alone draws; a second one changes nothing.
        const QEventPoint& p = t->points().first();
        const int X = Pixel(p.position().x()), Y = Pixel(p.position().y());
        platform::Guarded([&] {
            if (e->type() == QEvent::TouchBegin) {
                TouchPress(X, Y);
                touchHold_.start();
            } else if (e->type() == QEvent::TouchUpdate) {
                TouchMove(X, Y);
            } else {
                touchHold_.stop();
                const bool tap = TouchHoldPending();
                TouchRelease(X, Y);
                if (tap) TouchTapped(X, Y);
            }
            if (!TouchHoldPending()) touchHold_.stop();
        });
        return true;
    }
    case QEvent::TouchCancel:
        touchHold_.stop();
        platform::Guarded([&] { TouchCancel(); });
        e->accept();
        return true;
    default:
        return QWidget::event(e);
    }
}
