/*
 * Tests key-press conversion, display names and the dialog end to end against the skin in the
 * build folder. FakeEditor keeps bindings as text in a map, refuses a combination another script
 * holds, stores but reports false for the one in heldElsewhere, and records every call. The
 * fixture writes three scripts and a text file into a temporary folder and pre-binds Ctrl+W to the
 * wink script, so each test starts from one known binding.
 */
#include "ui/HotKeyWindow.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <fstream>
#include <map>

#include "components/skin/SkinTestApp.h"
#include "components/skin/SkinWindow.h"
#include "platform/shell/hotkeys/HotKeys.h"
#include "testsupport/TempFolder.h"

namespace zo {
namespace {

const std::string kSkinFolder = ZO_BUILD_DIR "/bin/content/";

TEST(KeyCombination, OnlyCombinationsThatCanBeHeldGloballyAreTaken) {
    const auto ctrl = static_cast<std::int32_t>(MOD_CONTROL);
    const auto alt = static_cast<std::int32_t>(MOD_ALT);
    const auto shift = static_cast<std::int32_t>(MOD_SHIFT);
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool taken;
        KeyCombination expected;
    };
    // F keys are taken even without a modifier, while a bare letter, a modifier key alone and Ctrl
    // with Space are refused.
    const Case cases[] = {
        {Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, true, {ctrl | shift, 'X'}},
        {Qt::Key_5, Qt::AltModifier, true, {alt, '5'}},
        {Qt::Key_F5, Qt::NoModifier, true, {0, 0x74}},
        {Qt::Key_F12, Qt::ControlModifier, true, {ctrl, 0x7B}},
        {Qt::Key_A, Qt::NoModifier, false, {}},
        {Qt::Key_Shift, Qt::ShiftModifier, false, {}},
        {Qt::Key_Space, Qt::ControlModifier, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        KeyCombination combination;
        ASSERT_EQ(KeyCombinationOf(c.key, c.modifiers, combination), c.taken);
        if (c.taken) {
            EXPECT_EQ(combination.modifiers, c.expected.modifiers);
            EXPECT_EQ(combination.virtualKey, c.expected.virtualKey);
        }
    }
}

// Bindings as the emotion tables keep them: one script per combination; a
// combination "held by another program" is stored but reported.
class FakeEditor : public HotKeyEditor {
public:
    bool SetHotKey(const std::string& script, std::int32_t modifiers,
                   std::int32_t virtualKey) override {
        calls.push_back(script);
        // -1 is what the window passes for Delete; the fake treats it as a clear and reports
        // success.
        if (modifiers == -1) {
            bound.erase(script);
            return true;
        }
        const std::string text = Text(modifiers, virtualKey);
        // The other scripts are checked first, so a conflict leaves the map unchanged and the
        // window reads the same text before and after.
        for (const auto& [other, keys] : bound) {
            if (other != script && keys == text) {
                return false;
            }
        }
        bound[script] = text;
        // A combination in heldElsewhere is still stored above but reported false, so the window's
        // text changes and it shows the other-program message.
        return text != heldElsewhere;
    }
    std::string HotKeyText(const std::string& script) override {
        const auto found = bound.find(script);
        return found == bound.end() ? std::string() : found->second;
    }
    static std::string Text(std::int32_t modifiers, std::int32_t key) {
        std::string text;
        if (modifiers & static_cast<std::int32_t>(MOD_CONTROL)) {
            text += "Ctrl + ";
        }
        if (modifiers & static_cast<std::int32_t>(MOD_SHIFT)) {
            text += "Shift + ";
        }
        if (modifiers & static_cast<std::int32_t>(MOD_ALT)) {
            text += "Alt + ";
        }
        // Ctrl with 'W' gives "Ctrl +  W ", with two spaces after the plus, matching the fixture's
        // pre-bound text.
        return text + " " + std::string(1, static_cast<char>(key)) + " ";
    }

    std::map<std::string, std::string> bound;
    std::string heldElsewhere;
    std::vector<std::string> calls;
};

class HotKeyWindowTest : public ::testing::Test, public WithTestApplication {
protected:
    HotKeyWindowTest() {
        // notes.txt checks that only ".vxs" files are listed; each file holds just "x", so none of
        // them is a package.
        for (const char* name : {"laugh.vxs", "angry.vxs", "wink.vxs", "notes.txt"}) {
            std::ofstream(folder_.File(name)) << "x";
        }
        editor_.bound["wink.vxs"] = "Ctrl +  W ";
    }
    QString Keys(HotKeyWindow& window, int row) { return window.table()->item(row, 1)->text(); }
    std::string Status(HotKeyWindow& window) { return *window.window()->Text("#status"); }

    testing::TempFolder folder_{"zo-hotkeys"};
    FakeEditor editor_;
};

TEST_F(HotKeyWindowTest, ListsEveryScriptAndBindsThePressedKeys) {
    HotKeyWindow window(kSkinFolder, nullptr, folder_.Path().string(), editor_);
    ASSERT_NE(window.table(), nullptr);
    // Rows follow file names, so wink is row 2 with its pre-bound keys, while angry in row 0 has
    // none.
    EXPECT_EQ(window.scripts(), (std::vector<std::string>{"angry.vxs", "laugh.vxs", "wink.vxs"}));
    EXPECT_EQ(Keys(window, 2), "Ctrl +  W ");
    EXPECT_EQ(Keys(window, 0), "");

    window.table()->setCurrentCell(1, 0);
    // Ctrl+Shift+L on the laugh row binds it, and an empty status means success.
    QTest::keyClick(window.table(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor_.bound["laugh.vxs"], "Ctrl + Shift +  L ");
    EXPECT_EQ(Keys(window, 1), "Ctrl + Shift +  L ");
    EXPECT_EQ(Status(window), "");

    // Keys that cannot be bound move or do nothing; Delete clears.
    QTest::keyClick(window.table(), Qt::Key_L);
    // The unmodified L was refused by KeyCombinationOf and handled by the table, so the editor
    // still has only one call.
    EXPECT_EQ(editor_.calls.size(), 1U);
    window.table()->setCurrentCell(2, 0);
    QTest::keyClick(window.table(), Qt::Key_Delete);
    EXPECT_EQ(Keys(window, 2), "");
    EXPECT_EQ(editor_.bound.count("wink.vxs"), 0U);
}

TEST_F(HotKeyWindowTest, EmotionsShowTheirDescriptionElseTheirFileName) {
    const std::string shipped = ZO_BUILD_DIR "/bin/vxs/";
    const std::pair<std::string, std::string> cases[] = {
        {shipped + "_skype_01.vxs", "Smile"},
        {shipped + "_skype_03.vxs", "Laugh"},
        {folder_.File("laugh.vxs"), "laugh"},  // not a package
        {folder_.File("missing.vxs"), "missing"},
    };
    // The file holding "x" and the missing file both fall back to the stem, lower case kept, since
    // only a description gets its first letter capitalised.
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(EmotionDisplayName(path), name) << path;
    }
    HotKeyWindow window(kSkinFolder, nullptr, shipped, editor_);
    ASSERT_NE(window.table(), nullptr);
    // Row 0 is the first shipped script by file name; the cell shows its description while the
    // tooltip keeps the file name.
    EXPECT_EQ(window.table()->item(0, 0)->text(), "Smile");
    EXPECT_EQ(window.table()->item(0, 0)->toolTip(), "_skype_01.vxs");
}

TEST_F(HotKeyWindowTest, ConflictsAreRefusedAndKeysHeldElsewhereReported) {
    HotKeyWindow window(kSkinFolder, nullptr, folder_.Path().string(), editor_);
    ASSERT_NE(window.table(), nullptr);
    window.table()->setCurrentCell(0, 0);
    // Ctrl+W on angry conflicts with wink: nothing changes, so the refusal message appears.
    QTest::keyClick(window.table(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(Keys(window, 0), "");
    EXPECT_EQ(editor_.bound["wink.vxs"], "Ctrl +  W ");
    EXPECT_NE(Status(window).find("Another emotion uses these keys"), std::string::npos);

    editor_.heldElsewhere = "Alt +  9 ";
    // Alt+9 is stored yet reported false; the changed text selects the other-program message.
    QTest::keyClick(window.table(), Qt::Key_9, Qt::AltModifier);
    EXPECT_EQ(Keys(window, 0), "Alt +  9 ");
    EXPECT_NE(Status(window).find("another program holds these keys"), std::string::npos);
}

TEST_F(HotKeyWindowTest, RunEndsByItsButtonsEscapeOrCloseBox) {
    const std::vector<std::pair<std::string, std::function<void(HotKeyWindow&)>>> ways = {
        {"ok", [](HotKeyWindow& w) { w.window()->ReportClick("ok"); }},
        {"exit", [](HotKeyWindow& w) { w.window()->ReportClick("exit"); }},
        {"Escape", [](HotKeyWindow& w) { QTest::keyClick(w.window(), Qt::Key_Escape); }},
        {"close box", [](HotKeyWindow& w) { w.window()->close(); }},
    };
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        HotKeyWindow window(kSkinFolder, nullptr, folder_.Path().string(), editor_);
        // The zero-delay timer fires only once Run's event loop is running, so each way of leaving
        // acts on a shown window.
        QTimer::singleShot(0, [&window, &leave] { leave(window); });
        EXPECT_EQ(window.Run(), 1);
        EXPECT_FALSE(window.window()->isVisible());
    }
}

}  // namespace
}  // namespace zo
