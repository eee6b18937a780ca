// The scenarios shipped with skype-sim are read whole by its --check, so a
// step that a change of the simulator no longer understands shows here and
// not halfway through a demonstration.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/TempFolder.h"

namespace zo {
namespace {

namespace fs = std::filesystem;

// Runs skype-sim --check on one file: its exit status and what it printed.
int Check(const fs::path& scenario, std::string* output) {
    const zo::testing::TempFolder folder("sim-check");
    const fs::path out = folder.Path() / "output.txt";
    const std::string command = std::string("'") + ZO_BUILD_DIR "/bin/skype-sim' --check '" +
                                scenario.string() + "' >'" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out);
    output->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SkypeSimScenarios, ShippedScenariosAreAllSteps) {
    int files = 0;
    for (const auto& entry :
         fs::directory_iterator(fs::path(ZO_SOURCE_DIR) / "tools" / "skype-sim" / "scenarios")) {
        SCOPED_TRACE(entry.path().string());
        std::string output;
        EXPECT_EQ(Check(entry.path(), &output), 0) << output;
        EXPECT_NE(output.find(" steps"), std::string::npos) << output;
        ++files;
    }
    EXPECT_GT(files, 0);
}

TEST(SkypeSimScenarios, CheckNamesTheFirstLineThatIsNotAStep) {
    const zo::testing::TempFolder folder("sim-bad");
    const fs::path bad = folder.Path() / "bad.scenario";
    std::ofstream(bad) << "# a call\n"
                          "call 12 RINGING\n"
                          "pause soon\n"
                          "call 12\n";
    std::string output;
    EXPECT_EQ(Check(bad, &output), 2);
    EXPECT_NE(output.find("line 3 is not a step: pause soon"), std::string::npos) << output;
}

}  // namespace
}  // namespace zo
