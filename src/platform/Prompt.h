#pragma once
// Message boxes, questions and file choosers go through one interface, so that
// tests answer them without a human and never block.
#include <QString>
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
    // Yes/No (and Cancel when withCancel) question.
    virtual Answer Ask(const QString& title, const QString& text, bool withCancel = false) = 0;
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

// Records everything asked and answers from queues (Yes / empty / false when empty).
class ScriptedPrompt : public Prompt {
public:
    struct Entry {
        QString kind;
        QString title;
        QString text;
    };
    void Message(const QString& text) override { log.push_back({"message", {}, text}); }
    void Error(const QString& text) override { log.push_back({"error", {}, text}); }
    void Warning(const QString& title, const QString& text) override { log.push_back({"warning", title, text}); }
    Answer Ask(const QString& title, const QString& text, bool) override {
        log.push_back({"ask", title, text});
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
    QString OpenFileName(QWidget*, const QString& title, const QString&, const QString&) override {
        log.push_back({"open", title, {}});
        return Next(files);
    }
    QString SaveFileName(QWidget*, const QString& title, const QString&, const QString&) override {
        log.push_back({"save", title, {}});
        return Next(files);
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
