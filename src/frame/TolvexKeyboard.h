#pragma once
// On-screen input panels for touch operation: a numeric keypad and a small
// keyboard. Each types into one target field (an edit or a combo box) by reading
// its text, changing it and writing it back; no keystrokes are sent, so the
// target need not have the focus.
#include <QFrame>
#include <QPointer>
#include <QString>
#include <vector>

class QPushButton;

// Text of an edit (masked or plain) or a combo box; empty for any other control
// or none.
QString GetTargetText(QWidget* control);
// Sets the text of an edit or a combo box; does nothing for another control.
void SetTargetText(QWidget* control, const QString& text);
// The text without its last character: a whole user-perceived character, so that
// a letter written with a combining mark ("s" + cedilla) or a surrogate pair goes
// with one press.
QString WithoutLastCharacter(const QString& text);

class TTolvexNumericKeypad : public QFrame {
    Q_OBJECT
public:
    explicit TTolvexNumericKeypad(QWidget* owner = nullptr);

    // The control that receives the keys; not owned.
    QPointer<QWidget> Target;
    // The twelve keys in creation order: 7 8 9 / 4 5 6 / 1 2 3 / Back 0 Enter.
    std::vector<QPushButton*> Keys;

    // Shared click handler of the keys.
    void KeyClick(QObject* sender);

protected:
    void paintEvent(QPaintEvent* e) override;
};

class TTolvexSimpleKeyboard : public QFrame {
    Q_OBJECT
public:
    explicit TTolvexSimpleKeyboard(QWidget* owner = nullptr);

    QPointer<QWidget> Target;
    // One-shot Shift: the next letter is a capital, then the keys fall back.
    bool Shifted = false;
    // The 36 character keys in creation order: 10 digits, then the letter rows.
    std::vector<QPushButton*> Keys;
    QPushButton* ShiftKey = nullptr;
    QPushButton* SpaceKey = nullptr;
    QPushButton* BackKey = nullptr;
    QPushButton* EnterKey = nullptr;

    void KeyClick(QObject* sender);
    void ShiftClick();
    void SpaceClick();
    void BackClick();
    void EnterClick();
    void UpdateKeyCase();

    // The character key with this caption (letters without regard to case), or null.
    QPushButton* FindKey(const QString& caption) const;

protected:
    void paintEvent(QPaintEvent* e) override;
};
