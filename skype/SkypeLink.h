#pragma once

// The transport to the Skype client: discovery, attachment and sending one
// command. Skype answers a discovery broadcast with the attach message and
// from then on takes text commands as WM_COPYDATA sent to its API window
// (see SkypeMessageHandler for the receiving side). Every call runs on the
// user-interface thread.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/thread/Message.h"

namespace zo {

class SkypeLink {
public:
    // A command is sent only when it is shorter than this, in bytes; its wire
    // form with the terminator then fits a buffer of this size.
    static constexpr std::size_t kCommandLimit = 66560;

    // Registers "SkypeControlAPIDiscover" and "SkypeControlAPIAttach" and keeps
    // their numbers.
    void Register();
    std::uint32_t discoverMessage() const { return discoverMessage_; }
    std::uint32_t attachMessage() const { return attachMessage_; }

    // Records the own window and sends the discover message to every
    // top-level window with the own window as first parameter. Returns 1 when
    // the broadcast call answered non-zero, else 0.
    int BroadcastDiscover(WindowHandle ownWindow);

    // Sends one command to the attached Skype window; returns 1 when Skype
    // accepted it, else 0. A command that is empty, too long or not
    // well-formed UTF-8 is not sent, nor is anything before an attach. When
    // Skype refuses, the link discovers again and resends the same text once;
    // if that fails too it forgets the Skype window, and every later command
    // returns 0 without any traffic until Skype attaches again.
    int SendSkypeCommand(std::string_view command);

    WindowHandle skypeWindow() const { return skypeWindow_; }
    void SetSkypeWindow(WindowHandle window) { skypeWindow_ = window; }
    WindowHandle ownWindow() const { return ownWindow_; }

private:
    int SendCopyData(WindowHandle target, const std::string& text) const;

    std::uint32_t discoverMessage_ = 0;
    std::uint32_t attachMessage_ = 0;
    WindowHandle skypeWindow_;
    WindowHandle ownWindow_;
};

// Whether Skype is installed: the string value "SkypePath" under
// "Software\\Skype\\Phone", read from the current user's hive or, when it is
// not there, the machine's, names an existing file. Returns 1 or 0.
int SkypeIsInstalled();

}  // namespace zo
