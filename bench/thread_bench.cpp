#include <benchmark/benchmark.h>

#include "platform/thread/Clock.h"
#include "platform/thread/CurrentThread.h"
#include "platform/thread/MessageQueue.h"
#include "platform/thread/MessageThread.h"
#include "platform/thread/ThreadMessages.h"

namespace {

// One message posted to a worker thread and one posted back, each taken with
// GetMessage: the latency a wave worker or a window sees for a thread message.
void BM_ThreadMessagePostGetRoundTrip(benchmark::State& state) {
    const zo::ThreadId self = zo::GetCurrentThreadId();
    zo::MessageQueue::Current();
    zo::MessageThread echo([self] {
        zo::Message message;
        while (zo::GetMessage(message) > 0) {
            zo::PostThreadMessage(self, zo::WM_USER + 1, message.wParam, 0);
        }
    });
    zo::WParam sequence = 0;
    for (auto _ : state) {
        echo.Post(zo::WM_USER, ++sequence);
        zo::Message reply;
        zo::GetMessage(reply);
        if (reply.wParam != sequence) {
            state.SkipWithError("reply out of order");
            break;
        }
    }
}
BENCHMARK(BM_ThreadMessagePostGetRoundTrip)->UseRealTime();

void BM_QueryPerformanceCounter(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(zo::QueryPerformanceCounter());
    }
}
BENCHMARK(BM_QueryPerformanceCounter);

}  // namespace
