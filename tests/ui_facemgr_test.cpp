// The face manager and the avatar picker as the application opens them
// (through its view), on a real X server. While a window waits modally on the
// test's thread, a second thread plays the user with XTest input (xdotool):
// it clicks faces and buttons, types and answers the message boxes.

#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/PackageJobs.h"
#include "app/PackageTestSupport.h"
#include "app/settings/PreferenceStore.h"
#include "app/view/OpenFileMessage.h"
#include "components/skin/QueueEventLoop.h"
#include "components/skin/SkinContent.h"
#include "components/skin/SkinTestApp.h"
#include "components/skin/SkinWindow.h"
#include "platform/window/Window.h"
#include "testsupport/TempFolder.h"
#include "testsupport/display/XvfbDisplay.h"
#include "ui/AvatarImport.h"
#include "ui/QtView.h"

namespace zo {
namespace {

namespace fs = std::filesystem;

const std::string kProgramFolder = ZO_BUILD_DIR "/bin/";
const std::string kSkinFolder = kProgramFolder + "content/";

XvfbDisplay& Display() {
    static XvfbDisplay display;
    return display;
}

struct WithDisplay {
    WithDisplay() { Display(); }
};

// The controller's side of the view: the tool-button commands and the faces
// the view asks it to open.
struct Controller {
    std::vector<WParam> commands;
    std::vector<std::string> opened;
    Window window{{"FaceToolsController", "controller"},
                  [this](WindowHandle h, std::uint32_t m, WParam w, LParam l) -> LResult {
                      if (m == WM_COMMAND) {
                          commands.push_back(w);
                          return 0;
                      }
                      std::string path;
                      if (m == kOpenFileMessage && OpenFileMessagePath(w, path)) {
                          opened.push_back(path);
                          return 1;
                      }
                      return DefWindowProc(h, m, w, l);
                  }};
};

// A child's rectangle in a layout section of the face manager's skin.
SkinRect Place(const std::string& section, const std::string& child) {
    SkinContent content = SkinContent::Parse(*ReadSkinFile(kSkinFolder + "facemgr.cnt"));
    content.ApplyLayout(*ReadSkinFile(kSkinFolder + "facemgr.ini"), section);
    const SkinChildContent* found = content.Find(child);
    return found != nullptr && found->rect ? *found->rect : SkinRect{};
}

// What the user does, step by step; each step is an xdotool command line, run
// on the user's thread.
class User {
public:
    // Waits for the window `name` and remembers where it is.
    bool Sees(const std::string& name) {
        const bool found = Display().FindWindow(name, window_);
        EXPECT_TRUE(found) << name << " is not on the screen";
        return found;
    }
    bool SeesNoMore(const std::string& name) {
        const bool gone = Display().WaitUntilGone(name);
        EXPECT_TRUE(gone) << name << " stays on the screen";
        return gone;
    }
    // Clicks the point (x, y) of the window seen last.
    void ClickAt(int x, int y) {
        EXPECT_EQ(Display().Xdotool({"mousemove", "--sync", std::to_string(window_.x + x),
                                     std::to_string(window_.y + y), "click", "1"}),
                  0);
    }
    void Click(const std::string& section, const std::string& child) {
        const SkinRect rect = Place(section, child);
        ASSERT_FALSE(rect.IsEmpty()) << child;
        ClickAt(rect.x + rect.width / 2, rect.y + rect.height / 2);
    }
    // Clicks the first face of the list (the top left thumbnail).
    void ClickFirstFace(const std::string& section) {
        const SkinRect list = Place(section, "^list");
        ClickAt(list.x + 40, list.y + 36);
    }
    void Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> arguments = {"windowfocus", "--sync", window_.id, "key"};
        arguments.insert(arguments.end(), keys.begin(), keys.end());
        EXPECT_EQ(Display().Xdotool(arguments), 0);
    }
    void Type(const std::string& text) {
        EXPECT_EQ(Display().Xdotool({"type", "--delay", "20", text}), 0);
    }

private:
    XvfbDisplay::ScreenWindow window_;
};

// Plays the user on a thread of its own while the test's thread runs a
// modal window; the thread is joined when the object goes.
class Playing {
public:
    explicit Playing(std::function<void(User&)> steps)
        : thread_([steps = std::move(steps)] {
              User user;
              steps(user);
          }) {}
    ~Playing() { thread_.join(); }
    Playing(const Playing&) = delete;
    Playing& operator=(const Playing&) = delete;

private:
    std::thread thread_;
};

PackageInfo InfoOf(const std::string& path) {
    PackageInfo info;
    static_cast<void>(ReadPackageInfo(path, &info));
    return info;
}

class FaceToolsTest : public ::testing::Test, public WithDisplay, public WithTestApplication {
protected:
    void SetUp() override {
        ASSERT_TRUE(Display().IsRunning()) << Display().Failure();
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(view_.CreateMainWindow(controller_.window.handle(), kSkinFolder));
        for (const auto& folder : {templates_, custom_, faces_}) {
            fs::create_directories(folder);
        }
    }
    // A dialog that the user never ends would hold the test forever.
    void Watchdog(ModalDialog dialog) {
        QTimer::singleShot(60000, view_.mainWindow(), [this, dialog] {
            if (view_.DialogOpen(dialog)) {
                ADD_FAILURE() << "the user did not end the dialog";
                view_.EndDialog(dialog, IDCANCEL);
            }
        });
    }
    int Pick() {
        Watchdog(ModalDialog::AvatarPicker);
        return view_.RunAvatarPicker({templates_.string(), custom_.string()}, faces_.string());
    }
    bool OnlyFacesUnderTheirIdentities() {
        for (const auto& name : testing::FileNamesIn(faces_)) {
            if (name != InfoOf((faces_ / name).string()).guid + ".vxm") {
                ADD_FAILURE() << name << " is not named for its identity";
                return false;
            }
        }
        return true;
    }

    QueueEventLoop joined_;
    Controller controller_;
    QtView view_;
    testing::ScratchFolder scratch_;
    fs::path templates_ = scratch_ / "Template Data";
    fs::path custom_ = scratch_ / "Custom Data";
    fs::path faces_ = scratch_ / "MyAvatar";
};

TEST_F(FaceToolsTest, ThePickerTurnsAnExportedFaceIntoANewUserFaceEachTime) {
    fs::copy_file(kProgramFolder + "vxm/Hana.vxm", templates_ / "Hana.vxm");
    testing::ExportedFace(480, 360, scratch_.root()).Save(custom_ / "Grandpa Joe.vxm");

    std::vector<std::string> added;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        controller_.commands.clear();
        controller_.opened.clear();
        int result = 0;
        {
            // The user's own designs show first: the export is the first face.
            Playing user([](User& u) {
                if (u.Sees("New face")) {
                    u.ClickFirstFace("picker");
                    u.Click("picker", "ok");
                }
            });
            result = Pick();
        }
        EXPECT_EQ(result, IDOK);
        ASSERT_EQ(controller_.opened.size(), 1u) << "the new face is opened";
        const std::string face = controller_.opened.front();
        EXPECT_EQ(fs::path(face).parent_path(), faces_);
        const PackageInfo info = InfoOf(face);
        EXPECT_EQ(fs::path(face).filename().string(), info.guid + ".vxm");
        EXPECT_TRUE(info.exported) << "converted into the application's form";
        EXPECT_EQ(info.description, "Grandpa Joe");
        EXPECT_EQ(controller_.commands, std::vector<WParam>{ToolButtonCommand(ToolButton::MyFaces)})
            << "the face list switches to the user's faces";
        added.push_back(face);
    }
    EXPECT_NE(added[0], added[1]) << "each pick is a face of its own";
    EXPECT_EQ(testing::FileNamesIn(faces_).size(), 2u);
    EXPECT_TRUE(OnlyFacesUnderTheirIdentities());
    EXPECT_EQ(testing::FileNamesIn(custom_), std::vector<std::string>{"Grandpa Joe.vxm"});

    // A face that has an identity already is copied under it, by Enter on
    // the list of templates.
    controller_.opened.clear();
    {
        Playing user([](User& u) {
            if (u.Sees("New face")) {
                u.Click("picker", "@1template");
                u.Keys({"Return"});
            }
        });
        EXPECT_EQ(Pick(), IDOK);
    }
    ASSERT_EQ(controller_.opened.size(), 1u);
    EXPECT_EQ(fs::path(controller_.opened.front()).filename().string(),
              InfoOf((templates_ / "Hana.vxm").string()).guid + ".vxm");
    EXPECT_EQ(testing::FileNamesIn(faces_).size(), 3u);
}

TEST_F(FaceToolsTest, CancelChangesNothingAndAFailedConversionLeavesNothingBehind) {
    testing::ExportedFace(320, 240, scratch_.root()).Save(custom_ / "Mine.vxm");
    {
        Playing user([](User& u) {
            if (u.Sees("New face")) {
                u.ClickFirstFace("picker");
                u.Keys({"Escape"});
            }
        });
        EXPECT_EQ(Pick(), IDCANCEL);
    }
    {
        Playing user([](User& u) {
            if (u.Sees("New face")) {
                u.Click("picker", "cancel");
            }
        });
        EXPECT_EQ(Pick(), IDCANCEL);
    }
    EXPECT_TRUE(controller_.commands.empty());
    EXPECT_TRUE(controller_.opened.empty());
    EXPECT_TRUE(testing::FileNamesIn(faces_).empty());

    // A file that only looks like a face: the conversion fails, message box
    // 109 says so, and no half-made face is left.
    fs::remove(custom_ / "Mine.vxm");
    testing::WriteFile(templates_ / "Broken.vxm",
                       testing::PackageBuilder("cm0").Text("usr", "x").bytes());
    {
        Playing user([](User& u) {
            if (u.Sees("New face")) {
                u.ClickFirstFace("picker");
                u.Click("picker", "ok");
            }
            if (u.Sees("VX4Skype")) {  // the message box
                u.Keys({"Return"});
            }
        });
        EXPECT_EQ(Pick(), IDCANCEL);
    }
    EXPECT_EQ(controller_.opened, std::vector<std::string>{});
    EXPECT_EQ(testing::FileNamesIn(faces_), std::vector<std::string>{})
        << "no scratch file and no face under an identity";
}

TEST_F(FaceToolsTest, TheFaceManagerRenamesAndDeletesAndReportsTheChange) {
    PreferenceStore preferences;
    preferences.SetPath((scratch_ / "pref.ini").string());
    preferences.SetWritingEnabled(true);
    for (const char* shipped : {"Mira.vxm", "Kofi.vxm"}) {
        ASSERT_TRUE(ImportAvatar(kProgramFolder + "vxm/" + shipped, faces_.string()).ok);
    }
    // The list is sorted by file name: the first face is renamed, the
    // second deleted.
    const auto before = testing::FileNamesIn(faces_);
    ASSERT_EQ(before.size(), 2u);
    const std::string first = (faces_ / before[0]).string();
    const std::string second = (faces_ / before[1]).string();
    auto manage = [&](std::function<void(User&)> steps, bool& changed) {
        Playing user(std::move(steps));
        Watchdog(ModalDialog::FaceManager);
        return view_.RunFaceManager(faces_.string(), "*.vxm", preferences, changed);
    };

    bool changed = true;
    EXPECT_EQ(manage(
                  [](User& u) {
                      if (u.Sees("My faces")) {
                          u.Keys({"Escape"});
                      }
                  },
                  changed),
              IDOK);
    EXPECT_FALSE(changed) << "looking is no change";

    EXPECT_EQ(manage(
                  [](User& u) {
                      if (!u.Sees("My faces")) {
                          return;
                      }
                      u.ClickFirstFace("manager");
                      u.Keys({"F2"});
                      u.Type("Grandma Mira");
                      u.Keys({"Return", "Right"});
                      u.Click("manager", "delete");
                      if (u.Sees("VX4Skype")) {  // "Delete the face ...?"
                          u.Keys({"y"});
                          u.SeesNoMore("VX4Skype");
                      }
                      u.Sees("My faces");
                      u.Click("manager", "close");
                  },
                  changed),
              IDOK);
    EXPECT_TRUE(changed);
    EXPECT_EQ(testing::FileNamesIn(faces_), std::vector<std::string>{before[0]})
        << "the renamed face keeps its file name; the deleted one is gone";
    EXPECT_EQ(InfoOf(first).description, "Grandma Mira");
    EXPECT_FALSE(fs::exists(second));
}

}  // namespace
}  // namespace zo
