// regsvr, as a user runs it on each module: it registers and unregisters
// through the module's entry points and ends cleanly. A module that uses the
// COM tables while it registers must take them with it when it is unloaded;
// in a sanitizer build whatever it leaves behind fails regsvr at exit.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testsupport/TempFolder.h"

namespace zo {
namespace {

const std::string kBuild = ZO_BUILD_DIR;

struct Outcome {
    int status = -1;
    std::string output;  // standard output and error
};

Outcome RunCommand(const std::string& command) {
    Outcome run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot start " << command;
        return run;
    }
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.output.append(buffer, got);
    }
    run.status = pclose(pipe);
    return run;
}

TEST(Registration, RegsvrRegistersAndUnregistersEachModuleAndEndsCleanly) {
    testing::TempFolder folder("regsvr");
    setenv("VX4SKYPE_REGISTRY_DIR", folder.File("registry").c_str(), 1);
    setenv("ZOVIRDEV_NAMESPACE", ("regsvr-" + std::to_string(getpid())).c_str(), 1);
    for (const char* module : {"ZoVirDev", "ZoTestCamera"}) {
        const std::string path = kBuild + "/lib/" + module + ".so";
        for (const bool unregister : {false, true}) {
            SCOPED_TRACE(std::string(module) + (unregister ? " -u" : ""));
            const Outcome run =
                RunCommand(kBuild + "/bin/regsvr " + (unregister ? "-u " : "") + path);
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_EQ(run.output,
                      std::string(unregister ? "DllUnregisterServer" : "DllRegisterServer") +
                          " in " + path + ": 0x00000000\n");
        }
    }
}

}  // namespace
}  // namespace zo
