/*
 * Builds a small always-on-top window with a bold battery label and a pad of step buttons on a
 * panel that stays hidden. Six buttons change the global counters JoystickAxisA and JoystickAxisB
 * and send them through NavLinks::SendToGnss, so the values carry over between presses. A
 * one-second timer started in the constructor hides the window whenever the sounder format is not
 * "Tolvex SMT". Each click and tick runs through platform::Guarded.
 */
#include "navigation/uJoystick.h"

#include "navigation/NavLinks.h"
#include "platform/Formats.h"
#include "platform/Guard.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

TfJoystick* fJoystick = nullptr;
int JoystickAxisA = 1;
int JoystickAxisB = 1;

// The magnitude is taken as long long so that the lowest int does not overflow on negation. Short
// values are zero-padded to three digits and longer ones are kept whole: ('A', -7) gives
// "<A-007>\n", ('B', 1234) gives "<B+1234>\n", and 0 gives "+000".
std::string FormatAxisCommand(char axis, int value) {
    std::string digits = std::to_string(std::llabs(static_cast<long long>(value)));
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return std::string("<") + axis + (value < 0 ? "-" : "+") + digits + ">\n";
}

TfJoystick::TfJoystick(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("fJoystick"));
    setWindowTitle(QStringLiteral("Battery"));
    setFont(QFont(QStringLiteral("Segoe UI"), 9));
    resize(131, 42);
    pBattery = new QLabel(this);
    pBattery->setObjectName(QStringLiteral("pBattery"));
    pBattery->setGeometry(0, 0, 131, 41);
    pBattery->setAlignment(Qt::AlignCenter);
    QFont bf(QStringLiteral("Segoe UI"), 10);
    bf.setBold(true);
    pBattery->setFont(bf);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // The panel is one pixel high and hidden, so the 3x3 grid of buttons laid on it never appears.
    Panel1->setGeometry(0, 41, 131, 1);
    Panel1->hide();
    auto pad = [this](const char* name, int col, int row) {
        auto* b = new QPushButton(Panel1);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(5 + col * 40, 5 + row * 40, 40, 40);
        return b;
    };
    bUp = pad("bUp", 1, 0);
    bLeft = pad("bLeft", 0, 1);
    BitBtn5 = pad("BitBtn5", 1, 1);
    bRight = pad("bRight", 2, 1);
    BitBtn1 = pad("BitBtn1", 0, 2);
    bBottom = pad("bBottom", 1, 2);
    BitBtn2 = pad("BitBtn2", 2, 2);
    auto bind = [this](QPushButton* b, void (TfJoystick::*h)()) {
        connect(b, &QPushButton::clicked, this, [this, h] { platform::Guarded([this, h] { (this->*h)(); }); });
    };
    bind(bUp, &TfJoystick::bUpClick);
    bind(bBottom, &TfJoystick::bBottomClick);
    bind(bRight, &TfJoystick::bRightClick);
    bind(bLeft, &TfJoystick::bLeftClick);
    bind(BitBtn1, &TfJoystick::BitBtn1Click);
    bind(BitBtn5, &TfJoystick::BitBtn5Click);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { platform::Guarded([this] { Timer1Timer(); }); });
    Timer1->start();
    show(); // visible when created
}

void TfJoystick::ShowBattery(double level) { pBattery->setText(QString::fromStdString(platform::FormatFixed(level, 2))); }

void TfJoystick::Timer1Timer() {
    // This only hides the window; nothing here shows it again.
    if (NavLinks::SounderFormatName() != "Tolvex SMT") hide();
}

// Both counters step first and their new values are sent: from 1 and 1, one press sends
// "<A+002>\n<B+002>\n".
void TfJoystick::bUpClick() {
    ++JoystickAxisB;
    ++JoystickAxisA;
    NavLinks::SendToGnss(FormatAxisCommand('A', JoystickAxisA) + FormatAxisCommand('B', JoystickAxisB));
}

void TfJoystick::bBottomClick() {
    --JoystickAxisB;
    --JoystickAxisA;
    NavLinks::SendToGnss(FormatAxisCommand('A', JoystickAxisA) + FormatAxisCommand('B', JoystickAxisB));
}

void TfJoystick::bRightClick() {
    // B is formatted before the increment, so the command carries the old value: the first press
    // sends "<B+001>\n" and leaves B at 2. bLeftClick and BitBtn1Click follow the same order for
    // A.
    std::string t = FormatAxisCommand('B', JoystickAxisB);
    ++JoystickAxisB;
    NavLinks::SendToGnss(t);
}

void TfJoystick::bLeftClick() {
    std::string t = FormatAxisCommand('A', JoystickAxisA);
    ++JoystickAxisA;
    NavLinks::SendToGnss(t);
}

void TfJoystick::BitBtn1Click() {
    std::string t = FormatAxisCommand('A', JoystickAxisA);
    --JoystickAxisA;
    NavLinks::SendToGnss(t);
}

void TfJoystick::BitBtn5Click() {
    JoystickAxisA = 1;
    JoystickAxisB = 1;
    NavLinks::SendToGnss("<A+000>\n<B+000>\n");
}
