#pragma once
// Settings texts that the navigation window's handlers read as numbers on every
// line or tick. A text that is not a number keeps the last good value and is
// reported once (until it converts again or changes), so that one bad edit
// neither floods the operator nor stops the handling of GNSS lines.
#include <functional>
#include <string>

#include "navigation/OnceReports.h"

class TNavNumbers {
public:
    using Reporter = std::function<void(const std::string&)>;
    explicit TNavNumbers(Reporter report) : report_(std::move(report)) {}

    // Converts text into value; true when it converted. Otherwise value keeps its
    // last good value and the first failure of this text under this name is reported.
    bool Real(const std::string& name, const std::string& text, double& value);
    bool Integer(const std::string& name, const std::string& text, int& value);

private:
    void Bad(const std::string& name, const std::string& text, const std::string& kept);
    Reporter report_;
    depthlog::TOnceReports bad_; // per name, the text already reported
};
