#pragma once

#include <string>

namespace zo {

// The application's folders. Each call returns a fresh string built by
// concatenation, the way the rest of the application extends them.

// Folder of the executable, ending with "/".
std::string ProgramFolder();
// ProgramFolder() + "content": the skin files.
std::string SkinFolder();
// ProgramFolder() + "vxm": the faces shipped with the program.
std::string ShippedFacesFolder();
// ProgramFolder() + "vxs": the emotion scripts shipped with the program.
std::string ShippedScriptsFolder();
// The user's temporary folder (UserTempFolder) + "ZOTMP/VX4Skype/". Creates
// both levels on every call, private to the user; empty (traced) when either
// exists as something else: a link, a file, or a folder others can reach.
std::string TempFolder();
// The user's application-data root, without a trailing "/" (callers append
// "/tmp", "/Kestovan" and so on).
std::string AppDataFolder();

}  // namespace zo
