/*
 * Registers the program with the user's desktop. It writes a desktop entry, a MIME package for the
 * face and script file types, and an icon under UserDataFolder, then asks the cache tools to
 * refresh. Every file goes through WriteFileAtomically, and the first failure stops the rest,
 * after which the tools are not run.
 */
#include "app/entry/DesktopIntegration.h"

#include <spawn.h>
#include <sys/wait.h>

#include <string_view>
#include <vector>

#include "app/settings/AutoStart.h"
#include "platform/profile/AtomicFile.h"
#include "platform/resource/ResourceModules.h"
#include "platform/shell/Folders.h"
#include "platform/trace/Trace.h"

extern char** environ;

namespace zo {

namespace {

// Creates each folder along relative one level at a time: "mime/packages" gives base+"mime/" and
// then base+"mime/packages/", and the first failure returns false. base is joined without a
// separator, like the file paths built below.
bool CreatePath(const std::string& base, std::string_view relative) {
    std::string path = base;
    std::size_t start = 0;
    while (start < relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string_view::npos) {
            end = relative.size();
        }
        path += std::string(relative.substr(start, end - start)) + "/";
        if (!CreateFolder(path)) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Runs a cache tool when it is there; its absence changes nothing but how
// soon the desktop notices.
void RunTool(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp looks argv[0] up in PATH; a missing tool only fails the spawn, and the exit
    // status is not checked.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

}  // namespace

bool InstallDesktopIntegration(const std::string& executable) {
    const std::string data = UserDataFolder();
    // Each && stops at the first folder that cannot be made.
    bool ok = CreatePath(data, "applications") && CreatePath(data, "mime/packages") &&
              CreatePath(data, "icons/hicolor/64x64/apps");
    // The trailing %f asks the desktop for one file name, which ParseCommandLine then takes as a
    // face or script to open.
    const std::string entry = std::string("[Desktop Entry]\n") +
                              "Type=Application\n"
                              "Name=VX4Skype\n"
                              "GenericName=Talking face for video calls\n"
                              "Comment=Puts an animated, talking face into Skype video calls\n"
                              "Exec=" +
                              QuoteExecArgument(executable) +
                              " %f\n"
                              "Icon=vx4skype\n"
                              "Terminal=false\n"
                              "Categories=Network;Telephony;AudioVideo;\n"
                              "MimeType=" +
                              kFaceMimeType + ";" + kScriptMimeType + ";\n";
    const std::string types =
        std::string(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"") +
        kFaceMimeType +
        "\">\n"
        "    <comment>VX4Skype face</comment>\n"
        "    <glob pattern=\"*.vxm\"/>\n"
        "  </mime-type>\n"
        "  <mime-type type=\"" +
        kScriptMimeType +
        "\">\n"
        "    <comment>VX4Skype emotion script</comment>\n"
        "    <glob pattern=\"*.vxs\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    // ok is checked first, so nothing is written once a folder or an earlier file has failed.
    ok = ok && WriteFileAtomically(data + "applications/vx4skype.desktop", entry);
    ok = ok && WriteFileAtomically(data + "mime/packages/vx4skype.xml", types);
    const std::vector<unsigned char> icon = LoadResIcon(102);
    // A missing icon resource skips the icon without making the install fail.
    if (!icon.empty()) {
        ok = ok && WriteFileAtomically(
                       data + "icons/hicolor/64x64/apps/vx4skype.png",
                       std::string_view(reinterpret_cast<const char*>(icon.data()), icon.size()));
    }
    if (!ok) {
        Trace("desktop integration: not every file could be written under " + data);
        return false;
    }
    // The tools run only once every file is in place, so they read the finished entry and package.
    RunTool({"update-mime-database", data + "mime"});
    RunTool({"update-desktop-database", data + "applications"});
    return true;
}

}  // namespace zo
