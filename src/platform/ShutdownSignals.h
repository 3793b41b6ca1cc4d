#pragma once
// The end of a session that the operator did not ask for through the menu: log-out,
// shut-down and a closed terminal send SIGTERM or SIGHUP, often both, and a closed
// terminal sends SIGHUP twice (the kernel's and the shell's). They must not cost the
// tracks drawn since the last save.
#include <functional>

namespace platform {

// From now on SIGTERM and SIGHUP run shutdown on the GUI thread, once (it is
// handed over through the event loop, never run inside the signal handler).
// Every later SIGTERM or SIGHUP is ignored, so that the shutdown always runs to its
// end; only SIGKILL ends it early. Needs the application object.
void RunOnShutdownSignals(std::function<void()> shutdown);

// The shutdown has begun by other means (the menu's Exit, a restart): from now on
// SIGTERM and SIGHUP are ignored, as after the first of them. Safe to call before
// RunOnShutdownSignals and more than once.
void ShutdownHasBegun();

} // namespace platform
