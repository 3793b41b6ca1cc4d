#include "platform/Colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace platform {

QColor ToQColor(TColor c) {
    uint32_t u = static_cast<uint32_t>(c);
    if ((u & 0xFF000000u) == 0xFF000000u) {
        QPalette pal = QGuiApplication::palette();
        switch (u & 0xFF) {
        case 5: return pal.color(QPalette::Base);
        case 8: return pal.color(QPalette::Text);
        case 13: return pal.color(QPalette::Highlight);
        case 14: return pal.color(QPalette::HighlightedText);
        case 15: return pal.color(QPalette::Button);
        case 18: return pal.color(QPalette::ButtonText);
        default: return pal.color(QPalette::Window);
        }
    }
    return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c));
}

TColor FromQColor(const QColor& c) { return RGBToColor(c.red(), c.green(), c.blue()); }

TColor ColorToRGB(TColor c) { return FromQColor(ToQColor(c)); }

} // namespace platform
