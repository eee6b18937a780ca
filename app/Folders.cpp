#include "app/Folders.h"

#include "platform/shell/Folders.h"

namespace zo {

std::string ProgramFolder() {
    std::string path = ExecutablePath();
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
    std::string temp = SystemTempFolder();
    CreateFolder(temp + "ZOTMP");
    CreateFolder(temp + "ZOTMP/VX4Skype");
    return temp + "ZOTMP/VX4Skype/";
}

std::string AppDataFolder() {
    std::string root = UserDataFolder();
    root.pop_back();
    return root;
}

}  // namespace zo
