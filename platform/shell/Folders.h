#pragma once

#include <string>

namespace zo {

// The operating system's folders as the application uses them. Every path that
// names a folder ends with "/", so callers build paths by concatenation.

// Full path of the running executable.
std::string ExecutablePath();

// The system temporary folder: $TMPDIR when set, else /tmp.
std::string SystemTempFolder();

// The user's application-data folder: $XDG_DATA_HOME, else ~/.local/share;
// created if it is missing.
std::string UserDataFolder();

// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config; created
// if it is missing.
std::string UserConfigFolder();

// Creates one folder level. Returns whether it exists afterwards; an existing
// folder is not an error.
bool CreateFolder(const std::string& path);

// Whether a regular file (or a link to one) exists at the path.
bool FileExists(const std::string& path);

}  // namespace zo
