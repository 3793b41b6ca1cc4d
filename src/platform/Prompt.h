#pragma once
// Message boxes, questions and file choosers go through one interface, so that
// tests answer them without a human and never block.
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

class QWidget;

namespace platform {

enum class Answer { Ok, Yes, No, Cancel };

class Prompt {
public:
    virtual ~Prompt() = default;
    // An information message (the program's "ShowMessage").
    virtual void Message(const QString& text) = 0;
    // The application's error display: an exception that left a handler.
    virtual void Error(const QString& text) = 0;
    // A warning with a title (the "Style '%s' not found" box and the like).
    virtual void Warning(const QString& title, const QString& text) = 0;
    // Yes/No (and Cancel when withCancel) question; Return answers byDefault.
    virtual Answer Ask(const QString& title, const QString& text, bool withCancel = false,
                       Answer byDefault = Answer::Yes) = 0;
    // A question whose Yes destroys what the operator made (the whole plan, a
    // track, the event numbering): No is the default button, so that a stray Return
    // keeps it.
    Answer AskBeforeDestroying(const QString& title, const QString& text) {
        return Ask(title, text, false, Answer::No);
    }
    // A warning with the buttons OK and Cancel: Ok or Cancel.
    virtual Answer AskOkCancel(const QString& title, const QString& text) {
        return Ask(title, text) == Answer::Yes ? Answer::Ok : Answer::Cancel;
    }
    // File choosers; an empty result means the operator cancelled.
    virtual QString OpenFileName(QWidget* parent, const QString& title, const QString& dir, const QString& filter) = 0;
    virtual QString SaveFileName(QWidget* parent, const QString& title, const QString& dir, const QString& filter) = 0;
    // A one-line text input; false when cancelled.
    virtual bool InputQuery(const QString& title, const QString& label, QString& value) = 0;
};

// The prompt in force: Qt's dialogs unless a test installed another.
Prompt& GetPrompt();
void SetPrompt(Prompt* p); // nullptr restores the dialogs; not owned

// One entry of a file chooser's filter as Qt's dialog reads it: the name
// patterns in the parentheses that end the entry, separated by blanks, matched
// against whole file names without regard to case. An entry that does not end in
// such parentheses ("caption|*.a;*.b") is read as patterns made of its words,
// which match no file of the kind (qtForm false).
struct FilterEntry {
    QString caption;
    QStringList patterns;
    bool qtForm = false;
    bool Matches(const QString& fileName) const;
};
// The entries of a filter, split at ";;" (at line ends when it has no ";;").
std::vector<FilterEntry> ReadFileFilter(const QString& filter);
// What makes a filter show the wrong files, or empty when it is sound: an entry
// not in the form "Caption (*.a *.b)", a pattern holding ";" or "|" (taken
// literally), or no last entry that shows every file ("All Files (*)").
QString FileFilterProblem(const QString& filter);

// Records everything asked and answers from queues (Yes / empty / false when empty).
// A file chooser's filter is checked as Qt's dialog reads it: an unsound one is
// recorded as an entry of kind "badfilter".
class ScriptedPrompt : public Prompt {
public:
    struct Entry {
        QString kind;
        QString title;
        QString text;
        QString dir = {};    // file choosers: the folder they open in
        QString filter = {}; // file choosers: the filter handed over
        Answer byDefault = Answer::Ok; // questions: what Return would have answered
    };
    void Message(const QString& text) override { log.push_back({"message", {}, text}); }
    void Error(const QString& text) override { log.push_back({"error", {}, text}); }
    void Warning(const QString& title, const QString& text) override { log.push_back({"warning", title, text}); }
    Answer Ask(const QString& title, const QString& text, bool, Answer byDefault) override {
        log.push_back({"ask", title, text, {}, {}, byDefault});
        if (answers.empty()) return Answer::Yes;
        Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    // Answers Ok unless the next queued answer is Cancel or No.
    Answer AskOkCancel(const QString& title, const QString& text) override {
        log.push_back({"okcancel", title, text});
        if (answers.empty()) return Answer::Ok;
        Answer a = answers.front();
        answers.pop_front();
        return a == Answer::Cancel || a == Answer::No ? Answer::Cancel : Answer::Ok;
    }
    QString OpenFileName(QWidget*, const QString& title, const QString& dir, const QString& filter) override {
        return Choose("open", title, dir, filter);
    }
    QString SaveFileName(QWidget*, const QString& title, const QString& dir, const QString& filter) override {
        return Choose("save", title, dir, filter);
    }
    bool InputQuery(const QString& title, const QString& label, QString& value) override {
        log.push_back({"input", title, label});
        if (inputs.empty()) return false;
        value = Next(inputs);
        return true;
    }
    // Texts of the entries of one kind.
    std::vector<QString> Texts(const QString& kind) const {
        std::vector<QString> out;
        for (const auto& e : log) if (e.kind == kind) out.push_back(e.text);
        return out;
    }

    std::deque<Answer> answers;
    std::deque<QString> files;
    std::deque<QString> inputs;
    std::vector<Entry> log;

private:
    QString Choose(const QString& kind, const QString& title, const QString& dir, const QString& filter) {
        log.push_back({kind, title, {}, dir, filter});
        const QString problem = FileFilterProblem(filter);
        if (!problem.isEmpty()) log.push_back({"badfilter", title, problem, dir, filter});
        return Next(files);
    }
    static QString Next(std::deque<QString>& q) {
        if (q.empty()) return {};
        QString s = q.front();
        q.pop_front();
        return s;
    }
};

class ScopedPrompt {
public:
    explicit ScopedPrompt(Prompt* p) { SetPrompt(p); }
    ~ScopedPrompt() { SetPrompt(nullptr); }
    ScopedPrompt(const ScopedPrompt&) = delete;
    ScopedPrompt& operator=(const ScopedPrompt&) = delete;
};

} // namespace platform
