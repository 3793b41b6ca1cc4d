// The navigation window's on-screen input panels, for fields of the offsets
// window on a touch screen. Both are children of the navigation window, made on
// first request and kept, so Shift and the letter case survive between showings.
#include "frame/TolvexKeyboard.h"
#include "navigation/unavigation.h"

void TFNav::ShowNumericKeypad(QWidget* target) {
    if (!NumericKeypad) NumericKeypad = new TTolvexNumericKeypad(this);
    NumericKeypad->Target = target;
    NumericKeypad->move(width() - NumericKeypad->width() - 10, height() - NumericKeypad->height() - 10);
    NumericKeypad->setVisible(true);
    NumericKeypad->raise();
}

void TFNav::ShowSimpleKeyboard(QWidget* target) {
    if (!SimpleKeyboard) SimpleKeyboard = new TTolvexSimpleKeyboard(this);
    SimpleKeyboard->Target = target;
    SimpleKeyboard->move((width() - SimpleKeyboard->width()) / 2, height() - SimpleKeyboard->height() - 10);
    SimpleKeyboard->setVisible(true);
    SimpleKeyboard->raise();
}
