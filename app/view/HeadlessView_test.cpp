/*
 * Checks the skin-name table and the headless view's configurable message-box answers and display.
 */
#include "app/view/HeadlessView.h"

#include <gtest/gtest.h>

namespace zo {
namespace {

TEST(ToolButtonTest, EverySkinNameMapsBackToItsButton) {
    for (int i = 0; i < kToolButtonCount; ++i) {
        const auto button = static_cast<ToolButton>(i);
        ToolButton found{};
        ASSERT_TRUE(ToolButtonByName(ToolButtonName(button), found)) << i;
        EXPECT_EQ(found, button);
    }
    ToolButton found{};
    // Lookup is exact, so the upper-case name and the empty name find nothing.
    EXPECT_FALSE(ToolButtonByName("LIP", found));
    EXPECT_FALSE(ToolButtonByName("", found));
}

TEST(HeadlessViewTest, MessageBoxesAnswerAsConfiguredAndNeverAgreeByThemselves) {
    HeadlessView view;
    EXPECT_EQ(view.MessageBox(149, "load?", MB_YESNO), IDNO);
    EXPECT_EQ(view.MessageBox(125, "old", MB_OK), IDOK);
    // The space after the comma is accepted; 155 is configured as 7, which is IDNO.
    ASSERT_TRUE(view.SetMessageBoxAnswers("149=6, 155=7"));
    EXPECT_EQ(view.MessageBox(149, "load?", MB_YESNO), IDYES);
    EXPECT_EQ(view.MessageBox(155, "notice", MB_YESNO), IDNO);
    ASSERT_EQ(view.messageBoxes().size(), 4u);
    // Entry 2 is the third call, the first one made after the answers were set.
    EXPECT_EQ(view.messageBoxes()[2].stringId, 149);
    EXPECT_EQ(view.messageBoxes()[2].answer, IDYES);
}

TEST(HeadlessViewTest, MalformedAnswerListsChangeNothing) {
    // Each list holds a bad pair; "149=6,x=1" shows the valid first pair is dropped too, so 149
    // still answers IDNO.
    for (const char* list : {"149", "149=", "=6", "149=yes", "149=6,x=1", "149=6=7"}) {
        HeadlessView view;
        EXPECT_FALSE(view.SetMessageBoxAnswers(list)) << list;
        EXPECT_EQ(view.MessageBox(149, "", MB_YESNO), IDNO) << list;
    }
}

TEST(HeadlessViewTest, WithoutADisplayThereIsNoPointer) {
    HeadlessView view;
    int x = 0;
    int y = 0;
    EXPECT_FALSE(view.CursorPosition(x, y));
    EXPECT_FALSE(view.DesktopSize(x, y));
    view.SetDisplay(10, 20, 1920, 1080);
    ASSERT_TRUE(view.CursorPosition(x, y));
    EXPECT_EQ(y, 20);
}

}  // namespace
}  // namespace zo
