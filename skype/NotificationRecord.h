#pragma once

#include <string>

namespace zo {

// One line from Skype, parsed: the CommandName index of its first word (-1
// when the line is not routed), the PropertyName index of its property word
// (-1 when absent or unknown), its value, and the object id of three-part
// lines ("CALL 1234 STATUS INPROGRESS": kind 1, id "1234", property 1, value
// "INPROGRESS").
struct NotificationRecord {
    int kind = -1;
    int property = -1;
    std::string value;
    std::string id;

    friend bool operator==(const NotificationRecord&, const NotificationRecord&) = default;
};

}  // namespace zo
