// Runs the built pellux-tool the way a person would.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/CustomData.h"
#include "engine/ObjectStream.h"
#include "testsupport/TempFolder.h"

namespace zo {
namespace {

namespace fs = std::filesystem;

// status holds the tool's exit code, or -1 when it could not be started or did not exit normally.
// output holds stdout and stderr together.
struct ToolRun {
    int status;
    std::string output;
};

ToolRun Tool(const std::string& arguments) {
    // "2>&1" sends stderr into the pipe too, so error messages can be checked from output.
    std::string command = std::string(ZO_BUILD_DIR) + "/bin/pellux-tool " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ToolRun run{-1, {}};
    if (pipe == nullptr) {
        return run;
    }
    char buffer[512];
    // fread returns 0 at end of stream, which ends the loop; chunks are appended with their exact
    // length, so any bytes are kept.
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        run.output.append(buffer, n);
    }
    int status = pclose(pipe);
    // An exit caused by a signal is reported as -1, which no expected status in these tests
    // matches.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The seed files are read from the source tree, not the build tree.
const std::string kSeeds = std::string(ZO_SOURCE_DIR) + "/engine/fuzz/seeds/";

TEST(PelluxTool, DumpPrintsTheRecordsAsATree) {
    ToolRun run = Tool("dump " + kSeeds + "version100.plx");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(
        run.output,
        "object stream version 1.00, 3 records\n"
        "root:\n"
        "  CNode #10 \"body\"  links: 20 30 0\n"
        "    | CSpatial.m_kMatrix = [(1.000, 0.000, 0.000, 0.000),(0.000, 1.000, 0.000, "
        "0.000),(0.000, 0.000, 1.000, 0.000),(0.000, 0.000, 0.000, 1.000)]\n"
        "    | CSpatial.m_bForceCull = true\n"
        "    | CSpatial.attachments = 0\n"
        "    | CNode.parameter = 1\n"
        "    | CNode.flags = true true\n"
        "    | CNode.m_kChild = 2 slots\n"
        "    CKeyframeControl #20 (no name)  links: 0 10 0\n"
        "      | CControl.repeat = wrap\n"
        "      | CControl.time = frequency 1.000000, phase 0.000000, range 0.000000 to 2.000000\n"
        "      | CControl.active = true\n"
        "      | CControl.target = CNode \"body\"\n"
        "      | CControl.next = none\n"
        "      | CKeyframeControl.rest pose = false\n"
        "      | CKeyframeControl.rest matrix = [(1.000, 0.000, 0.000, 0.000),(0.000, 1.000, "
        "0.000, 0.000),(0.000, 0.000, 1.000, 0.000),(0.000, 0.000, 0.000, 1.000)]\n"
        "      | CKeyframeControl.keys = 0 rotation, 0 translation, 0 scale\n"
        "      | CKeyframeControl.times = 0 shared, 0 rotation, 0 translation, 0 scale\n"
        "      | CKeyframeControl.inheritance mask = 0\n"
        "      -> #10 CNode (shown above)\n"
        "    CNode #30 \"arm\"  links: 0\n"
        "      | CSpatial.m_kMatrix = [(1.000, 0.000, 0.000, 0.000),(0.000, 1.000, 0.000, "
        "0.000),(0.000, 0.000, 1.000, 0.000),(0.000, 0.000, 0.000, 1.000)]\n"
        "      | CSpatial.m_bForceCull = true\n"
        "      | CSpatial.attachments = 0\n"
        "      | CNode.parameter = 1\n"
        "      | CNode.flags = true true\n"
        "      | CNode.m_kChild = 0 slots\n");
}

TEST(PelluxTool, RoundTripAndExportWriteWhatReadsBack) {
    const zo::testing::TempFolder scratch("pellux-tool");
    const fs::path& folder = scratch.Path();
    std::string copy = (folder / "copy.plx").string();
    ToolRun run = Tool("roundtrip " + kSeeds + "tree.plx " + copy);
    ASSERT_EQ(run.status, 0) << run.output;
    ObjectStreamContents contents;
    // The copy is checked by reading it back, not by comparing bytes, and both the thumbnail and
    // all 10 records must survive.
    ASSERT_TRUE(ReadObjectStreamFile(copy, contents).ok);
    EXPECT_NE(contents.thumbnail, nullptr);
    EXPECT_EQ(contents.records.size(), 10u);

    run = Tool("export-html " + copy + " " + (folder / "html").string());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(fs::exists(folder / "html" / "Index.htm"));
    EXPECT_TRUE(fs::exists(folder / "html" / "TreeView.htm"));
}

TEST(PelluxTool, FailsClearlyOnFilesItCannotRead) {
    struct Case {
        std::string arguments;
        std::string message;
        int status;
    };
    // Unreadable input is expected to give exit status 1, and an unknown command status 2 with
    // usage text.
    const Case cases[] = {
        {"dump /nonexistent/file.plx", "cannot open \"/nonexistent/file.plx\"", 1},
        {"dump " + std::string(ZO_SOURCE_DIR) + "/engine/CMakeLists.txt", "not an object stream",
         1},
        {"roundtrip /nonexistent/a.plx /tmp/b.plx", "cannot open", 1},
        {"export-html /nonexistent/a.plx /tmp/x", "cannot open", 1},
        {"frobnicate", "usage:", 2},
    };
    for (const Case& c : cases) {
        ToolRun run = Tool(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        // The message need only appear somewhere in the combined output.
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

// A chain of custom data longer than the stack could hold as nested calls
// (a call per link overflowed it from about 50,000 links): writing, reading,
// copying, dumping and releasing it walk it in loops.
TEST(PelluxTool, ALongCustomDataChainReadsDumpsAndReleases) {
    constexpr int kLinks = 60000;
    // The process id in the name keeps parallel test runs from sharing a file.
    std::string path = ::testing::TempDir() + "pellux-chain-" + std::to_string(getpid()) + ".plx";
    {
        CountedRef<CRawData> head = new CRawData;
        CRawData* tail = head;
        for (int i = 1; i < kLinks; ++i) {
            auto* next = new CRawData;
            // Each link holds one byte; the cast wraps every 256, so link 256 holds 0.
            next->SetBytes({static_cast<uint8_t>(i)});
            tail->SetNext(next);
            tail = next;
        }
        ASSERT_TRUE(WriteObjectStreamFile(path, *head, nullptr).ok);
        CountedRef<CObject> copy = DeepCopy(*head);
        std::vector<CObject*> all;
        // Passing false counts only exact CRawData objects; the total of 60000 shows the copy
        // reached every link.
        copy->FindAllObjects(nullptr, &CRawData::kClass, false, all);
        EXPECT_EQ(all.size(), static_cast<size_t>(kLinks));
    }  // released here, link by link
    {
        ObjectStreamContents contents;
        ASSERT_TRUE(ReadObjectStreamFile(path, contents).ok);
        EXPECT_EQ(contents.records.size(), static_cast<size_t>(kLinks));
    }
    // Lines stop moving right at a fixed depth, so the dump stays in
    // proportion to the chain.
    const std::string dumped = path + ".txt";
    // The "2>&1" that Tool appends follows this redirect, so both streams go to the file.
    ToolRun run = Tool("dump " + path + " > " + dumped);
    // The input is removed before the assertion so that it is gone even when the assertion stops
    // the test.
    std::remove(path.c_str());
    ASSERT_EQ(run.status, 0) << run.output;
    // Allows an average of 800 bytes per link, 48,000,000 bytes in all.
    EXPECT_LT(std::filesystem::file_size(dumped), 800u * kLinks);
    std::remove(dumped.c_str());
}

}  // namespace
}  // namespace zo
