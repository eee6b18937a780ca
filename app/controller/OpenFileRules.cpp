/*
 * Sorts a path handed to the main window by its last three characters, checks that a face file
 * opens as a package of type "xm0", and takes a path's file name.
 */
#include "app/controller/OpenFileRules.h"

#include "app/PackageFile.h"

namespace zo {

OpenFileKind ClassifyOpenPath(const std::string& path) {
    // A path shorter than three characters cannot hold the tail, so "ab" gives None.
    if (path.size() < 3) {
        return OpenFileKind::None;
    }
    const std::string tail = path.substr(path.size() - 3);
    if (tail == "vxm") {
        return OpenFileKind::Face;
    }
    if (tail == "vxs") {
        return OpenFileKind::Script;
    }
    return OpenFileKind::None;
}

bool IsFaceModelFile(const std::string& path) {
    PackageFile package;
    return package.OpenRead(path) && package.TypeIs("xm0");
}

std::string FileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace zo
