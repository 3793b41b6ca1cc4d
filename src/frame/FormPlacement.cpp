#include "frame/FormPlacement.h"

#include "platform/IniFile.h"

#include <QGuiApplication>
#include <QMargins>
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
// the window is shown (and under X11 a resize takes effect later still), with no
// event of its own: until then the stored outer size was taken for the client
// area, and the window grew by its frame at every start. So the placement is
// applied now with the margins known so far, and again, looking every few
// milliseconds, until the frame stands where it was stored; for a few seconds at
// most, as without a window manager no frame ever comes.
class FramePlacer : public QObject {
public:
    FramePlacer(QWidget* form, QRect frame, bool restoreSize)
        : QObject(form), form_(form), frame_(frame), restoreSize_(restoreSize) {
        Apply();
        auto* look = new QTimer(this);
        look->setInterval(kLookMs);
        connect(look, &QTimer::timeout, this, [this] { Look(); });
        look->start();
        QTimer::singleShot(kWatchMs, this, [this] { deleteLater(); });
    }

private:
    static constexpr int kLookMs = 20, kWatchMs = 5000;
    void Look() {
        if (!form_->isVisible() || form_->frameGeometry() == form_->geometry()) return; // no frame yet
        const QRect outer = form_->frameGeometry();
        if (outer.topLeft() == frame_.topLeft() && (!restoreSize_ || outer.size() == frame_.size())) {
            deleteLater();
            return;
        }
        Apply();
    }
    void Apply() {
        const QSize margins = form_->frameGeometry().size() - form_->geometry().size();
        if (restoreSize_)
            form_->resize(qMax(0, frame_.width() - margins.width()), qMax(0, frame_.height() - margins.height()));
        form_->move(frame_.topLeft()); // a window's position is that of its frame
    }
    QWidget* form_;
    QRect frame_;
    bool restoreSize_;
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
