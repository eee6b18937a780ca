#pragma once

// Text on the Skype wire is UTF-8 with a terminating NUL, and so is the
// application's own text. Converting is therefore a check: a text that is not
// well-formed UTF-8 becomes the empty text, which is never sent and, received,
// is ignored like an empty line.

#include <string>
#include <string_view>

#include "platform/window/WindowMessages.h"

namespace zo {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// The text as it goes on the wire (without its terminator): up to its first
// NUL, or empty when it is not well-formed.
std::string OutgoingText(std::string_view text);

// The line a WM_COPYDATA block carries: its bytes up to the first NUL and
// never beyond the block's byte count, or empty when they are not well-formed
// UTF-8 (or there is no block).
std::string ReceivedText(const COPYDATASTRUCT* data);

}  // namespace zo
