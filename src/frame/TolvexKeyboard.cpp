/*
 * Builds two black, fixed-size panels framed in orange, a numeric keypad and a letter keyboard,
 * whose keys edit the text of a Target control through GetTargetText and SetTargetText. Each click
 * reads the whole text, appends or removes one character and writes it back; Enter only hides the
 * panel. The keys never take the focus, and every handler runs through platform::Guarded. Target
 * is a QPointer, so a destroyed target reads as null and the clicks then do nothing.
 */
#include "frame/TolvexKeyboard.h"

#include "platform/Guard.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// The frame drawn around both panels: 3 pixels of orange.
const QColor kFrameOrange(255, 165, 0);

// Auto-fill lets the black Window colour paint the background; the size is fixed in pixels, as the
// keys are placed by absolute geometry.
void SetupPanel(QFrame* panel, const QString& name, int width, int height) {
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::black);
    panel->setPalette(pal);
    panel->setFixedSize(width, height);
}

// A raised push button that never takes the focus, so that pressing it leaves the
// focus (and the exit checks) of the field being typed into alone.
QPushButton* MakeKey(QWidget* parent, const QString& caption, const QString& name, int left, int top,
                     int width, int height, bool bold) {
    auto* key = new QPushButton(caption, parent);
    key->setObjectName(name);
    key->setFocusPolicy(Qt::NoFocus);
    // Not auto-default either, so no key acts as a dialog's default button.
    key->setAutoDefault(false);
    key->setGeometry(left, top, width, height);
    QFont f = key->font();
    f.setPointSize(10);
    f.setBold(bold);
    key->setFont(f);
    QPalette pal = key->palette();
    pal.setColor(QPalette::ButtonText, Qt::black);
    key->setPalette(pal);
    return key;
}

void PaintOrangeFrame(QWidget* w) {
    QPainter p(w);
    QPen pen(kFrameOrange);
    pen.setWidth(3);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The 3-pixel pen is centred on a rectangle one pixel in from the edge, so most of the line
    // lies inside the panel.
    p.drawRect(QRect(QPoint(1, 1), QPoint(w->width() - 1, w->height() - 1)));
}

} // namespace

QString GetTargetText(QWidget* control) {
    // A masked edit is a QLineEdit too; a combo box gives its current text, editable or not.
    if (auto* e = qobject_cast<QLineEdit*>(control)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(control)) return c->currentText();
    return {};
}

void SetTargetText(QWidget* control, const QString& text) {
    if (auto* e = qobject_cast<QLineEdit*>(control)) {
        e->setText(text);
    } else if (auto* c = qobject_cast<QComboBox*>(control)) {
        // An editable combo takes the text into its edit field; a fixed one selects the item with
        // that text, if there is one.
        if (c->isEditable()) c->setEditText(text);
        else c->setCurrentText(text);
    }
}

QString WithoutLastCharacter(const QString& text) {
    if (text.isEmpty()) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    // After toEnd the previous boundary is the start of the last grapheme: "Fas" plus a combining
    // cedilla is 4 code units with the last boundary at 2, leaving "Fa". A result of -1 gives an
    // empty string.
    qsizetype start = finder.toPreviousBoundary();
    if (start < 0) start = 0;
    return text.left(start);
}

// ---------------------------------------------------------------------------

TTolvexNumericKeypad::TTolvexNumericKeypad(QWidget* owner) : QFrame(owner) {
    SetupPanel(this, QStringLiteral("NumericKeypad"), 170, 200);
    static const char* const captions[12] = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "Back", "0", "Enter"};
    for (int i = 0; i < 12; ++i) {
        // Three columns 55 pixels apart and rows 50 apart from a 5-pixel margin; key 11 (Enter)
        // sits at 115, 155 and ends at 165, 200.
        auto* key = MakeKey(this, QString::fromLatin1(captions[i]), QStringLiteral("NumericKey%1").arg(i),
                            5 + 55 * (i % 3), 5 + 50 * (i / 3), 50, 45, true);
        // The index is kept on the key as its "tag" property; the click handler goes by the
        // caption instead.
        key->setProperty("tag", i);
        connect(key, &QPushButton::clicked, this, [this, key] { platform::Guarded([&] { KeyClick(key); }); });
        Keys.push_back(key);
    }
}

void TTolvexNumericKeypad::KeyClick(QObject* sender) {
    auto* key = qobject_cast<QPushButton*>(sender);
    // Only the panel's own keys count, and nothing happens without a target.
    if (!key || std::find(Keys.begin(), Keys.end(), key) == Keys.end() || !Target) return;
    const QString caption = key->text();
    if (caption == QLatin1String("Enter")) {
        hide();
    } else if (caption == QLatin1String("Back")) {
        QString t = GetTargetText(Target);
        // Back on an empty text writes nothing.
        if (!t.isEmpty()) SetTargetText(Target, WithoutLastCharacter(t));
    } else {
        SetTargetText(Target, GetTargetText(Target) + caption);
    }
}

void TTolvexNumericKeypad::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    PaintOrangeFrame(this);
}

// ---------------------------------------------------------------------------

TTolvexSimpleKeyboard::TTolvexSimpleKeyboard(QWidget* owner) : QFrame(owner) {
    // The bottom row ends at 205 pixels; the panel reaches 3 pixels further so
    // that the Space and Enter keys are whole, with the same margin as the top.
    SetupPanel(this, QStringLiteral("SimpleKeyboard"), 420, 208);
    struct Row {
        const char* keys;
        int left;
        int top;
    };
    // Keys are 38 pixels wide on a 41-pixel pitch; the ten digits end at 410, and M, the last of
    // ZXCVBNM, ends at 338, just before Back at 341.
    const Row rows[] = {{"1234567890", 3, 3}, {"QWERTYUIOP", 3, 44}, {"ASDFGHJKL", 22, 85}, {"ZXCVBNM", 54, 126}};
    for (const Row& row : rows) {
        for (int k = 0; row.keys[k]; ++k) {
            const QString caption(QChar::fromLatin1(row.keys[k]));
            auto* key = MakeKey(this, caption, QStringLiteral("Key") + caption, row.left + 41 * k, row.top, 38, 38,
                                false);
            connect(key, &QPushButton::clicked, this, [this, key] { platform::Guarded([&] { KeyClick(key); }); });
            Keys.push_back(key);
        }
    }
    // Shift sits in the bottom letter row, left of Z at 54.
    ShiftKey = MakeKey(this, QStringLiteral("Shift"), QStringLiteral("KeyShift"), 3, 126, 48, 38, false);
    BackKey = MakeKey(this, QStringLiteral("Back"), QStringLiteral("KeyBack"), 341, 126, 53, 38, false);
    SpaceKey = MakeKey(this, QStringLiteral("Space"), QStringLiteral("KeySpace"), 44, 167, 250, 38, false);
    EnterKey = MakeKey(this, QStringLiteral("Enter"), QStringLiteral("KeyEnter"), 297, 167, 80, 38, true);
    connect(ShiftKey, &QPushButton::clicked, this, [this] { platform::Guarded([&] { ShiftClick(); }); });
    connect(BackKey, &QPushButton::clicked, this, [this] { platform::Guarded([&] { BackClick(); }); });
    connect(SpaceKey, &QPushButton::clicked, this, [this] { platform::Guarded([&] { SpaceClick(); }); });
    connect(EnterKey, &QPushButton::clicked, this, [this] { platform::Guarded([&] { EnterClick(); }); });
}

QPushButton* TTolvexSimpleKeyboard::FindKey(const QString& caption) const {
    // Letters match in either case, since UpdateKeyCase changes their captions.
    for (auto* k : Keys)
        if (k->text().compare(caption, Qt::CaseInsensitive) == 0) return k;
    return nullptr;
}

void TTolvexSimpleKeyboard::KeyClick(QObject* sender) {
    auto* key = qobject_cast<QPushButton*>(sender);
    if (!key || std::find(Keys.begin(), Keys.end(), key) == Keys.end() || !Target) return;
    SetTargetText(Target, GetTargetText(Target) + key->text());
    // Shift is spent on a letter; a digit leaves it for the letter that follows.
    const bool digit = std::find(Keys.begin(), Keys.begin() + 10, key) != Keys.begin() + 10;
    // The first ten Keys are the digit row, so a key's position tells a digit from a letter.
    if (Shifted && !digit) {
        Shifted = false;
        UpdateKeyCase();
    }
}

void TTolvexSimpleKeyboard::ShiftClick() {
    Shifted = !Shifted;
    UpdateKeyCase();
}

void TTolvexSimpleKeyboard::UpdateKeyCase() {
    // Only the keys after the ten digits change case.
    for (size_t i = 10; i < Keys.size(); ++i) {
        const QString caption = Keys[i]->text();
        if (caption.size() == 1 && caption[0].isLetter())
            Keys[i]->setText(Shifted ? caption.toUpper() : caption.toLower());
    }
}

void TTolvexSimpleKeyboard::SpaceClick() {
    if (Target) SetTargetText(Target, GetTargetText(Target) + QLatin1Char(' '));
}

void TTolvexSimpleKeyboard::BackClick() {
    if (!Target) return;
    QString t = GetTargetText(Target);
    if (!t.isEmpty()) SetTargetText(Target, WithoutLastCharacter(t));
}

// Enter types nothing; it only hides the keyboard.
void TTolvexSimpleKeyboard::EnterClick() { hide(); }

void TTolvexSimpleKeyboard::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    PaintOrangeFrame(this);
}
