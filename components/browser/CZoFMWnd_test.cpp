/*
 * Tests that drive a shown CZoFMWnd over files written into a temporary folder, with FakeLoader
 * standing in for the data loader. FaceList configures the list the way the main window sets up
 * its face list, then waits until it is exposed and every thumbnail has loaded, so each test
 * starts from a settled list. Choices arrive at owner_, whose window procedure appends each
 * reported path to chosen_. The fixture members are built in declaration order, so chosen_ already
 * exists when owner_'s procedure can first run.
 */
#include "components/browser/CZoFMWnd.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "components/skin/QueueEventLoop.h"
#include "components/skin/SkinTestApp.h"
#include "platform/thread/CurrentThread.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessaging.h"

namespace zo {
namespace {

// Files whose bytes begin with "thumb" have a thumbnail of their size; the
// loader notes the thread it runs on.
class FakeLoader : public CZoFMDataLoader {
public:
    QImage LoadItemImage(const std::string& path, QSize iconSize) override {
        // uiThread is taken when the fixture builds the loader, on the test's thread, so the flag
        // stays false as long as every load runs on the list's own thread.
        if (GetCurrentThreadId() == uiThread) {
            calledOnUiThread = true;
        }
        // Kept so a test can check that the requested size is the size shown, in device pixels.
        lastWidth = iconSize.width();
        QFile file(QString::fromStdString(path));
        // Only the first five bytes are compared, so "thumb", "thumb-b" and "thumb:NAME" all give
        // a picture, while other or empty files give a null image and the item keeps its
        // placeholder.
        if (!file.open(QIODevice::ReadOnly) || !file.read(5).startsWith("thumb")) {
            return {};
        }
        // Twice the requested size, so a list that shows it correctly has had to fit the image
        // itself.
        QImage image(iconSize * 2, QImage::Format_RGB32);  // fitted by the list
        image.fill(Qt::darkCyan);
        return image;
    }

    // "thumb:NAME" files are labelled NAME.
    std::string LoadItemLabel(const std::string& path) override {
        QFile file(QString::fromStdString(path));
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // mid(6) drops the six bytes of "thumb:", so "thumb:Uncle Joe" gives "Uncle Joe"; a bare
        // "thumb" gives an empty label and the list falls back to the file name.
        return bytes.startsWith("thumb:") ? bytes.mid(6).toStdString() : std::string();
    }

    ThreadId uiThread = GetCurrentThreadId();
    // Atomic because the loading thread writes these while the test thread reads them.
    std::atomic<bool> calledOnUiThread{false};
    std::atomic<int> lastWidth{0};
};

class CZoFMWndTest : public ::testing::Test, public WithTestApplication {
protected:
    void Write(const QString& name, const QByteArray& bytes) {
        QFile file(folder_.filePath(name));
        // A failed ASSERT here returns from Write only, and the test goes on without the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    std::string Path(const QString& name) const { return folder_.filePath(name).toStdString(); }

    // The list as the main window sets up its face list.
    std::unique_ptr<CZoFMWnd> FaceList(bool growToFill = false) {
        auto list = std::make_unique<CZoFMWnd>();
        CZoFMInfo info;
        // Three sizes; display mode 0 picks the third, 24 x 24, which the first test checks.
        info.iconSizes = {QSize(10, 10), QSize(24, 24), QSize(24, 24)};
        info.iconSpacing = {QSize(10, 10), QSize(0, 1), QSize(0, 1)};
        info.dataLoader = loader_;
        info.growToFill = growToFill;
        list->SetInfo(info);
        list->SetMessageWindow(owner_.handle());
        list->SetLabelDisplayMode(0);
        list->SetFilter("*.vxm");
        list->SetFolder(folder_.path().toStdString());
        list->Sort(CZoFMInfo::kSortByName, 0);
        list->SetMultipleSelection(false);
        // This 232 x 202 area is the one the zoom arithmetic of the grow test is worked out for.
        list->resize(232, 202);
        list->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->PendingThumbnails() == 0; }, 10000));
        return list;
    }

    QueueEventLoop joined_;
    QTemporaryDir folder_;
    std::shared_ptr<FakeLoader> loader_ = std::make_shared<FakeLoader>();
    std::vector<std::string> chosen_;
    Window owner_{{"Owner", "owner"},
                  [this](WindowHandle h, std::uint32_t m, WParam w, LParam l) -> LResult {
                      if (m == CZoFMWnd::kChooseMessage) {
                          // The path text is valid only while the message is handled, so it is
                          // copied into a std::string at once.
                          chosen_.emplace_back(reinterpret_cast<const char*>(w));
                          return 1;
                      }
                      return DefWindowProc(h, m, w, l);
                  }};
};

// Of the files written, only the three ending exactly in ".vxm" are listed: "d.VXM" fails on
// letter case, "e.vxs" and "f.vxm.txt" on the extension, and "g.vxm" is a folder; "c.vxm" is
// listed but has no thumbnail.
TEST_F(CZoFMWndTest, ShowsTheFilesOfTheFilterSortedWithTheirThumbnails) {
    Write("b.vxm", "thumb-b");
    Write("A.vxm", "thumb-a");
    Write("c.vxm", "no picture here");
    Write("d.VXM", "thumb-d");  // letter case counts, as for the file-open handling
    Write("e.vxs", "thumb-e");
    Write("f.vxm.txt", "thumb-f");
    QDir(folder_.path()).mkdir("g.vxm");
    auto list = FaceList();

    EXPECT_EQ(list->Paths(),
              (std::vector<std::string>{Path("A.vxm"), Path("b.vxm"), Path("c.vxm")}));
    EXPECT_TRUE(list->HasThumbnail(Path("A.vxm")));
    EXPECT_TRUE(list->HasThumbnail(Path("b.vxm")));
    EXPECT_FALSE(list->HasThumbnail(Path("c.vxm"))) << "a placeholder stands in";
    EXPECT_EQ(list->iconSize(), QSize(24, 24)) << "display mode 0 takes the third size";
    EXPECT_FALSE(loader_->calledOnUiThread);

    list->Sort(CZoFMInfo::kSortByName, 1);
    EXPECT_EQ(list->Paths(),
              (std::vector<std::string>{Path("c.vxm"), Path("b.vxm"), Path("A.vxm")}));
    // Paths is checked straight after SetFilter, so a filter change rereads the folder before it
    // returns.
    list->SetFilter("*.vxs");
    EXPECT_EQ(list->Paths(), (std::vector<std::string>{Path("e.vxs")}));
}

TEST_F(CZoFMWndTest, FewItemsGrowToFillTheListAndShrinkBackAsItFills) {
    for (const char* name : {"a.vxm", "b.vxm", "c.vxm"}) {
        Write(name, "thumb");
    }
    auto list = FaceList(true);
    const auto everyItemShows = [&] {
        for (int i = 0; i < list->count(); ++i) {
            // Both rectangles are in viewport coordinates; an item counts as shown only when it
            // lies wholly inside.
            if (!list->viewport()->rect().contains(list->visualItemRect(list->item(i)))) {
                return false;
            }
        }
        return true;
    };
    // Three 24-pixel faces in 232 x 202: four times as large, in two rows
    // of two cells of 100 x 101, still shows all three.
    EXPECT_EQ(list->zoom(), 4);
    EXPECT_EQ(list->iconSize(), QSize(96, 96));
    // The list asks the loader in device pixels, so the expected width is 96 times the screen's
    // pixel ratio.
    EXPECT_EQ(loader_->lastWidth, qRound(96 * list->devicePixelRatioF()))
        << "thumbnails are loaded at the size shown";
    EXPECT_TRUE(everyItemShows());

    // Forty more files make 43 items, too many to grow, so the list drops back to zoom 1.
    for (int i = 0; i < 40; ++i) {
        Write(QString("more%1.vxm").arg(i, 2, 10, QChar('0')), "thumb");
    }
    list->Refresh(0);
    EXPECT_EQ(list->zoom(), 1) << "a full list keeps the set-up size and scrolls";
    EXPECT_EQ(list->iconSize(), QSize(24, 24));

    list->resize(1600, 1200);
    // The zoom is refitted after the resize event, so the test waits for it instead of checking at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->zoom() > 1; }, 5000))
        << "a larger area lets them grow again";
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->PendingThumbnails() == 0; }, 10000));
    EXPECT_TRUE(everyItemShows());
}

// Sorted by name, row 0 is "one.vxm" and row 1 "two.vxm". The click on row 1 reports "two.vxm",
// Enter on row 0 reports "one.vxm", and the click on empty space reports nothing, so exactly two
// paths arrive, in that order.
TEST_F(CZoFMWndTest, ClickOrEnterReportsTheFullPathToTheRegisteredWindow) {
    Write("one.vxm", "thumb-1");
    Write("two.vxm", "thumb-2");
    auto list = FaceList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    list->setCurrentRow(0);
    QTest::keyClick(list.get(), Qt::Key_Return);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(200, 190));  // empty space
    EXPECT_EQ(chosen_, (std::vector<std::string>{Path("two.vxm"), Path("one.vxm")}));
}

TEST_F(CZoFMWndTest, FollowsTheFolderAndSwitchesFolders) {
    Write("first.vxm", "thumb");
    auto list = FaceList();
    ASSERT_EQ(list->Paths().size(), 1u);
    // A face added behind the list's back shows up with its thumbnail.
    Write("second.vxm", "thumb");
    // The watcher reports changes asynchronously, so each change to the folder is awaited with a
    // timeout.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->Paths().size() == 2; }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->HasThumbnail(Path("second.vxm")); }, 10000));
    QFile::remove(folder_.filePath("first.vxm"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->Paths().size() == 1; }, 10000));

    QTemporaryDir other;
    QFile file(other.filePath("mine.vxm"));
    // An empty file has no thumbnail but still matches the filter and is listed.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    list->SetFolder(other.path().toStdString());
    EXPECT_EQ(list->Paths(), std::vector<std::string>{other.filePath("mine.vxm").toStdString()});
    // A folder that does not exist gives an empty list rather than keeping the old items.
    list->SetFolder(folder_.filePath("missing").toStdString());
    EXPECT_TRUE(list->Paths().empty());
}

TEST_F(CZoFMWndTest, ItemsShowTheLoadersLabelAndFollowItsChanges) {
    Write("6F1C.vxm", "thumb:Grandpa Joe");
    Write("plain.vxm", "thumb");
    auto list = FaceList();
    list->SetLabelDisplayMode(1);
    // Changing the display mode may start new loads, so the test waits again before reading
    // labels.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->PendingThumbnails() == 0; }, 10000));
    EXPECT_EQ(list->Label(Path("6F1C.vxm")), "Grandpa Joe");
    EXPECT_EQ(list->Label(Path("plain.vxm")), "plain") << "no label: the file's name";
    ASSERT_TRUE(list->SetCurrentPath(Path("6F1C.vxm")));
    EXPECT_EQ(list->currentItem()->text(), "Grandpa Joe");
    EXPECT_EQ(list->currentItem()->toolTip(), "Grandpa Joe");

    // The file is replaced, as a rename does: the new label shows and the
    // item stays the current one.
    QTest::qWait(20);
    Write("6F1C.vxm", "thumb:Uncle Joe");
    list->Refresh(0);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return list->Label(Path("6F1C.vxm")) == "Uncle Joe"; }, 10000));
    EXPECT_EQ(list->CurrentPath(), Path("6F1C.vxm"));
    // A path with no item is refused, and the current item stays as it was.
    EXPECT_FALSE(list->SetCurrentPath(Path("gone.vxm")));
}

TEST_F(CZoFMWndTest, ALoaderStillWorkingWhenTheListGoesIsNoHarm) {
    // A loader that takes its time for every file; the list is destroyed
    // while it works and must neither wait for the rest nor crash.
    class SlowLoader : public CZoFMDataLoader {
    public:
        // At 20 ms per file, the 50 files take about a second, so most jobs are still queued when
        // the list is destroyed 30 ms later.
        QImage LoadItemImage(const std::string&, QSize size) override {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::red);
            return image;
        }
    };
    for (int i = 0; i < 50; ++i) {
        Write(QString("f%1.vxm").arg(i), "x");
    }
    auto list = std::make_unique<CZoFMWnd>();
    CZoFMInfo info;
    info.dataLoader = std::make_shared<SlowLoader>();
    list->SetInfo(info);
    list->SetFilter("*.vxm");
    list->SetFolder(folder_.path().toStdString());
    // Checked right after SetFolder, this shows that loading runs asynchronously and has not
    // finished yet.
    EXPECT_GT(list->PendingThumbnails(), 0u);
    QTest::qWait(30);
    list.reset();
    QTest::qWait(30);  // queued deliveries for the dead list are dropped
}

}  // namespace
}  // namespace zo
