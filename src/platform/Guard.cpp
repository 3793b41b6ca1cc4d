#include "platform/Guard.h"

#include "platform/Prompt.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

namespace platform {

void ShowErrorText(const std::string& text) {
    try {
        GetPrompt().Error(QString::fromStdString(text));
    } catch (...) {
        // The error display itself must never throw into the event loop.
    }
}

namespace {
struct Refusals {
    std::mutex m;
    std::set<std::string> told;
    std::vector<std::string> pending;  // told before the application existed
};
Refusals& TheRefusals() {
    static Refusals r;
    return r;
}
void Post(const std::string& text) {
    QCoreApplication* app = QCoreApplication::instance();
    QMetaObject::invokeMethod(app, [text] { ShowErrorText(text); }, Qt::QueuedConnection);
}
} // namespace

void ReportRefusedFile(const std::string& why) {
    Refusals& r = TheRefusals();
    {
        std::lock_guard<std::mutex> lk(r.m);
        if (!r.told.insert(why).second) return;
        if (!QCoreApplication::instance()) r.pending.push_back(why);
    }
    std::fprintf(stderr, "Quarnel: %s\n", why.c_str());
    if (QCoreApplication::instance()) Post(why);
}

void PostPendingRefusals() {
    Refusals& r = TheRefusals();
    std::vector<std::string> texts;
    {
        std::lock_guard<std::mutex> lk(r.m);
        texts.swap(r.pending);
    }
    for (const std::string& t : texts) Post(t);
}

} // namespace platform
