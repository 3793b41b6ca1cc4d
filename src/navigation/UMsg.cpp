#include "navigation/UMsg.h"

#include "platform/Guard.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

TFMsg* FMsg = nullptr;

TFMsg::TFMsg(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("FMsg"));
    setWindowTitle(QStringLiteral("Message Window"));
    setGeometry(1017, 148, 413, 192);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    Msg = new QPlainTextEdit(this);
    Msg->setObjectName(QStringLiteral("Msg"));
    Msg->setFont(QFont(QStringLiteral("MS Sans Serif"), 10));
    Msg->viewport()->installEventFilter(this);
    lay->addWidget(Msg);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(4000);
    connect(Timer1, &QTimer::timeout, this, [this] { platform::Guarded([this] { Timer1Timer(); }); });
}

void TFMsg::Post(const std::string& text, bool show) {
    if (show) this->show();
    Msg->appendPlainText(QString::fromStdString(text));
}

QStringList TFMsg::Lines() const {
    QString t = Msg->toPlainText();
    if (t.isEmpty()) return {};
    return t.split(QLatin1Char('\n'));
}

// The timer runs only while the window is visible, so a window that receives
// several messages hides 4 s after the first one.
void TFMsg::FormShow() { Timer1->start(); }
void TFMsg::FormHide() { Timer1->stop(); }
void TFMsg::Timer1Timer() { hide(); }

void TFMsg::MsgClick() {
    hide();
    Msg->setPlainText(QString());
}

void TFMsg::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!Timer1->isActive()) FormShow();
}

void TFMsg::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    FormHide();
}

bool TFMsg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Msg->viewport() && event->type() == QEvent::MouseButtonRelease)
        platform::Guarded([this] { MsgClick(); });
    return QWidget::eventFilter(watched, event);
}
