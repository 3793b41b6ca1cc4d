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

} // namespace platform
