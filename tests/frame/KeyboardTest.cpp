/*
 * Checks the two on-screen input panels: the twelve-key numeric keypad and the simple letter
 * keyboard. It covers their key layout, their orange frame, typing into whatever widget Target
 * points at, Back removing one whole character, Enter hiding the panel, and the one-letter Shift.
 * Keys are found by caption and clicked, and a rendered image of each panel is sampled to check
 * the frame colour. Targets are set straight on the Target field, with no focus handling involved.
 */
#include <gtest/gtest.h>

#include "frame/TolvexKeyboard.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// Looks a key up by its visible caption and returns nullptr when none matches, so Press can fail
// with the caption instead of crashing.
QPushButton* KeypadKey(TTolvexNumericKeypad& pad, const QString& caption) {
    for (auto* k : pad.Keys)
        if (k->text() == caption) return k;
    return nullptr;
}

// An ASSERT inside a void helper returns only from the helper, so the test continues after a
// missing key.
void Press(TTolvexNumericKeypad& pad, const QString& caption) {
    QPushButton* k = KeypadKey(pad, caption);
    ASSERT_NE(k, nullptr) << caption.toStdString();
    k->click();
}

void Type(TTolvexSimpleKeyboard& kb, const QString& caption) {
    // FindKey takes the capital caption even while the keys show small letters, as the "E" key
    // whose text is "e" shows.
    QPushButton* k = kb.FindKey(caption);
    ASSERT_NE(k, nullptr) << caption.toStdString();
    k->click();
}

QRgb PixelAt(QWidget& w, int x, int y) {
    // The image is filled black first, so any pixel the widget does not paint reads as black.
    QImage img(w.size(), QImage::Format_RGB32);
    img.fill(Qt::black);
    w.render(&img);
    return img.pixel(x, y);
}

} // namespace

TEST(NumericKeypad, LayoutOfTheTwelveKeys) {
    TTolvexNumericKeypad pad;
    EXPECT_EQ(pad.size(), QSize(170, 200));
    EXPECT_EQ(pad.Target, nullptr);
    const char* captions[] = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "Back", "0", "Enter"};
    ASSERT_EQ(pad.Keys.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        QPushButton* k = pad.Keys[i];
        EXPECT_EQ(k->text(), QString::fromLatin1(captions[i]));
        // Key i sits in column i % 3 and row i / 3, with a 5 px margin and a 55 by 50 stride.
        // Enter (i = 11) is at 115,155 and, at 45 px tall, ends exactly at the panel's 200 px
        // bottom.
        EXPECT_EQ(k->geometry(), QRect(5 + 55 * (i % 3), 5 + 50 * (i / 3), 50, 45)) << i;
        EXPECT_EQ(k->property("tag").toInt(), i);
        EXPECT_EQ(k->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(k->font().bold());
        EXPECT_TRUE(pad.rect().contains(k->geometry()));
    }
}

TEST(NumericKeypad, TypesIntoAnEditAndDeletesWholeCharacters) {
    QLineEdit edit(QStringLiteral("12.5"));
    TTolvexNumericKeypad pad;
    pad.Target = &edit;
    // Back drops the last character, "12.5" to "12.", and a digit is then appended at the end.
    Press(pad, "Back");
    EXPECT_EQ(edit.text(), "12.");
    Press(pad, "7");
    EXPECT_EQ(edit.text(), "12.7");

    edit.setText(QString());
    // Back on an empty text leaves it empty.
    Press(pad, "Back");
    EXPECT_EQ(edit.text(), "");

    // One press takes one letter, whether it is one UTF-16 unit, a letter with a
    // combining mark or a character outside the basic plane.
    for (const auto& [before, after] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("Beşiktaş"), QStringLiteral("Beşikta")},
             {QStringLiteral("Bes\u0327"), QStringLiteral("Be")},
             {QStringLiteral("A\U0001D400"), QStringLiteral("A")},
             {QStringLiteral("ı"), QString()}}) {
        // Each case loses one visible character: ş, s with a combining cedilla (two UTF-16 units),
        // a surrogate pair, or a dotless ı.
        edit.setText(before);
        Press(pad, "Back");
        EXPECT_EQ(edit.text(), after) << before.toStdString();
    }
}

TEST(NumericKeypad, EnterHidesAndOtherTargetsAreLeftAlone) {
    TTolvexNumericKeypad pad;
    pad.show();
    // Without a target nothing happens, Enter included.
    Press(pad, "Enter");
    EXPECT_TRUE(pad.isVisible());

    // A list widget has no editable text, so digits change nothing; Enter still hides the panel
    // once any Target is set.
    QListWidget list;
    pad.Target = &list;
    Press(pad, "5");
    EXPECT_EQ(GetTargetText(&list), "");
    Press(pad, "Enter");
    EXPECT_FALSE(pad.isVisible());

    QComboBox combo;
    combo.setEditable(true);
    combo.setEditText(QStringLiteral("1"));
    pad.Target = &combo;
    // In an editable combo box the digit is appended to the edit text: "1" becomes "10".
    Press(pad, "0");
    EXPECT_EQ(combo.currentText(), "10");
    // A key of another panel is not one of the keypad's keys.
    QPushButton stranger(QStringLiteral("9"));
    pad.KeyClick(&stranger);
    EXPECT_EQ(combo.currentText(), "10");
}

TEST(NumericKeypad, OrangeFrame) {
    TTolvexNumericKeypad pad;
    // The frame is orange at the left edge (x = 1), at the bottom (y = 198) and at the top, while
    // x = 4 is already unpainted black.
    EXPECT_EQ(PixelAt(pad, 1, 100), qRgb(255, 165, 0));
    EXPECT_EQ(PixelAt(pad, 1, 198), qRgb(255, 165, 0));
    EXPECT_EQ(PixelAt(pad, 85, 1), qRgb(255, 165, 0));
    EXPECT_EQ(PixelAt(pad, 4, 100), qRgb(0, 0, 0));
}

TEST(SimpleKeyboard, LayoutKeepsEveryKeyInsideThePanel) {
    TTolvexSimpleKeyboard kb;
    EXPECT_EQ(kb.width(), 420);
    ASSERT_EQ(kb.Keys.size(), 36u);
    const QString order = QStringLiteral("1234567890QWERTYUIOPASDFGHJKLZXCVBNM");
    for (int i = 0; i < 36; ++i) EXPECT_EQ(kb.Keys[i]->text(), QString(order[i]));
    EXPECT_EQ(kb.Keys[0]->geometry(), QRect(3, 3, 38, 38));
    // Keys are 38 px wide on a 41 px stride. P, the tenth key of the second row, is at 3 + 41 × 9
    // = 372, and rows step by 41: 3, 44, 85, 126, 167.
    EXPECT_EQ(kb.Keys[19]->geometry(), QRect(3 + 41 * 9, 44, 38, 38)); // P
    // The A row starts at 22 and the Z row at 54, with Shift filling 3..51 before Z.
    EXPECT_EQ(kb.Keys[20]->geometry(), QRect(22, 85, 38, 38));         // A
    EXPECT_EQ(kb.Keys[29]->geometry(), QRect(54, 126, 38, 38));        // Z
    EXPECT_EQ(kb.ShiftKey->geometry(), QRect(3, 126, 48, 38));
    EXPECT_EQ(kb.BackKey->geometry(), QRect(341, 126, 53, 38));
    EXPECT_EQ(kb.SpaceKey->geometry(), QRect(44, 167, 250, 38));
    EXPECT_EQ(kb.EnterKey->geometry(), QRect(297, 167, 80, 38));
    EXPECT_TRUE(kb.EnterKey->font().bold());
    EXPECT_FALSE(kb.SpaceKey->font().bold());
    // The bottom row ends at 205 pixels: the panel must show it whole.
    for (auto* k : kb.findChildren<QPushButton*>()) {
        EXPECT_TRUE(kb.rect().contains(k->geometry())) << k->text().toStdString();
        EXPECT_EQ(k->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(PixelAt(kb, 1, kb.height() - 2), qRgb(255, 165, 0));
}

TEST(SimpleKeyboard, ShiftGivesOneCapital) {
    QLineEdit edit;
    TTolvexSimpleKeyboard kb;
    kb.Target = &edit;
    Type(kb, "Q"); // capitals from creation until the first relabelling
    EXPECT_EQ(edit.text(), "Q");
    // Shift only sets a flag; the next letter comes out capital, then the flag clears and the
    // letter keys show small letters.
    kb.ShiftKey->click();
    EXPECT_TRUE(kb.Shifted);
    Type(kb, "W");
    EXPECT_EQ(edit.text(), "QW");
    EXPECT_FALSE(kb.Shifted);
    EXPECT_EQ(kb.FindKey("E")->text(), "e");
    Type(kb, "E");
    EXPECT_EQ(edit.text(), "QWe");

    // Shift twice returns to small letters; the letter I stays the Latin i/I in
    // every locale.
    kb.ShiftKey->click();
    // Each Shift press toggles the labels.
    EXPECT_EQ(kb.FindKey("I")->text(), "I");
    kb.ShiftKey->click();
    EXPECT_EQ(kb.FindKey("I")->text(), "i");
    Type(kb, "R");
    Type(kb, "I");
    EXPECT_EQ(edit.text(), "QWeri");

    // Digits type their digit and leave Shift set.
    kb.ShiftKey->click();
    // Neither a digit nor Space clears Shift, so the T after them is still a capital.
    Type(kb, "7");
    EXPECT_TRUE(kb.Shifted);
    kb.SpaceKey->click();
    Type(kb, "T");
    EXPECT_EQ(edit.text(), "QWeri7 T");
    EXPECT_FALSE(kb.Shifted);
    ASSERT_FALSE(kb.Keys.empty());
    // The digit keys keep their captions through every relabelling.
    EXPECT_EQ(kb.Keys[0]->text(), "1");
}

TEST(SimpleKeyboard, BackEnterAndForeignTargets) {
    QLineEdit edit(QStringLiteral("Ölçen ş"));
    TTolvexSimpleKeyboard kb;
    kb.show();
    kb.Target = &edit;
    // Back removes "ş", then the space, then "n", giving "Ölçe".
    kb.BackKey->click();
    EXPECT_EQ(edit.text(), "Ölçen ");
    kb.BackKey->click();
    kb.BackKey->click();
    EXPECT_EQ(edit.text(), "Ölçe");
    edit.setText(QString());
    kb.BackKey->click();
    EXPECT_EQ(edit.text(), "");

    // A QLabel cannot be typed into: letters, Space and Back leave "x". Enter still hides the
    // panel.
    QLabel label(QStringLiteral("x"));
    kb.Target = &label;
    Type(kb, "A");
    kb.SpaceKey->click();
    kb.BackKey->click();
    EXPECT_EQ(label.text(), "x");
    kb.EnterKey->click();
    EXPECT_FALSE(kb.isVisible());
    EXPECT_EQ(kb.Target, &label); // Enter only hides
}
