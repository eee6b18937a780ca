#pragma once

#include <atomic>
#include <cstdint>

namespace zo {

// SIGTERM (the desktop session ends) and SIGINT (Ctrl+C in a terminal) run
// the main window's quit sequence, so Skype gets its own devices back and
// nothing is left half written. Call once, before any other thread starts:
// it blocks both signals in every thread and waits for them on a thread of
// its own, which posts the quit command to the window whose handle value
// `mainWindow` holds. A signal while there is no window, or a second one
// while the first is being handled, ends the process at once.
void RunQuitOnSignals(const std::atomic<std::uint32_t>& mainWindow);

}  // namespace zo
