/*
 * Gives each thread its own message queue. The queue is made on first use and held by a
 * thread_local Holder, which closes it when the thread ends. A process-wide Directory keeps weak
 * references by thread id so that other threads can find a queue. State is guarded by mutex_,
 * except sentDepth_, which only the owning thread touches. Reads handle sent messages first, with
 * the lock dropped, then take posted messages, a pending quit and due timers; otherwise they wait
 * on changed_ or on the installed QueueWaiter until something changes or the next timer falls due.
 */
#include "platform/thread/MessageQueue.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/thread/CurrentThread.h"
#include "platform/trace/Trace.h"

namespace zo {

namespace {

// The milliseconds are cast to 32 bits, so the tick count wraps after 2^32 ms, about 49.7 days.
std::uint32_t TickCountAt(MessageQueue::Clock::time_point when) {
    // steady_clock and GetTickCount both read the monotonic clock.
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(when.time_since_epoch()).count());
}

}  // namespace

bool MessageFilter::Matches(const Message& message) const {
    // A posted WM_QUIT passes every filter, whatever its window or range.
    if (message.message == WM_QUIT) {
        return true;
    }
    if (hwnd && message.hwnd != hwnd) {
        return false;
    }
    // 0 and 0 mean the whole range; any other pair, such as 0 and 5, is an inclusive range.
    if (first == 0 && last == 0) {
        return true;
    }
    return message.message >= first && message.message <= last;
}

// Maps thread ids to their queues so that other threads can post to them. It
// lives as long as the process: threads may end (and close their queues) while
// the process is exiting.
class MessageQueue::Directory {
public:
    static Directory& Instance() {
        // Allocated once and never deleted, so Holder destructors that run during process exit
        // still find it.
        static auto* directory = new Directory;
        return *directory;
    }

    void Add(const std::shared_ptr<MessageQueue>& queue) {
        std::lock_guard lock(mutex_);
        // Assignment replaces any entry left under the same id by an ended thread.
        queues_[queue->threadId()] = queue;
    }

    void Remove(const MessageQueue* queue) {
        std::lock_guard lock(mutex_);
        auto found = queues_.find(queue->threadId());
        // A new thread may already have the same id and its own queue.
        if (found != queues_.end() && found->second.lock().get() == queue) {
            queues_.erase(found);
        }
    }

    std::shared_ptr<MessageQueue> Find(ThreadId id) {
        std::lock_guard lock(mutex_);
        auto found = queues_.find(id);
        // lock() yields null once the queue itself is gone, even while its entry remains.
        return found == queues_.end() ? nullptr : found->second.lock();
    }

private:
    std::mutex mutex_;
    std::unordered_map<ThreadId, std::weak_ptr<MessageQueue>> queues_;
};

// The thread's own reference to its queue; closing it at thread exit is what
// releases every sender still waiting on this thread.
struct MessageQueue::Holder {
    std::shared_ptr<MessageQueue> queue;

    ~Holder() {
        if (queue) {
            // Close comes before Remove, so a sender that still finds the queue in the Directory
            // meets a closed queue whose posts fail.
            queue->Close();
            Directory::Instance().Remove(queue.get());
        }
    }
};

MessageQueue::Holder& MessageQueue::ThisThread() {
    thread_local Holder holder;
    return holder;
}

std::shared_ptr<MessageQueue> MessageQueue::Current() {
    Holder& holder = ThisThread();
    if (!holder.queue) {
        // The constructor is private, so make_shared cannot be used here.
        holder.queue.reset(new MessageQueue(GetCurrentThreadId()));
        Directory::Instance().Add(holder.queue);
    }
    return holder.queue;
}

std::shared_ptr<MessageQueue> MessageQueue::CurrentIfAny() {
    return ThisThread().queue;
}

std::shared_ptr<MessageQueue> MessageQueue::ForThread(ThreadId id) {
    return Directory::Instance().Find(id);
}

MessageQueue::MessageQueue(ThreadId threadId) : threadId_(threadId) {}

MessageQueue::~MessageQueue() = default;

bool MessageQueue::IsCurrentThread() const {
    return threadId_ == GetCurrentThreadId();
}

bool MessageQueue::IsClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void MessageQueue::Close() {
    // Unanswered sent messages are moved out under the lock and completed after it is released, so
    // Complete never runs with mutex_ held.
    std::deque<std::shared_ptr<SentMessage>> unanswered;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        unanswered.swap(sent_);
        posted_.clear();
        timers_.clear();
        NotifyLocked();
    }
    for (auto& message : unanswered) {
        // Only messages whose Begin succeeds are completed, with result 0 and delivered false.
        if (message->Begin()) {
            message->Complete(0, false);
        }
    }
}

bool MessageQueue::Post(const Message& message) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return false;
    }
    // The limit counts only posted messages; the quit request and timers take no room.
    if (posted_.size() >= kPostLimit) {
        Trace("MessageQueue: queue of thread " + std::to_string(threadId_) + " is full; message " +
              std::to_string(message.message) + " dropped");
        return false;
    }
    posted_.push_back(message);
    // Any time the caller set is overwritten with the queue's time of posting.
    posted_.back().time = TickCountAt(time_->Now());
    NotifyLocked();
    return true;
}

bool MessageQueue::PostSent(std::shared_ptr<SentMessage> message) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return false;
    }
    sent_.push_back(std::move(message));
    NotifyLocked();
    return true;
}

void MessageQueue::UseTime(std::shared_ptr<TimeSource> time) {
    // The new subscription may call Wake at once; the old one is dropped
    // outside the lock, since dropping it waits for a wake in progress.
    TimeSource::Subscription wake = time->OnAdvance([this] { Wake(); });
    {
        std::lock_guard lock(mutex_);
        time_ = std::move(time);
        // After the swap, the old subscription sits in `wake` and is destroyed when the function
        // returns, once the lock guard has released the mutex.
        std::swap(timeWake_, wake);
        NotifyLocked();
    }
}

MessageQueue::Clock::time_point MessageQueue::Now() const {
    std::lock_guard lock(mutex_);
    return time_->Now();
}

void MessageQueue::Wake() {
    std::lock_guard lock(mutex_);
    NotifyLocked();
}

std::uint64_t MessageQueue::SetTimer(WindowHandle hwnd, std::uint64_t id, std::uint32_t periodMs) {
    std::lock_guard lock(mutex_);
    if (closed_) {
        return 0;
    }
    // Clamped from below, so a period of 0 or 1 ms becomes 10 ms.
    const auto period = std::chrono::milliseconds(std::max(periodMs, kMinimumTimerPeriodMs));
    const auto due = time_->Now() + period;
    auto existing = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& timer) {
        return timer.hwnd == hwnd && timer.id == id;
    });
    // A matching timer with a non-zero id is restarted: its period is replaced and it falls due
    // one full period from now.
    if (existing != timers_.end() && id != 0) {
        existing->period = period;
        existing->due = due;
    } else {
        // Only a thread timer with id 0 gets a fresh id; a window timer with id 0 reaches the
        // failure below.
        if (!hwnd && id == 0) {
            id = nextThreadTimerId_++;
        }
        if (id == 0) {
            return 0;
        }
        timers_.push_back(Timer{hwnd, id, period, due});
    }
    NotifyLocked();
    return id;
}

bool MessageQueue::KillTimer(WindowHandle hwnd, std::uint64_t id) {
    std::lock_guard lock(mutex_);
    // Erasing the entry is enough, because TakeTimer only yields ticks of timers still in timers_.
    auto removed = std::erase_if(
        timers_, [&](const Timer& timer) { return timer.hwnd == hwnd && timer.id == id; });
    return removed != 0;
}

void MessageQueue::KillTimers(WindowHandle hwnd) {
    std::lock_guard lock(mutex_);
    std::erase_if(timers_, [&](const Timer& timer) { return timer.hwnd == hwnd; });
}

std::uint32_t MessageQueue::Status(std::uint32_t wanted) const {
    std::lock_guard lock(mutex_);
    std::uint32_t status = 0;
    // A pending quit reports as posted input because Get returns it right after the posted
    // messages.
    if (!posted_.empty() || quitPending_) {
        status |= QS_POSTMESSAGE;
    }
    if (!sent_.empty()) {
        status |= QS_SENDMESSAGE;
    }
    // Due times are compared on the queue's time source, not the system clock.
    const auto now = time_->Now();
    if (std::any_of(timers_.begin(), timers_.end(),
                    [&](const Timer& timer) { return timer.due <= now; })) {
        status |= QS_TIMER;
    }
    return status & wanted;
}

bool MessageQueue::TakePosted(Message& out, const MessageFilter& filter, bool remove) {
    // The first matching message wins, so skipped messages of other windows keep their place and
    // order.
    auto found = std::find_if(posted_.begin(), posted_.end(),
                              [&](const Message& message) { return filter.Matches(message); });
    if (found == posted_.end()) {
        return false;
    }
    out = *found;
    if (remove) {
        posted_.erase(found);
    }
    return true;
}

bool MessageQueue::TakeQuit(Message& out, bool remove) {
    if (!quitPending_) {
        return false;
    }
    // Built fresh on each call; with remove false the request stays pending, and only one WM_QUIT
    // results however often PostQuit ran.
    out = Message{WindowHandle(), WM_QUIT, static_cast<WParam>(quitCode_), 0,
                  TickCountAt(time_->Now())};
    if (remove) {
        quitPending_ = false;
    }
    return true;
}

bool MessageQueue::TakeTimer(Message& out, const MessageFilter& filter, bool remove,
                             Clock::time_point now) {
    Timer* earliest = nullptr;
    for (auto& timer : timers_) {
        if (timer.due > now) {
            continue;
        }
        Message tick{timer.hwnd, WM_TIMER, timer.id, 0, 0};
        // Among due timers that pass the filter, the one due earliest wins; with equal due times,
        // the first found stays.
        if (filter.Matches(tick) && (earliest == nullptr || timer.due < earliest->due)) {
            earliest = &timer;
        }
    }
    if (earliest == nullptr) {
        return false;
    }
    // The time stamp is the moment the tick fell due, not the moment it is read.
    out = Message{earliest->hwnd, WM_TIMER, earliest->id, 0, TickCountAt(earliest->due)};
    if (remove) {
        // Ticks missed while nobody read the queue merge into this one; the next
        // falls due on the timer's own beat.
        const auto missed = (now - earliest->due) / earliest->period;
        // Example: with period 100 ms, due at 1000 and now 1350, missed is 3, so due becomes 1000
        // + 400 = 1400, the first beat after now.
        earliest->due += earliest->period * (missed + 1);
    }
    return true;
}

std::optional<MessageQueue::Clock::time_point> MessageQueue::NextTimerDue(
    const MessageFilter& filter) const {
    // Timers already due count too, so a wait until that moment returns at once.
    std::optional<Clock::time_point> next;
    for (const auto& timer : timers_) {
        Message tick{timer.hwnd, WM_TIMER, timer.id, 0, 0};
        if (filter.Matches(tick) && (!next || timer.due < *next)) {
            next = timer.due;
        }
    }
    return next;
}

bool MessageQueue::TakeAny(Message& out, const MessageFilter& filter, bool remove) {
    // Short-circuits in the read order: posted messages, then the quit request, then timers.
    return TakePosted(out, filter, remove) || TakeQuit(out, remove) ||
           TakeTimer(out, filter, remove, time_->Now());
}

void MessageQueue::WaitLocked(std::unique_lock<std::mutex>& lock,
                              std::optional<Clock::time_point> until) {
    if (until) {
        // The timed wait goes through the time source, because until is on that source's clock.
        time_->WaitUntil(changed_, lock, *until);
    } else {
        // Only a notification ends this wait; every caller loops and re-checks, so a spurious wake
        // costs one pass.
        changed_.wait(lock);
    }
}

void MessageQueue::WaitForChange(std::unique_lock<std::mutex>& lock,
                                 std::optional<Clock::time_point> until) {
    if (!waiter_) {
        WaitLocked(lock, until);
        return;
    }
    // The waiter runs the other event source's handlers, which may post to
    // this very queue: the lock must be free meanwhile. Holding a reference
    // keeps it alive even if a handler replaces it.
    auto waiter = waiter_;
    lock.unlock();
    waiter->Wait(until);
    lock.lock();
}

void MessageQueue::NotifyLocked() {
    // notify_all, because the owning thread and a WaitHandlingSent caller on another thread may
    // both be waiting.
    changed_.notify_all();
    if (waiter_) {
        waiter_->Wake();
    }
}

bool MessageQueue::SetWaiter(std::shared_ptr<QueueWaiter> waiter) {
    if (!IsCurrentThread()) {
        return false;
    }
    std::lock_guard lock(mutex_);
    waiter_ = std::move(waiter);
    return true;
}

std::optional<MessageQueue::Clock::time_point> MessageQueue::NextTimerDue() const {
    std::lock_guard lock(mutex_);
    return NextTimerDue(MessageFilter{});
}

bool MessageQueue::HandleSentLocked(std::unique_lock<std::mutex>& lock) {
    bool handled = false;
    // Pops one message at a time and drops the lock while it runs, so a handler may post, send or
    // read on this queue; sends that arrive meanwhile are picked up by the same loop.
    while (!sent_.empty()) {
        auto message = std::move(sent_.front());
        sent_.pop_front();
        lock.unlock();
        if (message->Begin()) {
            // Counts nesting: a handler may itself read the queue and run further sent messages.
            ++sentDepth_;
            const LResult result = message->Deliver();
            --sentDepth_;
            message->Complete(result, true);
        }
        // The reference is dropped before the lock is retaken, so whatever its release does runs
        // without mutex_ held.
        message.reset();
        handled = true;
        lock.lock();
    }
    return handled;
}

int MessageQueue::Get(Message& out, const MessageFilter& filter,
                      const std::function<bool()>& stop) {
    if (!IsCurrentThread()) {
        return -1;
    }
    std::unique_lock lock(mutex_);
    for (;;) {
        if (HandleSentLocked(lock)) {
            // Starting over after any sent message means sends that arrived meanwhile are handled
            // before anything is returned.
            continue;
        }
        if (stop && stop()) {
            return kStopped;
        }
        if (TakeAny(out, filter, true)) {
            // A posted WM_QUIT also yields 0.
            return out.message == WM_QUIT ? 0 : 1;
        }
        // Sleeps until a notification or the next due time of a timer the filter accepts; with no
        // such timer, only a notification wakes it.
        WaitForChange(lock, NextTimerDue(filter));
    }
}

bool MessageQueue::Peek(Message& out, const MessageFilter& filter, std::uint32_t flags) {
    if (!IsCurrentThread()) {
        return false;
    }
    std::unique_lock lock(mutex_);
    // Sent messages are handled even by a PM_NOREMOVE peek.
    HandleSentLocked(lock);
    return TakeAny(out, filter, (flags & PM_REMOVE) != 0);
}

bool MessageQueue::WaitForInput(std::uint32_t timeoutMs) {
    if (!IsCurrentThread()) {
        return false;
    }
    std::unique_lock lock(mutex_);
    std::optional<Clock::time_point> giveUp;
    if (timeoutMs != INFINITE) {
        giveUp = time_->Now() + std::chrono::milliseconds(timeoutMs);
    }
    for (;;) {
        if (HandleSentLocked(lock)) {
            continue;
        }
        Message ignored;
        // The input is copied, not removed, so it stays for Get; the empty filter lets any input
        // count.
        if (TakeAny(ignored, {}, false)) {
            return true;
        }
        const auto now = time_->Now();
        if (giveUp && *giveUp <= now) {
            return false;
        }
        auto wakeAt = NextTimerDue({});
        // Wakes at the earlier moment: with the time-out in 500 ms and a timer due in 200 ms, it
        // wakes after 200 ms and finds the timer due.
        if (giveUp && (!wakeAt || *giveUp < *wakeAt)) {
            wakeAt = giveUp;
        }
        WaitForChange(lock, wakeAt);
    }
}

void MessageQueue::PostQuit(int exitCode) {
    if (!IsCurrentThread()) {
        return;
    }
    std::lock_guard lock(mutex_);
    quitPending_ = true;
    quitCode_ = exitCode;
    NotifyLocked();
}

bool MessageQueue::WaitHandlingSent(const std::function<bool()>& ready,
                                    std::optional<Clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (ready()) {
            return true;
        }
        // On other threads this only waits for ready(); sent messages are left for the owner.
        if (IsCurrentThread() && HandleSentLocked(lock)) {
            continue;
        }
        // The deadline is on steady_clock, not the time source, so a driven clock neither ends nor
        // extends this wait.
        if (deadline && *deadline <= Clock::now()) {
            return ready();
        }
        if (deadline) {
            // Waits only on changed_, never through waiter_, so other event sources are not
            // serviced while the thread waits for a send's answer.
            changed_.wait_until(lock, *deadline);
        } else {
            changed_.wait(lock);
        }
    }
}

bool MessageQueue::HandleSentMessages() {
    if (!IsCurrentThread()) {
        return false;
    }
    std::unique_lock lock(mutex_);
    return HandleSentLocked(lock);
}

}  // namespace zo
