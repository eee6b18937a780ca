#pragma once

#include <string>

#include "platform/thread/Message.h"

namespace zo {

// Message 2025 carries a path to the main window. Inside the process it goes
// as a pointer, which only this pair may make and read: the window accepts a
// 2025 only when its parameter is the path that SendOpenFileMessage is
// sending right now on this thread, so a 2025 with any other value (posted,
// or from another process, where a pointer means nothing) is never followed.
// Other processes hand a path over as WM_COPYDATA with the tag 2025.

// Sends 2025 with the path to the window (on the window's thread).
LResult SendOpenFileMessage(WindowHandle window, const std::string& path);

// The path of a 2025 message made by SendOpenFileMessage; false for any other.
bool OpenFileMessagePath(WParam wParam, std::string& path);

}  // namespace zo
