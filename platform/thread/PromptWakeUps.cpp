#include "platform/thread/PromptWakeUps.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/trace/Trace.h"

namespace zo {
namespace {

// The shortest slice the kernel grants, and about what one picture's work
// takes, so the work still ends within one slice.
constexpr std::uint64_t kSliceNanoseconds = 100'000;

// The kernel's sched_attr (its header clashes with the C library's).
struct SchedAttr {
    std::uint32_t size;
    std::uint32_t policy;
    std::uint64_t flags;
    std::int32_t nice;
    std::uint32_t priority;
    std::uint64_t runtime;  // for the ordinary policies, the slice asked for
    std::uint64_t deadline;
    std::uint64_t period;
    std::uint32_t utilMin;
    std::uint32_t utilMax;
};

}  // namespace

bool RequestPromptWakeUps() {
    const bool slackTaken = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    const pid_t thread = static_cast<pid_t>(syscall(SYS_gettid));
    // Setting the slice sets the policy and nice value too: both are passed
    // on as they are. Only threads of the ordinary policy are touched.
    const int policy = sched_getscheduler(0);
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if ((policy != SCHED_OTHER && policy != SCHED_BATCH) || errno != 0) {
        return false;
    }
    SchedAttr attributes{};
    attributes.size = sizeof attributes;
    attributes.policy = static_cast<std::uint32_t>(policy);
    attributes.nice = nice;
    attributes.runtime = kSliceNanoseconds;
    // A kernel without slices of the thread's own accepts the request and
    // ignores it; reading it back tells.
    SchedAttr granted{};
    const bool sliceTaken = syscall(SYS_sched_setattr, 0, &attributes, 0U) == 0 &&
                            syscall(SYS_sched_getattr, 0, &granted, sizeof granted, 0U) == 0 &&
                            granted.runtime == kSliceNanoseconds;
    if (!sliceTaken) {
        Trace("RequestPromptWakeUps: no short slice for this thread (errno " +
              std::to_string(errno) + ")");
    }
    return slackTaken && sliceTaken;
}

}  // namespace zo
