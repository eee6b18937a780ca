#pragma once

// Internal to platform/window: messages to windows of other processes.
//
// Every thread that owns published top-level windows listens on a socket of
// its own in the window-service folder (WindowService.h); the window's record
// names it. One transport thread per process accepts on those sockets and
// reads every connection, so a busy or blocked window thread never stops its
// process from answering "no such window" or from queueing a message:
//  - a request for a window that is gone is answered "not delivered" at once;
//  - a sent message becomes a SentMessage record in the owning thread's queue,
//    handled like a send from another thread of the process (so a thread that
//    is itself waiting for an answer still handles it, and sends nest across
//    processes); WM_COPYDATA's bytes are copied into this process and the
//    COPYDATASTRUCT handed to the procedure points at the copy;
//  - a posted message goes straight to the owner's queue.
// Other parameters travel as plain values: a pointer means nothing in another
// process.
//
// On the sending side a send waits for its answer while handling messages
// sent to its own thread. It fails at once when the window has no record, its
// process is gone or the connection breaks, and fails (result 0) when the
// answer has not come within its time-out; the peer then drops the message if
// it has not begun to handle it.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/thread/Message.h"

namespace zo::window_internal {

struct WindowRecord;

// Whether the handle names a window of another process.
bool IsRemote(WindowHandle hwnd);

// The time-out of a send to another process that has none of its own.
std::uint32_t RemoteSendTimeoutMs();

bool RemoteSend(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam,
                std::optional<std::uint32_t> timeoutMs, LResult& result);
// Sends to every top-level window of the other processes at once and waits
// for all answers (or the one time-out).
void RemoteBroadcastSend(std::uint32_t message, WParam wParam, LParam lParam,
                         std::optional<std::uint32_t> timeoutMs);
bool RemotePost(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam);
void RemoteBroadcastPost(std::uint32_t message, WParam wParam, LParam lParam);
// ShowWindow carried out by the owning thread; returns whether the window was
// visible before.
bool RemoteShowWindow(WindowHandle hwnd, int command);

// Owner side: makes a top-level window visible to other processes (after its
// creation), refreshes what they see (after a change of title or show state),
// and takes it away (when it is destroyed). Any thread.
void PublishWindow(const std::shared_ptr<WindowRecord>& window);
void RepublishWindow(const std::shared_ptr<WindowRecord>& window);
void UnpublishWindow(const std::shared_ptr<WindowRecord>& window);
// Closes the socket of a thread that ends.
void ThreadLeaves(ThreadId thread);

}  // namespace zo::window_internal
