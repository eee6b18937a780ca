// zovirdev-bridge: publishes the virtual camera "ZoRazAro" where Linux
// video-call programs look for cameras: as a PipeWire video source node and,
// where the kernel has one, on a v4l2loopback device. It reads the device
// module's shared frame with its layer blended in, 20 times per second while
// somebody watches, and ends cleanly on SIGTERM or SIGINT.
//
//   zovirdev-bridge [--module PATH] [--no-pipewire] [--no-v4l2]
//                   [--v4l2-device PATH] [--v4l2-size WxH] [--exit-with-parent]

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pipewire/pipewire.h>

#include "tools/zovirdev-bridge/BridgeOptions.h"
#include "tools/zovirdev-bridge/FrameSource.h"
#include "tools/zovirdev-bridge/LoopbackOutput.h"
#include "tools/zovirdev-bridge/PipeWireCamera.h"

namespace {

using namespace zo::bridge;

void Quit(void* data, int /*signal*/) {
    pw_main_loop_quit(static_cast<pw_main_loop*>(data));
}

// pw_init and pw_deinit around everything else the program does.
struct PipeWireLibrary {
    PipeWireLibrary() { pw_init(nullptr, nullptr); }
    ~PipeWireLibrary() { pw_deinit(); }
};

struct MainLoopDeleter {
    void operator()(pw_main_loop* loop) const { pw_main_loop_destroy(loop); }
};

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    std::optional<BridgeOptions> options =
        ParseBridgeOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!options) {
        std::fprintf(stderr, "zovirdev-bridge: %s\n%s", error.c_str(), kBridgeUsage);
        return 2;
    }
    if (options->exitWithParent) {
        // The application starts the bridge as its child; if it dies without
        // stopping it, the bridge goes too.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() == 1) {
            return 0;
        }
    }
    const std::string modulePath =
        options->modulePath.empty() ? FrameSource::DefaultModulePath() : options->modulePath;
    std::unique_ptr<FrameSource> source = FrameSource::Open(modulePath, &error);
    if (!source) {
        std::fprintf(stderr, "zovirdev-bridge: %s\n", error.c_str());
        return 1;
    }

    PipeWireLibrary library;
    std::unique_ptr<pw_main_loop, MainLoopDeleter> mainLoop(pw_main_loop_new(nullptr));
    if (!mainLoop) {
        std::fprintf(stderr, "zovirdev-bridge: cannot make an event loop\n");
        return 1;
    }
    pw_loop* loop = pw_main_loop_get_loop(mainLoop.get());
    pw_loop_add_signal(loop, SIGTERM, &Quit, mainLoop.get());
    pw_loop_add_signal(loop, SIGINT, &Quit, mainLoop.get());
    {
        std::unique_ptr<PipeWireCamera> camera;
        if (options->pipewire) {
            camera = std::make_unique<PipeWireCamera>(loop, *source);
        }
        std::unique_ptr<LoopbackOutput> loopback;
        if (options->v4l2) {
            loopback = std::make_unique<LoopbackOutput>(loop, *source, *options);
        }
        pw_main_loop_run(mainLoop.get());
    }
    std::fprintf(stderr, "zovirdev-bridge: stopped\n");
    return 0;
}
