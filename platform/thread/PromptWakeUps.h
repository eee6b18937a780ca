#pragma once

namespace zo {

// Asks the kernel to wake the calling thread promptly at the deadlines it
// sleeps to, for a thread that paces a stream (a camera's pictures): no timer
// slack, and a short time slice. On a kernel that schedules by virtual
// deadlines a short slice is what lets a waking thread run at once rather than
// after a busy neighbour's slice on the same processor; it gives the thread no
// larger share of the processor and needs no privilege. The thread's policy
// and nice value stay as they were. A kernel that knows neither request leaves
// the thread as it was; the result tells whether both were taken (a trace
// says when the slice was not).
bool RequestPromptWakeUps();

}  // namespace zo
