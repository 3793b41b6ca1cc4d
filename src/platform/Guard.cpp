#include "platform/Guard.h"

#include "platform/Prompt.h"

namespace platform {

void ShowErrorText(const std::string& text) {
    try {
        GetPrompt().Error(QString::fromStdString(text));
    } catch (...) {
        // The error display itself must never throw into the event loop.
    }
}

} // namespace platform
