/*
 * Keeps the process-wide table of windows keyed by handle, and tracks which windows each thread
 * created so they are dropped when that thread ends. A handle is the process tag shifted above a
 * window number. Add records a window both in the table and in the calling thread's list, and
 * Remove takes it out of both. The thread-local destructor calls Remove for whatever its thread
 * still owns. Table reads and writes happen under the registry mutex, which CallProcedure also
 * takes to check the destroyed flag before running the procedure without it.
 */
#include "platform/window/WindowRegistry.h"

#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/trace/Trace.h"

namespace zo::window_internal {

namespace {

// The windows of one thread; when the thread ends they go with it, without
// messages (the thread can no longer run their procedures).
class ThreadWindows {
public:
    ~ThreadWindows() {
        std::vector<WindowHandle> left;
        // Swapped out first: Remove calls Forget on this same object when the owner is the current
        // thread, which would otherwise erase from handles_ while the loop walks it.
        left.swap(handles_);
        for (WindowHandle hwnd : left) {
            Trace("Window " + std::to_string(hwnd.value()) + " dropped: its thread ended");
            WindowRegistry::Instance().Remove(hwnd);
        }
    }
    void Add(WindowHandle hwnd) { handles_.push_back(hwnd); }
    void Forget(WindowHandle hwnd) { std::erase(handles_, hwnd); }

private:
    std::vector<WindowHandle> handles_;
};

thread_local ThreadWindows threadWindows;

}  // namespace

std::uint32_t LocalProcessTag() {
    static const std::uint32_t tag =
        static_cast<std::uint32_t>(getpid()) % (kProcessTagLimit - 1) + 1;
    return tag;
}

WindowRegistry& WindowRegistry::Instance() {
    // Lives as long as the process: threads may drop windows while it exits.
    static auto* registry = new WindowRegistry;
    return *registry;
}

std::shared_ptr<WindowRecord> WindowRegistry::Add(const WindowOptions& options,
                                                  WindowProcedure procedure) {
    auto record = std::make_shared<WindowRecord>();
    record->owner = MessageQueue::Current();
    record->procedure = std::move(procedure);
    record->className = options.className;
    record->title = options.title;
    record->parent = options.parent;
    record->id = options.id;
    {
        std::lock_guard lock(mutex_);
        const std::uint32_t tag = LocalProcessTag() << kWindowNumberBits;
        // Tries at most kWindowNumberMask numbers, so each of 1..mask is tried once and the call
        // fails only when all are in use. The counter wraps from the mask back to 1, so after
        // 0xFFFFF comes 1 and 0 is never a window number.
        for (std::uint32_t tries = 0; tries < kWindowNumberMask && !record->handle; ++tries) {
            const std::uint32_t number = nextNumber_;
            nextNumber_ = nextNumber_ == kWindowNumberMask ? 1 : nextNumber_ + 1;
            if (!windows_.contains(tag | number)) {
                record->handle = WindowHandle(tag | number);
            }
        }
        if (!record->handle) {
            Trace("CreateWindow: no free window number");
            return nullptr;
        }
        // Strictly increasing, so TopLevel's sort never meets two equal keys.
        record->creationOrder = nextCreationOrder_++;
        windows_[record->handle.value()] = record;
    }
    // Outside the lock: the list is thread-local and touched only by this thread.
    threadWindows.Add(record->handle);
    return record;
}

std::shared_ptr<WindowRecord> WindowRegistry::FindLocked(WindowHandle hwnd) {
    auto found = windows_.find(hwnd.value());
    if (found == windows_.end()) {
        return nullptr;
    }
    // The entry stays in the table until its thread's list is torn down, but it is already
    // reported as gone.
    if (found->second->owner->IsClosed()) {
        return nullptr;
    }
    return found->second;
}

std::shared_ptr<WindowRecord> WindowRegistry::Find(WindowHandle hwnd) {
    std::lock_guard lock(mutex_);
    return FindLocked(hwnd);
}

void WindowRegistry::RemoveLocked(WindowHandle hwnd) {
    auto found = windows_.find(hwnd.value());
    if (found == windows_.end()) {
        return;
    }
    auto record = std::move(found->second);
    windows_.erase(found);
    record->destroyed = true;
    record->visible = false;
    // Only the list is cleared; the child windows keep their own table entries.
    record->children.clear();
    // A window with no parent, or whose parent is already gone, finds nothing here.
    if (auto parent = windows_.find(record->parent.value()); parent != windows_.end()) {
        std::erase(parent->second->children, hwnd);
    }
}

void WindowRegistry::Remove(WindowHandle hwnd) {
    std::shared_ptr<WindowRecord> record;
    {
        std::lock_guard lock(mutex_);
        auto found = windows_.find(hwnd.value());
        if (found == windows_.end()) {
            return;
        }
        // Keeps the procedure alive until the lock is released: destroying what
        // it holds may call back into the window functions.
        record = found->second;
        RemoveLocked(hwnd);
    }
    // Only the owning thread can reach its thread-local list. A handle left in another thread's
    // list does no harm, because Remove finds nothing for it when that thread ends.
    if (record->owner->IsCurrentThread()) {
        threadWindows.Forget(hwnd);
    }
}

std::vector<std::shared_ptr<WindowRecord>> WindowRegistry::TopLevel() {
    std::vector<std::shared_ptr<WindowRecord>> result;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [value, record] : windows_) {
            if (!record->parent && !record->owner->IsClosed()) {
                result.push_back(record);
            }
        }
    }
    // Sorted after the lock is released, which keeps the time the mutex is held short.
    std::sort(result.begin(), result.end(), [](const auto& left, const auto& right) {
        return left->creationOrder < right->creationOrder;
    });
    return result;
}

LResult CallProcedure(const std::shared_ptr<WindowRecord>& window, std::uint32_t message,
                      WParam wParam, LParam lParam) {
    {
        std::lock_guard lock(WindowRegistry::Instance().mutex());
        // Read under the lock because RemoveLocked sets the flag under it. The procedure then runs
        // without the lock, so it may call back into the registry.
        if (window->destroyed) {
            return 0;
        }
    }
    if (!window->procedure) {
        return DefWindowProc(window->handle, message, wParam, lParam);
    }
    return window->procedure(window->handle, message, wParam, lParam);
}

}  // namespace zo::window_internal
