#pragma once

// The two word tables of the Skype text channel: the first words of lines and
// the object words of commands (CommandName), and the property words of
// object lines (PropertyName). Lookups compare bytes exactly and return the
// first matching index.

#include <string_view>

namespace zo {

// CommandName indices the link composes commands from or routes lines by.
enum CommandIndex : int {
    kCmdUser = 0,
    kCmdCall = 1,
    kCmdMessage = 2,
    kCmdChatMessage = 3,
    kCmdChat = 4,
    kCmdUserStatus = 5,
    kCmdConnStatus = 6,
    kCmdCurrentUserHandle = 7,
    kCmdUsers = 8,
    kCmdCalls = 9,
    kCmdMessages = 10,
    kCmdSkypeVersion = 11,
    kCmdAudioIn = 19,
    kCmdAudioOut = 20,
    kCmdVideoIn = 21,
    kCmdEmpty = 30,
};
inline constexpr int kCommandNameCount = 40;

// PropertyName indices the link uses.
enum PropertyIndex : int {
    kPropBody = 0,
    kPropStatus = 1,
    kPropPartnerHandle = 3,
    kPropPartnerDispName = 4,
};
inline constexpr int kPropertyNameCount = 33;

// The word at an index; the empty word outside the table.
std::string_view CommandName(int index);
std::string_view PropertyName(int index);

// The first index whose word equals the given one, or -1.
int CommandIndexOf(std::string_view word);
int PropertyIndexOf(std::string_view word);

}  // namespace zo
