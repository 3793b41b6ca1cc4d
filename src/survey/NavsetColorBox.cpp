/*
 * Fills a combo box with named colours and their swatches, each entry carrying its colour as int
 * item data that Selected reads back. SetSelected picks the first entry holding that colour.
 * Failing that, it writes the colour into a single Custom entry, appended once and then reused.
 * Only the activated signal, which operator choices raise, emits colorChanged, and SetSelected
 * blocks signals while it works.
 */
#include "survey/NavsetColorBox.h"

#include <QPixmap>

namespace {

QIcon Swatch(TColor c) {
    QPixmap pm(16, 12);
    pm.fill(platform::ToQColor(c));
    return QIcon(pm);
}

struct NamedColor {
    const char* name;
    TColor color;
};
const NamedColor kColors[] = {
    {"Black", clBlack},   {"Maroon", clMaroon},       {"Green", clGreen},         {"Olive", clOlive},
    {"Navy", clNavy},     {"Purple", clPurple},       {"Teal", clTeal},           {"Gray", clGray},
    {"Silver", clSilver}, {"Red", clRed},             {"Lime", clLime},           {"Yellow", clYellow},
    {"Blue", clBlue},     {"Fuchsia", clFuchsia},     {"Aqua", clAqua},           {"White", clWhite},
    {"Money Green", 0xC0DCC0}, {"Sky Blue", 0xF0CAA6}, {"Cream", 0xF0FBFF}, {"Medium Gray", 0xA4A0A0},
};

} // namespace

TNavsetColorBox::TNavsetColorBox(QWidget* parent) : QComboBox(parent) {
    for (const auto& c : kColors) addItem(Swatch(c.color), QString::fromLatin1(c.name), static_cast<int>(c.color));
    setCurrentIndex(0);
    connect(this, &QComboBox::activated, this, [this](int) { Q_EMIT colorChanged(Selected()); });
}

TColor TNavsetColorBox::Selected() const {
    // An empty selection reads as black.
    return currentIndex() < 0 ? clBlack : static_cast<TColor>(currentData().toInt());
}

void TNavsetColorBox::SetSelected(TColor c) {
    const QSignalBlocker block(this);
    int i = findData(static_cast<int>(c));
    // A colour found in the standard list is selected there. A colour already held by the Custom
    // entry is rewritten into that same entry.
    if (i < 0 || i == customIndex_) {
        if (customIndex_ < 0) {
            addItem(QString(), 0);
            customIndex_ = count() - 1;
        }
        setItemIcon(customIndex_, Swatch(c));
        setItemText(customIndex_, QStringLiteral("Custom"));
        setItemData(customIndex_, static_cast<int>(c));
        i = customIndex_;
    }
    setCurrentIndex(i);
}
