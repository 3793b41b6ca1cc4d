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

} // namespace platform
