#pragma once
// What the screen shows of a widget: the pixels of its window's place on the
// screen, not a fresh paint of the widget, so a partial repaint that left stale
// pixels is seen as the operator would see it.
#include <QImage>
#include <QScreen>
#include <QWidget>

inline QImage ShownPixels(QWidget* w) {
    QWidget* top = w->window();
    const QPoint at = w->mapTo(top, QPoint(0, 0));
    return top->screen()
        ->grabWindow(top->winId(), at.x(), at.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}
