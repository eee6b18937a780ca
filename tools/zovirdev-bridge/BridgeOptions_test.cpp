/*
 * Checks ParseBridgeOptions against whole command lines: an empty line must give every default,
 * and a line using every option must set each field while leaving v4l2 on. Refusals are
 * table-driven and compare the exact error text, so rewording any message in the parser means
 * changing the matching row here too.
 */
#include "tools/zovirdev-bridge/BridgeOptions.h"

#include <gtest/gtest.h>

namespace zo::bridge {
namespace {

TEST(BridgeOptionsTest, CommandLinesThatRun) {
    std::string error;
    std::optional<BridgeOptions> plain = ParseBridgeOptions({}, &error);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->pipewire);
    EXPECT_TRUE(plain->v4l2);
    EXPECT_TRUE(plain->modulePath.empty());
    EXPECT_TRUE(plain->v4l2Device.empty());
    EXPECT_EQ(plain->v4l2Size, (FrameSize{320, 240}));
    EXPECT_FALSE(plain->exitWithParent);

    std::optional<BridgeOptions> full =
        ParseBridgeOptions({"--module", "/x/ZoVirDev.so", "--v4l2-device", "/dev/video9",
                            "--v4l2-size", "640x480", "--no-pipewire", "--exit-with-parent"},
                           &error);
    // On failure the parser's reason is printed with the assertion.
    ASSERT_TRUE(full) << error;
    EXPECT_EQ(full->modulePath, "/x/ZoVirDev.so");
    EXPECT_EQ(full->v4l2Device, "/dev/video9");
    EXPECT_EQ(full->v4l2Size, (FrameSize{640, 480}));
    EXPECT_FALSE(full->pipewire);
    EXPECT_TRUE(full->v4l2);
    EXPECT_TRUE(full->exitWithParent);
}

TEST(BridgeOptionsTest, CommandLinesThatAreRefusedSayWhy) {
    struct Case {
        std::vector<std::string> arguments;
        const char* reason;
    };
    // The last row shows that the check for both outputs being off runs only after each option
    // parses.
    const Case cases[] = {
        {{"--module"}, "--module needs a value"},
        {{"--v4l2-size", "1024x768"}, "--v4l2-size takes 320x240 or 640x480, not \"1024x768\""},
        {{"--v4l2-size"}, "--v4l2-size needs a value"},
        {{"--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"--no-pipewire", "--no-v4l2"}, "--no-pipewire and --no-v4l2 leave nothing to publish"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseBridgeOptions(c.arguments, &error));
        EXPECT_EQ(error, c.reason);
    }
}

}  // namespace
}  // namespace zo::bridge
