#pragma once

#include <cstdint>
#include <string>

#include "platform/thread/Message.h"

namespace zo {

// Gathers the parts of one chat message from Skype's answers (its body and
// its sender arrive as separate lines, in either order) and tells the window
// with message 1128 once both are there.
class ChatMessageAssembler {
public:
    struct Message {
        std::string partner;
        std::string displayName;
        std::string body;
        std::int32_t id = -1;
    };

    void SetWindow(WindowHandle window) { window_ = window; }

    // One property line of message `id`: 0 body, 3 partner handle, 4 partner
    // display name; other properties store nothing. A new id starts over.
    // Posts 1128 (0, 0) to the window when body and partner are both known.
    void Add(std::int32_t id, int property, const std::string& value);

    const Message& current() const { return message_; }

private:
    Message message_;
    WindowHandle window_;
};

}  // namespace zo
