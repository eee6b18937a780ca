/*
 * Checks that PlayScript refuses every unusable input without touching the control or the wait
 * cursor, then that a good call stops, sets the file under the cursor and plays from 0.
 */
#include "voice/PlayScript.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testsupport/voice/RecordingFace.h"

namespace zo {
namespace {

TEST(PlayScript, StopsSetsTheFileUnderTheWaitCursorAndPlaysFromTheStart) {
    // The trailing empty component makes the folder end with a separator, which
    // ScriptPathInProgramFolder expects before "vxs/".
    const auto folder = std::filesystem::path(::testing::TempDir()) /
                        ("play-script-" + std::to_string(::getpid())) / "";
    std::filesystem::create_directories(folder / "vxs");
    const std::string script = ScriptPathInProgramFolder(folder.string(), "_skype_01.vxs");
    EXPECT_EQ(script, folder.string() + "vxs/_skype_01.vxs");
    std::ofstream(script) << "script";

    testing::RecordingFace* face = nullptr;
    auto control = testing::MakeRecordingControl(&face);
    std::vector<std::string> busy;
    const auto showBusy = [&](bool on) {
        // What the control has been told by the time the cursor changes.
        busy.push_back((on ? "on after " : "off after ") + std::to_string(face->Calls().size()));
    };

    struct Case {
        const char* what;
        FacePlayerControl* control;
        bool faceLoaded;
        std::string path;
    };
    // Each case fails one of the guards (a folder counts as no file), and none may reach the
    // control.
    for (const Case& c :
         {Case{"no control", nullptr, true, script}, Case{"no face", control.get(), false, script},
          Case{"no file", control.get(), true, folder.string() + "vxs/none.vxs"},
          Case{"a folder", control.get(), true, folder.string() + "vxs"},
          Case{"no path", control.get(), true, ""}}) {
        EXPECT_FALSE(PlayScript(c.control, c.faceLoaded, c.path, showBusy)) << c.what;
        EXPECT_TRUE(face->Calls().empty()) << c.what;
    }
    // No refused call may show the wait cursor.
    EXPECT_TRUE(busy.empty());

    ASSERT_TRUE(PlayScript(control.get(), true, script, showBusy));
    const auto calls = face->Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].id, kDispIdStop);
    EXPECT_EQ(calls[1].id, kDispIdScriptFile);
    EXPECT_EQ(calls[1].kind, kDispatchPropertyPut);
    EXPECT_EQ(calls[1].text, script);
    EXPECT_EQ(calls[2].id, kDispIdPlay);
    EXPECT_EQ(calls[2].numbers, std::vector<std::int32_t>{0});
    // The cursor goes on after Stop (one call) and off after the file is set (two calls), before
    // Play.
    EXPECT_EQ(busy, (std::vector<std::string>{"on after 1", "off after 2"}));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zo
