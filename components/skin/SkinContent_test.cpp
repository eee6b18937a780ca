/*
 * Exercises SkinContent's parsing, layout placing, number checking and bounded reading through its
 * public functions with gtest. Each test builds its input text inline, and the reading test writes
 * its files into a folder made by TempFolder.
 */
#include "components/skin/SkinContent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testsupport/TempFolder.h"

namespace zo {
namespace {

TEST(SkinContent, ChildrenTakeTheirKindFromTheSectionOrTheirName) {
    // The input covers a kind word (lip), every name prefix, an unknown kind word (odd), and
    // picture keys for only two states.
    const auto content = SkinContent::Parse(
        "[window]\ntitle = Main\nescape = close\ndrag = #title\nheader = 30\n"
        "[lip]\nkind = toggle\nicon = mouth\ntip = Lip-sync\nkey = L\n"
        "[close]\n[^face]\n[#selaud]\nalign = right\n[@1my]\nlabel = My faces\n[%auto]\n"
        "[odd]\nkind = nonsense\n"
        "[pic]\npicture = a.png\npicture.hover = b.png\n");
    EXPECT_EQ(content.title, "Main");
    EXPECT_EQ(content.escape, "close");
    EXPECT_EQ(content.drag, "#title");
    EXPECT_EQ(content.header, 30);
    EXPECT_EQ(content.background, "panel");

    struct Case {
        const char* name;
        SkinChildKind kind;
    };
    const Case cases[] = {
        {"lip", SkinChildKind::Toggle}, {"close", SkinChildKind::Button},
        {"^face", SkinChildKind::Area}, {"#selaud", SkinChildKind::Text},
        {"@1my", SkinChildKind::Tab},   {"%auto", SkinChildKind::Check},
        {"odd", SkinChildKind::Button},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* child = content.Find(c.name);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->kind, c.kind);
        // Parse alone never sets a rectangle; only ApplyLayout does.
        EXPECT_FALSE(child->rect) << "placed only by a layout";
    }
    // The upper-case lookup shows that Find ignores letter case.
    const auto* lip = content.Find("LIP");
    ASSERT_NE(lip, nullptr) << "names compare as INI names do";
    EXPECT_EQ(lip->tip, "Lip-sync");
    EXPECT_EQ(lip->key, "L");
    const auto* pic = content.Find("pic");
    EXPECT_EQ(pic->pictures.at(SkinState::Normal), "a.png");
    EXPECT_EQ(pic->pictures.at(SkinState::Hover), "b.png");
    EXPECT_EQ(pic->pictures.count(SkinState::Disabled), 0u);
    EXPECT_EQ(content.children.front().name, "lip") << "file order is kept";
}

TEST(SkinContent, LayoutPlacesChildrenIncludingTextChildren) {
    auto content = SkinContent::Parse("[#title]\n[lip]\n[^face]\n[%run]\n[unplaced]\n");
    // The layout holds traps: an [other] section whose lip must be ignored, a "Main" header
    // matched by "main", a comment line, a CRLF line, three numbers for ^face, out-of-range
    // numbers for %run and a second lip entry.
    content.ApplyLayout(
        "[other]\nlip = 1, 1, 1, 1\n"
        "[Main]\n; a comment\nsize = 600, 400\n#title = 16, 0, 300, 40\nlip=10,20,48,48\r\n"
        "^face = 5, 6, 7\n%run = -5, 20000, 10, 10\nlip = 99, 99, 9, 9\n",
        "main");
    EXPECT_EQ(content.width, 600);
    EXPECT_EQ(content.height, 400);
    EXPECT_EQ(content.Find("#title")->rect, (SkinRect{16, 0, 300, 40}));
    EXPECT_EQ(content.Find("lip")->rect, (SkinRect{10, 20, 48, 48})) << "the first entry wins";
    EXPECT_FALSE(content.Find("^face")->rect) << "three numbers are not a rectangle";
    // -5 is clamped up to 0, and 20000 down to kMaxCoordinate.
    EXPECT_EQ(content.Find("%run")->rect, (SkinRect{0, SkinContent::kMaxCoordinate, 10, 10}));
    EXPECT_FALSE(content.Find("unplaced")->rect);
}

TEST(SkinContent, NumbersAreExactlyTheCountAsked) {
    struct Case {
        const char* text;
        std::size_t count;
        bool ok;
    };
    // "1,,2" fails because the second read meets a comma instead of a digit, and "" fails because
    // it holds no integer at all.
    const Case cases[] = {
        {"1,2", 2, true},   {" 1 , 2 ", 2, true}, {"1,2,3", 2, false}, {"1", 2, false},
        {"1,,2", 2, false}, {"1,x", 2, false},    {"", 1, false},      {"1,2,", 2, false},
        {"7", 1, true},     {"1 2", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseSkinNumbers(c.text, c.count).has_value(), c.ok);
    }
}

TEST(SkinContent, ReadingIsBoundedAndTextsAndChildrenAreCapped) {
    const zo::testing::TempFolder temp("skin-content");
    const auto& folder = temp.Path();
    const auto big = (folder / "big.cnt").string();
    const auto small = (folder / "small.cnt").string();
    // The file is one byte over the limit and made only of ';', so its text would parse as
    // comments if it were accepted.
    std::ofstream(big) << std::string(SkinContent::kMaxFileBytes + 1, ';');
    std::ofstream(small) << "[window]\ntitle=x\n";
    EXPECT_FALSE(ReadSkinFile(big)) << "a file over the limit is refused";
    EXPECT_EQ(ReadSkinFile(small).value_or(""), "[window]\ntitle=x\n");
    EXPECT_FALSE(ReadSkinFile((folder / "missing.cnt").string()));

    std::string many;
    for (std::size_t i = 0; i < SkinContent::kMaxChildren + 10; ++i) {
        many += "[c" + std::to_string(i) + "]\n";
    }
    // The [long] section comes after kMaxChildren others, so it is dropped; that is why the tip
    // limit is checked on a separate parse below.
    many += "[long]\ntip = " + std::string(5000, 'a') + "\n";
    const auto content = SkinContent::Parse(many);
    EXPECT_EQ(content.children.size(), SkinContent::kMaxChildren);
    const auto longTip = SkinContent::Parse("[long]\ntip = " + std::string(5000, 'a') + "\n");
    EXPECT_EQ(longTip.Find("long")->tip.size(), SkinContent::kMaxTextBytes);
}

}  // namespace
}  // namespace zo
