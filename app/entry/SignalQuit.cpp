/*
 * Turns SIGTERM and SIGINT into the main window's quit command, using a detached thread that waits
 * for the signals with sigwait.
 */
#include "app/entry/SignalQuit.h"

#include <signal.h>
#include <unistd.h>

#include <thread>

#include "app/view/AppView.h"
#include "platform/trace/Trace.h"
#include "platform/window/WindowMessaging.h"

namespace zo {

void RunQuitOnSignals(const std::atomic<std::uint32_t>& mainWindow) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    // Blocking the signals before other threads exist means each later thread inherits the mask,
    // so the signals reach only sigwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, &mainWindow] {
        bool asked = false;
        for (;;) {
            int received = 0;
            if (sigwait(&signals, &received) != 0) {
                continue;
            }
            const WindowHandle window(mainWindow.load());
            if (asked || !window || !PostMessage(window, WM_COMMAND, kCommandQuit, 0)) {
                // The exit status is 128 plus the signal number: 143 for SIGTERM and 130 for
                // SIGINT.
                _exit(128 + received);
            }
            Trace("signal " + std::to_string(received) + ": quitting");
            // This is set only after a successful post, so a later signal ends the process at
            // once.
            asked = true;
        }
    }).detach();
}

}  // namespace zo
