#include "platform/shell/hotkeys/GlobalAtoms.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testsupport/TempFolder.h"

namespace zo {
namespace {

// The session folder (and so the atom table) of this program's runs is
// private, so that runs side by side never see each other's atoms.
struct PrivateSessionFolder {
    PrivateSessionFolder() { ::setenv("VX4SKYPE_WINDOW_DIR", folder.Path().c_str(), 1); }
    zo::testing::TempFolder folder{"zo-hotkeys-test"};
};
const PrivateSessionFolder privateFolder;

// Runs the check in a child process and returns whether it held there.
template <typename Check>
bool InAnotherProcess(Check check) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(GlobalAtoms, NamesAreCountedAndSharedByTheProcessesOfTheSession) {
    const std::uint16_t atom = GlobalAddAtom("D24718C5-TEST-00030041");
    ASSERT_GE(atom, kFirstGlobalAtom);
    EXPECT_EQ(GlobalAddAtom("d24718c5-test-00030041"), atom) << "letter case aside";
    EXPECT_EQ(GlobalFindAtom("D24718C5-Test-00030041"), atom);
    EXPECT_TRUE(InAnotherProcess([&] {
        return GlobalFindAtom("D24718C5-TEST-00030041") == atom &&
               GlobalAddAtom("D24718C5-TEST-00030041") == atom;
    })) << "the other process sees the atom and counts one more use";

    const std::uint16_t other = GlobalAddAtom("D24718C5-TEST-00060042");
    EXPECT_NE(other, atom);
    // Three uses: each delete but the last keeps the name.
    EXPECT_TRUE(GlobalDeleteAtom(atom));
    EXPECT_TRUE(GlobalDeleteAtom(atom));
    EXPECT_EQ(GlobalFindAtom("D24718C5-TEST-00030041"), atom);
    EXPECT_TRUE(GlobalDeleteAtom(atom));
    EXPECT_EQ(GlobalFindAtom("D24718C5-TEST-00030041"), 0);
    EXPECT_FALSE(GlobalDeleteAtom(atom)) << "gone";
    EXPECT_EQ(GlobalFindAtom("D24718C5-TEST-00060042"), other);
    EXPECT_TRUE(GlobalDeleteAtom(other));
}

TEST(GlobalAtoms, UnfitNamesAndAJunkTableAreHandled) {
    for (const std::string& name : {std::string(), std::string(256, 'n'), std::string("two\nlines"),
                                    std::string("nul\0inside", 10)}) {
        EXPECT_EQ(GlobalAddAtom(name), 0) << name.size();
        EXPECT_EQ(GlobalFindAtom(name), 0);
    }
    EXPECT_NE(GlobalAddAtom(std::string(255, 'n')), 0);

    // A table someone wrote junk into: its readable lines count, the rest go.
    {
        std::FILE* table = std::fopen(privateFolder.folder.File("atoms").c_str(), "w");
        ASSERT_NE(table, nullptr);
        std::fputs("c010 2 Kept\nzz 1 bad\nc011 0 unused\n0001 1 low\nc012 1\n\xff\xfe\n", table);
        std::fclose(table);
    }
    EXPECT_EQ(GlobalFindAtom("Kept"), 0xC010);
    EXPECT_EQ(GlobalFindAtom("bad"), 0);
    EXPECT_EQ(GlobalFindAtom("low"), 0);
    const std::uint16_t fresh = GlobalAddAtom("fresh");
    EXPECT_NE(fresh, 0);
    EXPECT_NE(fresh, 0xC010);
    EXPECT_TRUE(GlobalDeleteAtom(0xC010));
    EXPECT_EQ(GlobalFindAtom("Kept"), 0xC010) << "one of its two uses is left";
}

}  // namespace
}  // namespace zo
