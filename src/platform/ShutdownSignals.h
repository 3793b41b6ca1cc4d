#pragma once
// The end of a session that the operator did not ask for through the menu: log-out,
// shut-down and a closed terminal send SIGTERM or SIGHUP. They must not cost the
// tracks drawn since the last save.
#include <functional>

namespace platform {

// From now on SIGTERM and SIGHUP run shutdown on the GUI thread, once (it is
// handed over through the event loop, never run inside the signal handler). A
// second signal while the first is being handled ends the process at once with
// 128 + the signal's number. Needs the application object.
void RunOnShutdownSignals(std::function<void()> shutdown);

} // namespace platform
