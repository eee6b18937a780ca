/*
 * Tests the program's entry pieces: how the command line becomes a start request, the per-session
 * single-instance mutex and its hand-over, and the files the desktop integration writes. The
 * single-instance and desktop tests first point VX4SKYPE_WINDOW_DIR and XDG_DATA_HOME at a
 * temporary folder, so the code works on that folder and not on the user's session or data folder.
 * setenv keeps these values for the rest of the process, so tests that run later see them too.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/entry/CommandLine.h"
#include "app/entry/DesktopIntegration.h"
#include "app/entry/SingleInstance.h"
#include "testsupport/TempFolder.h"

namespace zo {
namespace {

// Only a single argument that equals iMode, in any letter case, sets autoStart. An extra argument,
// a shorter word, a leading space or an added letter all leave it off, and none of these cases
// gives a file to open.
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
    // A relative path is resolved against the working directory and normalised: faces/../b.vxs
    // becomes cwd followed by /b.vxs.
    EXPECT_EQ(ParseCommandLine({"faces/../b.vxs"}).openPath, cwd + "/b.vxs");
    // An option-like argument gives no file to open, and neither do two paths.
    EXPECT_TRUE(ParseCommandLine({"--help"}).openPath.empty());
    EXPECT_TRUE(ParseCommandLine({"a.vxm", "b.vxm"}).openPath.empty());
    EXPECT_TRUE(ParseCommandLine({"--install-desktop"}).installDesktop);
}

TEST(SingleInstanceTest, OneFirstInstanceUntilItsHolderIsGone) {
    const testing::TempFolder folder("zo-instance");
    setenv("VX4SKYPE_WINDOW_DIR", folder.Path().c_str(), 1);
    // With the folder set, the mutex name carries a mark of that folder, so this test does not
    // share a mutex with a program already running.
    EXPECT_NE(SingleInstance::MutexName(), kSingleInstanceMutex) << "a private session";

    std::unique_ptr<SingleInstance> first;
    std::thread([&] { first = std::make_unique<SingleInstance>(); }).join();
    ASSERT_TRUE(first->first());
    // The holder's thread has ended: like a process that died, it no longer
    // keeps others out.
    SingleInstance again;
    EXPECT_TRUE(again.first());
    bool secondIsFirst = true;
    // A new SingleInstance made on another thread finds the mutex held by `again`'s thread, so it
    // is not first.
    std::thread([&] { secondIsFirst = SingleInstance().first(); }).join();
    EXPECT_FALSE(secondIsFirst);

    // A second instance with no first window to find hands nothing over.
    EXPECT_FALSE(HandOverToFirstInstance("no such title here", "/x.vxm"));
}

}  // namespace
}  // namespace zo

namespace zo {
namespace {

TEST(DesktopIntegrationTest, FacesAndScriptsOpenWithTheProgram) {
    const testing::TempFolder folder("zo-desktop");
    setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    // The executable path contains a space, so the Exec line must quote it; %f passes the file to
    // open.
    ASSERT_TRUE(InstallDesktopIntegration("/opt/vx 4/VX4Skype"));
    const std::string root = folder.Path().string();
    std::ifstream entryFile(root + "/applications/vx4skype.desktop");
    const std::string entry((std::istreambuf_iterator<char>(entryFile)), {});
    EXPECT_NE(entry.find("Exec=\"/opt/vx 4/VX4Skype\" %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find(std::string("MimeType=") + kFaceMimeType + ";" + kScriptMimeType),
              std::string::npos);
    std::ifstream typesFile(root + "/mime/packages/vx4skype.xml");
    const std::string types((std::istreambuf_iterator<char>(typesFile)), {});
    EXPECT_NE(types.find("<glob pattern=\"*.vxm\"/>"), std::string::npos);
    EXPECT_NE(types.find("<glob pattern=\"*.vxs\"/>"), std::string::npos);
}

}  // namespace
}  // namespace zo
