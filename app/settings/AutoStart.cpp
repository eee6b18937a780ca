/*
 * Keeps two autostart records in step: a string value under the current user's Run key, which
 * AutoStartEnabled reads, and a desktop entry file in the user's configuration folder.
 * SetAutoStart writes the registry value first and the file second, or deletes both, and bases its
 * result on the registry value alone. Failures with the file are only traced. QuoteExecArgument
 * and AutoStartCommand build the two command lines, both ending in the word iMode.
 */
#include "app/settings/AutoStart.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/profile/AtomicFile.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Folders.h"
#include "platform/trace/Trace.h"

namespace zo {

namespace {

constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run\\";
constexpr std::string_view kRunValue = "VX4Skype";

}  // namespace

// Example: a"b becomes a double quote, a, two backslashes, the quote, b and a closing double
// quote; a single backslash becomes four.
std::string QuoteExecArgument(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\') {
            // Escaped for the quotes, then each backslash again for the string.
            quoted += "\\\\\\\\";
        } else if (c == '"' || c == '`' || c == '$') {
            quoted += "\\\\";
            quoted += c;
        } else if (c == '%') {
            // A percent sign is doubled, so 50% becomes 50%%.
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string AutoStartCommand(const std::string& executable) {
    // Unlike the Exec line, the path is put in quotes with no escaping.
    return "\"" + executable + "\" iMode";
}

std::string AutoStartEntryPath() {
    return UserConfigFolder() + "autostart/VX4Skype.desktop";
}

bool AutoStartEnabled() {
    RegistryKey key;
    if (Registry::Default().OpenKey(RegistryHive::CurrentUser, kRunKey, RegAccess::Read, key) !=
        RegStatus::Success) {
        // A missing Run key counts as off.
        return false;
    }
    std::string value;
    return key.QueryString(kRunValue, value) == RegStatus::Success;
}

bool SetAutoStart(bool on, const std::string& executable) {
    const std::string entry = AutoStartEntryPath();
    if (!on) {
        RegistryKey key;
        if (Registry::Default().OpenKey(RegistryHive::CurrentUser, kRunKey, RegAccess::ReadWrite,
                                        key) == RegStatus::Success) {
            const RegStatus deleted = key.DeleteValue(kRunValue);
            // A value that is already gone is not an error, so turning off twice traces nothing.
            if (deleted != RegStatus::Success && deleted != RegStatus::FileNotFound) {
                Trace("auto-start: the Run value cannot be deleted");
            }
        }
        // errno is read only after remove fails; a file that was never there is not traced.
        if (std::remove(entry.c_str()) != 0 && errno != ENOENT) {
            Trace("auto-start: " + entry + " cannot be removed: " + std::strerror(errno));
        }
        // The result follows the registry value only, so a desktop entry that could not be removed
        // does not make it false.
        return !AutoStartEnabled();
    }
    // When the registry value cannot be written, the function returns before touching the desktop
    // entry.
    if (Registry::Default().WriteString(RegistryHive::CurrentUser, kRunKey, kRunValue,
                                        AutoStartCommand(executable)) != RegStatus::Success) {
        Trace("auto-start: the Run value cannot be written");
        return false;
    }
    // The autostart folder may not exist yet; the result of creating it is not checked, and a
    // failure shows up as the write below failing.
    CreateFolder(UserConfigFolder() + "autostart");
    const std::string content =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=VX4Skype\n"
        "Comment=Puts a talking face into video calls\n"
        "Exec=" +
        QuoteExecArgument(executable) +
        " iMode\n"
        "Icon=vx4skype\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    // A desktop entry that cannot be written is only traced; the call still returns true because
    // the registry value holds.
    if (!WriteFileAtomically(entry, content)) {
        Trace("auto-start: " + entry + " cannot be written");
    }
    return true;
}

}  // namespace zo
