#pragma once

#include "platform/thread/Message.h"
#include "platform/window/Window.h"

namespace zo {

// Modal loops. A modal loop reads and dispatches the owning thread's messages
// until the window is ended (EndDialog) or destroyed, and returns the result.

// Owning thread: runs the modal loop for the window. Returns the EndDialog
// result, or -1 when the window was destroyed without one or the loop met
// WM_QUIT (which it posts again, so the enclosing loop ends too).
LResult RunModalLoop(WindowHandle hwnd);

// Any thread: asks the window's modal loop to end with that result, once the
// message in hand is handled. The window is not destroyed. A request made
// before the loop starts (for example in WM_INITDIALOG) ends it at once.
bool EndDialog(WindowHandle hwnd, LResult result);

// Owning thread: creates the window, sends it WM_INITDIALOG, shows it (through
// ShowWindow, so the procedure can keep it hidden) when options.visible is set,
// runs the modal loop, destroys the window if it still exists, and returns the
// loop's result (-1 when the window could not be created).
LResult DialogBox(const WindowOptions& options, WindowProcedure procedure);

}  // namespace zo
