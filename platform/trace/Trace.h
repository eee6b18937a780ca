#pragma once

#include <string_view>

namespace zo {

// The diagnostic trace sink. By default it writes nothing, and nothing in the
// system may depend on what it writes. The variable VX4SKYPE_TRACE routes it:
// "stderr" writes each text as a line to standard error; any other non-empty
// value names a file that lines are appended to. The choice is read once, on
// the first trace of the process. Safe to call from any thread.
void Trace(std::string_view text);

// Whether traces go anywhere; lets a caller skip formatting that nobody reads.
bool TraceEnabled();

}  // namespace zo
