#pragma once

#include <string>

namespace zo {

// Starting the program with the desktop session. Two places say it: the
// string value "VX4Skype" under the current user's
// "Software\Microsoft\Windows\CurrentVersion\Run\" (the program's own record,
// which its settings page reads), and the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/VX4Skype.desktop, which is what starts programs
// on a Linux desktop. Both start the executable with the single word "iMode",
// so it comes up hidden in the tray.

// A desktop entry's Exec argument: in double quotes, with the characters the
// format reserves inside quotes escaped (each backslash twice: once for the
// quotes, once for the string) and "%" doubled, since a lone one would start
// a field code.
std::string QuoteExecArgument(const std::string& text);

// The Run value's text: a double quote, the executable's path, "\" iMode".
std::string AutoStartCommand(const std::string& executable);
// Where the autostart entry lives.
std::string AutoStartEntryPath();

// Whether the Run value exists.
bool AutoStartEnabled();

// Turning on writes the Run value and then the autostart entry; when the Run
// value cannot be written nothing changes. Turning off deletes both. Returns
// whether the state asked for now holds.
bool SetAutoStart(bool on, const std::string& executable);

}  // namespace zo
