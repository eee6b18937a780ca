#include "platform/sync/NamedMutex.h"

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "platform/trace/Trace.h"

namespace zo {
namespace {

pthread_mutex_t* MutexIn(const SharedSection& section) {
    return static_cast<pthread_mutex_t*>(section.Data());
}

void InitialiseMutex(void* data, size_t) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    // A holder may wait for it again, and only a holder may release it.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(static_cast<pthread_mutex_t*>(data), &attributes);
    pthread_mutexattr_destroy(&attributes);
}

timespec Deadline(uint32_t milliseconds) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

}  // namespace

std::unique_ptr<NamedMutex> NamedMutex::Open(std::string_view name) {
    auto section = SharedSection::Attach(name, sizeof(pthread_mutex_t), InitialiseMutex);
    if (section == nullptr) {
        Trace("NamedMutex " + std::string(name) + ": cannot be opened");
        return nullptr;
    }
    return std::unique_ptr<NamedMutex>(new NamedMutex(std::string(name), std::move(section)));
}

NamedMutex::NamedMutex(std::string name, std::unique_ptr<SharedSection> section)
    : name_(std::move(name)), section_(std::move(section)) {}

NamedMutex::~NamedMutex() = default;

uint32_t NamedMutex::Wait(uint32_t milliseconds) {
    if (!section_->Intact()) {
        return kWaitFailed;
    }
    pthread_mutex_t* mutex = MutexIn(*section_);
    int result;
    if (milliseconds == kWaitInfinite) {
        result = pthread_mutex_lock(mutex);
    } else if (milliseconds == 0) {
        result = pthread_mutex_trylock(mutex);
    } else {
        timespec deadline = Deadline(milliseconds);
        result = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
    }
    switch (result) {
        case 0:
            return kWaitObject0;
        case EOWNERDEAD:
            // The holder died. Whatever it guarded may be half written, but
            // the data it guards are pictures and rectangles that the next
            // writer replaces, so the mutex is made usable again.
            pthread_mutex_consistent(mutex);
            Trace("NamedMutex " + name_ + ": taken over from a dead holder");
            return kWaitAbandoned;
        case ETIMEDOUT:
        case EBUSY:
            return kWaitTimeout;
        default:
            Trace("NamedMutex " + name_ + ": wait failed: " + std::strerror(result));
            return kWaitFailed;
    }
}

bool NamedMutex::Release() {
    // The section was found whole by the wait that took the mutex a moment
    // ago, and taking it touched the same bytes; a second fstat here would
    // only narrow by the holding time a window that every check leaves open
    // (only a process outside the attach protocol shortens a section), at a
    // fifth of the cost of the picture copy such a lock guards.
    return pthread_mutex_unlock(MutexIn(*section_)) == 0;
}

}  // namespace zo
