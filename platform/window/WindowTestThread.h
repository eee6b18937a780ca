#pragma once

// For tests: a thread that runs a standard message loop and runs functions on
// itself on request, so a test can own windows on another thread.

#include <atomic>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/thread/MessageQueue.h"
#include "platform/thread/MessageThread.h"
#include "platform/thread/ThreadMessages.h"
#include "platform/window/WindowMessaging.h"

namespace zo {

class WindowTestThread {
public:
    static constexpr std::uint32_t kRun = WM_APP + 0x3FFF;

    WindowTestThread()
        : thread_([] {
              Message message;
              while (GetMessage(message) > 0) {
                  if (!message.hwnd && message.message == kRun) {
                      std::unique_ptr<std::function<void()>> task(
                          reinterpret_cast<std::function<void()>*>(message.lParam));
                      (*task)();
                  } else {
                      DispatchMessage(message);
                  }
              }
          }) {}

    ThreadId id() const { return thread_.id(); }

    // Runs the function on the thread's loop and waits for it (and its result),
    // handling messages sent to the calling thread meanwhile.
    template <typename Function>
    auto Run(Function function) -> std::invoke_result_t<Function> {
        using Result = std::invoke_result_t<Function>;
        if constexpr (std::is_void_v<Result>) {
            Submit([&] { function(); });
        } else {
            Result result{};
            Submit([&] { result = function(); });
            return result;
        }
    }

    void Join() { thread_.Join(); }
    bool Quit() { return thread_.Post(WM_QUIT); }

private:
    void Submit(const std::function<void()>& body) {
        // The task outlives this call by a little: it wakes the caller after
        // setting the flag, so it holds its own references.
        auto caller = MessageQueue::Current();
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto* task = new std::function<void()>([&body, caller, done] {
            body();
            done->store(true);
            caller->Wake();
        });
        if (!thread_.Post(kRun, 0, reinterpret_cast<LParam>(task))) {
            delete task;
            return;
        }
        caller->WaitHandlingSent([&] { return done->load(); });
    }

    MessageThread thread_;
};

}  // namespace zo
