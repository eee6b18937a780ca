/*
 * Tests the emotion tables against INI files written to a temporary folder. Every test starts from
 * the 25 built-in emoticons. The cases trace list order, letter case, the cutting of long values
 * and of the section-name buffer, and the hot-key text format. They also trace how SetHotKey keeps
 * the list and the INI file in step while every registration fails.
 */
#include "voice/EmotionTable.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/profile/Profile.h"

namespace zo {
namespace {

// These tests must never grab keys on the user's display: hot keys registered
// here fail as they do without a display. Registration itself is tested under
// a private X server (tests/voice_hotkeys_test.cpp).
const int noDisplay = ::unsetenv("DISPLAY");

class EmotionTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps separate test runs from sharing files.
        folder_ = std::filesystem::path(::testing::TempDir()) /
                  ("emotions-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        tables_.BuildDefaults();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Write(const char* name, const std::string& text) {
        const auto path = (folder_ / name).string();
        // Binary mode with truncation puts the given bytes, junk included, into the file exactly
        // as given.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }

    std::filesystem::path folder_;
    EmotionTables tables_;
};

TEST_F(EmotionTableTest, TheFirstEmoticonInListOrderPicksTheScript) {
    struct Case {
        const char* text;
        const char* script;
    };
    for (const Case c : {
             Case{"sad :( then happy :)", "_skype_01.vxs"},  // list order, not text order
             Case{"(talk)", "_skype_16.vxs"},
             Case{"]:)", "_skype_01.vxs"},  // holds ":)", which comes first
             Case{"8-|", "_skype_24.vxs"},
             Case{"(|-(", "_skype_14.vxs"},
             Case{"oops :x", "_skype_25.vxs"},
             Case{":p", ""},  // emoticons keep their letter case
             Case{"no emoticon here", ""},
             Case{"", ""},
         }) {
        EXPECT_EQ(tables_.FindScriptForText(c.text), c.script) << c.text;
    }
    // Built-in entries carry no hot key: each is named by its index, so the 25th is "24", and its
    // key fields keep their unset defaults.
    ASSERT_EQ(tables_.emoticons().size(), 25);
    const EmotionEntry& last = tables_.emoticons().entries().back();
    EXPECT_EQ(last.name, "24");
    EXPECT_EQ(last.modifiers, -1);
    EXPECT_EQ(last.virtualKey, -1);
    EXPECT_EQ(last.hotKeyId, EmotionEntry::kNoHotKey);
}

TEST_F(EmotionTableTest, EmotionIniReplacesTheListOnlyWhenItHasSections) {
    // A missing file and a file with no section both stop reading before the list is cleared.
    tables_.LoadEmoticons((folder_ / "missing.ini").string());
    EXPECT_EQ(tables_.emoticons().size(), 25) << "missing: the built-in list stays";
    tables_.LoadEmoticons(Write("empty.ini", "; nothing\nkey=value\n"));
    EXPECT_EQ(tables_.emoticons().size(), 25) << "no section: the built-in list stays";

    const std::string longEmoticon(300, 'e');
    // Four sections replace the 25 defaults; the 300-character emoticon is cut to 259 characters,
    // which is the 260-byte buffer less its terminator.
    tables_.LoadEmoticons(Write("emotion.ini",
                                "[wave.vxs]\nemoticon=(wave)\n"
                                "[silent.vxs]\n"  // no emoticon: never matches
                                "[long.vxs]\nemoticon=" +
                                    longEmoticon + "\n[smile.vxs]\nemoticon=:)\n"));
    ASSERT_EQ(tables_.emoticons().size(), 4);
    const auto& entries = tables_.emoticons().entries();
    EXPECT_EQ(entries[1].name, "1");
    EXPECT_EQ(entries[1].script, "silent.vxs");
    EXPECT_EQ(entries[2].emoticon, longEmoticon.substr(0, 259));
    // "(wave)" is entry 0, so it wins even though ":)" comes earlier in the text.
    EXPECT_EQ(tables_.FindScriptForText("hi :) (wave)"), "wave.vxs");
    EXPECT_EQ(tables_.FindScriptForText("hello"), "") << "the empty emoticon matches nothing";
    // "(wave)" is not in this text and the silent entry is skipped, so the smile entry at index 3
    // matches.
    EXPECT_EQ(tables_.FindScriptForText(":)"), "smile.vxs");
}

// Thousands of sections, binary junk and over-long lines: what is readable is
// read, in file order, and the lists never grow past their room.
TEST_F(EmotionTableTest, BadIniFilesAreReadAsFarAsTheyGo) {
    std::string many;
    for (int i = 0; i < 5000; ++i) {
        many += "[s" + std::to_string(i) + ".vxs]\nemoticon=<" + std::to_string(i) + ">\n";
    }
    // 5000 section names overflow the 4096-byte names buffer, so only the leading names are read,
    // and the one cut at the buffer's end is dropped.
    tables_.LoadEmoticons(Write("many.ini", many));
    const auto& entries = tables_.emoticons().entries();
    ASSERT_GT(tables_.emoticons().size(), 25);
    ASSERT_LE(tables_.emoticons().size(), EmotionList::kCapacity);
    for (int i = 0; i < tables_.emoticons().size(); ++i) {
        // Checking every index shows that no partial name got in and that file order is kept.
        ASSERT_EQ(entries[i].script, "s" + std::to_string(i) + ".vxs") << "whole names, in order";
        ASSERT_EQ(entries[i].emoticon, "<" + std::to_string(i) + ">");
    }

    std::string junk = "[ok.vxs]\nemoticon=:-]\nmodi=2x\nvkey=\n";
    for (int i = 0; i < 5000; ++i) {
        junk.push_back(static_cast<char>((i * 131) % 256));
    }
    // Junk bytes and a 5000-character section name follow the good section; only the first entry
    // is checked exactly.
    junk += "\n[" + std::string(5000, 'l') + "]\n[after.vxs]\nmodi=99999999999999\nvkey=abc\n";
    tables_.LoadHotKeys(Write("hotkey.ini", junk), WindowHandle());
    ASSERT_GE(tables_.hotKeys().size(), 1);
    const EmotionEntry& ok = tables_.hotKeys().entries()[0];
    EXPECT_EQ(ok.script, "ok.vxs");
    EXPECT_EQ(ok.modifiers, 2) << "\"2x\" reads as 2";
    EXPECT_EQ(ok.virtualKey, 0) << "an empty value reads as 0";
    EXPECT_EQ(ok.enabled, 1);
    // modi 2 with vkey 0 counts as enabled because neither value is -1, yet LoadHotKeys registers
    // only non-zero values.
    EXPECT_EQ(ok.hotKeyId, EmotionEntry::kNoHotKey) << "a key of 0 is not registered";
    for (const EmotionEntry& entry : tables_.hotKeys().entries()) {
        if (entry.script == "after.vxs") {
            EXPECT_EQ(entry.modifiers, 99999999) << "at most nine characters are read";
            EXPECT_EQ(entry.virtualKey, 0);
        }
    }
}

TEST_F(EmotionTableTest, HotKeyTextNamesTheCombination) {
    struct Case {
        std::int32_t modifiers;
        std::int32_t key;
        const char* text;
    };
    const std::string hotkeys = Write("hotkey.ini", "");
    // An empty hot-key file gives an empty list, so the first SetHotKey appends smile.vxs and each
    // later call rebinds it.
    tables_.LoadHotKeys(hotkeys, WindowHandle());
    // Traced: 3 sets Ctrl (2) and Alt (1), and key 'A' adds " A ", hence the double space; key 0
    // adds nothing, and -1 in either value clears the text.
    for (const Case c : {Case{2 | 1, 'A', "Ctrl + Alt +  A "}, Case{4, 'Z', "Shift +  Z "},
                         Case{7, '5', "Ctrl + Shift + Alt +  5 "}, Case{2, 0, "Ctrl + "},
                         Case{0, 'Q', " Q "}, Case{-1, 'A', ""}, Case{2, -1, ""}}) {
        tables_.SetHotKey("smile.vxs", c.modifiers, c.key);
        // Looking the script up in upper case shows that script names match letter case aside.
        EXPECT_EQ(tables_.HotKeyText("SMILE.VXS"), c.text) << c.modifiers << " " << c.key;
    }
    EXPECT_EQ(tables_.HotKeyText("unknown.vxs"), "");
}

TEST_F(EmotionTableTest, SetHotKeyKeepsTheListAndTheFileInStep) {
    const std::string path = Write("hotkey.ini", "[_skype_01.vxs]\nmodi=3\nvkey=65\n");
    tables_.LoadHotKeys(path, WindowHandle());
    ASSERT_EQ(tables_.hotKeys().size(), 1);
    EXPECT_EQ(tables_.hotKeys().entries()[0].hotKeyId, 0) << "no display: registration failed";
    EXPECT_EQ(tables_.hotKeys().entries()[0].enabled, 1);

    // Entry 0 still holds 3 with 65 although its registration failed, so the combination is
    // refused before anything is appended.
    EXPECT_FALSE(tables_.SetHotKey("_skype_02.vxs", 3, 65)) << "the first script holds it";
    EXPECT_EQ(tables_.hotKeys().size(), 1) << "nothing changed";
    EXPECT_EQ(tables_.HotKeyText("_skype_01.vxs"), "Ctrl + Alt +  A ");

    // The script is appended as entry 1 and written to the file although registration failed.
    EXPECT_FALSE(tables_.SetHotKey("_skype_02.vxs", 2, 66)) << "stored, but not registered";
    EXPECT_EQ(GetPrivateProfileInt("_skype_02.vxs", "vkey", 0, path), 66);
    EXPECT_EQ(GetPrivateProfileInt("_skype_02.vxs", "modi", 0, path), 2);
    EXPECT_EQ(tables_.hotKeys().entries()[1].name, "1");

    // The upper-case name finds entry 0; the section written uses the stored lower-case name, so
    // reading "_skype_01.vxs" back gives "-1".
    EXPECT_TRUE(tables_.SetHotKey("_SKYPE_01.VXS", -1, 65)) << "cleared";
    EXPECT_TRUE(tables_.SetHotKey("_skype_02.vxs", -1, -1)) << "two unset entries do not clash";
    const EmotionEntry& first = tables_.hotKeys().entries()[0];
    EXPECT_EQ(first.enabled, 0);
    EXPECT_EQ(first.hotKeyId, EmotionEntry::kNoHotKey);
    EXPECT_EQ(tables_.HotKeyText("_skype_01.vxs"), "");
    char text[16] = {};
    GetPrivateProfileString("_skype_01.vxs", "modi", "", text, sizeof text, path);
    EXPECT_STREQ(text, "-1");
    // With entry 0 unset, 3 with 65 is free: the append goes ahead but registration fails, so the
    // list grows to 3 while the call returns false.
    EXPECT_FALSE(tables_.SetHotKey("_skype_03.vxs", 3, 65)) << "free again; no display";
    EXPECT_EQ(tables_.hotKeys().size(), 3);

    // The hot-key list is as long as the emoticon list: no new script.
    tables_.LoadEmoticons(Write("emotion.ini", "[a.vxs]\nemoticon=a\n[b.vxs]\nemoticon=b\n"));
    // Two emoticons against three hot-key entries refuses any append; rebinding a listed entry
    // still goes ahead and stores key 67, 'C'.
    EXPECT_FALSE(tables_.SetHotKey("new.vxs", 2, 67));
    EXPECT_EQ(tables_.hotKeys().size(), 3);
    EXPECT_FALSE(tables_.SetHotKey("_skype_01.vxs", 2, 67)) << "a listed script still may change";
    EXPECT_EQ(tables_.HotKeyText("_skype_01.vxs"), "Ctrl +  C ");
}

TEST(HotKeyAtomNames, HoldModifiersAboveTheKey) {
    // 3 << 16 | 0x41 gives 00030041; in the third case the key is masked to 16 bits, so 0x12345
    // leaves 2345.
    EXPECT_EQ(HotKeyAtomName(3, 'A'), "D24718C5-51C3-40AB-8A3D-2695EC024F36-00030041");
    EXPECT_EQ(HotKeyAtomName(4, 0x70), "D24718C5-51C3-40AB-8A3D-2695EC024F36-00040070");
    EXPECT_EQ(HotKeyAtomName(2, 0x12345), "D24718C5-51C3-40AB-8A3D-2695EC024F36-00022345");
}

}  // namespace
}  // namespace zo
