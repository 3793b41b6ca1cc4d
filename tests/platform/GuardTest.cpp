/*
 * Guarded runs a body and returns whatever it throws. At most one error is shown through the
 * installed prompt: a SettingsWriteError's message, nothing for SilentAbort, and an empty text for
 * an object of any other type.
 */
#include <gtest/gtest.h>

#include "platform/Guard.h"
#include "platform/IniFile.h"
#include "platform/Prompt.h"

#include <functional>
#include <stdexcept>

using namespace platform;

TEST(Guard, EscapedExceptionIsShownOnceAndTheProgramGoesOn) {
    struct Case {
        const char* what;
        std::function<void()> body;
        std::vector<QString> errors;
    };
    const Case cases[] = {
        {"nothing raised", [] {}, {}},
        {"a settings write", [] { throw SettingsWriteError("Unable to write to /x/Quarnel.INI"); },
         {"Unable to write to /x/Quarnel.INI"}},
        {"a cancelled operation ends silently", [] { throw SilentAbort{}; }, {}},
        {"any other object, with an empty message", [] { throw 42; }, {""}},
    };
    for (const auto& c : cases) {
        ScriptedPrompt prompt;
        ScopedPrompt use(&prompt);
        Guarded(c.body); // returns: nothing crosses it
        EXPECT_EQ(prompt.Texts("error"), c.errors) << c.what;
        // The log size must equal the number of errors, so no warning or other prompt kind appears
        // alongside the error.
        EXPECT_EQ(prompt.log.size(), c.errors.size()) << c.what;
    }
}

// Even when showing the error throws in turn, that second exception is also held inside Guarded.
TEST(Guard, AnErrorDisplayThatFailsDoesNotEscapeEither) {
    struct Throwing : ScriptedPrompt {
        void Error(const QString&) override { throw std::runtime_error("display gone"); }
    } prompt;
    ScopedPrompt use(&prompt);
    Guarded([] { throw std::runtime_error("first"); }); // would end the process if it escaped
    SUCCEED();
}
