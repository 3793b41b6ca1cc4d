// Every built-in look keeps its texts readable: the WCAG contrast ratio of each
// text colour on the colour it is drawn on.
#include <gtest/gtest.h>

#include "frame/Themes.h"

#include <QApplication>
#include <QPalette>
#include <cmath>

namespace {

// Converts an 8-bit sRGB channel to linear light, with the linear segment below 0.03928; 255 gives
// 1.0 and 0 gives 0.
double Channel(int v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Relative luminance weights the linear channels 0.2126, 0.7152 and 0.0722, so white is 1 and
// black 0.
double Luminance(const QColor& c) {
    return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The lighter colour always goes on top, so argument order does not matter. White on black
    // gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

TEST(ThemeContrast, TextsOnTheirBackgroundsAreReadableInEveryLook) {
    struct Pair {
        QPalette::ColorRole text, back;
        double least;
    };
    // Ordinary text needs 4.5:1; highlighted text on the selection colour needs 3:1.
    const Pair pairs[] = {{QPalette::WindowText, QPalette::Window, 4.5},
                          {QPalette::Text, QPalette::Base, 4.5},
                          {QPalette::ButtonText, QPalette::Button, 4.5},
                          {QPalette::HighlightedText, QPalette::Highlight, 3.0}};
    const QStringList names = ThemeNames();
    ASSERT_EQ(names.size(), 36);
    int looks = 0;
    for (const QString& name : names) {
        // Skipping this one name is why 35 of the 36 looks are counted.
        if (name == "Windows") continue; // the platform's own palette
        ASSERT_TRUE(ApplyTheme(name)) << name.toStdString();
        ++looks;
        const QPalette p = QApplication::palette();
        for (const Pair& pair : pairs) {
            const double ratio = Contrast(p.color(pair.text), p.color(pair.back));
            EXPECT_GE(ratio, pair.least) << name.toStdString() << ": role " << pair.text << " on " << pair.back
                                         << " gives " << ratio << ":1";
        }
    }
    EXPECT_EQ(looks, 35);
    // Light is put back for later tests.
    ApplyTheme("Light");
}
