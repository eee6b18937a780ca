/*
 * Keeps one message at a time and clears it when a line for another id arrives. It posts the
 * completion message on every Add once body and partner are both non-empty, including on later
 * lines of the same message.
 */
#include "app/controller/ChatMessageAssembler.h"

#include "app/view/AppView.h"
#include "platform/window/WindowMessaging.h"
#include "skype/SkypeNames.h"

namespace zo {

void ChatMessageAssembler::Add(std::int32_t id, int property, const std::string& value) {
    if (id != message_.id) {
        message_ = Message{};
    }
    message_.id = id;
    switch (property) {
        case kPropBody:
            message_.body = value;
            break;
        case kPropPartnerHandle:
            message_.partner = value;
            break;
        case kPropPartnerDispName:
            message_.displayName = value;
            break;
        default:
            break;
    }
    if (message_.id != -1 && !message_.body.empty() && !message_.partner.empty() && window_) {
        PostMessage(window_, kChatMessageCompleteMessage, 0, 0);
    }
}

}  // namespace zo
