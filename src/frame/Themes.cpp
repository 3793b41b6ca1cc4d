/*
 * Holds a fixed table of looks, each a panel, text and selection colour, and turns one into a full
 * palette for Qt's Fusion style. ApplyTheme records the active name in g_active and, on its first
 * call, copies the application palette as it stood, so that choosing "Windows" later puts that
 * copy back. ActivePanelColor and PlanStartColor read the outcome from the application palette and
 * g_active.
 */
#include "frame/Themes.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <cmath>

namespace {

// Colours are written 0xRRGGBB; a QColor built from a QRgb ignores the alpha byte and is opaque.
struct ThemeDef {
    const char* name;
    QRgb window;    // panel colour
    QRgb text;
    QRgb highlight;
};

// Each look is a panel colour with matching text and selection colours.
const ThemeDef kThemes[] = {
    {"Amakrits", 0x2B2B2B, 0xE6E6E6, 0xC04000},
    {"Amethyst Kamri", 0xE8E0F0, 0x202020, 0x8050B0},
    {"Aqua Graphite", 0x4A4E55, 0xF0F0F0, 0x3C8DD8},
    {"Aqua Light Slate", 0xDDE3EA, 0x1E1E1E, 0x3C8DD8},
    {"Auric", 0x2F2F2F, 0xF2D27A, 0xC8A030},
    {"Carbon", 0x1E1E1E, 0xDCDCDC, 0x2E7BD6},
    {"Charcoal Dark Slate", 0x3A3F44, 0xE8E8E8, 0x5B8DB8},
    {"Cobalt XEMedia", 0x1F3550, 0xE8EEF5, 0x4C8FD6},
    {"Cyan Dusk", 0x23353D, 0xE0F4F8, 0x22A6C4},
    {"Cyan Night", 0x15252B, 0xD8F0F6, 0x1C9AB8},
    {"Emerald Light Slate", 0xDCE6E0, 0x1A1A1A, 0x2E9E5E},
    {"Glossy", 0x2D2D30, 0xF0F0F0, 0x007ACC},
    {"Glow", 0x262A33, 0xE4E8F0, 0x3CA0F0},
    {"Golden Graphite", 0x3C3C3C, 0xF2E2B0, 0xD8A830},
    {"Iceberg Classico", 0xE4EEF4, 0x101820, 0x4A90C8},
    {"Lavender Classico", 0xE6E2F0, 0x181820, 0x7A68B8},
    {"Light", 0xF0F0F0, 0x000000, 0x0078D7},
    {"Luna", 0xECE9D8, 0x000000, 0x316AC5},
    {"Obsidian", 0x222222, 0xE0E0E0, 0x5A7FA8},
    {"Onyx Blue", 0x1B2430, 0xDDE6F0, 0x3A7BD5},
    {"Ruby Graphite", 0x3A3535, 0xF0E6E6, 0xC03040},
    {"Sapphire Kamri", 0xDDE4F2, 0x101828, 0x3050B0},
    {"Silver", 0xD8D8D8, 0x000000, 0x6A8AB0},
    {"Sky", 0xDCEAF8, 0x0A1A2A, 0x3C8CE0},
    {"Slate Classico", 0xD4D8DC, 0x101418, 0x58708A},
    {"Smokey Quartz Kamri", 0xE2DDD8, 0x1A1614, 0x8A6E58},
    {"Tablet Dark", 0x2B2B2B, 0xF0F0F0, 0x1E90FF},
    {"Tablet Light", 0xF7F7F7, 0x000000, 0x1E90FF},
    {"Turquoise Gray", 0x4A5556, 0xEAF6F6, 0x2AB0A8},
    {"Windows10", 0xF0F0F0, 0x000000, 0x0078D7},
    {"Windows10 Blue", 0x1E3A5C, 0xF0F6FC, 0x0078D7},
    {"Windows10 Dark", 0x202020, 0xF0F0F0, 0x0078D7},
    {"Windows10 Green", 0x1E4A32, 0xEEF8F2, 0x2E9E5E},
    {"Windows10 Purple", 0x3A2450, 0xF4EEFA, 0x8A4FC8},
    {"Windows10 SlateGray", 0x3E4A56, 0xEEF2F6, 0x6A8AAA},
};

QString g_active = QStringLiteral("Windows");
// Taken once, before any look has been applied, and kept for the life of the program.
QPalette* g_platformPalette = nullptr;

// WCAG relative luminance of an sRGB colour.
double Luminance(const QColor& c) {
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // Each channel is first turned from gamma-coded to linear, then weighted by the eye's
    // sensitivity to red, green and blue.
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// White on the selection colour, unless the selection is so light (the gold and
// cyan ones) that white on it falls under 3:1; black then.
QColor SelectedTextOn(const QColor& highlight) {
    // White has luminance 1, so its contrast is (1 + 0.05) / (L + 0.05). For 0xC8A030, L is about
    // 0.376 and the ratio about 2.5, so the text is black; for 0x0078D7, L is about 0.257 and the
    // ratio about 3.4, so it is white.
    const double whiteContrast = 1.05 / (Luminance(highlight) + 0.05);
    return whiteContrast >= 3.0 ? QColor(Qt::white) : QColor(Qt::black);
}

QPalette MakePalette(const ThemeDef& t) {
    QColor window(t.window), text(t.text), hi(t.highlight);
    // A lightness below 128 of 255 marks a dark look, e.g. 0x1E1E1E at 30; dark looks get
    // lightened fields and buttons, light ones white fields.
    bool dark = window.lightness() < 128;
    QPalette p;
    QColor base = dark ? window.lighter(115) : QColor(Qt::white);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, dark ? window.lighter(125) : window.darker(105));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, dark ? window.lighter(130) : window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Highlight, hi);
    p.setColor(QPalette::HighlightedText, SelectedTextOn(hi));
    // Placeholder and disabled texts are darkened text on dark looks and plain gray on light ones.
    p.setColor(QPalette::PlaceholderText, dark ? text.darker(150) : QColor(Qt::gray));
    p.setColor(QPalette::Disabled, QPalette::Text, dark ? text.darker(180) : QColor(Qt::gray));
    p.setColor(QPalette::Disabled, QPalette::WindowText, dark ? text.darker(180) : QColor(Qt::gray));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, dark ? text.darker(180) : QColor(Qt::gray));
    return p;
}

} // namespace

QStringList ThemeNames() {
    QStringList names{QStringLiteral("Windows")};
    // fromLatin1 is enough, as every name in the table is ASCII.
    for (const auto& t : kThemes) names << QString::fromLatin1(t.name);
    return names;
}

bool ApplyTheme(const QString& name) {
    // Only the first call copies; later calls would find a themed palette in place.
    if (!g_platformPalette) g_platformPalette = new QPalette(QApplication::palette());
    if (name.compare(QStringLiteral("Windows"), Qt::CaseInsensitive) == 0) {
        // The name first: windows that look at it hear of the new palette.
        g_active = QStringLiteral("Windows");
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(*g_platformPalette);
        return true;
    }
    for (const auto& t : kThemes) {
        if (name.compare(QString::fromLatin1(t.name), Qt::CaseInsensitive) == 0) {
            g_active = QString::fromLatin1(t.name);
            // Both branches set Fusion, so going from a look back to "Windows" keeps Fusion's
            // widgets and changes only the palette.
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
            QApplication::setPalette(MakePalette(t));
            return true;
        }
    }
    // On a miss the style, the palette and the active name are all left as they were.
    return false;
}

QString ActiveThemeName() { return g_active; }

// Read from the application palette, so it follows whatever palette is set, themed or the
// platform's own.
QColor ActivePanelColor() { return QApplication::palette().color(QPalette::Window); }

QColor PlanStartColor() {
    return g_active == QLatin1String("Windows") ? QColor(Qt::white) : ActivePanelColor();
}

bool ApplyStartupTheme(const QString& name, QString* why) {
    if (name == QStringLiteral("Quarnel - Default") || ApplyTheme(name)) return true;
    if (why) *why = QStringLiteral("Style '%1' not found").arg(name);
    return false;
}
