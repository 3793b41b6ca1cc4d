#pragma once
// The message window: status messages of the navigation window's handlers. It
// shows itself with a message, hides itself 4 s after it was shown, and a click
// on its text hides it and empties it.
#include <QWidget>
#include <string>

class QPlainTextEdit;
class QTimer;

class TFMsg : public QWidget {
    Q_OBJECT
public:
    explicit TFMsg(QWidget* parent = nullptr);

    QPlainTextEdit* Msg = nullptr;
    QTimer* Timer1 = nullptr;

    // Appends a line to the memo; shows the window first when show is set.
    void Post(const std::string& text, bool show = true);
    // The memo's lines.
    QStringList Lines() const;

    void FormShow();
    void FormHide();
    void Timer1Timer();
    void MsgClick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern TFMsg* FMsg;
