#pragma once

#include "platform/thread/Message.h"

namespace zo {

// The calling thread's id (the kernel's thread id): what PostThreadMessage
// takes. Ids are reused after a thread ends.
ThreadId GetCurrentThreadId();

enum class ThreadPriority {
    Normal,
    // For threads that must keep pace with a device (wave workers): real-time
    // scheduling where the system allows it, else the highest nice level it
    // allows, else unchanged.
    TimeCritical,
};

// Changes the calling thread's scheduling. Returns whether the asked-for
// priority is in force; when the system refuses a raise (no real-time rights),
// the thread runs on at normal priority and a Trace line says so. Nothing
// depends on the result for correctness.
bool SetCurrentThreadPriority(ThreadPriority priority);

}  // namespace zo
