#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/entry/CommandLine.h"
#include "app/entry/SingleInstance.h"

namespace zo {
namespace {

TEST(CommandLineTest, OnlyTheWholeTailIModeStartsHidden) {
    const struct {
        std::vector<std::string> arguments;
        bool autoStart;
    } cases[] = {{{"iMode"}, true},          {{"IMODE"}, true},  {{"imode"}, true},
                 {{"iMode", "more"}, false}, {{"iMod"}, false},  {{}, false},
                 {{" iMode"}, false},        {{"xiMode"}, false}};
    for (const auto& c : cases) {
        const StartRequest request = ParseCommandLine(c.arguments);
        EXPECT_EQ(request.autoStart, c.autoStart)
            << (c.arguments.empty() ? "(none)" : c.arguments[0]);
        EXPECT_TRUE(request.openPath.empty());
    }
}

TEST(CommandLineTest, AFileToOpenBecomesAnAbsolutePath) {
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(ParseCommandLine({"/faces/a.vxm"}).openPath, "/faces/a.vxm");
    EXPECT_EQ(ParseCommandLine({"faces/../b.vxs"}).openPath, cwd + "/b.vxs");
    EXPECT_TRUE(ParseCommandLine({"--help"}).openPath.empty());
    EXPECT_TRUE(ParseCommandLine({"a.vxm", "b.vxm"}).openPath.empty());
    EXPECT_TRUE(ParseCommandLine({"--install-desktop"}).installDesktop);
}

TEST(SingleInstanceTest, OneFirstInstanceUntilItsHolderIsGone) {
    char folder[] = "/tmp/zo-instance-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    setenv("VX4SKYPE_WINDOW_DIR", folder, 1);
    EXPECT_NE(SingleInstance::MutexName(), kSingleInstanceMutex) << "a private session";

    std::unique_ptr<SingleInstance> first;
    std::thread([&] { first = std::make_unique<SingleInstance>(); }).join();
    ASSERT_TRUE(first->first());
    // The holder's thread has ended: like a process that died, it no longer
    // keeps others out.
    SingleInstance again;
    EXPECT_TRUE(again.first());
    bool secondIsFirst = true;
    std::thread([&] { secondIsFirst = SingleInstance().first(); }).join();
    EXPECT_FALSE(secondIsFirst);

    // A second instance with no first window to find hands nothing over.
    EXPECT_FALSE(HandOverToFirstInstance("no such title here", "/x.vxm"));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zo
