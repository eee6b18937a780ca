#include "platform/text/NoCase.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zo {
namespace {

TEST(NoCase, OnlyAsciiLettersFoldAndLengthsMustMatch) {
    const struct {
        std::string_view a, b;
        bool equal;
    } cases[] = {
        {"Ze Dederur Avazi Didoro 1 Out", "ze dederur AVAZI didoro 1 out", true},
        {"xm0", "XM0", true},
        {"", "", true},
        {"abc", "abcd", false},
        {"abc", "abd", false},
        {"@", "`", false},                // the bytes just before 'A' and 'a' do not fold
        {"[", "{", false},                // nor the ones just after 'Z' and 'z'
        {"\xC3\x89", "\xC3\xA9", false},  // UTF-8 letters stay as they are
        {std::string_view("a\0b", 3), std::string_view("A\0B", 3), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(EqualsNoCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
    EXPECT_TRUE(EndsWithNoCase("face.GIF", ".gif"));
    EXPECT_FALSE(EndsWithNoCase("gif", ".gif"));
    EXPECT_FALSE(EndsWithNoCase("face.gifs", ".gif"));
}

TEST(NoCase, OrderedKeysMeetWhateverTheirCase) {
    std::map<std::string, int, NoCaseLess> keys;
    keys["CLSID"] = 1;
    keys["clsid"] = 2;  // the same key
    keys["InprocServer32"] = 3;
    keys["\xC3\xA9"] = 4;  // above every ASCII key: bytes order unsigned
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys.at("ClsId"), 2);
    EXPECT_EQ(keys.begin()->first, "CLSID");
    EXPECT_EQ(keys.rbegin()->second, 4);
    EXPECT_EQ(keys.count(std::string_view("INPROCSERVER32")), 1u);
}

}  // namespace
}  // namespace zo
