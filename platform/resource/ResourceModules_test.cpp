/*
 * Tests ResourceModules against the resource module in a test folder and against this test
 * program, which exports its own ZoResString and ZoResIcon and so acts as the program module. Ids
 * defined in both show that the resource module wins, ids defined in one show the fallback, and
 * empty temporary folders show the program answering alone.
 */
#include "platform/resource/ResourceModules.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The test program is the program module: it exports its own texts and icons, some
// with the same ids as the test resource module.
namespace {
// The PNG signature plus "pr", so IconTail tells the program's icon from the module's "mod".
const unsigned char kProgramIcon[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 'p', 'r'};
}  // namespace

// Default visibility lets OwnSymbol find this definition in the program; id 119 overlaps the
// module's ids, the other ids exist only here.
extern "C" __attribute__((visibility("default"))) const char* ZoResString(unsigned id) {
    switch (id) {
        case 119:
            return "Title from the program";
        case 150:
            return "Program only";
        case 4000000123u:
            return "Program only, far away";
        default:
            return nullptr;
    }
}

extern "C" __attribute__((visibility("default"))) const unsigned char* ZoResIcon(unsigned id,
                                                                                 unsigned* size) {
    if (id == 102 || id == 105) {
        *size = sizeof kProgramIcon;
        return kProgramIcon;
    }
    return nullptr;
}

namespace zo {
namespace {

const std::string kModuleFolder = ZO_TEST_RESOURCE_FOLDER;

struct Lookup {
    int result;
    std::string text;
};

Lookup Load(const ResourceModules& modules, unsigned id, int capacity = 256) {
    // One guard byte '#' sits past capacity; LoadString may write only the first capacity bytes,
    // so the check below catches any write beyond them.
    std::vector<char> buffer(static_cast<size_t>(capacity) + 1, '#');
    int result = modules.LoadString(id, buffer.data(), capacity);
    EXPECT_EQ(buffer[static_cast<size_t>(capacity)], '#') << "wrote past the buffer";
    // strnlen is bounded by the buffer, so a missing NUL cannot make it read past the guard byte.
    return {result, std::string(buffer.data(), strnlen(buffer.data(), buffer.size()))};
}

std::string IconTail(const std::vector<unsigned char>& icon) {
    // Drops the 8-byte PNG signature; an empty or signature-only icon gives an empty tail.
    return icon.size() <= 8 ? std::string() : std::string(icon.begin() + 8, icon.end());
}

class ResourceModulesInEmptyFolder : public ::testing::Test {
protected:
    const zo::testing::TempFolder temp_{"zo-resource"};
    // Appends the slash the constructor needs; the folder holds no resdata.so.
    const std::string folder_ = temp_.Path().string() + "/";
};

TEST(ResourceModules, ResourceModuleFirstProgramSecondNowhereEmpty) {
    ResourceModules modules(kModuleFolder);
    ASSERT_TRUE(modules.HasResourceModule());
    struct Case {
        unsigned id;
        int result;
        const char* text;
    };
    const Case cases[] = {
        {119, 1, "Title from the resource module"},  // both have it: the module wins
        {150, 1, "Program only"},
        {300, 1, ""},  // an empty text is a string that exists
        {999, 0, ""},
    };
    for (const Case& c : cases) {
        Lookup found = Load(modules, c.id);
        EXPECT_EQ(found.result, c.result) << c.id;
        EXPECT_EQ(found.text, c.text) << c.id;
    }
}

TEST(ResourceModules, StringsAreCutToTheBuffer) {
    ResourceModules modules(kModuleFolder);
    const std::string banner = "http://banner.example/0123456789";  // 32 characters
    struct Case {
        int capacity;
        std::string text;
    };
    const Case cases[] = {
        {256, banner}, {33, banner}, {32, banner.substr(0, 31)}, {2, "h"}, {1, ""}};
    for (const Case& c : cases) {
        Lookup found = Load(modules, 147, c.capacity);
        EXPECT_EQ(found.result, 1) << c.capacity;
        EXPECT_EQ(found.text, c.text) << c.capacity;
    }
    Lookup program = Load(modules, 150, 8);
    EXPECT_EQ(program.text, "Program");

    // With capacity 0 or a null buffer nothing may be written, so the three '#' must survive.
    char untouched[4] = {'#', '#', '#', '\0'};
    EXPECT_EQ(modules.LoadString(147, untouched, 0), 0);
    EXPECT_EQ(modules.LoadString(147, nullptr, 10), 0);
    EXPECT_STREQ(untouched, "###");
}

TEST_F(ResourceModulesInEmptyFolder, MissingResourceModuleLeavesTheProgram) {
    ResourceModules modules(folder_);
    EXPECT_FALSE(modules.HasResourceModule());
    EXPECT_EQ(Load(modules, 119).text, "Title from the program");
    EXPECT_EQ(Load(modules, 150).text, "Program only");
    Lookup nowhere = Load(modules, 147);
    EXPECT_EQ(nowhere.result, 0);
    EXPECT_EQ(nowhere.text, "");
    EXPECT_EQ(IconTail(modules.LoadIcon(102)), "pr");
}

TEST_F(ResourceModulesInEmptyFolder, ResourceModuleThatDoesNotLoadLeavesTheProgram) {
    // A file that is not a shared object makes dlopen fail, which must behave like no module at
    // all.
    std::ofstream(folder_ + "resdata.so", std::ios::binary) << "this is not a shared object";
    ResourceModules modules(folder_);
    EXPECT_FALSE(modules.HasResourceModule());
    EXPECT_EQ(Load(modules, 119).text, "Title from the program");
}

TEST(ResourceModules, IconsFollowTheSameOrderAndMustBePng) {
    ResourceModules modules(kModuleFolder);
    EXPECT_EQ(IconTail(modules.LoadIcon(102)), "mod");
    // The module's icon 105 is not a PNG file, so the program's is used.
    EXPECT_EQ(IconTail(modules.LoadIcon(105)), "pr");
    EXPECT_TRUE(modules.LoadIcon(106).empty());
}

TEST(ResourceModules, MenusComeWithTheirCommandsInOrder) {
    ResourceModules modules(kModuleFolder);
    const auto menu = modules.LoadMenu(104);
    ASSERT_EQ(menu.size(), 3u) << "the item without a text is dropped";
    EXPECT_EQ(menu[0].command, 40001u);
    EXPECT_EQ(menu[0].text, "Open");
    EXPECT_EQ(menu[1].command, 0u);
    EXPECT_EQ(menu[2].text, "Quit");
    // The module defines only menu 104 and the program exports no ZoResMenu, so 105 is found
    // nowhere.
    EXPECT_TRUE(modules.LoadMenu(105).empty());
}

TEST(ResourceModules, ProcessWideLookupAsksTheProgram) {
    char buffer[64];
    // Default uses whatever resource module sits beside the test executable; these ids exist only
    // in the program, so the answers do not depend on that module.
    EXPECT_EQ(LoadResString(4000000123u, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "Program only, far away");
    EXPECT_EQ(LoadResString(4000000124u, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(LoadResIcon(4000000124u).empty());
}

}  // namespace
}  // namespace zo
