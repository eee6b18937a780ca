/*
 * Tests loading viseme files into a map of the test's own: parsing of names and numbers, lines too
 * long to count, files that will not open for update, large files and byte junk, and the
 * process-wide lookup. Each test gets a fresh folder under the test temporary directory, removed
 * afterwards.
 */
#include "voice/VisemeMap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace zo {
namespace {

class VisemeMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::path(::testing::TempDir()) /
                  ("viseme-map-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Write(const std::string& text, const char* name = "Viseme.txt") {
        const auto path = (folder_ / name).string();
        // Binary mode writes the text exactly, so line breaks reach the parser unchanged.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }

    std::filesystem::path folder_;
    VisemeMap map_;
};

TEST_F(VisemeMapTest, LinesSetNumbersAndTheLastOneWins) {
    struct Case {
        const char* name;
        std::int32_t number;
    };
    // 197 characters plus " 8" make a 199-character line, the longest that still counts.
    const std::string longName(197, 'w');
    ASSERT_TRUE(
        map_.Load(Write("aa 3\n"
                        "oh 12\n"
                        "aa 5\n"        // the same name again: the later line wins
                        "AA 7\n"        // names keep their case
                        "  ee\t 9 x\n"  // blanks around words; a third word is ignored
                        "sil 12abc\n"   // the number ends at its first other character
                        "uh -4\n"
                        "th abc\n"  // not a number: 0
                        "ch\n"      // no number: nothing set
                        "big 99999999999\n" +
                        std::string(300, 'x') + " 1\nafter 6\n" +  // too long: skipped
                        longName +
                        " 8\n"        // 199 characters: read
                        "last 4")));  // no final line break
    // Eleven names are set: aa, oh, AA, ee, sil, uh, th, big, after, the long name and last; ch
    // has no number and the 300-character line is skipped.
    for (const Case c : {Case{"aa", 5}, Case{"AA", 7}, Case{"Aa", 0}, Case{"oh", 12}, Case{"ee", 9},
                         Case{"sil", 12}, Case{"uh", -4}, Case{"th", 0}, Case{"ch", 0},
                         Case{"big", 2147483647}, Case{"after", 6}, Case{longName.c_str(), 8},
                         Case{"last", 4}, Case{"missing", 0}, Case{"", 0}}) {
        EXPECT_EQ(map_.Find(c.name), c.number) << c.name;
    }
    EXPECT_EQ(map_.Find(std::string(300, 'x')), 0) << "no part of the long line is a name";
    // Not even a prefix of the long line becomes a name.
    EXPECT_EQ(map_.Find(std::string(199 - 1, 'x')), 0);
    EXPECT_EQ(map_.size(), 11u);
}

TEST_F(VisemeMapTest, AFileThatWillNotOpenForUpdateLeavesTheMapAsItWas) {
    ASSERT_TRUE(map_.Load(Write("aa 3\n")));
    EXPECT_FALSE(map_.Load((folder_ / "missing.txt").string()));
    EXPECT_EQ(map_.Find("aa"), 3);
    EXPECT_FALSE(map_.Load(folder_.string())) << "a folder";
    EXPECT_EQ(map_.Find("aa"), 3);
    if (::geteuid() != 0) {  // root may write anything
        const auto path = Write("oh 4\n", "ReadOnly.txt");
        ::chmod(path.c_str(), 0444);
        // A read-only file fails the update open, so its lines are never read.
        EXPECT_FALSE(map_.Load(path));
        EXPECT_EQ(map_.Find("aa"), 3);
        EXPECT_EQ(map_.Find("oh"), 0);
    }
    // A file that opens replaces everything, even when it holds no line.
    ASSERT_TRUE(map_.Load(Write("")));
    EXPECT_EQ(map_.Find("aa"), 0);
    EXPECT_EQ(map_.size(), 0u);
}

TEST_F(VisemeMapTest, ManyNamesAndJunkNeverBreakIt) {
    std::string text;
    // 2000 names over 63 buckets give long chains and two hundred ten-node blocks.
    for (int i = 0; i < 2000; ++i) {
        text += "name" + std::to_string(i) + " " + std::to_string(i * 3) + "\n";
    }
    ASSERT_TRUE(map_.Load(Write(text)));
    EXPECT_EQ(map_.size(), 2000u);
    for (int i = 0; i < 2000; i += 37) {
        ASSERT_EQ(map_.Find("name" + std::to_string(i)), i * 3) << i;
    }
    std::string junk;
    for (int i = 0; i < 20000; ++i) {
        // 7919 is odd, so the bytes step through all 256 values, NUL and line breaks among them,
        // mixing long lines and arbitrary words.
        junk.push_back(static_cast<char>((i * 7919) % 256));
    }
    junk += "\nok 1\n";
    ASSERT_TRUE(map_.Load(Write(junk)));
    EXPECT_EQ(map_.Find("ok"), 1);
    EXPECT_EQ(map_.Find("name5"), 0) << "emptied when the file opened";
}

TEST(VisemeMapProcess, TheLookupReadsTheProcessMap) {
    VisemeMap& map = VisemeMap::Instance();
    // The process map is shared, so the test clears it before and after.
    map.Clear();
    EXPECT_EQ(VisemeMap::Lookup("aa"), 0) << "empty map";
    map.Set("aa", 10);
    EXPECT_EQ(VisemeMap::Lookup("aa"), 10);
    EXPECT_EQ(VisemeMap::Lookup(nullptr), 0);
    map.Clear();
}

}  // namespace
}  // namespace zo
