#include "components/skin/QueueEventLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/thread/MessageQueue.h"
#include "platform/trace/Trace.h"
#include "platform/window/WindowMessaging.h"

namespace zo {

namespace {

// How many queue messages Qt's side dispatches before it lets Qt's own
// events in again; a flood of posts must not freeze painting and input.
constexpr int kMessagesPerTurn = 64;

// The wake counter; it outlives the notifier that watches it.
struct EventFd {
    EventFd() : fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~EventFd() {
        if (fd >= 0) {
            close(fd);
        }
    }
    EventFd(const EventFd&) = delete;
    EventFd& operator=(const EventFd&) = delete;
    int get() const { return fd; }

    int fd;
};

}  // namespace

class QueueEventLoop::Pump : public QueueWaiter {
public:
    Pump() : queue_(MessageQueue::Current()), notifier_(wakeFd_.get(), QSocketNotifier::Read) {
        QObject::connect(&notifier_, &QSocketNotifier::activated, &context_, [this] { Turn(); });
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, &context_, [this] { Turn(); });
    }

    // --- QueueWaiter: the queue's reads wait here ---

    void Wait(std::optional<Clock::time_point> until) override {
        QTimer limit;
        limit.setSingleShot(true);
        limit.setTimerType(Qt::PreciseTimer);
        if (until) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
            if (left.count() <= 0) {
                return;
            }
            limit.start(static_cast<int>(std::min<std::int64_t>(left.count(), 1 << 30)));
        }
        waitLoopLevels_.push_back(QThread::currentThread()->loopLevel());
        // One round of Qt's dispatcher: it returns once it has handled
        // something: the limit timer, or the wake counter turning readable
        // (which stays readable until a turn reads it, so a Wake that came
        // before this call ends the round at once).
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        waitLoopLevels_.pop_back();
    }

    // An eventfd rather than a posted Qt event: writing it is safe from any
    // thread with any lock held, and the dispatcher polls it on every round,
    // so no wake is lost however it falls against Qt's own event delivery.
    void Wake() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wakeFd_.get(), &one, sizeof one);
    }

    std::uint64_t dispatched() const { return dispatched_; }

private:
    // Qt's side of the loop: dispatches what the queue holds, unless a read of
    // the queue is waiting further out on this thread; that read takes its
    // messages itself (with its own filter) as soon as Qt's round returns. A
    // loop Qt started inside such a wait (a menu, a dialog) is served here,
    // since the waiting read cannot run until that loop ends.
    void Turn() {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = read(wakeFd_.get(), &count, sizeof count);
        if (!waitLoopLevels_.empty() &&
            QThread::currentThread()->loopLevel() <= waitLoopLevels_.back()) {
            return;
        }
        queue_->HandleSentMessages();
        for (int handled = 0; handled < kMessagesPerTurn; ++handled) {
            Message message;
            if (!queue_->Peek(message, {}, PM_REMOVE)) {
                ArmTimer();
                return;
            }
            if (message.message == WM_QUIT) {
                const int code = static_cast<int>(message.wParam);
                QCoreApplication::exit(code);
                // A platform loop waiting further out must end too once
                // Qt's loops have unwound: it gets the request again.
                if (!waitLoopLevels_.empty()) {
                    queue_->PostQuit(code);
                }
                ArmTimer();
                return;
            }
            ++dispatched_;
            DispatchMessage(message);
        }
        Wake();
    }

    // The queue's timers tick when the queue is read; while Qt's loop runs,
    // a Qt timer reads it when the next one falls due.
    void ArmTimer() {
        const auto due = queue_->NextTimerDue();
        if (!due) {
            timer_.stop();
            return;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
        timer_.start(static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 1 << 30)));
    }

    std::shared_ptr<MessageQueue> queue_;
    QObject context_;  // declared first among Qt objects: connections name it
    QTimer timer_;
    EventFd wakeFd_;
    QSocketNotifier notifier_;
    std::vector<int> waitLoopLevels_;
    std::uint64_t dispatched_ = 0;
};

QueueEventLoop::QueueEventLoop() : pump_(std::make_shared<Pump>()) {
    MessageQueue::Current()->SetWaiter(pump_);
    // Whatever was queued before the loops were joined is served at once.
    pump_->Wake();
}

QueueEventLoop::~QueueEventLoop() {
    // Once the queue lets go of the waiter, no thread can wake the pump any
    // more; the pump's queued turns die with its context object.
    MessageQueue::Current()->SetWaiter(nullptr);
}

std::uint64_t QueueEventLoop::DispatchedFromQt() const {
    return pump_->dispatched();
}

}  // namespace zo
