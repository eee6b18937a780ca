#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/thread/CurrentThread.h"
#include "platform/thread/MessageQueue.h"
#include "platform/thread/ThreadMessages.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessaging.h"
#include "platform/window/WindowService.h"
#include "platform/window/WindowTestThread.h"
#include "platform/window/WireFrame.h"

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

// Memory this process reaches at its highest, in KiB.
long PeakKib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// A peer of the same user that pipelines twelve WM_COPYDATA requests of the
// largest size on one connection. The transport takes the first and closes
// the connection at the second, so the receiver's peak memory grows by a
// bounded amount (the frame, its copy for the window, the sender's own frame)
// instead of by twelve frames. Reports what the peer got written and the
// growth of the peak.
void BM_PipelinedCopyDataIsCutOff(benchmark::State& state) {
    namespace wi = zo::window_internal;
    zo::Window window({"BenchPipelined", ""}, nullptr);
    wi::WindowService* service = wi::WindowService::Get();
    const auto record = service != nullptr ? service->Read(window.handle()) : std::nullopt;
    if (!record) {
        state.SkipWithError("no window service");
        return;
    }
    wi::Request request;
    request.message = zo::Message{window.handle(), zo::WM_COPYDATA, 0, 0, 0};
    request.hasCopyData = true;
    request.copyData.assign(wi::kMaxCopyDataBytes, 'x');
    const std::string frame = wi::EncodeRequest(request);
    const std::string path = service->PathOf(record->socketName);
    for (auto _ : state) {
        const long before = PeakKib();
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        double written = 0;
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            for (int i = 0; i < 12; ++i) {
                std::string_view left = frame;
                while (!left.empty()) {
                    const ssize_t sent = send(fd, left.data(), left.size(), MSG_NOSIGNAL);
                    if (sent <= 0) {
                        break;
                    }
                    written += static_cast<double>(sent);
                    left.remove_prefix(static_cast<std::size_t>(sent));
                }
                if (!left.empty()) {
                    break;
                }
            }
        }
        close(fd);
        state.counters["written_MiB"] = written / (1 << 20);
        state.counters["peak_growth_MiB"] = static_cast<double>(PeakKib() - before) / 1024;
    }
}
BENCHMARK(BM_PipelinedCopyDataIsCutOff)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
