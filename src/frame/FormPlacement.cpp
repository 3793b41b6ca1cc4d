#include "frame/FormPlacement.h"

#include "platform/IniFile.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {
int StateNumber(const QWidget* w) {
    if (w->isMaximized()) return 2;
    if (w->isMinimized()) return 1;
    return 0;
}
} // namespace

void SaveFormPlacement(QWidget* form) {
    if (!form) return;
    platform::IniFile ini;
    const std::string section = form->objectName().toStdString();
    QRect frame = form->frameGeometry();
    platform::IniUpdate batch(ini);
    ini.WriteInteger(section, "WindowState", StateNumber(form));
    ini.WriteInteger(section, "Left", frame.left());
    ini.WriteInteger(section, "Top", frame.top());
    ini.WriteInteger(section, "Width", frame.width());
    ini.WriteInteger(section, "Height", frame.height());
}

namespace {

// Places a window's outer frame at the stored place and size. The frame is known
// only once the window manager has put one round the window, which comes after
// the window is shown: until then the stored outer size is taken for the client
// area, and the window grew by its frame at every start. So the placement is
// applied now with the margins known so far, and again, once, at the first
// event that brings the real margins.
class FramePlacer : public QObject {
public:
    FramePlacer(QWidget* form, QRect frame, bool restoreSize)
        : QObject(form), form_(form), frame_(frame), restoreSize_(restoreSize) {
        Apply();
        if (Framed()) {
            deleteLater();
            return;
        }
        form->installEventFilter(this);
        // Without a window manager no frame ever comes.
        QTimer::singleShot(5000, this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == form_ && !done_) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Expose:
            case QEvent::UpdateRequest:
            case QEvent::WindowActivate:
                if (Framed()) {
                    done_ = true;
                    // The operator may have moved or resized it in the meantime.
                    if (form_->size() == applied_) Apply();
                    deleteLater();
                }
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool Framed() const { return form_->frameGeometry() != form_->geometry(); }
    void Apply() {
        const QRect inner = form_->geometry(), outer = form_->frameGeometry();
        const int dw = outer.width() - inner.width(), dh = outer.height() - inner.height();
        if (restoreSize_) form_->resize(qMax(0, frame_.width() - dw), qMax(0, frame_.height() - dh));
        form_->move(frame_.topLeft()); // a window's position is that of its frame
        applied_ = form_->size();
    }
    QWidget* form_;
    QRect frame_;
    bool restoreSize_;
    bool done_ = false;
    QSize applied_;
};

} // namespace

void LoadFormPlacement(QWidget* form, bool restoreSize) {
    if (!form) return;
    platform::IniFile ini;
    const std::string section = form->objectName().toStdString();
    if (ini.ReadInteger(section, "WindowState", 0) == 2) {
        form->setWindowState(form->windowState() | Qt::WindowMaximized);
        return;
    }
    int left = ini.ReadInteger(section, "Left", 0);
    int top = ini.ReadInteger(section, "Top", 0);
    int width = form->frameGeometry().width();
    int height = form->frameGeometry().height();
    if (restoreSize) {
        width = ini.ReadInteger(section, "Width", width);
        height = ini.ReadInteger(section, "Height", height);
    }
    QSize screen(1 << 20, 1 << 20);
    if (auto* s = QGuiApplication::primaryScreen()) screen = s->size();
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (left >= screen.width()) left = 0;
    if (top >= screen.height()) top = 0;
    new FramePlacer(form, QRect(left, top, width, height), restoreSize);
}
