/*
 * Checks the built resource module through ResourceModules, loaded from the build's bin folder.
 * Every text number the program shows must load (LoadString gives 1) with more than three
 * characters, 156 must load as empty and 157 must be missing (0). The tray menu must list commands
 * 40001, 40002 and 40004 once separators are dropped, and both icons must exceed 100 bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/resource/ResourceModules.h"

namespace zo {
namespace {

TEST(ResdataTest, EveryTextTheProgramShowsIsThereAndTheNoticeIsOff) {
    ResourceModules modules(std::string(ZO_BUILD_DIR) + "/bin/");
    ASSERT_TRUE(modules.HasResourceModule());
    char text[1024];
    for (unsigned id : {104u, 106u, 109u, 114u, 119u, 125u, 126u, 128u, 147u, 149u, 150u, 151u,
                        152u, 153u, 154u, 155u}) {
        ASSERT_EQ(modules.LoadString(id, text, sizeof text), 1) << id;
        EXPECT_GT(std::string(text).size(), 3u) << id;
    }
    // The start-up notice asks nothing unless an address is set.
    ASSERT_EQ(modules.LoadString(156, text, sizeof text), 1);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(modules.LoadString(157, text, sizeof text), 0);
}

TEST(ResdataTest, TheTrayMenuAndIconsAreThere) {
    ResourceModules modules(std::string(ZO_BUILD_DIR) + "/bin/");
    std::vector<unsigned> commands;
    for (const auto& item : modules.LoadMenu(104)) {
        // Separators carry command 0, so they are left out of the compared list.
        if (item.command != 0) {
            commands.push_back(item.command);
        }
    }
    EXPECT_EQ(commands, (std::vector<unsigned>{40001, 40002, 40004}));
    EXPECT_GT(modules.LoadIcon(102).size(), 100u);
    EXPECT_GT(modules.LoadIcon(105).size(), 100u);
}

}  // namespace
}  // namespace zo
