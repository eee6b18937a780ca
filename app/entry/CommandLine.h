#pragma once

#include <string>
#include <vector>

namespace zo {

// What the program was started for.
struct StartRequest {
    // Started by the desktop session: the whole tail of the command line is
    // the word "iMode", in any letter case. The window then stays in the tray.
    bool autoStart = false;
    // A face (.vxm) or script (.vxs) to open, as an absolute path; empty when
    // none was given (any other single word is ignored). A relative path is taken against the
    // current folder.
    std::string openPath;
    // "--install-desktop": write the desktop entry and file types, then end.
    bool installDesktop = false;
};

// The arguments after the program's own path.
StartRequest ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace zo
