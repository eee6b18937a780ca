#pragma once

#include <cstdint>

#include "platform/thread/Message.h"
#include "platform/window/WindowMessages.h"

namespace zo {

// Calls the window's procedure and returns its answer (see Window.h for the
// model). On the owning thread it is a direct call; from another thread it
// blocks until the owner has handled the message, handling messages sent to
// the calling thread meanwhile. Answers 0 when the window does not exist, is
// destroyed before the message is handled, or its thread ends. Sending to
// HWND_BROADCAST sends to every top-level window in turn and answers 1.
LResult SendMessage(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam);

// Like SendMessage, but gives up when the owner has not begun to handle the
// message within timeoutMs; a message given up on is never delivered. Once the
// owner has begun, the call waits for the answer (the parameters may point into
// the caller's memory). Returns whether the message was handled; its answer
// goes to *result when result is not null.
bool SendMessageTimeout(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam,
                        std::uint32_t timeoutMs, LResult* result);

// Appends the message to the owning thread's queue and returns at once. A
// window of none posts a thread message to the calling thread; HWND_BROADCAST
// posts to every top-level window. Fails for a dead window, a full queue, and
// for WM_COPYDATA, whose data would be gone by the time it is read.
bool PostMessage(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam);

// Owning thread: hands a message taken with GetMessage or PeekMessage to its
// window's procedure and returns the answer. Thread messages (no window) and
// messages for windows that are gone answer 0.
LResult DispatchMessage(const Message& message);

// Whether the calling thread is inside a procedure handling a message that
// another thread sent.
bool InSendMessage();

}  // namespace zo
