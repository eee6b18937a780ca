/*
 * Tests SkinWindow against a real QApplication and event loop. A recorder platform window collects
 * the names that WM_SKIN_CLICK messages carry, and TestWindow builds a small window from inline
 * content and layout text. The tests check which inputs report clicks, that states belong to the
 * owner except a check's own flip, the placement rules the shipped skin files keep, and that the
 * message box answers keys and keeps serving posted messages.
 */
#include "components/skin/SkinWindow.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <vector>

#include "components/skin/QueueEventLoop.h"
#include "components/skin/SkinMessageBox.h"
#include "components/skin/SkinStyle.h"
#include "components/skin/SkinTestApp.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessaging.h"

namespace zo {

using namespace skinbox;
namespace {

const std::string kSkinFolder = ZO_SOURCE_DIR "/components/skin/content";

// A platform window that keeps the names of the clicks reported to it.
struct ClickRecorder {
    std::vector<std::string> clicks;
    // The window procedure records each WM_SKIN_CLICK name and returns 1; every other message goes
    // to the default procedure.
    Window window{{"Owner", "owner"},
                  [this](WindowHandle h, std::uint32_t m, WParam w, LParam l) -> LResult {
                      if (m == WM_SKIN_CLICK) {
                          clicks.emplace_back(SkinClickName(l));
                          return 1;
                      }
                      return DefWindowProc(h, m, w, l);
                  }};
};

std::unique_ptr<SkinWindow> TestWindow(WindowHandle owner) {
    // As the tests below treat them, "^face" is an area, "#selaud" a text and "%auto" a check that
    // flips itself. Escape stands for "close", and "lip" is a toggle with the key L.
    auto content = SkinContent::Parse(
        "[window]\ntitle = Test\nescape = close\n"
        "[lip]\nkind = toggle\nicon = mouth\nkey = L\n[close]\nicon = close\n"
        "[%auto]\nlabel = Start with the computer\n[#selaud]\n[^face]\n");
    content.ApplyLayout(
        "[t]\nsize = 300, 200\nlip = 10, 50, 48, 48\nclose = 70, 50, 48, 48\n"
        "%auto = 10, 110, 200, 24\n#selaud = 10, 140, 200, 20\n^face = 220, 50, 70, 70\n",
        "t");
    auto window = std::make_unique<SkinWindow>(std::move(content), kSkinFolder, owner);
    // The window must be shown and active before QTest key clicks sent to it reach its shortcuts.
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return window;
}

// Base classes are constructed before members, so the application exists before joined_ and owner_
// are made.
class SkinWindowTest : public ::testing::Test, public WithTestApplication {
protected:
    QueueEventLoop joined_;
    ClickRecorder owner_;
};

TEST_F(SkinWindowTest, MouseKeysAndShortcutsReportTheChildsNameToTheOwner) {
    auto window = TestWindow(owner_.window.handle());
    QTest::mouseClick(window->Child("lip"), Qt::LeftButton);
    QTest::mouseClick(window->Child("^face"), Qt::LeftButton);    // areas do not click
    QTest::mouseClick(window->Child("#selaud"), Qt::LeftButton);  // nor do texts
    QTest::keyClick(window.get(), Qt::Key_L);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    window->Child("close")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window->Child("close"), Qt::Key_Space);
    QTest::keyClick(window->Child("close"), Qt::Key_Return);
    ASSERT_TRUE(window->SetEnabled("lip", false));
    QTest::mouseClick(window->Child("lip"), Qt::LeftButton);
    QTest::keyClick(window.get(), Qt::Key_L);
    // Expected clicks: lip by mouse, lip by L, close by Escape, then close by Space and by Return.
    // After lip is disabled, both its mouse click and its key report nothing.
    EXPECT_EQ(owner_.clicks, (std::vector<std::string>{"lip", "lip", "close", "close", "close"}));
}

TEST_F(SkinWindowTest, StatesAreTheOwnersExceptAChecksOwnFlip) {
    auto window = TestWindow(owner_.window.handle());
    QTest::mouseClick(window->Child("lip"), Qt::LeftButton);
    EXPECT_EQ(window->IsSelected("lip"), false) << "a toggle waits for its owner";
    EXPECT_TRUE(window->SetSelected("lip", true));
    EXPECT_EQ(window->IsSelected("lip"), true);
    QTest::mouseClick(window->Child("%auto"), Qt::LeftButton);
    EXPECT_EQ(window->IsSelected("%auto"), true);
    QTest::mouseClick(window->Child("%auto"), Qt::LeftButton);
    EXPECT_EQ(window->IsSelected("%auto"), false);
    EXPECT_TRUE(window->SetText("#selaud", "Microphone (USB)"));
    EXPECT_EQ(window->Text("#selaud"), "Microphone (USB)");

    // The empty name and "LIP " show that lookups are exact: neither blank nor a different case
    // matches.
    for (const char* missing : {"nothing", "", "LIP "}) {
        SCOPED_TRACE(missing);
        EXPECT_FALSE(window->SetEnabled(missing, false));
        EXPECT_FALSE(window->SetSelected(missing, true));
        EXPECT_FALSE(window->SetText(missing, "x"));
        EXPECT_FALSE(window->IsSelected(missing));
    }
    // SetAreaContent refuses a child that is not an area.
    EXPECT_FALSE(window->SetAreaContent("lip", new QWidget)) << "only areas hold content";
}

TEST_F(SkinWindowTest, ShippedSkinsPlaceEveryChildInsideTheirWindowWithATip) {
    struct Case {
        const char* content;
        const char* layout;
        const char* section;
        std::vector<std::string> required;
        // One content file with two layouts shows some children in one only.
        bool sharedContent = false;
    };
    // The facemgr content is used twice, with two sections of one layout file, so each section may
    // leave some children unplaced.
    const Case cases[] = {
        {"main.cnt",
         "main.ini",
         "main",
         {"lip", "sound", "preview", "camera", "eye", "exit", "hotkey", "mana", "set", "new",
          "@1my", "@1avatar", "help", "^face", "^emotion", "^player"}},
        {"preview.cnt", "preview.ini", "edit", {"close", "#title", "^area"}},
        {"facemgr.cnt",
         "facemgr.ini",
         "manager",
         {"exit", "^list", "^name", "#status", "import", "rename", "delete", "close"},
         true},
        {"facemgr.cnt",
         "facemgr.ini",
         "picker",
         {"exit", "@1template", "@1custom", "^list", "#name", "#status", "ok", "cancel"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        auto window = SkinWindow::Create(kSkinFolder + "/" + c.content,
                                         kSkinFolder + "/" + c.layout, c.section, {});
        ASSERT_NE(window, nullptr);
        const QRect inside(0, 0, window->content().width, window->content().height);
        ASSERT_FALSE(inside.isEmpty());
        for (const auto& name : c.required) {
            ASSERT_NE(window->content().Find(name), nullptr) << name;
            EXPECT_TRUE(window->content().Find(name)->rect) << name << " is placed";
        }
        std::vector<QRect> placed;
        for (const auto& child : window->content().children) {
            SCOPED_TRACE(child.name);
            // In shared content, an unplaced child must be hidden, and it is skipped for the
            // overlap and bounds checks.
            if (c.sharedContent && !child.rect) {
                EXPECT_FALSE(window->Child(child.name)->isVisibleTo(window.get()));
                continue;
            }
            // Every other child must be placed, lie wholly inside the window and overlap no child
            // placed before it.
            ASSERT_TRUE(child.rect);
            const QRect rect(child.rect->x, child.rect->y, child.rect->width, child.rect->height);
            EXPECT_TRUE(inside.contains(rect));
            for (const auto& other : placed) {
                EXPECT_FALSE(other.intersects(rect)) << "children do not overlap";
            }
            placed.push_back(rect);
            const bool clickable =
                child.kind != SkinChildKind::Text && child.kind != SkinChildKind::Area;
            if (clickable) {
                EXPECT_FALSE(child.tip.empty()) << "every button has a tooltip";
                // "close" is the one clickable child allowed to have no key.
                EXPECT_FALSE(child.key.empty() && child.name != "close")
                    << "every button has a key";
                // An icon, when one is named, must be in the glyph set.
                EXPECT_TRUE(child.icon.empty() || HasGlyph(QString::fromStdString(child.icon)));
            }
        }
    }
    // A missing content file makes Create return null, whatever the layout.
    EXPECT_EQ(SkinWindow::Create(kSkinFolder + "/missing.cnt", "", "x", {}), nullptr);
}

TEST_F(SkinWindowTest, MessageBoxAnswersTheButtonPressed) {
    struct Case {
        const char* how;
        unsigned style;
        int key;
        int answer;
    };
    const Case cases[] = {
        {"Y on yes/no", MB_YESNO, Qt::Key_Y, IDYES},
        {"N on yes/no", MB_YESNO, Qt::Key_N, IDNO},
        {"Enter on yes/no", MB_YESNO, Qt::Key_Return, IDYES},
        {"Enter on yes/no, second default", MB_YESNO | MB_DEFBUTTON2, Qt::Key_Return, IDNO},
        {"Escape on yes/no", MB_YESNO | MB_ICONQUESTION, Qt::Key_Escape, IDNO},
        {"Escape on yes/no/cancel", MB_YESNOCANCEL, Qt::Key_Escape, IDCANCEL},
        {"Escape on OK", MB_OK | MB_ICONWARNING, Qt::Key_Escape, IDOK},
        {"Enter on OK/cancel", MB_OKCANCEL, Qt::Key_Return, IDOK},
        {"R on retry/cancel", MB_RETRYCANCEL, Qt::Key_R, IDRETRY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        int answeredWhileOpen = 0;
        // A zero-delay timer fires inside the box's modal loop, once the box is open. It presses
        // the case's key on the focused widget, or on the box when nothing has focus.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : box;
            QTest::keyClick(focus, static_cast<Qt::Key>(c.key));
            answeredWhileOpen = 1;
        });
        EXPECT_EQ(SkinMessageBox(nullptr, kSkinFolder + "/message.cnt", "Load this face?", c.style),
                  c.answer);
        // The flag proves the key was pressed while the box was open, before SkinMessageBox
        // returned.
        EXPECT_EQ(answeredWhileOpen, 1);
    }
}

TEST_F(SkinWindowTest, MessageBoxKeepsTheWindowQueueServed) {
    // A message posted to a platform window while the box waits is handled
    // before the box is answered, and may itself answer it.
    ClickRecorder other;
    const WindowHandle target = other.window.handle();
    // The post fires inside the modal loop. The check at 50 ms shows it was handled while the box
    // was still open, before Escape answers IDCANCEL.
    QTimer::singleShot(
        0, [target] { PostMessage(target, WM_SKIN_CLICK, 0, reinterpret_cast<LParam>("posted")); });
    QTimer::singleShot(50, [&] {
        EXPECT_EQ(other.clicks, std::vector<std::string>{"posted"});
        QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
    });
    EXPECT_EQ(SkinMessageBox(nullptr, kSkinFolder + "/message.cnt", "x", MB_OKCANCEL), IDCANCEL);
}

}  // namespace
}  // namespace zo
