/*
 * Turns one line of text into a NotificationRecord by looking up its first word as a command index
 * and then reading the rest according to that command's layout. Object-property commands carry an
 * id, a property name and a value; name-value commands carry only a value. An unknown command
 * leaves the record as default-constructed.
 */
#include "skype/NotificationParser.h"

#include <string>
#include <vector>

#include "platform/trace/Trace.h"
#include "skype/SkypeNames.h"
#include "skype/SplitString.h"

namespace zo {

namespace {

// The two line layouts the parser understands, plus None for commands it does not read.
enum class LineClass { ObjectProperty, NameValue, None };

LineClass ClassOf(int index) {
    switch (index) {
        case kCmdUser:
        case kCmdCall:
        case kCmdMessage:
            return LineClass::ObjectProperty;
        case kCmdUserStatus:
        case kCmdConnStatus:
        case kCmdCurrentUserHandle:
        case kCmdUsers:
        case kCmdCalls:
        case kCmdSkypeVersion:
        case kCmdAudioIn:
        case kCmdAudioOut:
        case kCmdVideoIn:
            return LineClass::NameValue;
        default:
            return LineClass::None;
    }
}

// Returns an empty string for a missing part, so a short line yields empty fields rather than
// failing.
std::string ElementOr(const std::vector<std::string>& parts, std::size_t index) {
    return index < parts.size() ? parts[index] : std::string();
}

}  // namespace

NotificationRecord NotificationParser::Parse(std::string_view line) const {
    NotificationRecord record;
    // Split this way, element 0 is the command and element 1 is read as the rest of the line.
    const auto words = SplitString(line, " ", 1);
    Trace("ParseCommand-SplitString:" + words.front());
    const int index = CommandIndexOf(words.front());
    switch (ClassOf(index)) {
        case LineClass::ObjectProperty: {
            // With a limit of 3, a line such as "CALL 12 STATUS RINGING" gives id "12", the
            // property index of "STATUS" and value "RINGING".
            const auto parts = SplitString(line, " ", 3);
            record.kind = index;
            record.id = ElementOr(parts, 1);
            record.property = PropertyIndexOf(ElementOr(parts, 2));
            record.value = ElementOr(parts, 3);
            break;
        }
        case LineClass::NameValue:
            record.kind = index;
            // For a line such as "CONNSTATUS ONLINE", the value is "ONLINE".
            record.value = ElementOr(words, 1);
            break;
        // The record keeps its default kind, which the dispatcher does not route.
        case LineClass::None:
            break;
    }
    return record;
}

}  // namespace zo
