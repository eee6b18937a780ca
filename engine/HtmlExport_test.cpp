/*
 * Tests the HTML tree export, reached through CNode::ExportTree, and the Big5 conversion. The
 * fixture builds a tree and exports it into a temporary folder. The root has a named child with
 * quotes in its name, an empty slot, a mesh child with a non-ASCII name, an unnamed grandchild and
 * an attached keyframe controller. Pages are read back as bytes and converted to UTF-8 by
 * FromBig5, so the expectations can be written as UTF-8 strings. One check looks at the raw bytes
 * to show that the file on disk is Big5.
 */
#include "engine/HtmlExport.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/Controllers.h"
#include "engine/Geometry.h"
#include "engine/Node.h"
#include "testsupport/TempFolder.h"

namespace zo {
namespace {

namespace fs = std::filesystem;

// Returns the file's bytes with no conversion.
std::string ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Converts Big5 back for comparison with the UTF-8 text of the tests; fails
// on bytes that are not Big5.
std::string FromBig5(const std::string& big5) {
    iconv_t converter = iconv_open("UTF-8", "BIG5");
    std::string in = big5;
    // Three UTF-8 bytes per input byte plus slack is more than any Big5 character needs, so a
    // single iconv call converts the whole text.
    std::string out(big5.size() * 3 + 16, '\0');
    char* inPtr = in.data();
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    size_t done = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(converter);
    // A conversion failure is recorded as a test failure; the function still returns what was
    // converted.
    EXPECT_NE(done, static_cast<size_t>(-1)) << "not Big5";
    // Trims the unused tail of the output buffer.
    out.resize(out.size() - outLeft);
    return out;
}

class HtmlExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = scratch.Path();
        root->SetName("root");
        arm->SetName("arm \"left\"");
        hand->SetName("手");
        // Children sit in slots 0 and 2, leaving slot 1 empty, so the export must skip gaps. The
        // expected order is root, arm, finger, hand, because the walk is depth-first.
        root->SetChild(0, arm);
        root->SetChild(2, hand);
        // Without a name, the finger must appear as NoName.
        arm->AttachChild(finger);  // a node without a name
        keyframe->SetName("move");
        // The controller is not a child in the tree, so it gets a page only because pages are
        // written for reachable objects.
        root->AttachController(keyframe);
    }
    std::string Page(const CObject& object) {
        // Reads an object's page through its PageName and converts it to UTF-8 for comparison.
        return FromBig5(ReadBytes(folder / object.PageName(false)));
    }

    CountedRef<CNode> root = new CNode;
    CountedRef<CNode> arm = new CNode;
    CountedRef<CTriMesh> hand = new CTriMesh;
    CountedRef<CNode> finger = new CNode;
    CountedRef<CKeyframeControl> keyframe = new CKeyframeControl;
    // Holds the scratch folder for the export files.
    zo::testing::TempFolder scratch{"engine-html"};
    fs::path folder;
};

TEST_F(HtmlExportTest, WritesTheFrameSetAndTheTreeView) {
    ASSERT_TRUE(root->ExportTree(folder.string()));
    std::string page = "PlxHTML" + std::to_string(root->ObjectId()) + ".htm";
    EXPECT_EQ(FromBig5(ReadBytes(folder / "Index.htm")),
              "<html>\n<head>\n<title>ZoPellux TreeView</title>\n"
              "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=big5\">\n"
              "</head>\n"
              "<frameset cols=\"300,*\" frameborder=\"YES\" border=\"1\" framespacing=\"0\" "
              "rows=\"*\">\n"
              "<frame name=\"leftFrame\" scrolling=\"auto\" src=\"TreeView.htm\">\n"
              "<frame name=\"mainFrame\" src=\"" +
                  page +
                  "\">\n</frameset>\n<noframes>\n<body bgcolor=\"#FFFFFF\">\n</body>\n"
                  "</noframes>\n</html>\n");

    // These copy the script forms that the export writes, so the expected script can be built from
    // the objects' IDs and page names.
    auto var = [](const CObject& o) { return "Node" + std::to_string(o.ObjectId()); };
    auto entry = [](const CObject& o, const std::string& name) {
        return "gFld(" + name + ", \"" + o.PageName(false) + " target=mainFrame\")";
    };
    std::string treeView = FromBig5(ReadBytes(folder / "TreeView.htm"));
    // The finger comes before the hand because the walk is depth-first. The arm's quotes are
    // escaped with backslashes, and the unnamed finger reads NoName.
    std::string expectedScript =
        "<!--\n" + var(*root) + " = " + entry(*root, "\"root\"") + "\n" + var(*arm) + " = insFld(" +
        var(*root) + ", " + entry(*arm, "\"arm \\\"left\\\"\"") + ")\n" + var(*finger) +
        " = insFld(" + var(*arm) + ", " + entry(*finger, "\"NoName\"") + ")\n" + var(*hand) +
        " = insFld(" + var(*root) + ", " + entry(*hand, "\"手\"") + ")\n" + "initializeDocument(" +
        var(*root) + ")\n-->\n";
    // Searching with find rather than comparing the whole page lets the surrounding HTML change
    // without breaking this check.
    EXPECT_NE(treeView.find(expectedScript), std::string::npos) << treeView;
    // rfind at position 0 checks that the page begins with this header.
    EXPECT_EQ(treeView.rfind("<html>\n<head>\n<title>內容</title>\n", 0), 0u);
    EXPECT_NE(treeView.find("<script language=\"JavaScript\" src=\"TreeView.js\">\n</script>"),
              std::string::npos);
}

TEST_F(HtmlExportTest, WritesAPagePerObjectWithTheClassTablesInBig5) {
    ASSERT_TRUE(root->ExportTree(folder.string()));
    // All five objects need a page, including the controller, which sits outside the tree.
    for (const CObject* object :
         {static_cast<CObject*>(root), static_cast<CObject*>(arm), static_cast<CObject*>(hand),
          static_cast<CObject*>(finger), static_cast<CObject*>(keyframe)}) {
        EXPECT_TRUE(fs::exists(folder / object->PageName(false))) << object->ClassRecord().name;
    }
    // Read raw, without conversion, so this check sees the bytes as they lie on disk.
    std::string raw = ReadBytes(folder / root->PageName(false));
    EXPECT_NE(raw.find("\xA6\xA8\xAD\xFB\xB8\xEA\xAE\xC6"), std::string::npos);  // 成員資料 in Big5

    std::string page = Page(*root);
    // The tables come from each class's WritePage with the border of 1 that the export passes.
    EXPECT_NE(page.find("<TABLE BORDER=\"1\"><CAPTION>CObject"), std::string::npos);
    EXPECT_NE(page.find("<TR><TH>物件名稱</TH><TD>root</TD></TR>"), std::string::npos);
    EXPECT_NE(page.find("<TR><TH>控制物件</TH><TD><A HREF=\"./" + keyframe->PageName(false) +
                        "\">move</TD></TR>"),
              std::string::npos);
    EXPECT_NE(
        page.find("<TR><TH>物件ID</TH><TD>" + std::to_string(root->ObjectId()) + "</TD></TR>"),
        std::string::npos);
    // The identity matrix of a new node prints with three decimals per entry.
    EXPECT_NE(page.find("<TR><TH>m_kMatrix</TH><TD>[(1.000, 0.000, 0.000, 0.000),"
                        "(0.000, 1.000, 0.000, 0.000),(0.000, 0.000, 1.000, 0.000),"
                        "(0.000, 0.000, 0.000, 1.000)]</TD></TR>"),
              std::string::npos);
    EXPECT_NE(page.find("<TR><TH>m_bForceCull</TH><TD>true</TD></TR>"), std::string::npos);
    EXPECT_NE(page.find("</CAPTION></TABLE>"), std::string::npos);
    // Base class table first.
    EXPECT_LT(page.find("<CAPTION>CObject"), page.find("<CAPTION>CSpatial"));
    EXPECT_LT(page.find("<CAPTION>CSpatial"), page.find("<CAPTION>CNode"));

    std::string armPage = Page(*arm);
    // In a page, quotes are HTML-escaped; in the script page, they were escaped with backslashes.
    EXPECT_NE(armPage.find("<TD>arm &quot;left&quot;</TD>"), std::string::npos);
    // The arm has no controller, so its row reads NULL, while its Parent row links back to the
    // root's page.
    EXPECT_NE(armPage.find("<TR><TH>控制物件</TH><TD>NULL</TD></TR>"), std::string::npos);
    EXPECT_NE(armPage.find("<TR><TH>Parent</TH><TD><A HREF=\"./" + root->PageName(false) +
                           "\">root</TD></TR>"),
              std::string::npos);
}

TEST_F(HtmlExportTest, FailsWhenTheFolderCannotBeWritten) {
    // A folder that does not exist makes the first file write fail.
    EXPECT_FALSE(root->ExportTree((folder / "missing").string()));
    EXPECT_FALSE(CountedRef<CTriMesh>(new CTriMesh)->ExportTree(folder.string()));  // not a node
}

TEST(ToBig5, ConvertsAndMarksWhatBig5Lacks) {
    struct Case {
        std::string utf8;
        std::string big5;
    };
    // The cases cover plain ASCII, text that Big5 holds, a four-byte UTF-8 character and a lone
    // invalid byte (each becoming exactly one ?), and empty input.
    const Case cases[] = {
        {"plain", "plain"},
        {"內容", "\xA4\xBA\xAE\x65"},
        {"a\xF0\x9F\x98\x80z", "a?z"},  // an emoji has no Big5 form
        {"a\xFFz", "a?z"},              // not UTF-8
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToBig5(c.utf8), c.big5) << c.utf8;
    }
}

}  // namespace
}  // namespace zo
