/*
 * Builds the application's folder paths from the executable's location and from the user's
 * temporary and data folders.
 */
#include "app/Folders.h"

#include "platform/shell/Folders.h"

namespace zo {

std::string ProgramFolder() {
    std::string path = ExecutablePath();
    // If the path has no '/', rfind gives npos and npos + 1 wraps to 0, so the result is empty.
    return path.substr(0, path.rfind('/') + 1);
}

std::string SkinFolder() {
    return ProgramFolder() + "content";
}

std::string ShippedFacesFolder() {
    return ProgramFolder() + "vxm";
}

std::string ShippedScriptsFolder() {
    return ProgramFolder() + "vxs";
}

std::string TempFolder() {
    const std::string temp = UserTempFolder();
    if (temp.empty() || !MakePrivateFolder(temp + "ZOTMP") ||
        !MakePrivateFolder(temp + "ZOTMP/VX4Skype")) {
        return {};
    }
    return temp + "ZOTMP/VX4Skype/";
}

std::string AppDataFolder() {
    std::string root = UserDataFolder();
    // Drops the final character, the trailing '/', of the user data folder.
    root.pop_back();
    return root;
}

}  // namespace zo
