#pragma once

#include <cstdint>

namespace zo {

// The high-resolution counter: a monotonic count that never goes back, in units
// of QueryPerformanceFrequency per second. Safe on any thread; never blocks.
std::int64_t QueryPerformanceCounter();
std::int64_t QueryPerformanceFrequency();

// Milliseconds of the same monotonic clock, wrapping at 2^32 like the system
// tick count. Message times and timer ticks are stamped with it.
std::uint32_t GetTickCount();

// Blocks the calling thread for at least the given milliseconds; Sleep(0) only
// gives the processor to another ready thread. Messages are not handled
// meanwhile.
void Sleep(std::uint32_t milliseconds);

// Blocks the calling thread until the high-resolution counter reaches
// `counter` (returns at once when it has). The deadline is absolute, so a
// signal or a late wake-up never pushes the next deadline back.
void SleepUntilCounter(std::int64_t counter);

}  // namespace zo
