/*
 * Implements the prompt interface with Qt's modal dialogs as the default, and keeps a global
 * pointer through which a test installs its own. Also parses file chooser filters into entries and
 * reports what makes a filter unsound, which ScriptedPrompt uses to check every filter handed to a
 * chooser.
 */
#include "platform/Prompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>

namespace platform {
namespace {

class DialogPrompt : public Prompt {
public:
    void Message(const QString& text) override {
        // Boxes are parented to the active window and titled with the application name.
        QMessageBox::information(QApplication::activeWindow(), QApplication::applicationName(), text);
    }
    void Error(const QString& text) override {
        QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), text);
    }
    void Warning(const QString& title, const QString& text) override {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Close, QApplication::activeWindow());
        box.exec();
    }
    Answer Ask(const QString& title, const QString& text, bool withCancel, Answer byDefault) override {
        auto buttons = QMessageBox::Yes | QMessageBox::No;
        if (withCancel) buttons |= QMessageBox::Cancel;
        // The default button is Yes unless No is asked, and Cancel only when that button is shown;
        // an Ok default falls to Yes.
        QMessageBox::StandardButton first = QMessageBox::Yes;
        if (byDefault == Answer::No) first = QMessageBox::No;
        else if (byDefault == Answer::Cancel && withCancel) first = QMessageBox::Cancel;
        auto r = QMessageBox::question(QApplication::activeWindow(), title.isEmpty() ? QApplication::applicationName() : title,
                                       text, buttons, first);
        if (r == QMessageBox::Yes) return Answer::Yes;
        if (r == QMessageBox::No) return Answer::No;
        // Any other result, Cancel included, reads as Cancel.
        return Answer::Cancel;
    }
    Answer AskOkCancel(const QString& title, const QString& text) override {
        auto r = QMessageBox::warning(QApplication::activeWindow(),
                                      title.isEmpty() ? QApplication::applicationName() : title, text,
                                      QMessageBox::Ok | QMessageBox::Cancel);
        return r == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
    }
    QString OpenFileName(QWidget* parent, const QString& title, const QString& dir, const QString& filter) override {
        // Qt's own dialog is used rather than the platform's, so the filter is read as
        // ReadFileFilter models it.
        return QFileDialog::getOpenFileName(parent, title, dir, filter, nullptr, QFileDialog::DontUseNativeDialog);
    }
    QString SaveFileName(QWidget* parent, const QString& title, const QString& dir, const QString& filter) override {
        return QFileDialog::getSaveFileName(parent, title, dir, filter, nullptr, QFileDialog::DontUseNativeDialog);
    }
    bool InputQuery(const QString& title, const QString& label, QString& value) override {
        bool ok = false;
        QString v = QInputDialog::getText(QApplication::activeWindow(), title, label, QLineEdit::Normal, value, &ok);
        // On cancel the caller's value stays as it was.
        if (ok) value = v;
        return ok;
    }
};

// The dialogs live for the whole run; g_prompt only points at a test's prompt and never owns it.
DialogPrompt g_dialogs;
Prompt* g_prompt = nullptr;

} // namespace

bool FilterEntry::Matches(const QString& fileName) const {
    for (const QString& p : patterns)
        if (QRegularExpression::fromWildcard(p, Qt::CaseInsensitive).match(fileName).hasMatch()) return true;
    return false;
}

std::vector<FilterEntry> ReadFileFilter(const QString& filter) {
    std::vector<FilterEntry> out;
    if (filter.isEmpty()) return out;
    // ";;" wins; only a filter without it but with line ends is split at those, and anything else
    // is one entry.
    const QString sep = !filter.contains(QLatin1String(";;")) && filter.contains(u'\n') ? QStringLiteral("\n")
                                                                                         : QStringLiteral(";;");
    // The characters Qt's dialog accepts between the parentheses.
    static const QRegularExpression kEntry(
        QStringLiteral("^(.*)\\(([a-zA-Z0-9_.,*? +;#\\-\\[\\]@\\{\\}/!<>\\$%&=^~:\\|]*)\\)$"));
    for (const QString& text : filter.split(sep)) {
        FilterEntry e;
        const QRegularExpressionMatch m = kEntry.match(text);
        e.qtForm = m.hasMatch();
        // An entry outside that form keeps its text as caption and its blank-separated words as
        // patterns: "Text|*.txt;*.log" becomes one pattern.
        e.caption = e.qtForm ? m.captured(1).trimmed() : text;
        e.patterns = (e.qtForm ? m.captured(2) : text).split(u' ', Qt::SkipEmptyParts);
        out.push_back(e);
    }
    return out;
}

QString FileFilterProblem(const QString& filter) {
    const std::vector<FilterEntry> entries = ReadFileFilter(filter);
    for (const FilterEntry& e : entries) {
        // The first problem found is reported; later entries are not checked.
        if (!e.qtForm || e.patterns.isEmpty()) return QStringLiteral("not \"Caption (*.a *.b)\": ") + e.caption;
        for (const QString& p : e.patterns)
            if (p.contains(u';') || p.contains(u'|')) return QStringLiteral("pattern taken literally: ") + p;
    }
    // The last entry must hold exactly one pattern "*": "All (*.*)" fails.
    if (entries.empty() || entries.back().patterns != QStringList{QStringLiteral("*")})
        return QStringLiteral("no last entry that shows every file, \"All Files (*)\"");
    return {};
}

// With no prompt installed, the dialogs answer.
Prompt& GetPrompt() { return g_prompt ? *g_prompt : g_dialogs; }
void SetPrompt(Prompt* p) { g_prompt = p; }

} // namespace platform
