/*
 * Maps each free message call onto the calling thread's MessageQueue, made on first use by
 * MessageQueue::Current, and passes window and number range on as a MessageFilter. Thread timers
 * are set and killed with an empty window handle.
 */
#include "platform/thread/ThreadMessages.h"

#include "platform/thread/CurrentThread.h"
#include "platform/thread/MessageQueue.h"

namespace zo {

int GetMessage(Message& out, WindowHandle hwnd, std::uint32_t first, std::uint32_t last) {
    return MessageQueue::Current()->Get(out, MessageFilter{hwnd, first, last});
}

bool PeekMessage(Message& out, WindowHandle hwnd, std::uint32_t first, std::uint32_t last,
                 std::uint32_t flags) {
    return MessageQueue::Current()->Peek(out, MessageFilter{hwnd, first, last}, flags);
}

bool WaitMessage() {
    return MessageQueue::Current()->WaitForInput();
}

bool PostThreadMessage(ThreadId thread, std::uint32_t message, WParam wParam, LParam lParam) {
    // Like every message call, a post to the calling thread gives it a queue.
    auto queue =
        thread == GetCurrentThreadId() ? MessageQueue::Current() : MessageQueue::ForThread(thread);
    // ForThread can yield no queue for a thread without one, and the check turns that into false.
    return queue && queue->Post(Message{WindowHandle(), message, wParam, lParam, 0});
}

void PostQuitMessage(int exitCode) {
    MessageQueue::Current()->PostQuit(exitCode);
}

std::uint32_t GetQueueStatus(std::uint32_t flags) {
    return MessageQueue::Current()->Status(flags);
}

std::uint64_t SetThreadTimer(std::uint64_t id, std::uint32_t periodMs) {
    return MessageQueue::Current()->SetTimer(WindowHandle(), id, periodMs);
}

bool KillThreadTimer(std::uint64_t id) {
    return MessageQueue::Current()->KillTimer(WindowHandle(), id);
}

}  // namespace zo
