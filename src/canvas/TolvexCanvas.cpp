#include "canvas/TolvexCanvas.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "platform/Guard.h"

TTolvexCanvas::TTolvexCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fcad"));
    // The paint covers every pixel from the back buffer: Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    resize(Width, Height);
}

TTolvexCanvas::~TTolvexCanvas() = default;

void TTolvexCanvas::Invalidate() {
    TCanvasModel::Invalidate();
    update();
}

void TTolvexCanvas::RepaintNow() {
    TCanvasModel::RepaintNow();
    repaint();
}

void TTolvexCanvas::ShowCursor(int kind) {
    switch (kind) {
    case 1: setCursor(Qt::CrossCursor); break;
    case 2: setCursor(Qt::SizeAllCursor); break;
    default: unsetCursor(); break;
    }
}

void TTolvexCanvas::paintEvent(QPaintEvent*) {
    platform::Guarded([&] {
        QPainter painter(this);
        Paint(painter);
    });
}

void TTolvexCanvas::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    platform::Guarded([&] { Resize(width(), height()); });
}

void TTolvexCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
    QWidget::mouseDoubleClickEvent(e);
    platform::Guarded([&] {
        if (OnDblClick) OnDblClick(this);
    });
}
