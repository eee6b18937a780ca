// The skinned windows on a real X server (Xvfb), driven with XTest input
// through xdotool as a user would drive them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "components/browser/CZoFMWnd.h"
#include "components/skin/QueueEventLoop.h"
#include "components/skin/SkinMessageBox.h"
#include "components/skin/SkinTestApp.h"
#include "components/skin/SkinWindow.h"
#include "platform/window/Window.h"
#include "testsupport/display/XvfbDisplay.h"
#include "ui/PackageThumbnailLoader.h"
#include "ui/PreviewWindow.h"

namespace zo {
namespace {

const std::string kProgramFolder = ZO_BUILD_DIR "/bin/";
const std::string kSkinFolder = kProgramFolder + "content/";
// Message number the test hands to PreviewWindow::Open as its close notice; the recorder counts
// each arrival in previewClosed, apart from skin clicks and chosen files.
constexpr std::uint32_t kPreviewClosed = 1130;

// One X server per test process, made before the application connects.
XvfbDisplay& Display() {
    // A function-local static is built on the first call and lives until the process exits, so
    // every test in the process shares this one X server.
    static XvfbDisplay display;
    return display;
}

// Listed as a base before WithTestApplication, so its constructor runs first (bases are built in
// declaration order) and the X server exists before the application connects.
struct WithDisplay {
    WithDisplay() { Display(); }
};

// A platform window that keeps what reaches it: skin clicks by name and
// chosen files by path.
struct Recorder {
    std::vector<std::string> clicks;
    std::vector<std::string> opened;
    int previewClosed = 0;
    // Declared after the three fields it writes to, so they are already built when the window and
    // its callback exist. Messages it handles return 1; all others go to DefWindowProc.
    Window window{{"Recorder", "recorder"},
                  [this](WindowHandle h, std::uint32_t m, WParam w, LParam l) -> LResult {
                      if (m == WM_SKIN_CLICK) {
                          clicks.emplace_back(SkinClickName(l));
                          return 1;
                      }
                      if (m == kPreviewClosed) {
                          ++previewClosed;
                          return 1;
                      }
                      if (m == CZoFMWnd::kChooseMessage) {
                          // For the chooser's message the wParam carries a C string; it is copied
                          // into a std::string while the message is being handled.
                          opened.emplace_back(reinterpret_cast<const char*>(w));
                          return 1;
                      }
                      return DefWindowProc(h, m, w, l);
                  }};
};

class UiDisplayTest : public ::testing::Test, public WithDisplay, public WithTestApplication {
protected:
    void SetUp() override {
        // Stops the test early with the reason if Xvfb did not start. The next check makes sure Qt
        // runs on xcb, so its windows are real X windows that xdotool can reach.
        ASSERT_TRUE(Display().IsRunning()) << Display().Failure();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    }

    // Moves the real pointer onto the widget's point and clicks there.
    void ClickAt(QWidget* widget, QPoint point) {
        ASSERT_NE(widget, nullptr);
        const QPoint global = widget->mapToGlobal(point);
        // --sync makes xdotool wait until the pointer has arrived at the global point before it
        // clicks. A nonzero exit status fails the test.
        ASSERT_EQ(Display().Xdotool({"mousemove", "--sync", std::to_string(global.x()),
                                     std::to_string(global.y()), "click", "1"}),
                  0);
    }
    void Click(QWidget* widget) { ClickAt(widget, widget->rect().center()); }
    void Key(QWidget* window, const std::string& key) {
        // windowfocus --sync gives the window keyboard focus first, so the key goes to it and not
        // to whatever had focus before.
        ASSERT_EQ(Display().Xdotool(
                      {"windowfocus", "--sync", std::to_string(window->winId()), "key", key}),
                  0);
    }
    std::unique_ptr<SkinWindow> Show(const std::string& content, const std::string& layout,
                                     const std::string& section, QPoint at) {
        // The recorder's window is passed as the owner, so the skin's click messages reach the
        // recorder. EXPECT is used instead of ASSERT because gtest's ASSERT cannot return a value;
        // callers check for null themselves.
        auto window = SkinWindow::Create(kSkinFolder + content, kSkinFolder + layout, section,
                                         recorder_.window.handle());
        EXPECT_NE(window, nullptr);
        if (window) {
            window->move(at);
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
        return window;
    }
    bool WaitForClicks(std::size_t count) {
        // Uses >= so that an extra click does not stall the wait. The exact list is compared
        // separately.
        return QTest::qWaitFor([&] { return recorder_.clicks.size() >= count; }, 5000);
    }

    QueueEventLoop joined_;
    Recorder recorder_;
};

TEST_F(UiDisplayTest, EveryButtonOfTheMainWindowReportsItsClickAndKey) {
    auto window = Show("main.cnt", "main.ini", "main", QPoint(40, 40));
    ASSERT_NE(window, nullptr);
    std::vector<std::string> expected;
    // Each clickable child is clicked and its click awaited before the next, so the order of
    // recorder_.clicks matches expected.
    for (const auto& child : window->content().children) {
        if (child.kind == SkinChildKind::Text || child.kind == SkinChildKind::Area) {
            continue;
        }
        SCOPED_TRACE(child.name);
        Click(window->Child(child.name));
        expected.push_back(child.name);
        ASSERT_TRUE(WaitForClicks(expected.size()));
    }
    // Areas and texts do not click.
    Click(window->Child("^player"));
    Click(window->Child("#status"));
    // Keys reach the buttons through the real keyboard too; a disabled
    // button answers neither.
    Key(window.get(), "l");
    expected.push_back("lip");
    ASSERT_TRUE(WaitForClicks(expected.size()));
    // With eye disabled, the "e" key must add no click. F1 is then expected to report help.
    window->SetEnabled("eye", false);
    Key(window.get(), "e");
    Key(window.get(), "F1");
    expected.push_back("help");
    ASSERT_TRUE(WaitForClicks(expected.size()));
    // Lets a late or stray click arrive before the lists are compared.
    QTest::qWait(50);
    EXPECT_EQ(recorder_.clicks, expected);

    const auto shots = std::filesystem::path(ZO_BUILD_DIR) / "run" / "display-tests";
    std::filesystem::create_directories(shots);
    // Selection states are set before the screenshot so that the picture shows them.
    window->SetSelected("lip", true);
    window->SetSelected("@1avatar", true);
    QTest::qWait(50);
    EXPECT_TRUE(Display().Screenshot((shots / "main-window.png").string()));
}

TEST_F(UiDisplayTest, PreviewClosesByEscapeAsByItsButtonAndDragsByItsTitle) {
    auto window = Show("preview.cnt", "preview.ini", "edit", QPoint(200, 150));
    ASSERT_NE(window, nullptr);
    // Escape is reported under the name "close", the same as a click on the button.
    Key(window.get(), "Escape");
    ASSERT_TRUE(WaitForClicks(1));
    Click(window->Child("close"));
    ASSERT_TRUE(WaitForClicks(2));
    EXPECT_EQ(recorder_.clicks, (std::vector<std::string>{"close", "close"}));

    const QPoint before = window->pos();
    QWidget* title = window->Child("#title");
    const QPoint grip = title->mapToGlobal(QPoint(30, 20));
    // A single xdotool call presses at 30,20 inside the title, moves by 60,45 and releases. The
    // window must end exactly 60,45 from where it was, and the drag adds no click.
    ASSERT_EQ(Display().Xdotool({"mousemove", "--sync", std::to_string(grip.x()),
                                 std::to_string(grip.y()), "mousedown", "1", "mousemove", "--sync",
                                 std::to_string(grip.x() + 60), std::to_string(grip.y() + 45),
                                 "mouseup", "1"}),
              0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->pos() == before + QPoint(60, 45); }, 5000))
        << "at " << window->pos().x() << "," << window->pos().y();
    EXPECT_EQ(recorder_.clicks.size(), 2u) << "dragging is no click";
}

TEST_F(UiDisplayTest, MessageBoxAnswersKeysAndClicks) {
    struct Case {
        const char* how;
        unsigned style;
        std::function<void(QWidget*)> act;
        int answer;
    };
    const Case cases[] = {
        {"key y", skinbox::MB_YESNO, [this](QWidget* box) { Key(box, "y"); }, skinbox::IDYES},
        {"click on no", skinbox::MB_YESNO,
         [this](QWidget* box) { Click(box->findChild<QWidget*>("no")); }, skinbox::IDNO},
        {"Escape", skinbox::MB_OKCANCEL, [this](QWidget* box) { Key(box, "Escape"); },
         skinbox::IDCANCEL},
        {"Return", skinbox::MB_OKCANCEL, [this](QWidget* box) { Key(box, "Return"); },
         skinbox::IDOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // SkinMessageBox blocks in its own modal loop. The zero-delay timer fires inside that
        // loop, finds the active modal box and plays the case. An ASSERT failing in the lambda
        // only leaves the lambda.
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            c.act(box);
        });
        EXPECT_EQ(SkinMessageBox(nullptr, kSkinFolder + "message.cnt",
                                 "Do you want to load this face now?", c.style),
                  c.answer);
    }
}

TEST_F(UiDisplayTest, ChoosingAFaceThumbnailReportsItsPath) {
    CZoFMWnd list;
    CZoFMInfo info;
    // Three size pairs each for icons and spacing; the list's layout, and so the clicked point,
    // depends on them.
    info.iconSizes = {QSize(10, 10), QSize(24, 24), QSize(24, 24)};
    info.iconSpacing = {QSize(10, 10), QSize(0, 1), QSize(0, 1)};
    info.dataLoader = std::make_shared<PackageThumbnailLoader>();
    list.SetInfo(info);
    list.SetMessageWindow(recorder_.window.handle());
    list.SetFilter("*.vxm");
    list.SetFolder(kProgramFolder + "vxm");
    list.Sort(CZoFMInfo::kSortByName, 0);
    list.setGeometry(300, 300, 232, 202);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Waits up to 10 s for every thumbnail to load, so that HasThumbnail and the item geometry are
    // final.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.PendingThumbnails() == 0; }, 10000));
    const auto paths = list.Paths();
    ASSERT_GE(paths.size(), 2u);
    EXPECT_TRUE(list.HasThumbnail(paths[1]));
    // Clicks the centre of the second item in viewport coordinates. The expectation relies on
    // Paths() following the list's item order.
    ClickAt(list.viewport(), list.visualItemRect(list.item(1)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder_.opened.empty(); }, 5000));
    EXPECT_EQ(recorder_.opened, std::vector<std::string>{paths[1]});
}

TEST_F(UiDisplayTest, PreviewClosedByEscapeOrCloseSavesItsPlaceAndReopensThere) {
    std::optional<QPoint> saved;
    // The placement reads and writes the local optional. It starts empty, so the first preview has
    // no saved place.
    PreviewPlacement placement{[&] { return saved; }, [&](QPoint at) { saved = at; }};
    int frames = 0;
    // Counts every frame asked for, so the test can tell that the picture runs and that it stops.
    auto source = [&frames](QImage& picture) {
        ++frames;
        picture = QImage(320, 240, QImage::Format_RGB32);
        picture.fill(QColor(0x40, 0x90, 0xA0));
        return true;
    };
    struct Case {
        const char* how;
        std::function<void(PreviewWindow&)> close;
    };
    const Case cases[] = {
        {"Escape", [this](PreviewWindow& p) { Key(&p.window(), "Escape"); }},
        {"close", [this](PreviewWindow& p) { Click(p.window().Child("close")); }},
    };
    int closedBefore = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        auto preview = PreviewWindow::Open(kSkinFolder, nullptr, recorder_.window.handle(),
                                           kPreviewClosed, placement, source);
        ASSERT_NE(preview, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview->window()));
        // From the second case on, the preview must open where the previous one was closed.
        if (closedBefore > 0) {
            EXPECT_EQ(preview->window().pos(), *saved) << "opens where the last one closed";
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return frames > 2; }, 5000)) << "the picture runs";
        // Dragged by its title to a new place before it is closed.
        const QPoint grip = preview->window().Child("#title")->mapToGlobal(QPoint(20, 20));
        // The target is computed before the drag, which moves the grip by 37,29. The window must
        // land exactly there before it is closed.
        const QPoint moved = preview->window().pos() + QPoint(37, 29);
        ASSERT_EQ(Display().Xdotool({"mousemove", "--sync", std::to_string(grip.x()),
                                     std::to_string(grip.y()), "mousedown", "1", "mousemove",
                                     "--sync", std::to_string(grip.x() + 37),
                                     std::to_string(grip.y() + 29), "mouseup", "1"}),
                  0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return preview->window().pos() == moved; }, 5000));
        c.close(*preview);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return recorder_.previewClosed == closedBefore + 1; }, 5000));
        ++closedBefore;
        // Closing hides the window but keeps the object, so it can still be queried.
        EXPECT_TRUE(preview->IsClosed());
        EXPECT_FALSE(preview->window().isVisible());
        ASSERT_TRUE(saved);
        EXPECT_EQ(*saved, moved);
        // No frame may be asked for in the 150 ms after closing.
        const int framesAtClose = frames;
        QTest::qWait(150);
        EXPECT_EQ(frames, framesAtClose) << "the picture stops with the window";
        // Calling Close on a preview that is already closed must not send a second close notice.
        preview->Close();
        QTest::qWait(20);
        EXPECT_EQ(recorder_.previewClosed, closedBefore) << "a second close does nothing";
    }
}

}  // namespace
}  // namespace zo
