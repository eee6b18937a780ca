/*
 * Tests the profile functions against a file in a temporary folder. Each test writes the raw bytes
 * first, then checks returned values, buffer contents and the exact bytes left on disk. Separate
 * cases cover buffer cutting, letter case, blanks and quotes, lines that are not understood,
 * deleting, repeated sections and refused names. Further cases cover integers, an unreadable path,
 * concurrent threads, child processes that die while writing, and permission bits.
 */
#include "platform/profile/Profile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/TempFolder.h"

namespace zo {
namespace {

class ProfileTest : public ::testing::Test {
protected:
    // Binary mode keeps "\r\n" and other bytes exactly as written, in both directions.
    void WriteText(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string ReadText() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    // Lists the folder so that a test can check that no temporary file is left behind.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    std::string Read(const char* section, const char* key, unsigned size = 1024,
                     const char* fallback = "<default>") {
        // One spare byte filled with '#' catches any write past `size`; the NUL at `count` checks
        // the reported length.
        std::vector<char> buffer(size + 1, '#');
        unsigned count =
            GetPrivateProfileString(section, key, fallback, buffer.data(), size, path_);
        EXPECT_EQ(buffer[count], '\0');
        EXPECT_EQ(buffer[size], '#') << "wrote past the buffer";
        return std::string(buffer.data(), count);
    }

    // Members are initialised in declaration order, so temp_ exists before folder_ and path_ read
    // its path.
    const zo::testing::TempFolder temp_{"zo-profile"};
    const std::string folder_ = temp_.Path().string();
    std::string path_ = folder_ + "/test.ini";
};

TEST_F(ProfileTest, SectionListIsDoubleNulTerminatedAndCutToTheBuffer) {
    WriteText("[abc]\nk=1\n[de]\n[fghij]\n");
    struct Case {
        unsigned size;
        std::string expected;  // the bytes up to and including the closing NULs
        unsigned result;
    };
    // For size 13: "abc" and "de" use 7 bytes, and "fghij" needs 6 more, which exceeds 12. So 13 -
    // 2 - 7 = 4 characters, "fghi", are copied, bytes 11 and 12 become NUL, and the result is 11.
    const Case cases[] = {
        {100, std::string("abc\0de\0fghij\0\0", 14), 13},
        {14, std::string("abc\0de\0fghij\0\0", 14), 13},
        // One byte short: the last name is cut so that two NULs still close the list.
        {13, std::string("abc\0de\0fghi\0\0", 13), 11},
        {8, std::string("abc\0de\0\0", 8), 6},
        {6, std::string("abc\0\0\0", 6), 4},
        {4, std::string("ab\0\0", 4), 2},
        {2, std::string("\0\0", 2), 0},
    };
    for (const Case& c : cases) {
        // Four spare '#' bytes beyond `size` show whether any byte past the buffer was touched.
        std::vector<char> buffer(c.size + 4, '#');
        unsigned result = GetPrivateProfileSectionNames(buffer.data(), c.size, path_);
        EXPECT_EQ(result, c.result) << "size " << c.size;
        EXPECT_EQ(std::string(buffer.data(), c.expected.size()), c.expected) << "size " << c.size;
        EXPECT_EQ(buffer[c.size], '#') << "wrote past a buffer of " << c.size;
    }
}

TEST_F(ProfileTest, SectionListOfMissingFileIsEmpty) {
    // A missing file yields an empty list: two NULs and a result of 0.
    char buffer[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    EXPECT_EQ(GetPrivateProfileSectionNames(buffer, sizeof buffer, folder_ + "/none.ini"), 0u);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[1], '\0');
}

TEST_F(ProfileTest, ValueLongerThanTheBufferIsCut) {
    WriteText("[s]\nkey=0123456789\n");
    struct Case {
        unsigned size;
        std::string expected;
    };
    const Case cases[] = {
        {100, "0123456789"}, {11, "0123456789"}, {10, "012345678"}, {2, "0"}, {1, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(Read("s", "key", c.size), c.expected) << "size " << c.size;
    }
    // The default obeys the same limit.
    EXPECT_EQ(Read("s", "missing", 4, "abcdef"), "abc");
}

TEST_F(ProfileTest, MissingFileSectionOrKeyYieldsTheDefaultWithoutTrailingBlanks) {
    WriteText("[s]\nkey=v\n");
    EXPECT_EQ(Read("s", "other"), "<default>");
    EXPECT_EQ(Read("t", "key"), "<default>");
    // Only trailing blanks are dropped from the default; "fallback  \t" becomes "fallback".
    EXPECT_EQ(Read("s", "other", 64, "fallback  \t"), "fallback");
    EXPECT_EQ(Read("s", "other", 64, nullptr), "");
    path_ = folder_ + "/missing.ini";
    EXPECT_EQ(Read("s", "key"), "<default>");
}

TEST_F(ProfileTest, NamesAreComparedWithoutRegardToCase) {
    WriteText("[Preference]\nMouseTracking=0\n");
    EXPECT_EQ(Read("PREFERENCE", "mousetracking"), "0");
    ASSERT_EQ(WritePrivateProfileString("preference", "MOUSETRACKING", "1", path_), 1);
    ASSERT_EQ(WritePrivateProfileString("PrEfErEnCe", "RTSync", "1", path_), 1);
    // The existing line and section keep their spelling; nothing is duplicated.
    EXPECT_EQ(ReadText(), "[Preference]\nMouseTracking=1\nRTSync=1\n");
}

TEST_F(ProfileTest, BlanksAroundNamesAndValuesAndOnePairOfQuotesAreDropped) {
    WriteText(
        "[ spaced ]\n"
        "  plain  =  a value  \n"
        "tabbed\t=\tx\t\n"
        "double=\"quoted \"\n"
        "single=' kept blanks '\n"
        "mismatched=\"open'\n"
        "twice=\"\"inner\"\"\n"
        "lone=\"\n"
        "empty=\n"
        "inner=a = b\n");
    struct Case {
        const char* key;
        const char* expected;
    };
    // "mismatched" keeps its quotes because its ends differ. "lone" is a single character, so it
    // is kept. The key " plain " is trimmed before lookup.
    const Case cases[] = {
        {"plain", "a value"},
        {"tabbed", "x"},
        {"double", "quoted "},
        {"single", " kept blanks "},
        {"mismatched", "\"open'"},
        {"twice", "\"inner\""},
        {"lone", "\""},
        {"empty", ""},
        {" plain ", "a value"},
        {"inner", "a = b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read("spaced", c.key), c.expected) << c.key;
    }
}

TEST_F(ProfileTest, MalformedLinesAreSkippedOnReadAndKeptOnRewrite) {
    // The file starts with a prefix and a comment, uses "\r\n" endings throughout, holds several
    // lines that are not understood, and ends with a line that has no ending.
    const std::string original =
        "\xEF\xBB\xBF; leading comment\r\n"
        "orphan=before any section\r\n"
        "\r\n"
        "[first]\r\n"
        "no equals sign here\r\n"
        "=no key\r\n"
        "[unclosed\r\n"
        "# hash comment\r\n"
        "a=1\r\n"
        "\x01\x02 binary junk \xFF\r\n"
        "\r\n"
        "[second]\r\n"
        "b=2";
    WriteText(original);
    EXPECT_EQ(Read("first", "a"), "1");
    EXPECT_EQ(Read("first", "no equals sign here"), "<default>");
    EXPECT_EQ(Read("first", "orphan"), "<default>");
    // The reported count of 13 includes the NUL after "second" but not the final NUL of the list.
    EXPECT_EQ(Read(nullptr, nullptr), std::string("first\0second\0", 13));

    ASSERT_EQ(WritePrivateProfileString("first", "a", "changed", path_), 1);
    std::string expected = original;
    // Only the "a=1" text changes; every other byte, including the lines that are not understood,
    // stays the same.
    expected.replace(expected.find("a=1"), 3, "a=changed");
    EXPECT_EQ(ReadText(), expected);

    // A new key goes after the section's last entry, in the file's own line ending;
    // a last line without ending gets one.
    ASSERT_EQ(WritePrivateProfileString("first", "new", "x", path_), 1);
    ASSERT_EQ(WritePrivateProfileString("second", "c", "3", path_), 1);
    // 11 is the length of "a=changed\r\n", so "new=x" lands after the last entry and ahead of the
    // junk and blank lines.
    expected.replace(expected.find("a=changed\r\n") + 11, 0, "new=x\r\n");
    // "b=2" first receives the file's first ending, "\r\n", and the new key then follows it.
    expected += "\r\nc=3\r\n";
    EXPECT_EQ(ReadText(), expected);
}

TEST_F(ProfileTest, WritingCreatesFileAndSectionAndKeepsTheValueAsGiven) {
    ASSERT_EQ(WritePrivateProfileString("Preference", "LastVXMFile", "/faces/a b.vxm", path_), 1);
    ASSERT_EQ(WritePrivateProfileString("Other", "Padded", "  x  ", path_), 1);
    // A new file has no ending to copy, so it gets "\n", and each new section is appended at the
    // end.
    EXPECT_EQ(ReadText(), "[Preference]\nLastVXMFile=/faces/a b.vxm\n[Other]\nPadded=  x  \n");
    // The value is stored padded but reads back trimmed.
    EXPECT_EQ(Read("Other", "Padded"), "x");
}

TEST_F(ProfileTest, NullValueDeletesKeyAndNullKeyDeletesSection) {
    const std::string original = "; keep\n[a]\nx=1\ny=2\n\n[b]\nz=3\n[A]\nx=4\n";
    WriteText(original);
    ASSERT_EQ(WritePrivateProfileString("a", "X", nullptr, path_), 1);
    // Both [a] and [A] count as one section, so "x" is removed from each; the empty [A] header
    // stays.
    EXPECT_EQ(ReadText(), "; keep\n[a]\ny=2\n\n[b]\nz=3\n[A]\n");
    ASSERT_EQ(WritePrivateProfileString("A", nullptr, nullptr, path_), 1);
    // Deleting "A" removes both sections, together with the blank line that sat before [b].
    EXPECT_EQ(ReadText(), "; keep\n[b]\nz=3\n");
    // Deleting what is not there succeeds and leaves the file alone.
    ASSERT_EQ(WritePrivateProfileString("none", nullptr, nullptr, path_), 1);
    ASSERT_EQ(WritePrivateProfileString("b", "none", nullptr, path_), 1);
    EXPECT_EQ(ReadText(), "; keep\n[b]\nz=3\n");
}

TEST_F(ProfileTest, RepeatedSectionsActAsOne) {
    // [S] joins [s], so a=ignored never reads, because a=1 comes first.
    WriteText("[s]\na=1\n[t]\n[S]\nb=2\na=ignored\n");
    EXPECT_EQ(Read(nullptr, nullptr), std::string("s\0t\0", 4));
    EXPECT_EQ(Read("s", nullptr), std::string("a\0b\0", 4));
    EXPECT_EQ(Read("s", "a"), "1");
    EXPECT_EQ(Read("s", "b"), "2");
    ASSERT_EQ(WritePrivateProfileString("s", "b", "3", path_), 1);
    ASSERT_EQ(WritePrivateProfileString("s", "c", "4", path_), 1);
    // "b" is changed where it lives, in [S]; the new key "c" goes after the last entry of the
    // first [s].
    EXPECT_EQ(ReadText(), "[s]\na=1\nc=4\n[t]\n[S]\nb=3\na=ignored\n");
}

TEST_F(ProfileTest, NamesAndValuesTheFormatCannotHoldAreRefused) {
    WriteText("[s]\nk=v\n");
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each case is refused before the file is locked or read, so the file keeps its bytes.
    const Case cases[] = {
        {nullptr, "k", "v"}, {"", "k", "v"},     {"a]b", "k", "v"},  {"s", "", "v"},
        {"s", "a=b", "v"},   {"s", "[k", "v"},   {"s", ";k", "v"},   {"s", "#k", "v"},
        {"s", "k", "a\nb"},  {"s", "k", "a\rb"}, {"s\nx", "k", "v"}, {"s", "k\n", "v"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, path_), 0)
            << (c.section ? c.section : "(null)") << " / " << c.key;
    }
    EXPECT_EQ(ReadText(), "[s]\nk=v\n");
}

TEST_F(ProfileTest, IntegersReadLikeTheSystemDoes) {
    // "huge" stops growing at 2^32 and is then clamped to INT32_MAX; " 8 " is trimmed before
    // parsing.
    WriteText(
        "[n]\nplain=42\nneg=-7\nplus=+5\nlead=12abc\nword=abc\nempty=\nhuge=99999999999\n"
        "blank= 8 \n");
    struct Case {
        const char* key;
        int expected;
    };
    const Case cases[] = {{"plain", 42},       {"neg", -7},  {"plus", 5},
                          {"lead", 12},        {"word", 0},  {"empty", 0},
                          {"huge", INT32_MAX}, {"blank", 8}, {"missing", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetPrivateProfileInt("n", c.key, -1, path_), c.expected) << c.key;
    }
}

TEST_F(ProfileTest, FileThatCannotBeReadIsNeverReplaced) {
    // A folder where the file should be: the write must fail rather than replace it.
    std::filesystem::create_directory(path_);
    EXPECT_EQ(WritePrivateProfileString("s", "k", "v", path_), 0);
    EXPECT_TRUE(std::filesystem::is_directory(path_));
    EXPECT_EQ(Read("s", "k"), "<default>");
}

// Every write reads the file again while holding the lock, so neither thread's keys are lost
// between the two threads' writes.
TEST_F(ProfileTest, ThreadsWritingOneFileAtOnceKeepEveryValue) {
    constexpr int kPerThread = 40;
    auto write = [this](const std::string& prefix) {
        for (int i = 0; i < kPerThread; ++i) {
            std::string key = prefix + std::to_string(i);
            EXPECT_EQ(WritePrivateProfileString("Preference", key.c_str(), key.c_str(), path_), 1);
        }
    };
    std::thread first(write, "a");
    std::thread second(write, "b");
    first.join();
    second.join();
    for (const char* prefix : {"a", "b"}) {
        for (int i = 0; i < kPerThread; ++i) {
            std::string key = prefix + std::to_string(i);
            EXPECT_EQ(Read("Preference", key.c_str()), key);
        }
    }
}

// Runs `write` in a child process whose file size limit is `limit` bytes, so the
// write into the temporary file fails (or kills the child) part way through.
int RunWithFileSizeLimit(rlim_t limit, bool ignoreSignal, const std::string& path,
                         const std::string& value) {
    // The write runs in a child process so that the file size limit and the signal setting do not
    // affect the test process; _exit skips the exit handlers inherited from the parent.
    pid_t child = fork();
    if (child == 0) {
        rlimit small{limit, limit};
        // Writing past RLIMIT_FSIZE fails with EFBIG when SIGXFSZ is ignored; with the default
        // action, the signal ends the child.
        setrlimit(RLIMIT_FSIZE, &small);
        signal(SIGXFSZ, ignoreSignal ? SIG_IGN : SIG_DFL);
        int result = WritePrivateProfileString("s", "k", value.c_str(), path);
        // Exit status 1 means the write reported success, and 0 means it reported failure.
        _exit(result == 1 ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST_F(ProfileTest, WriteThatFailsMidwayLeavesTheOldFileWhole) {
    const std::string original = "[s]\nk=old\n; comment\n";
    WriteText(original);
    const std::string longValue(64 * 1024, 'x');

    // A 4096-byte limit against a 64 KiB value makes the write into the temporary file fail part
    // way through.
    int status = RunWithFileSizeLimit(4096, true, path_, longValue);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a failed write must report failure";
    EXPECT_EQ(ReadText(), original);
    // The lock file is created on the first write and never removed, so it is expected to be in
    // the folder.
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"test.ini", "test.ini.lock"}))
        << "the temporary file must be removed; the writers' lock file stays";

    // A process killed while writing leaves the old file whole as well.
    status = RunWithFileSizeLimit(4096, false, path_, longValue);
    // The folder is not checked here, because a child killed mid-write leaves its temporary file
    // behind.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(ReadText(), original);

    // And an unhindered write replaces it whole.
    ASSERT_EQ(WritePrivateProfileString("s", "k", longValue.c_str(), path_), 1);
    EXPECT_EQ(ReadText(), "[s]\nk=" + longValue + "\n; comment\n");
}

TEST_F(ProfileTest, WriteKeepsThePermissionsOfTheFile) {
    WriteText("[s]\nk=v\n");
    // The file is set to owner read and write only, and the check requires exactly those bits
    // after the file has been replaced.
    std::filesystem::permissions(
        path_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_EQ(WritePrivateProfileString("s", "k", "w", path_), 1);
    EXPECT_EQ(std::filesystem::status(path_).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace
}  // namespace zo
