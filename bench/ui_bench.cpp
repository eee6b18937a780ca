/*
 * Times one SendMessage from a worker thread into a window owned by the main thread, while that
 * thread runs Qt's event loop and a face view repaints. Each benchmark iteration sets a flag under
 * a mutex and wakes the sender thread. The sender sends one echo message and counts the answer.
 * Meanwhile the main thread keeps processing Qt events until the count catches up. The shared
 * state is the go and stop flags, guarded by the mutex, plus two atomics: the answer count and a
 * wrong-answer flag, which is reported only after the sender has been joined.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "components/skin/QtPlatform.h"
#include "components/skin/QueueEventLoop.h"
#include "components/skin/SkinWindow.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessaging.h"
#include "ui/FacePictureView.h"

namespace {

constexpr std::uint32_t kEcho = zo::WM_USER + 1;

// Creates the application once per process and never deletes it. The platform variable is set
// before construction so that no display is needed.
QApplication& Application() {
    static int argc = 1;
    static char name[] = "zo_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A send from another thread to a window of the user-interface thread while
// Qt's loop runs there and the face picture repaints at 20 pictures a
// second: how long the controller's window takes to answer Skype's thread,
// the recorder's thread or another process's sender.
void BM_SendIntoQtDrivenUiThread(benchmark::State& state) {
    Application();
    zo::QueueEventLoop joined;
    zo::Window target({"BenchEcho", ""},
                      [](zo::WindowHandle, std::uint32_t m, zo::WParam w, zo::LParam) {
                          // Echoing wParam back lets the sender check that each answer belongs to
                          // its own request.
                          return m == kEcho ? static_cast<zo::LResult>(w) : zo::LResult(0);
                      });
    zo::FacePictureView face;
    face.resize(320, 240);
    QImage picture(320, 240, QImage::Format_RGB32);
    int shade = 0;
    // Each call shifts the fill colour, so every repaint gets a different picture; shade cycles
    // through 0 to 199, going from 199 back to 0.
    face.SetSource([&](QImage& out) {
        picture.fill(QColor(shade, 128, 200 - shade));
        shade = (shade + 1) % 200;
        out = picture;
        return true;
    });
    face.show();

    const zo::WindowHandle handle = target.handle();
    std::mutex mutex;
    std::condition_variable wake;
    bool go = false;
    bool stop = false;
    std::atomic<int> answered{0};
    std::atomic<bool> wrong{false};
    std::thread sender([&] {
        // The sequence starts at 1, counting in step with expected, and a reply that differs from
        // it sets wrong.
        for (zo::WParam sequence = 1;; ++sequence) {
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return go || stop; });
                if (stop) {
                    return;
                }
                // Clearing go under the lock makes one notify trigger exactly one send.
                go = false;
            }
            if (zo::SendMessage(handle, kEcho, sequence, 0) != static_cast<zo::LResult>(sequence)) {
                wrong = true;
            }
            ++answered;
        }
    });
    int expected = 0;
    for (auto _ : state) {
        {
            std::lock_guard lock(mutex);
            go = true;
        }
        wake.notify_one();
        ++expected;
        // The main thread must keep processing events here, because the send is answered only from
        // this thread's loop.
        while (answered.load() < expected) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    {
        std::lock_guard lock(mutex);
        // Stop is set under the lock before the notify, so the waiting sender cannot miss it. It
        // is then joined before the window it sends to is destroyed.
        stop = true;
    }
    wake.notify_one();
    sender.join();
    // Clears the source, whose lambda refers to the local picture and shade.
    face.SetSource({});
    if (wrong) {
        state.SkipWithError("wrong answer");
    }
}
BENCHMARK(BM_SendIntoQtDrivenUiThread)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
