#pragma once

#include <string>

namespace zo {

// Makes the desktop know the program: a desktop entry in
// $XDG_DATA_HOME/applications that opens faces (.vxm) and emotion scripts
// (.vxs), the two file types in $XDG_DATA_HOME/mime, and the icon, so a
// double-click on such a file starts the program with it (a running program
// gets the file from the second instance). The desktop's caches are
// refreshed when their tools are installed. Returns whether every file was
// written.
bool InstallDesktopIntegration(const std::string& executable);

inline constexpr const char* kFaceMimeType = "application/x-vx4skype-face";
inline constexpr const char* kScriptMimeType = "application/x-vx4skype-script";

}  // namespace zo
