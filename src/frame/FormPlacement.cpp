#include "frame/FormPlacement.h"

#include "platform/IniFile.h"

#include <QGuiApplication>
#include <QScreen>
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
    form->move(left, top);
    if (restoreSize) {
        // The stored size is the outer frame; take the frame margins off.
        QSize margins = form->frameGeometry().size() - form->geometry().size();
        form->resize(qMax(0, width - margins.width()), qMax(0, height - margins.height()));
    }
}
