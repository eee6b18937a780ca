/*
 * Finds and creates the folders the application uses: the executable path, the system and per-user
 * temporary folders, and the XDG data and configuration folders. Every folder path it returns ends
 * with "/", and the XDG folders are created level by level on each call. The private-folder checks
 * lstat the path without trailing slashes so a link is seen as a link and refused.
 */
#include "platform/shell/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/trace/Trace.h"

namespace zo {
namespace {

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path;
}

std::string HomeFolder() {
    // HOME wins when set and non-empty, then the password entry of the real user id, then "/tmp".
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr) {
        return entry->pw_dir;
    }
    return "/tmp";
}

// Creates every missing level of an absolute path, as the shell does for the
// per-user folders it hands out.
void CreateFolderTree(const std::string& path) {
    // Starting at index 1 skips the root slash: "/home/u/.config/" creates "/home", "/home/u" and
    // "/home/u/.config", then the whole path; every result is ignored.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        CreateFolder(path.substr(0, slash));
    }
    CreateFolder(path);
}

std::string XdgFolder(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    // An XDG variable holding a relative path is invalid and must be ignored.
    std::string folder = value != nullptr && value[0] == '/'
                             ? std::string(value)
                             : HomeFolder() + "/" + fallbackBelowHome;
    folder = WithSlash(folder);
    CreateFolderTree(folder);
    return folder;
}

}  // namespace

std::string ExecutablePath() {
    std::vector<char> buffer(4096);
    // readlink adds no NUL, so the returned length sizes the string; its -1 on failure gives an
    // empty path.
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    return length > 0 ? std::string(buffer.data(), static_cast<size_t>(length)) : std::string();
}

std::string SystemTempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return WithSlash(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
}

std::string UserDataFolder() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string UserConfigFolder() {
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

bool CreateFolder(const std::string& path) {
    // On EEXIST, stat follows links, so a link to a folder also counts as an existing folder.
    if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return false;
}

namespace {

// A path without its trailing slashes: with one, lstat would follow a link.
std::string WithoutSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace

bool IsPrivateFolder(const std::string& path, std::string* why) {
    struct stat info {};
    const char* problem = nullptr;
    // The checks run in order and the first that fails names the reason, so a link owned by
    // another user reports "is a link".
    if (lstat(WithoutSlash(path).c_str(), &info) != 0) {
        problem = std::strerror(errno);
    } else if (S_ISLNK(info.st_mode)) {
        problem = "is a link";
    } else if (!S_ISDIR(info.st_mode)) {
        problem = "is not a folder";
    } else if (info.st_uid != geteuid()) {
        problem = "belongs to another user";
    } else if ((info.st_mode & 077) != 0) {
        problem = "is open to other users";
    }
    if (problem != nullptr && why != nullptr) {
        *why = problem;
    }
    return problem == nullptr;
}

bool MakePrivateFolder(const std::string& path) {
    const std::string folder = WithoutSlash(path);
    // An existing path only passes on to IsPrivateFolder; its mode is not changed, so a folder
    // with mode 0755 is refused, not tightened.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        Trace("Folders: cannot create " + folder + ": " + std::strerror(errno));
        return false;
    }
    std::string why;
    if (!IsPrivateFolder(folder, &why)) {
        Trace("Folders: " + folder + " refused: it " + why);
        return false;
    }
    return true;
}

std::string UserTempFolder() {
    const std::string system = SystemTempFolder();
    struct stat info {};
    // A folder of the user's that nobody else can add to holds no planted names.
    if (lstat(WithoutSlash(system).c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == geteuid() && (info.st_mode & 022) == 0) {
        return system;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) {
        return WithSlash(runtime);
    }
    // The name ends with the effective user id, so each user gets a separate folder under the
    // shared one.
    const std::string own = system + "vx4skype-" + std::to_string(geteuid());
    return MakePrivateFolder(own) ? own + "/" : std::string();
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace zo
