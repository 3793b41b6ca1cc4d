#pragma once
// The battery window: the battery level that a "Tolvex SMT" echo sounder reports.
// It hides itself within a second whenever another sounder format is chosen. Its
// hidden pad of step buttons sends axis step commands through the GNSS port.
#include <QWidget>
#include <string>

class QLabel;
class QPushButton;
class QTimer;

// "<", the axis letter, the sign, the value padded to three digits, ">\n".
std::string FormatAxisCommand(char axis, int value);

// The pad's step counters; they live for the whole program run.
extern int JoystickAxisA;
extern int JoystickAxisB;

class TfJoystick : public QWidget {
    Q_OBJECT
public:
    explicit TfJoystick(QWidget* parent = nullptr);

    QLabel* pBattery = nullptr;
    QWidget* Panel1 = nullptr; // the pad, never shown
    QPushButton *bUp = nullptr, *bBottom = nullptr, *bLeft = nullptr, *bRight = nullptr, *BitBtn5 = nullptr,
                *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    QTimer* Timer1 = nullptr;

    // The battery level as the sounder handler shows it ("7.40").
    void ShowBattery(double level);

    void Timer1Timer();
    void bUpClick();
    void bBottomClick();
    void bRightClick();
    void bLeftClick();
    void BitBtn1Click();
    void BitBtn5Click();
};

extern TfJoystick* fJoystick;
