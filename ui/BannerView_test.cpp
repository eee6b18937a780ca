/*
 * Drives BannerView through a fixture that writes a small HTML page and a plain text file into a
 * temporary folder and records each link the banner would open instead of opening it. One test
 * checks what each kind of address shows and returns, one clicks links and checks how they
 * resolve, and one checks the banner inside the main window built from the program's shipped
 * content.
 */
#include "ui/BannerView.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>
#include <fstream>

#include "components/skin/SkinTestApp.h"
#include "components/skin/SkinWindow.h"
#include "testsupport/TempFolder.h"
#include "ui/QtView.h"

namespace zo {
namespace {

// The built program's folder, holding the shipped content and help pages that the main window test
// loads.
const std::string kProgramFolder = ZO_BUILD_DIR "/bin/";

// Binary mode writes the text byte for byte, so the page holds exactly what the cases compare
// against.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class BannerViewTest : public ::testing::Test, public WithTestApplication {
protected:
    void SetUp() override {
        // Its one link is relative, so a click must resolve it against the page's own folder.
        Write(folder_.Path().string() + "/page.html",
              "<html><body><p>Type :) and the face <a href=\"more.html\">smiles</a>.</p>"
              "</body></html>");
        // Markup in a .txt file must appear as typed, since only the .html and .htm suffixes are
        // shown as HTML.
        Write(folder_.Path().string() + "/plain.txt", "<b>not bold</b>");
        // Replaces the desktop opener, so clicks are recorded and nothing leaves the test.
        banner_.SetLinkOpener([this](const QUrl& link) { opened_.push_back(link); });
        banner_.resize(568, 26);
        banner_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&banner_));
    }

    // Clicks the first character of `word` in the shown text.
    void ClickOn(const QString& word) {
        const int at = banner_.toPlainText().indexOf(word);
        ASSERT_GE(at, 0) << word.toStdString();
        QTextCursor cursor(banner_.document());
        // The caret just after the first character sits inside the word, so the click lands on its
        // text.
        cursor.setPosition(at + 1);
        const QPoint point = banner_.cursorRect(cursor).center();
        QTest::mouseClick(banner_.viewport(), Qt::LeftButton, {}, point);
    }

    testing::TempFolder folder_;
    BannerView banner_;
    std::vector<QUrl> opened_;
};

TEST_F(BannerViewTest, ShowsLocalPagesAndOnlyTheLinkOfAWebAddress) {
    const std::string page = folder_.Path().string() + "/page.html";
    // 300 KiB of text, which the cases expect ShowAddress to refuse as too large.
    const std::string large(300 * 1024, 'x');
    Write(folder_.Path().string() + "/large.html", large);
    struct Case {
        std::string address;
        bool shown;
        QString text;
    };
    const Case cases[] = {
        {page, true, "Type :) and the face smiles."},
        {"file://" + page, true, "Type :) and the face smiles."},
        {folder_.Path().string() + "/plain.txt", true, "<b>not bold</b>"},
        // A web page is never fetched: the banner shows where it is.
        {"https://example.invalid/news?a=1&b=<2>", true, "https://example.invalid/news?a=1&b=<2>"},
        {folder_.Path().string() + "/missing.html", false, ""},
        {folder_.Path().string(), false, ""},  // a folder is no page
        {folder_.Path().string() + "/large.html", false, ""},
        {"", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // What a previous page showed never stays behind.
        banner_.ShowAddress(page);
        EXPECT_EQ(banner_.ShowAddress(c.address), c.shown);
        EXPECT_EQ(banner_.toPlainText().toStdString(), c.text.toStdString());
        EXPECT_TRUE(banner_.isReadOnly());
    }
    // Showing pages, web addresses included, must never open anything by itself.
    EXPECT_TRUE(opened_.empty());
}

TEST_F(BannerViewTest, LinksOpenOutsideAndTheBannerKeepsItsPage) {
    ASSERT_TRUE(banner_.ShowAddress(folder_.Path().string() + "/page.html"));
    ClickOn("smiles");
    ASSERT_EQ(opened_.size(), 1u);
    // The relative "more.html" resolves against the page's file address, giving the file beside
    // the page.
    EXPECT_EQ(opened_[0], QUrl::fromLocalFile(QString::fromStdString(folder_.File("more.html"))));
    EXPECT_EQ(banner_.toPlainText(), "Type :) and the face smiles.");

    ASSERT_TRUE(banner_.ShowAddress("https://example.invalid/news"));
    ClickOn("example");
    ASSERT_EQ(opened_.size(), 2u);
    // For a web address the base is that address itself, so its own link resolves to itself.
    EXPECT_EQ(opened_[1], QUrl("https://example.invalid/news"));
}

TEST_F(BannerViewTest, TheMainWindowShowsTheShippedBannerInItsArea) {
    QtView view;
    ASSERT_TRUE(view.CreateMainWindow({}, kProgramFolder + "content"));
    SkinWindow* window = view.mainWindow();
    BannerView* banner = view.banner();
    ASSERT_NE(banner, nullptr);
    QWidget* area = window->Child("^banner");
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->isAncestorOf(banner));
    // The area sits inside the window, below everything else.
    const QRect place = area->geometry();
    EXPECT_TRUE(window->rect().contains(place));
    // The banner area must start at or below the emotion area's bottom edge.
    EXPECT_GE(place.top(), window->Child("^emotion")->geometry().bottom());

    view.CreateBanner(kProgramFolder + "help/banner.html");
    EXPECT_EQ(banner->toPlainText().trimmed().toStdString(),
              "Tip: type :) in a Skype chat and the face smiles with you.");
    // The page's one line fits the area's height.
    EXPECT_LE(banner->document()->size().height(), place.height());

    // A missing page clears whatever the banner showed before.
    view.CreateBanner(kProgramFolder + "help/no-such-banner.html");
    EXPECT_TRUE(banner->toPlainText().isEmpty());
}

}  // namespace
}  // namespace zo
