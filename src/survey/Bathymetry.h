#pragma once
// The offsets window: the vessel offsets, sound velocity, tide height and survey
// names asked for before a survey line is run, and the button that checks them,
// records them in the day's offsets log and starts real time. The checks and the
// record live in OffsetsRecord.h.
#include <QWidget>
#include <functional>

#include "survey/OffsetsRecord.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QFrame;

class TOffsets : public QWidget {
    Q_OBJECT
public:
    explicit TOffsets(QWidget* parent = nullptr);
    ~TOffsets() override;

    QLineEdit* OffsetA = nullptr;
    QLineEdit* OffsetB = nullptr;
    QLineEdit* OffsetC = nullptr;
    QLineEdit* SV = nullptr;
    QLineEdit* TideHt = nullptr;
    QLineEdit* Location = nullptr;
    QLineEdit* SurveyBoat = nullptr;
    QLineEdit* Surveyor = nullptr;
    QLabel* time = nullptr; // the clock
    QPushButton* bSVP = nullptr;
    QPushButton* BitBtn1 = nullptr;    // "Realtime"
    QPushButton* BitBtn3 = nullptr;    // "Cancel"
    QPushButton* bNTRIPShow = nullptr;
    QTimer* Timer1 = nullptr;
    QFrame* pSketch = nullptr;
    QLabel* Image1 = nullptr;

    // What the window needs of the windows around it. Each is bound to the real
    // window when the window is created; tests put their own in place.
    struct Neighbours {
        // The navigation window's layout save (its "Save" command); raises when the
        // layout cannot be written, which ends the start of real time.
        std::function<void()> saveLayout;
        // The navigation window's real-time button: is it down, and click it.
        std::function<bool()> realtimeDown;
        std::function<void()> clickRealtime;
        // The sound-velocity window's "Use SVP" box.
        std::function<bool()> useSvp;
        // The on-screen panels of the navigation window.
        std::function<void(QWidget*)> showNumericKeypad;
        std::function<void(QWidget*)> showSimpleKeyboard;
        // Shows the sound-velocity window, and the NTRIP settings window modally.
        std::function<void()> showSoundVelocity;
        std::function<void()> showNtrip;
    };
    Neighbours Navigation;
    // The bindings to the program's real windows, found through their pointers.
    static Neighbours ProgramNeighbours();

    void Timer1Timer();
    void FormShow();
    void FormDblClick();
    void BitBtn1Click();
    void BitBtn3Click();
    void FormCloseQuery();
    void bSVPClick();
    void bNTRIPShowClick();
    void OffsetAExit() { NumberExit(OffsetA); }
    void OffsetBExit() { NumberExit(OffsetB); }
    void OffsetCExit() { NumberExit(OffsetC); }
    void SVExit() { NumberExit(SV); }
    void TideHtExit() { NumberExit(TideHt); }
    void NumericEditClick(QObject* sender);
    void TextEditClick(QObject* sender);

    // The fields as they stand.
    OffsetsValues Values() const;
    void SetValues(const OffsetsValues& v);
    QLineEdit* FieldEdit(OffsetsField f) const;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void NumberExit(QLineEdit* edit);
    bool clicksHooked_ = false;
    bool inExitCheck_ = false;
};

extern TOffsets* Offsets;
