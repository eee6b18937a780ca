#include <benchmark/benchmark.h>

#include "platform/thread/CurrentThread.h"
#include "platform/thread/MessageQueue.h"
#include "platform/thread/ThreadMessages.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessaging.h"
#include "platform/window/WindowTestThread.h"

namespace {

constexpr std::uint32_t kEcho = zo::WM_USER + 1;

zo::LResult Echo(zo::WindowHandle, std::uint32_t message, zo::WParam wParam, zo::LParam) {
    return message == kEcho ? static_cast<zo::LResult>(wParam) : 0;
}

// A message sent to a window of another thread and its answer: what every
// cross-thread SendMessage costs.
void BM_CrossThreadSendRoundTrip(benchmark::State& state) {
    zo::WindowTestThread owner;
    const zo::WindowHandle target = owner.Run([] {
        return zo::CreateWindow({"BenchEcho", ""}, Echo);
    });
    zo::WParam sequence = 0;
    for (auto _ : state) {
        ++sequence;
        if (zo::SendMessage(target, kEcho, sequence, 0) != static_cast<zo::LResult>(sequence)) {
            state.SkipWithError("wrong answer");
            break;
        }
    }
    owner.Run([&] { zo::DestroyWindow(target); });
}
BENCHMARK(BM_CrossThreadSendRoundTrip)->UseRealTime();

// The same message to a window of the calling thread: a direct call.
void BM_SameThreadSend(benchmark::State& state) {
    zo::Window target({"BenchEcho", ""}, Echo);
    zo::WParam sequence = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zo::SendMessage(target.handle(), kEcho, ++sequence, 0));
    }
}
BENCHMARK(BM_SameThreadSend);

// A message posted to a window of another thread, dispatched there, and a
// posted answer taken with GetMessage here.
void BM_CrossThreadPostDispatchRoundTrip(benchmark::State& state) {
    const zo::ThreadId self = zo::GetCurrentThreadId();
    zo::MessageQueue::Current();
    zo::WindowTestThread owner;
    const zo::WindowHandle target = owner.Run([self] {
        return zo::CreateWindow(
            {"BenchPost", ""}, [self](zo::WindowHandle, std::uint32_t m, zo::WParam w, zo::LParam) {
                if (m == kEcho) {
                    zo::PostThreadMessage(self, kEcho, w, 0);
                }
                return zo::LResult(0);
            });
    });
    zo::WParam sequence = 0;
    for (auto _ : state) {
        zo::PostMessage(target, kEcho, ++sequence, 0);
        zo::Message reply;
        zo::GetMessage(reply);
        if (reply.wParam != sequence) {
            state.SkipWithError("reply out of order");
            break;
        }
    }
    owner.Run([&] { zo::DestroyWindow(target); });
}
BENCHMARK(BM_CrossThreadPostDispatchRoundTrip)->UseRealTime();

}  // namespace
