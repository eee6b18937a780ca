#pragma once

#include <cstdint>

#include "platform/thread/Message.h"

namespace zo {

// The calling thread's message loop, in the system's own terms. Each call works
// on the calling thread's queue (made on first use) and handles messages sent to
// the thread before it looks at posted ones. See MessageQueue for the model.

// Blocks until a message for the window (none: any of the thread's messages)
// with a number in [first, last] (0, 0: any) arrives, and takes it. Returns 1,
// 0 when the message is WM_QUIT, -1 on failure.
int GetMessage(Message& out, WindowHandle hwnd = {}, std::uint32_t first = 0,
               std::uint32_t last = 0);

// Like GetMessage without waiting: returns whether a message was there, and
// takes it only with PM_REMOVE.
bool PeekMessage(Message& out, WindowHandle hwnd, std::uint32_t first, std::uint32_t last,
                 std::uint32_t flags);

// Blocks until GetMessage would not block (messages sent meanwhile are handled).
bool WaitMessage();

// Posts a thread message (hwnd 0) to the thread with that id; any thread.
// Fails when the thread has no queue (never read one, or has ended) or its
// queue is full.
bool PostThreadMessage(ThreadId thread, std::uint32_t message, WParam wParam, LParam lParam);

// Asks the calling thread's loop to end: GetMessage returns 0 with WM_QUIT and
// wParam = exitCode once the posted messages before it are taken.
void PostQuitMessage(int exitCode);

// What is waiting in the calling thread's queue, as QS_ flags among those asked
// for.
std::uint32_t GetQueueStatus(std::uint32_t flags);

// A timer of the calling thread that belongs to no window: every periodMs a
// WM_TIMER with hwnd 0 and wParam = the id. An id of 0 asks for a fresh one;
// the id is returned (0 on failure).
std::uint64_t SetThreadTimer(std::uint64_t id, std::uint32_t periodMs);
bool KillThreadTimer(std::uint64_t id);

}  // namespace zo
