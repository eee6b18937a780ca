/*
 * Tests FaceManagerWindow and ImportAvatarServing against the shipped skin and faces in the build
 * folder, each test in a fresh scratch folder holding a user faces folder. The manager tests type
 * into the name field and report the skin's button clicks, checking each face file's stored
 * description; the import tests check the added file, the remembered folder and the message box on
 * failure; the picker test runs the window modally, leaves it by each way and checks the result
 * and the chosen file.
 */
#include "ui/FaceManagerWindow.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/PackageJobs.h"
#include "app/PackageTestSupport.h"
#include "app/settings/PreferenceStore.h"
#include "app/view/AppView.h"
#include "components/browser/CZoFMWnd.h"
#include "components/skin/QueueEventLoop.h"
#include "components/skin/SkinTestApp.h"
#include "components/skin/SkinWindow.h"
#include "testsupport/TempFolder.h"
#include "ui/AvatarImport.h"

namespace zo {
namespace {

namespace fs = std::filesystem;

// The built program's folder, with shipped faces under "vxm/" and the skin under "content/".
const std::string kProgramFolder = ZO_BUILD_DIR "/bin/";
const std::string kSkinFolder = kProgramFolder + "content/";

// Reads a face file's description; the read's result is ignored, so the assertions compare
// whatever it leaves.
std::string Description(const std::string& path) {
    PackageInfo info;
    static_cast<void>(ReadPackageInfo(path, &info));
    return info.description;
}

class FaceManagerWindowTest : public ::testing::Test, public WithTestApplication {
protected:
    // The faces folder must exist before imports write into it.
    FaceManagerWindowTest() { fs::create_directories(faces_); }

    // A shipped face brought into the user's faces, as the picker does.
    std::string AddShippedFace(const std::string& name) {
        // Imports through the same routine the manager uses and returns the face's path in the
        // faces folder.
        const auto added = ImportAvatar(kProgramFolder + "vxm/" + name, faces_.string());
        EXPECT_TRUE(added.ok) << added.failure;
        return added.facePath;
    }
    // Waits up to ten seconds for the list to finish loading thumbnails, since the labels arrive
    // with them.
    static bool Settled(FaceManagerWindow& window) {
        return QTest::qWaitFor([&] { return window.list()->PendingThumbnails() == 0; }, 10000);
    }

    QueueEventLoop joined_;
    testing::ScratchFolder scratch_;
    // Built from scratch_, which is declared before it and so is ready first.
    fs::path faces_ = scratch_ / "MyAvatar";
};

TEST_F(FaceManagerWindowTest, RenamingStoresTheNameInTheFaceAndKeepsItsIdentityFileName) {
    const std::string mira = AddShippedFace("Mira.vxm");
    const std::string kofi = AddShippedFace("Kofi.vxm");
    // The file names are taken before renaming, to prove afterwards that no file is renamed.
    const auto before = testing::FileNamesIn(faces_);
    FaceManagerWindow manager(kSkinFolder, nullptr, FaceManagerWindow::Mode::Manager,
                              {faces_.string()}, "*.vxm");
    ASSERT_NE(manager.nameEdit(), nullptr);
    ASSERT_TRUE(Settled(manager));
    EXPECT_EQ(manager.list()->Label(mira), "Mira") << "faces show their names, not identities";

    ASSERT_TRUE(manager.list()->SetCurrentPath(mira));
    EXPECT_EQ(manager.nameEdit()->text(), "Mira");
    manager.nameEdit()->selectAll();
    // The padding and the double space show the name is simplified before it is stored.
    QTest::keyClicks(manager.nameEdit(), "  Aunt   Mira ");
    QTest::keyClick(manager.nameEdit(), Qt::Key_Return);
    EXPECT_EQ(Description(mira), "Aunt Mira");
    EXPECT_EQ(Description(kofi), "Kofi");
    EXPECT_EQ(testing::FileNamesIn(faces_), before) << "the file keeps its identity's name";
    EXPECT_TRUE(manager.changed());
    // The list label changes through a refresh, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return manager.list()->Label(mira) == "Aunt Mira"; }, 5000));
    EXPECT_EQ(manager.list()->CurrentPath(), mira);

    // The "rename" button stores a typed name too (the field has lost the
    // focus to the button by then).
    manager.nameEdit()->selectAll();
    QTest::keyClicks(manager.nameEdit(), "Auntie");
    // Focus moves to the list first, as a real click on the button would take it from the field.
    manager.list()->setFocus();
    manager.window()->ReportClick("rename");
    EXPECT_EQ(Description(mira), "Auntie");
    manager.nameEdit()->selectAll();
    QTest::keyClicks(manager.nameEdit(), "Aunt Mira");
    // Puts the name back for the cases below, which expect "Aunt Mira".
    QTest::keyClick(manager.nameEdit(), Qt::Key_Return);

    // An empty name, or Escape while typing, keeps the stored one.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape);
        manager.nameEdit()->setFocus();
        manager.nameEdit()->selectAll();
        // Spaces alone simplify to an empty name, which Rename refuses; Escape undoes the typing
        // in the field.
        QTest::keyClicks(manager.nameEdit(), escape ? "Somebody" : "   ");
        QTest::keyClick(manager.nameEdit(), escape ? Qt::Key_Escape : Qt::Key_Return);
        EXPECT_EQ(manager.nameEdit()->text(), "Aunt Mira");
        EXPECT_EQ(Description(mira), "Aunt Mira");
    }

    // A name typed and then left, for another face or by closing, is kept.
    manager.nameEdit()->selectAll();
    QTest::keyClicks(manager.nameEdit(), "Mira Jones");
    // Choosing another face stores Mira's typed name while Kofi stays chosen.
    ASSERT_TRUE(manager.list()->SetCurrentPath(kofi));
    EXPECT_EQ(Description(mira), "Mira Jones");
    EXPECT_EQ(manager.list()->CurrentPath(), kofi) << "the face chosen stays chosen";
    EXPECT_EQ(manager.nameEdit()->text(), "Kofi");
    manager.nameEdit()->selectAll();
    QTest::keyClicks(manager.nameEdit(), "Kofi K");
    // Exit stores the typed name before the window ends.
    manager.window()->ReportClick("exit");
    EXPECT_EQ(Description(kofi), "Kofi K");
    EXPECT_EQ(Description(mira), "Mira Jones");
}

TEST_F(FaceManagerWindowTest, ImportBringsAFaceInAndAFailureLeavesNothing) {
    PreferenceStore preferences;
    preferences.SetPath((scratch_ / "pref.ini").string());
    preferences.SetWritingEnabled(true);
    const auto exported = scratch_ / "exports" / "Grandpa Joe.vxm";
    fs::create_directories(exported.parent_path());
    testing::ExportedFace(320, 240, scratch_.root()).Save(exported);
    const auto broken = scratch_ / "broken" / "broken.vxm";
    fs::create_directories(broken.parent_path());
    // 64 repeated bytes, which make no face package, so the import must fail.
    testing::WriteFile(broken, testing::Bytes(64, 0x41));

    FaceManagerWindow manager(kSkinFolder, nullptr, FaceManagerWindow::Mode::Manager,
                              {faces_.string()}, "*.vxm", &preferences);
    // The failure's message box, answered as the user would once it shows.
    int boxes = 0;
    // Polls every 20 ms for the modal box the failure shows, presses Escape once and stops, so
    // Import can return.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ++boxes;
            answer.stop();
            QTest::keyClick(box, Qt::Key_Escape);
        }
    });
    answer.start(20);
    EXPECT_FALSE(manager.Import(broken.string()));
    // Exactly one box: the failure is reported once.
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(testing::FileNamesIn(faces_).empty()) << "nothing half-made is left";
    EXPECT_FALSE(manager.changed());

    // The same manager after the failure: a good file still imports.
    ASSERT_TRUE(manager.Import(exported.string()));
    const auto files = testing::FileNamesIn(faces_);
    ASSERT_EQ(files.size(), 1u);
    const std::string added = (faces_ / files.front()).string();
    PackageInfo info;
    ASSERT_TRUE(ReadPackageInfo(added, &info));
    // The file is named by the face's identity, and the description comes from the exported file's
    // name.
    EXPECT_EQ(files.front(), info.guid + ".vxm");
    EXPECT_EQ(info.description, "Grandpa Joe");
    EXPECT_TRUE(manager.changed());
    EXPECT_EQ(manager.list()->CurrentPath(), added) << "the new face is the chosen one";
    // The import folder is remembered for the next dialog.
    EXPECT_EQ(preferences.ReadText(kPrefImportDir, ""), exported.parent_path().string());
}

TEST_F(FaceManagerWindowTest, AnImportServesTheThreadAndTakesNoInputMeanwhile) {
    const auto exported = scratch_ / "Grandpa Joe.vxm";
    testing::ExportedFace(640, 480, scratch_.root()).Save(exported);
    QWidget busy;
    bool servedWhileBusy = false;
    // A zero timer fires only when events are served, which here happens during the import's local
    // loop, while busy is still disabled.
    QTimer::singleShot(0, [&] { servedWhileBusy = !busy.isEnabled(); });
    const auto imported = ImportAvatarServing(exported.string(), faces_.string(), &busy);
    EXPECT_TRUE(imported.ok) << imported.failure;
    EXPECT_TRUE(servedWhileBusy) << "the thread's events ran while the face was converted";
    // Enabled again afterwards, because it was enabled before.
    EXPECT_TRUE(busy.isEnabled());
    EXPECT_EQ(testing::FileNamesIn(faces_),
              std::vector<std::string>{fs::path(imported.facePath).filename()});
}

TEST_F(FaceManagerWindowTest, PickerEndsWithTheChosenFaceOnlyThroughItsOkWays) {
    const auto templates = scratch_ / "Template Data";
    const auto custom = scratch_ / "Custom Data";
    fs::create_directories(templates);
    fs::create_directories(custom);
    fs::copy_file(kProgramFolder + "vxm/Hana.vxm", templates / "Hana.vxm");
    fs::copy_file(kProgramFolder + "vxm/Leo.vxm", templates / "Leo.vxm");
    testing::ExportedFace(320, 240, scratch_.root()).Save(custom / "Mine.vxm");
    const std::vector<std::string> folders = {templates.string(), custom.string()};

    using Way = std::function<void(FaceManagerWindow&)>;
    // Waits for the row to be laid out before clicking its centre.
    auto clickItem = [](FaceManagerWindow& w, int row, bool twice) {
        QWidget* viewport = w.list()->viewport();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !w.list()->visualItemRect(w.list()->item(row)).isEmpty(); }, 5000));
        const QPoint at = w.list()->visualItemRect(w.list()->item(row)).center();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        if (twice) {
            // The second press of a double-click, as the window system sends it.
            QTest::mousePress(viewport, Qt::LeftButton, {}, at);
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        }
    };
    struct Case {
        const char* how;
        Way leave;
        int result;
        std::string chosen;
    };
    // Each case starts on the custom folder, whose only face Run selects first, so "ok" and Enter
    // pick Mine.vxm.
    const Case cases[] = {
        {"ok", [](FaceManagerWindow& w) { w.window()->ReportClick("ok"); }, IDOK,
         (custom / "Mine.vxm").string()},
        {"Enter on the list",
         [](FaceManagerWindow& w) { QTest::keyClick(w.list(), Qt::Key_Return); }, IDOK,
         (custom / "Mine.vxm").string()},
        {"templates, then a double-click on the second",
         [&](FaceManagerWindow& w) {
             w.window()->ReportClick("@1template");
             // Row 1 of the list sorted by name is Leo.vxm.
             clickItem(w, 1, true);
         },
         IDOK, (templates / "Leo.vxm").string()},
        {"a click, then cancel",
         [&](FaceManagerWindow& w) {
             w.window()->ReportClick("@1template");
             // A click only chooses; cancel then ends with no chosen file.
             clickItem(w, 0, false);
             w.window()->ReportClick("cancel");
         },
         IDCANCEL, ""},
        {"Escape", [](FaceManagerWindow& w) { QTest::keyClick(w.window(), Qt::Key_Escape); },
         IDCANCEL, ""},
        {"close box", [](FaceManagerWindow& w) { w.window()->close(); }, IDCANCEL, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        FaceManagerWindow picker(kSkinFolder, nullptr, FaceManagerWindow::Mode::Picker, folders,
                                 "*.vxm");
        ASSERT_NE(picker.window(), nullptr);
        // The user's own designs come first when there are any.
        EXPECT_EQ(picker.window()->IsSelected("@1custom"), true);
        EXPECT_EQ(picker.window()->IsSelected("@1template"), false);
        // Queued so the way is taken inside Run's modal loop, once the window shows.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(picker.window()));
            c.leave(picker);
        });
        QTimer::singleShot(10000, [&] { picker.End(-1); });  // a way that did not end it
        EXPECT_EQ(picker.Run(), c.result);
        EXPECT_EQ(picker.chosen(), c.chosen);
        // Each way hides the window as it ends the run.
        EXPECT_FALSE(picker.window()->isVisible());
    }
    // Picking from either folder leaves both unchanged.
    EXPECT_EQ(testing::FileNamesIn(templates), (std::vector<std::string>{"Hana.vxm", "Leo.vxm"}));
    EXPECT_EQ(testing::FileNamesIn(custom), std::vector<std::string>{"Mine.vxm"})
        << "picking changes nothing";
}

}  // namespace
}  // namespace zo
