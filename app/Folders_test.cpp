/*
 * Tests the folder functions with TMPDIR and XDG_DATA_HOME pointed into a fresh temporary folder.
 * The environment is restored after each test.
 */
#include "app/Folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/shell/Folders.h"
#include "testsupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Points TMPDIR and XDG_DATA_HOME at a fresh folder for the life of a test.
class FoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        SaveAndSet("TMPDIR", (root_ / "tmp").string());
        SaveAndSet("XDG_DATA_HOME", (root_ / "data").string());
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    // Saves the variable's earlier value, or the fact that it was unset, so TearDown can set it
    // back or unset it.
    void SaveAndSet(const std::string& name, const std::string& value) {
        const char* old = getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    // temp_ is declared before root_ because members are initialised in declaration order and
    // root_ is built from temp_.Path().
    const zo::testing::TempFolder temp_{"zo-folders"};
    const fs::path root_ = temp_.Path();
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(FoldersTest, ProgramFoldersHangOffTheExecutableFolder) {
    std::string program = zo::ProgramFolder();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.back(), '/');
    EXPECT_TRUE(fs::equivalent(program, fs::path(zo::ExecutablePath()).parent_path()));
    EXPECT_EQ(zo::SkinFolder(), program + "content");
    EXPECT_EQ(zo::ShippedFacesFolder(), program + "vxm");
    EXPECT_EQ(zo::ShippedScriptsFolder(), program + "vxs");
}

TEST_F(FoldersTest, TempFolderCreatesBothLevelsEachTime) {
    std::string expected = (root_ / "tmp").string() + "/ZOTMP/VX4Skype/";
    // TempFolder creates only the two levels below the temporary folder, so the test makes that
    // folder itself.
    fs::create_directories(root_ / "tmp");
    EXPECT_EQ(zo::TempFolder(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
    // After the tree is removed, the next call must create both levels again.
    fs::remove_all(root_ / "tmp" / "ZOTMP");
    EXPECT_EQ(zo::TempFolder(), expected);
    EXPECT_TRUE(fs::is_directory(expected));
}

// AppDataFolder is expected to create the data root itself and to return it without a trailing
// '/'.
TEST_F(FoldersTest, AppDataRootIsCreatedAndHasNoTrailingSlash) {
    EXPECT_EQ(zo::AppDataFolder(), (root_ / "data").string());
    EXPECT_TRUE(fs::is_directory(root_ / "data"));
}

// A relative XDG_DATA_HOME is expected to be ignored in favour of HOME/.local/share.
TEST_F(FoldersTest, RelativeXdgValueIsIgnored) {
    SaveAndSet("XDG_DATA_HOME", "relative/data");
    SaveAndSet("HOME", root_.string());
    EXPECT_EQ(zo::AppDataFolder(), (root_ / ".local/share").string());
}

}  // namespace
