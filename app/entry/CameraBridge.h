#pragma once

#include <sys/types.h>

#include <string>

namespace zo {

// The camera bridge (build/bin/zovirdev-bridge) as a child of the
// application: it shows the virtual camera "ZoRazAro" to browsers and call
// programs that find cameras through PipeWire or V4L2. Started when it is
// installed beside the program; it ends with the application (SIGTERM at the
// end, and on its own when the application dies).
class CameraBridge {
public:
    explicit CameraBridge(const std::string& programFolder);
    ~CameraBridge();
    CameraBridge(const CameraBridge&) = delete;
    CameraBridge& operator=(const CameraBridge&) = delete;

    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

}  // namespace zo
