/*
 * Reports the calling thread's kernel id and sets its scheduling on Linux. TimeCritical first asks
 * for SCHED_FIFO at a middle priority, then falls back to the strongest negative nice value the
 * system grants. Normal returns the thread to SCHED_OTHER at nice 0.
 */
#include "platform/thread/CurrentThread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/trace/Trace.h"

namespace zo {

ThreadId GetCurrentThreadId() {
    return static_cast<ThreadId>(gettid());
}

namespace {

// Linux keeps the nice value per thread; setpriority with the thread id sets it.
bool SetNice(int value) {
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), value) == 0;
}

bool RaiseToTimeCritical() {
    // A middle real-time priority: above every normal thread, below the
    // system's own real-time helpers.
    sched_param param{};
    const int low = sched_get_priority_min(SCHED_FIFO);
    const int high = sched_get_priority_max(SCHED_FIFO);
    // With Linux's SCHED_FIFO range of 1 to 99, this gives 1 + 98 / 2 = 50.
    param.sched_priority = low + (high - low) / 2;
    const int fifoError = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    if (fifoError == 0) {
        return true;
    }
    // Tries -20, -15, -10 and -5 in turn, so the first one granted is the strongest available; 0
    // is not tried since it is no raise.
    for (int nice = -20; nice < 0; nice += 5) {
        if (SetNice(nice)) {
            Trace("SetCurrentThreadPriority: real-time scheduling refused (" +
                  std::string(std::strerror(fifoError)) + "); running at nice " +
                  std::to_string(nice));
            return true;
        }
    }
    Trace("SetCurrentThreadPriority: no raised priority allowed (" +
          std::string(std::strerror(fifoError)) + "); running at normal priority");
    return false;
}

}  // namespace

bool SetCurrentThreadPriority(ThreadPriority priority) {
    if (priority == ThreadPriority::TimeCritical) {
        return RaiseToTimeCritical();
    }
    sched_param param{};
    param.sched_priority = 0;
    // Both steps always run, because normalPolicy is computed before SetNice; the result is true
    // only when both succeed.
    const bool normalPolicy = pthread_setschedparam(pthread_self(), SCHED_OTHER, &param) == 0;
    return SetNice(0) && normalPolicy;
}

}  // namespace zo
