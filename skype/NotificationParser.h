#pragma once

#include <string_view>

#include "skype/NotificationRecord.h"

namespace zo {

// Turns one line of the Skype channel into a NotificationRecord. Unknown
// words, short lines and empty lines never fail: they give kind -1, property
// -1 or empty texts. The chat-message assembler joins it later; the parser
// keeps no other state between lines.
class NotificationParser {
public:
    NotificationRecord Parse(std::string_view line) const;
};

}  // namespace zo
