#include "platform/Prompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace platform {
namespace {

class DialogPrompt : public Prompt {
public:
    void Message(const QString& text) override {
        QMessageBox::information(QApplication::activeWindow(), QApplication::applicationName(), text);
    }
    void Error(const QString& text) override {
        QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), text);
    }
    void Warning(const QString& title, const QString& text) override {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Close, QApplication::activeWindow());
        box.exec();
    }
    Answer Ask(const QString& title, const QString& text, bool withCancel) override {
        auto buttons = QMessageBox::Yes | QMessageBox::No;
        if (withCancel) buttons |= QMessageBox::Cancel;
        auto r = QMessageBox::question(QApplication::activeWindow(), title.isEmpty() ? QApplication::applicationName() : title,
                                       text, buttons);
        if (r == QMessageBox::Yes) return Answer::Yes;
        if (r == QMessageBox::No) return Answer::No;
        return Answer::Cancel;
    }
    Answer AskOkCancel(const QString& title, const QString& text) override {
        auto r = QMessageBox::warning(QApplication::activeWindow(),
                                      title.isEmpty() ? QApplication::applicationName() : title, text,
                                      QMessageBox::Ok | QMessageBox::Cancel);
        return r == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
    }
    QString OpenFileName(QWidget* parent, const QString& title, const QString& dir, const QString& filter) override {
        return QFileDialog::getOpenFileName(parent, title, dir, filter, nullptr, QFileDialog::DontUseNativeDialog);
    }
    QString SaveFileName(QWidget* parent, const QString& title, const QString& dir, const QString& filter) override {
        return QFileDialog::getSaveFileName(parent, title, dir, filter, nullptr, QFileDialog::DontUseNativeDialog);
    }
    bool InputQuery(const QString& title, const QString& label, QString& value) override {
        bool ok = false;
        QString v = QInputDialog::getText(QApplication::activeWindow(), title, label, QLineEdit::Normal, value, &ok);
        if (ok) value = v;
        return ok;
    }
};

DialogPrompt g_dialogs;
Prompt* g_prompt = nullptr;

} // namespace

Prompt& GetPrompt() { return g_prompt ? *g_prompt : g_dialogs; }
void SetPrompt(Prompt* p) { g_prompt = p; }

} // namespace platform
