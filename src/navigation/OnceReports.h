#pragma once
// The one rule for problems that recur on every line or row: a message is given
// once for a key until the key's situation changes (another text, or the key
// cleared when things work again), so a lasting fault neither floods the
// operator nor goes unheard when it changes.
#include <map>
#include <string>

namespace depthlog {

class TOnceReports {
public:
    // True when this text has not been reported for the key since it was last
    // cleared; the text is then noted as reported.
    bool First(const std::string& key, const std::string& text) {
        auto it = reported_.find(key);
        if (it != reported_.end() && it->second == text) return false;
        reported_[key] = text;
        return true;
    }
    // Forgets the key; true when something was reported for it.
    bool Clear(const std::string& key) { return reported_.erase(key) > 0; }

private:
    std::map<std::string, std::string> reported_;
};

} // namespace depthlog
