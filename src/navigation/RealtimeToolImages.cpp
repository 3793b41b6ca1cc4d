#include "navigation/RealtimeToolImages.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRect>
#include <QStyle>
#include <QStyleOption>

namespace realtimeimages {

namespace {

// The pictures are laid out on a grid of 20 x 20 units, one unit a pixel at the
// buttons' own size: strokes two units wide lie on whole units and one unit wide
// on half units, so that at that size every straight edge fills whole pixels.
constexpr qreal kGrid = 20;

const QColor kInk(0x30, 0x30, 0x30);
const QColor kNavy(0x1f, 0x3f, 0x8f);

QPen Stroke(const QColor& c, qreal width, Qt::PenCapStyle cap = Qt::FlatCap) {
    return QPen(c, width, Qt::SolidLine, cap, Qt::MiterJoin);
}

// A small window: frame, title bar and an empty client area, in the middle of the grid.
void DrawWindowGlyph(QPainter& p) {
    p.setPen(Stroke(kNavy, 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7.5, 7.5, 5, 5));
    p.fillRect(QRectF(7, 7, 6, 2), kNavy);
}

// Four diagonal arrows, one from each corner: pointing at the window in the middle
// (inward) or away from it to the corners.
void DrawCornerArrows(QPainter& p, bool inward) {
    p.setPen(Stroke(kNavy, 2, Qt::SquareCap));
    p.setBrush(Qt::NoBrush);
    for (const int sx : {1, -1}) {
        for (const int sy : {1, -1}) {
            // The top left arrow, mirrored about the middle of the grid.
            auto at = [&](qreal x, qreal y) { return QPointF(10 + sx * (x - 10), 10 + sy * (y - 10)); };
            const qreal tip = inward ? 5 : 1, tail = inward ? 1 : 5;
            const qreal back = inward ? tip - 3 : tip + 3; // where the two strokes of the head end
            p.drawLine(at(tail, tail), at(tip, tip));
            p.drawLine(at(tip, tip), at(tip, back));
            p.drawLine(at(tip, tip), at(back, tip));
        }
    }
}

void DrawMagnifier(QPainter& p, bool plus) {
    p.setPen(Stroke(QColor(0x6b, 0x45, 0x20), 3.5, Qt::RoundCap));
    p.drawLine(QPointF(12.4, 12.4), QPointF(17.5, 17.5));
    p.setPen(Stroke(kInk, 2));
    p.setBrush(QColor(0xe3, 0xf0, 0xff));
    p.drawEllipse(QPointF(8, 8), 5.5, 5.5);
    p.setPen(Stroke(kNavy, 2));
    p.drawLine(QPointF(5, 8), QPointF(11, 8));
    if (plus) p.drawLine(QPointF(8, 5), QPointF(8, 11));
}

// A folder with a sheet of a log standing out of it.
void DrawLogFolder(QPainter& p) {
    const QColor edge(0x8c, 0x5a, 0x00);
    p.setPen(Stroke(edge, 1));
    p.setBrush(QColor(0xe0, 0xa5, 0x26));
    const QPointF back[] = {{1.5, 4.5}, {7.5, 4.5}, {9.5, 6.5}, {18.5, 6.5}, {18.5, 16.5}, {1.5, 16.5}};
    p.drawPolygon(back, 6);
    p.setPen(Stroke(QColor(0x80, 0x80, 0x80), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 2.5, 11, 9));
    p.setPen(Stroke(kNavy, 1));
    p.drawLine(QPointF(6, 4.5), QPointF(14, 4.5));
    p.drawLine(QPointF(6, 6.5), QPointF(13, 6.5));
    p.drawLine(QPointF(6, 8.5), QPointF(14, 8.5));
    p.setPen(Stroke(edge, 1));
    p.setBrush(QColor(0xf6, 0xc9, 0x4e));
    p.drawRect(QRectF(1.5, 9.5, 17, 7));
}

// The offsets window's own sketch in small: the hull at the water line, the
// antenna on its pole above, the transducer below, and the height between them.
void DrawOffsets(QPainter& p) {
    p.setPen(Stroke(QColor(0, 120, 215), 2));
    p.drawLine(QPointF(0, 11), QPointF(15, 11));
    p.setPen(Stroke(Qt::black, 1));
    p.drawLine(QPointF(8.5, 9.5), QPointF(8.5, 4));
    p.setBrush(QColor(0xb8, 0xb8, 0xb8));
    const QPointF hull[] = {{3.5, 9.5}, {13.5, 9.5}, {11.5, 13.5}, {5.5, 13.5}};
    p.drawPolygon(hull, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(8.5, 3), 2.2, 2.2);
    p.fillRect(QRectF(7, 14, 3, 3), Qt::black);

    const QColor red(0xd0, 0x10, 0x10);
    p.setPen(Stroke(red, 1));
    p.drawLine(QPointF(17.5, 4), QPointF(17.5, 16));
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    const QPointF up[] = {{17.5, 0.5}, {20, 5}, {15, 5}};
    const QPointF down[] = {{17.5, 19.5}, {20, 15}, {15, 15}};
    p.drawPolygon(up, 3);
    p.drawPolygon(down, 3);
}

// Paints picture `index` (0..5) into `rect`, scaled to fill it.
void PaintToolImage(QPainter& p, const QRect& rect, int index) {
    p.save();
    p.translate(rect.topLeft());
    p.scale(rect.width() / kGrid, rect.height() / kGrid);
    p.setRenderHint(QPainter::Antialiasing, true);
    switch (index) {
    case kEnterCompact:
    case kLeaveCompact:
        DrawCornerArrows(p, index == kEnterCompact);
        DrawWindowGlyph(p);
        break;
    case kZoomIn:
    case kZoomOut:
        DrawMagnifier(p, index == kZoomIn);
        break;
    case kLogFolder:
        DrawLogFolder(p);
        break;
    case kOffsets:
        DrawOffsets(p);
        break;
    }
    p.restore();
}

class ToolIconEngine : public QIconEngine {
public:
    explicit ToolIconEngine(int index) : index_(index) {}

    QIconEngine* clone() const override { return new ToolIconEngine(index_); }

    // Asked for device pixels: the picture is drawn at exactly that size.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        QPixmap pm = QPixmap::fromImage(ToolImage(index_, size));
        if (mode == QIcon::Disabled && !pm.isNull()) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pm = QApplication::style()->generatedIconPixmap(mode, pm, &option);
        }
        return pm;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

private:
    int index_;
};

} // namespace

QImage ToolImage(int index, QSize pixels) {
    if (index < 0 || index >= kToolImageCount || pixels.isEmpty()) return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    PaintToolImage(p, image.rect(), index);
    return image;
}

QIcon ToolIcon(int index) {
    if (index < 0 || index >= kToolImageCount) return {};
    return QIcon(new ToolIconEngine(index));
}

} // namespace realtimeimages
