#pragma once

#include <string>

namespace zo {

// The operating system's folders as the application uses them. Every path that
// names a folder ends with "/", so callers build paths by concatenation.

// Full path of the running executable.
std::string ExecutablePath();

// The system temporary folder: $TMPDIR when set, else /tmp.
std::string SystemTempFolder();

// The user's own temporary folder, where the application's temporary and pool
// folders live. The system temporary folder is shared by every user, so a
// fixed name there could be taken first by another user; this is instead:
// - the system temporary folder itself when it is a folder of this user that
//   no one else can write to (a private $TMPDIR);
// - else $XDG_RUNTIME_DIR when it is set and private to this user;
// - else the system temporary folder + "vx4skype-<uid>/", made private.
// Empty (with a trace line saying why) when none of them can be used.
std::string UserTempFolder();

// Makes one folder level that only this user can enter (mode 0700), or accepts
// an existing one only when it is a real folder (never a link) owned by this
// user with no access for anyone else. Anything else is refused, with a trace
// line naming the folder and what is wrong with it; nothing is changed then.
bool MakePrivateFolder(const std::string& path);

// Whether the path is such a private folder now; `why` (when given) receives
// the reason it is not.
bool IsPrivateFolder(const std::string& path, std::string* why = nullptr);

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
