// The real-time data window's tool bar: five buttons that show a picture each,
// with their hints as tool tips, and the compact-mode switch whose picture
// follows its image index.
#include "NavTestSupport.h"

#include "navigation/RealtimeToolImages.h"

#include <QPainter>
#include <QToolBar>
#include <QToolButton>

using namespace navtest;
using namespace realtimeimages;

namespace {

QImage Premultiplied(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32_Premultiplied); }

std::string SizeText(QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

// Whether two pictures are the same pixel for pixel; if not, where they first differ.
testing::AssertionResult SamePicture(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return testing::AssertionFailure() << "sizes " << SizeText(a.size()) << " and " << SizeText(b.size());
    const QImage pa = Premultiplied(a), pb = Premultiplied(b);
    int differ = 0;
    QPoint first;
    for (int y = 0; y < pa.height(); ++y)
        for (int x = 0; x < pa.width(); ++x)
            if (pa.pixel(x, y) != pb.pixel(x, y) && differ++ == 0) first = QPoint(x, y);
    if (differ == 0) return testing::AssertionSuccess() << "the same " << SizeText(a.size()) << " picture";
    return testing::AssertionFailure() << differ << " pixels differ, the first at " << first.x() << "," << first.y();
}

// The pixels of an image that differ from its background (by default transparency),
// and the smallest rectangle that holds them.
struct Drawn {
    int pixels = 0;
    QRect bounds;
};
Drawn DrawnOn(const QImage& image, QRgb background = 0) {
    const QImage argb = Premultiplied(image);
    Drawn drawn;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (argb.pixel(x, y) != background) {
                ++drawn.pixels;
                drawn.bounds |= QRect(x, y, 1, 1);
            }
    return drawn;
}

// The picture the button shows, at the size of its tool bar's pictures and one
// device pixel a pixel.
QImage ButtonPicture(QToolButton* b) {
    return Premultiplied(b->icon().pixmap(fRealtime->ToolBar1->iconSize(), 1.0).toImage());
}

} // namespace

TEST(RealtimeToolImages, EachPictureIsDrawnAtTheSizeAskedAndDiffersFromTheOthers) {
    // The buttons' own size, and what a screen at 1.5 and 2 device pixels a pixel asks for.
    for (const QSize pixels : {QSize(20, 20), QSize(30, 30), QSize(40, 40)}) {
        SCOPED_TRACE(pixels.width());
        std::vector<QImage> pictures;
        for (int i = 0; i < kToolImageCount; ++i) {
            SCOPED_TRACE(i);
            const QImage picture = ToolImage(i, pixels);
            ASSERT_FALSE(picture.isNull());
            EXPECT_EQ(SizeText(picture.size()), SizeText(pixels));
            // A picture, not an empty or a filled square: drawn and background pixels both.
            const int drawn = DrawnOn(picture).pixels, all = pixels.width() * pixels.height();
            EXPECT_GT(drawn, all / 10);
            EXPECT_LT(drawn, all * 9 / 10);
            for (size_t j = 0; j < pictures.size(); ++j)
                EXPECT_FALSE(SamePicture(picture, pictures[j])) << "picture " << j;
            pictures.push_back(picture);
        }
    }
    for (const int outside : {-1, kToolImageCount}) {
        EXPECT_TRUE(ToolImage(outside, QSize(20, 20)).isNull()) << outside;
        EXPECT_TRUE(ToolIcon(outside).isNull()) << outside;
    }
}

TEST(RealtimeToolImages, TheIconDrawsAtTheScreensPixelsNotAnEnlargedSmallPicture) {
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        for (int i = 0; i < kToolImageCount; ++i) {
            SCOPED_TRACE(testing::Message() << "ratio " << ratio << ", picture " << i);
            const QSize pixels = kToolImageSize * ratio;
            const QPixmap shown = ToolIcon(i).pixmap(kToolImageSize, ratio);
            EXPECT_EQ(shown.devicePixelRatio(), ratio);
            EXPECT_TRUE(SamePicture(shown.toImage(), ToolImage(i, pixels)));
            // Painted straight onto a device of that ratio, as a style paints a
            // button's icon: the same picture, not one drawn small and enlarged.
            QImage painted(pixels, QImage::Format_ARGB32_Premultiplied);
            painted.setDevicePixelRatio(ratio);
            painted.fill(Qt::transparent);
            {
                QPainter p(&painted);
                ToolIcon(i).paint(&p, QRect(QPoint(0, 0), kToolImageSize));
            }
            EXPECT_TRUE(SamePicture(painted, ToolImage(i, pixels))) << "painted";
        }
    }
}

using RealtimeToolBar = NavWindow;

TEST_F(RealtimeToolBar, EachButtonShowsItsOwnPictureAloneWithItsHintAsToolTip) {
    const struct {
        QToolButton* button;
        const char* name;
        const char* hint;
        int image;
    } buttons[] = {
        {fRealtime->btHide, "btHide", "Hide Window", kEnterCompact},
        {fRealtime->ToolButton2, "ToolButton2", "Navigation Settings", kZoomIn},
        {fRealtime->ToolButton3, "ToolButton3", "GPS Settings", kZoomOut},
        {fRealtime->btOpenLogFolder, "btOpenLogFolder", "Open Log Folder", kLogFolder},
        {fRealtime->btShowOffsets, "btShowOffsets", "Show Offsets", kOffsets},
    };
    fRealtime->show();
    EXPECT_EQ(SizeText(fRealtime->ToolBar1->iconSize()), SizeText(kToolImageSize)); // what its buttons draw at
    std::vector<QImage> shown;
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.name);
        ASSERT_NE(b.button, nullptr);
        EXPECT_EQ(b.button->objectName().toStdString(), b.name);
        EXPECT_EQ(b.button->toolTip().toStdString(), b.hint);
        EXPECT_EQ(SizeText(b.button->size()), "30x26");
        EXPECT_EQ(b.button->text().toStdString(), "");
        EXPECT_EQ(b.button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        const QImage picture = ButtonPicture(b.button), wanted = ToolImage(b.image, kToolImageSize);
        EXPECT_TRUE(SamePicture(picture, wanted));
        for (size_t j = 0; j < shown.size(); ++j) EXPECT_FALSE(SamePicture(picture, shown[j])) << buttons[j].name;
        shown.push_back(picture);

        // What the button paints is its picture, whole, on its background, and
        // nothing beside it: no caption, clipped or not.
        const QImage painted = Premultiplied(b.button->grab().toImage());
        const QRgb background = painted.pixel(0, 0);
        const QRect drawn = DrawnOn(painted, background).bounds, inPicture = DrawnOn(wanted).bounds;
        ASSERT_EQ(SizeText(drawn.size()), SizeText(inPicture.size()));
        QImage expected(painted.size(), painted.format());
        expected.fill(background);
        QPainter(&expected).drawImage(drawn.topLeft() - inPicture.topLeft(), wanted);
        EXPECT_TRUE(SamePicture(painted, expected));
    }
}

TEST_F(RealtimeToolBar, TheHideButtonsPictureFollowsItsImageIndex) {
    const QImage enter = ToolImage(kEnterCompact, kToolImageSize), leave = ToolImage(kLeaveCompact, kToolImageSize);
    QToolButton* btHide = fRealtime->btHide;
    fRealtime->show();
    EXPECT_TRUE(SamePicture(ButtonPicture(btHide), enter));
    btHide->click(); // into compact mode: the button now leaves it
    ASSERT_EQ(fRealtime->btHideImageIndex, 1);
    EXPECT_TRUE(SamePicture(ButtonPicture(btHide), leave));
    btHide->click();
    ASSERT_EQ(fRealtime->btHideImageIndex, 0);
    EXPECT_TRUE(SamePicture(ButtonPicture(btHide), enter));
    // The plan's double click writes the index itself, past this window's handler.
    fRealtime->btHideImageIndex = 1;
    EXPECT_TRUE(SamePicture(ButtonPicture(btHide), leave));
    fRealtime->btHideImageIndex = 0;
    EXPECT_TRUE(SamePicture(ButtonPicture(btHide), enter));
}
