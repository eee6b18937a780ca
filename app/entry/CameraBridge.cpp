/*
 * Starts the camera bridge program from the program folder as a child process and ends it with
 * SIGTERM when the CameraBridge is destroyed.
 */
#include "app/entry/CameraBridge.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "platform/shell/Folders.h"
#include "platform/trace/Trace.h"

extern char** environ;

namespace zo {

CameraBridge::CameraBridge(const std::string& programFolder) {
    std::string path = programFolder + "zovirdev-bridge";
    if (!FileExists(path)) {
        Trace("camera bridge: " + path + " is not installed");
        return;
    }
    std::string option = "--exit-with-parent";
    char* argv[] = {path.data(), option.data(), nullptr};
    // The application blocks SIGTERM and SIGINT for its own handling; the
    // bridge must get them as usual.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A spawned child inherits the parent's signal mask unless POSIX_SPAWN_SETSIGMASK is set with
    // an empty mask.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    if (posix_spawn(&pid_, path.c_str(), nullptr, &attributes, argv, environ) != 0) {
        // pid_ goes back to -1 on failure so the destructor signals no process.
        pid_ = -1;
        Trace("camera bridge: " + path + " does not start");
    }
    posix_spawnattr_destroy(&attributes);
}

CameraBridge::~CameraBridge() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Waiting reaps the child so it is not left as a zombie.
        waitpid(pid_, nullptr, 0);
    }
}

}  // namespace zo
