/*
 * Turns settings texts into numbers for the navigation handlers. On success, Real and Integer
 * store the value and clear the name's report, so a later failure is reported again; on failure,
 * they keep the old value and hand its text to Bad.
 */
#include "navigation/NavNumbers.h"

#include "platform/Formats.h"

void TNavNumbers::Bad(const std::string& name, const std::string& text, const std::string& kept) {
    // First runs before report_ is tested, so a failing text is noted as reported even when no
    // reporter is set.
    if (bad_.First(name, text) && report_)
        report_(name + " \"" + text + "\" is not a number; keeping " + kept + ".");
}

bool TNavNumbers::Real(const std::string& name, const std::string& text, double& value) {
    if (auto v = platform::ParseDouble(text)) {
        value = *v;
        bad_.Clear(name);
        return true;
    }
    Bad(name, text, platform::FormatGeneral(value));
    return false;
}

bool TNavNumbers::Integer(const std::string& name, const std::string& text, int& value) {
    if (auto v = platform::ParseInt(text)) {
        value = *v;
        bad_.Clear(name);
        return true;
    }
    Bad(name, text, std::to_string(value));
    return false;
}
