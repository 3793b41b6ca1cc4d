#pragma once
// No exception crosses the Qt event loop: every handler the framework calls runs
// inside Guarded(), which shows an escaped exception once in the error display
// and lets the program go on.
#include <exception>
#include <string>
#include <utility>

namespace platform {

// The framework's silent abort: ends a handler without a message (a cancelled
// dialog, a refused confirmation, the map tick's early end).
struct SilentAbort {};

// Shows an exception text in the application's error display.
void ShowErrorText(const std::string& text);

// Says that a file the program reads was refused (not a regular file, too
// large) while the program goes on with its defaults. Each text is told once:
// on the standard error at once, and in the error display once the event loop
// runs, so a refusal at start-up, before any window exists, still shows and
// never holds up the windows' creation.
void ReportRefusedFile(const std::string& why);
// Makes sure that the program never ends without a word: an exception that no
// handler took, and a fatal signal (an abort from a library, a crash), write
// what happened and a backtrace to the standard error before the program ends
// as it would have (a core dump included).
void InstallFatalReporting();

// Hands the refusals told before the application object existed to its event
// loop (the application's constructor calls it).
void PostPendingRefusals();

template <class F>
void Guarded(F&& f) noexcept {
    try {
        std::forward<F>(f)();
    } catch (const SilentAbort&) {
    } catch (const std::exception& e) {
        ShowErrorText(e.what());
    } catch (...) {
        ShowErrorText("");
    }
}

// The slot a window connects a handler through: a callable without arguments
// that runs f inside Guarded() (the signal's arguments, if any, are dropped).
//     connect(bSave, &QPushButton::clicked, this, platform::GuardedSlot([this] { bSaveClick(); }));
template <class F>
auto GuardedSlot(F f) {
    return [f = std::move(f)] { Guarded(f); };
}

// The same for a handler that is a member function of the window without
// arguments: platform::GuardedSlot(this, &TfTrial::bSaveClick).
template <class C>
auto GuardedSlot(C* self, void (C::*handler)()) {
    return GuardedSlot([self, handler] { (self->*handler)(); });
}

} // namespace platform
