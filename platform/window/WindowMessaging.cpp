/*
 * Routes window messages to the thread that owns each window. Send picks one of three paths: a
 * broadcast that repeats the send for each top-level window, a direct procedure call when the
 * caller owns the window, or SendAcross. SendAcross wraps the message in a LocalSend record,
 * queues it on the owner's sent-message path and waits on the caller's own queue, handling
 * messages sent to the caller meanwhile. The owner's queue calls Deliver, which looks the window
 * up again and runs its procedure, then Complete, which stores the answer and wakes the sender.
 * PostMessage only queues; DispatchMessage runs the procedure later, on the owning thread only.
 */
#include "platform/window/WindowMessaging.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "platform/thread/MessageQueue.h"
#include "platform/thread/ThreadMessages.h"
#include "platform/trace/Trace.h"
#include "platform/window/WindowRegistry.h"

namespace zo {

using window_internal::CallProcedure;
using window_internal::WindowRecord;
using window_internal::WindowRegistry;

namespace {

// Hands a sent message to its window on the receiving thread. The window may
// have been destroyed since the message was queued; it then answers 0.
LResult DeliverToWindow(const Message& message) {
    auto window = WindowRegistry::Instance().Find(message.hwnd);
    // The window is looked up again at delivery time because it may have gone while the message
    // waited in line. A window whose owner is not the running thread also answers 0, so a
    // procedure runs only on its own thread.
    if (!window || !window->owner->IsCurrentThread()) {
        return 0;
    }
    return CallProcedure(window, message.message, message.wParam, message.lParam);
}

// A message sent by a thread of this process: the sender waits on its own
// queue, which the answer wakes.
class LocalSend : public SentMessage {
public:
    LocalSend(const Message& message, std::shared_ptr<MessageQueue> sender)
        : SentMessage(message), sender_(std::move(sender)) {}

    LResult Deliver() override { return DeliverToWindow(message()); }

    // The answer fields are written before the release store, so a sender that sees done() through
    // the acquire load also sees them. Wake rouses the sender's wait to check its predicate again.
    void Complete(LResult result, bool delivered) override {
        result_ = result;
        delivered_ = delivered;
        done_.store(true, std::memory_order_release);
        sender_->Wake();
    }

    bool done() const { return done_.load(std::memory_order_acquire); }
    bool delivered() const { return delivered_; }
    LResult result() const { return result_; }

private:
    // Holding the sender's queue keeps it alive until Complete has woken it.
    std::shared_ptr<MessageQueue> sender_;
    std::atomic<bool> done_{false};
    // Written before done_ is set, read after it is seen.
    LResult result_ = 0;
    bool delivered_ = false;
};

// Sends to a window of another thread; see SendMessageTimeout for the meaning
// of the time-out.
bool SendAcross(const std::shared_ptr<WindowRecord>& window, const Message& message,
                std::optional<std::uint32_t> timeoutMs, LResult& result) {
    auto self = MessageQueue::Current();
    auto send = std::make_shared<LocalSend>(message, self);
    // When the owner's queue does not take the record, the send fails at once and result keeps the
    // 0 that Send set.
    if (!window->owner->PostSent(send)) {
        return false;
    }
    // With no time-out the deadline stays empty and the wait below has no limit.
    std::optional<MessageQueue::Clock::time_point> deadline;
    if (timeoutMs) {
        deadline = MessageQueue::Clock::now() + std::chrono::milliseconds(*timeoutMs);
    }
    auto answered = [&send] { return send->done(); };
    if (!self->WaitHandlingSent(answered, deadline)) {
        // Withdrawing the record means a send that timed out is never delivered later.
        if (send->Cancel()) {
            Trace("SendMessageTimeout: window " + std::to_string(message.hwnd.value()) +
                  " did not take message " + std::to_string(message.message) + " in time");
            return false;
        }
        // The owner has begun: its procedure may read the caller's memory.
        self->WaitHandlingSent(answered);
    }
    // Read only after done() was seen, so the values come from Complete.
    result = send->result();
    return send->delivered();
}

bool Send(WindowHandle hwnd, std::uint32_t number, WParam wParam, LParam lParam,
          std::optional<std::uint32_t> timeoutMs, LResult& result) {
    // Set first so that every failure path answers 0.
    result = 0;
    if (hwnd == HWND_BROADCAST) {
        // Each window gets its own time-out. For example, with three top-level windows and 100 ms,
        // the broadcast may wait about 300 ms in all for owners that never begin. The windows'
        // answers are dropped, and the broadcast answers 1 and true whatever they did.
        for (const auto& window : WindowRegistry::Instance().TopLevel()) {
            LResult ignored = 0;
            Send(window->handle, number, wParam, lParam, timeoutMs, ignored);
        }
        result = 1;
        return true;
    }
    auto window = WindowRegistry::Instance().Find(hwnd);
    if (!window) {
        return false;
    }
    // On the owning thread the procedure is called directly, so the time-out plays no part.
    if (window->owner->IsCurrentThread()) {
        result = CallProcedure(window, number, wParam, lParam);
        return true;
    }
    return SendAcross(window, Message{hwnd, number, wParam, lParam, 0}, timeoutMs, result);
}

}  // namespace

LResult SendMessage(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
    LResult result = 0;
    Send(hwnd, message, wParam, lParam, std::nullopt, result);
    return result;
}

bool SendMessageTimeout(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam,
                        std::uint32_t timeoutMs, LResult* result) {
    LResult answer = 0;
    // Only INFINITE means no limit; every other value, 0 included, becomes a deadline.
    const bool handled = Send(
        hwnd, message, wParam, lParam,
        timeoutMs == INFINITE ? std::nullopt : std::optional<std::uint32_t>(timeoutMs), answer);
    if (result != nullptr) {
        *result = answer;
    }
    return handled;
}

bool PostMessage(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam lParam) {
    // Checked before the target is looked at, so broadcast and thread messages are refused too.
    if (message == WM_COPYDATA) {
        Trace("PostMessage: WM_COPYDATA can only be sent");
        return false;
    }
    if (!hwnd) {
        // The message keeps an empty window, so DispatchMessage later answers 0 for it instead of
        // calling a procedure.
        return MessageQueue::Current()->Post(Message{hwnd, message, wParam, lParam, 0});
    }
    if (hwnd == HWND_BROADCAST) {
        // A queue that refuses its copy does not change the broadcast's result.
        for (const auto& window : WindowRegistry::Instance().TopLevel()) {
            window->owner->Post(Message{window->handle, message, wParam, lParam, 0});
        }
        return true;
    }
    auto window = WindowRegistry::Instance().Find(hwnd);
    return window && window->owner->Post(Message{hwnd, message, wParam, lParam, 0});
}

LResult DispatchMessage(const Message& message) {
    if (!message.hwnd) {
        return 0;
    }
    auto window = WindowRegistry::Instance().Find(message.hwnd);
    if (!window) {
        return 0;
    }
    if (!window->owner->IsCurrentThread()) {
        Trace("DispatchMessage: window " + std::to_string(message.hwnd.value()) +
              " belongs to another thread");
        return 0;
    }
    return CallProcedure(window, message.message, message.wParam, message.lParam);
}

// A thread without a queue answers false; a depth above 0 means a message sent by another thread
// is being handled now.
bool InSendMessage() {
    auto queue = MessageQueue::CurrentIfAny();
    return queue && queue->SentMessageDepth() > 0;
}

}  // namespace zo
