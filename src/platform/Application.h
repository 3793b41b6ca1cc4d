#pragma once
#include <QApplication>

namespace platform {

// The application object: an exception that leaves an event handler is shown in
// the error display and the event loop goes on.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// A window of the program by its object name; null while there is none. Lets a
// lower window reach one that a later part of the program makes.
QWidget* FindTopLevel(const char* name);

} // namespace platform
