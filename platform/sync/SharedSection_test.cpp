/*
 * Tests SharedSection by attaching a small Data record under per-test names, from the test process
 * and from forked children. The checks cover the section's lifetime: it is kept while anyone is
 * attached and starts afresh after the last one detaches or is killed. They also cover a single
 * initialisation when several processes attach at once, refusal of a wrong size or a shortened
 * object, a bounded wait on a stuck gate, and removal of both shared-memory objects. Children
 * report back through pipes and exit codes.
 */
#include "platform/sync/SharedSection.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

namespace zo {
namespace {

// The layout every test maps: magic is set only by the initialiser, attaches counts attachers
// across processes, and text carries a string between them; sizeof(Data) is the size every attach
// asks for.
struct Data {
    uint32_t magic;
    // Several processes increment this at once through the shared mapping, so it is atomic.
    std::atomic<uint32_t> attaches;
    char text[56];
};

constexpr uint32_t kMagic = 0x5A6F5368;

std::string UniqueName() {
    return "test-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

std::unique_ptr<SharedSection> AttachData(const std::string& name) {
    // The initialiser writes only magic, so in a fresh, zero-filled section text[0] is '\0' and
    // attaches is 0.
    return SharedSection::Attach(name, sizeof(Data), [](void* memory, size_t size) {
        EXPECT_EQ(size, sizeof(Data));
        static_cast<Data*>(memory)->magic = kMagic;
    });
}

// Valid only while the section stays attached and Intact.
Data& DataOf(const SharedSection& section) {
    return *static_cast<Data*>(section.Data());
}

// Reaps the child and returns the raw status for WIFEXITED and WEXITSTATUS.
int WaitFor(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(SharedSection, LivesWhileAnyoneIsAttachedAndThenStartsAfresh) {
    std::string name = UniqueName();
    auto first = AttachData(name);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->Initialised());
    EXPECT_EQ(DataOf(*first).magic, kMagic);
    std::strcpy(DataOf(*first).text, "written by the first");

    auto second = AttachData(name);
    ASSERT_NE(second, nullptr);
    // The first attacher still holds its shared lock, so this attach is not alone, skips the
    // initialiser and sees the first one's text.
    EXPECT_FALSE(second->Initialised());
    EXPECT_STREQ(DataOf(*second).text, "written by the first");

    first.reset();
    auto third = AttachData(name);  // the second still holds it
    EXPECT_STREQ(DataOf(*third).text, "written by the first");
    // Dropping the last two leaves nobody attached, so the last destructor unlinks the object.
    third.reset();
    second.reset();

    auto fresh = AttachData(name);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->Initialised());
    // Attach truncates a lone object to zero and back to full size, so the earlier text is gone
    // and only magic was written again.
    EXPECT_EQ(DataOf(*fresh).text[0], '\0');
    EXPECT_EQ(DataOf(*fresh).magic, kMagic);
}

TEST(SharedSection, RefusesAnotherSize) {
    std::string name = UniqueName();
    auto section = AttachData(name);
    ASSERT_NE(section, nullptr);
    // A section that already exists with another size is refused before anything is mapped.
    EXPECT_EQ(SharedSection::Attach(name, sizeof(Data) * 2, nullptr), nullptr);
    // Size zero is refused before any object is opened.
    EXPECT_EQ(SharedSection::Attach(name, 0, nullptr), nullptr);
}

TEST(SharedSection, IsSharedWithOtherProcessesAndForgottenWhenTheLastIsKilled) {
    std::string name = UniqueName();
    // Each child writes one byte here once it has attached and written its text, so the parent
    // attaches only after that.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        auto section = AttachData(name);
        std::strcpy(DataOf(*section).text, "from the child");
        char byte = 1;
        (void)!write(ready[1], &byte, 1);
        pause();  // killed while attached
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    {
        auto section = AttachData(name);
        ASSERT_NE(section, nullptr);
        EXPECT_FALSE(section->Initialised());
        EXPECT_STREQ(DataOf(*section).text, "from the child");
        // Killing the child drops its lock, but the parent's section still holds one, so the data
        // survives.
        kill(child, SIGKILL);
        WaitFor(child);
        // Still attached here: the data stays.
        auto again = AttachData(name);
        EXPECT_STREQ(DataOf(*again).text, "from the child");
    }
    // A killed process that was the last one attached does not keep it alive.
    child = fork();
    if (child == 0) {
        auto section = AttachData(name);
        std::strcpy(DataOf(*section).text, "from the second child");
        (void)!write(ready[1], &byte, 1);
        pause();
        _exit(0);
    }
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    // SIGKILL runs no destructor, so nothing unlinks the object; the kernel drops the dead child's
    // lock, so the next attach is alone, truncates the object and initialises it.
    kill(child, SIGKILL);
    WaitFor(child);
    auto fresh = AttachData(name);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->Initialised());
    EXPECT_EQ(DataOf(*fresh).text[0], '\0');
    close(ready[0]);
    close(ready[1]);
}

TEST(SharedSection, ProcessesStartingTogetherInitialiseOnce) {
    std::string name = UniqueName();
    constexpr int kChildren = 8;
    int start[2], attached[2], finish[2];
    ASSERT_EQ(pipe(start), 0);
    ASSERT_EQ(pipe(attached), 0);
    ASSERT_EQ(pipe(finish), 0);
    pid_t children[kChildren];
    // All eight children block on start until the parent closes its write end, and then race into
    // Attach together.
    for (pid_t& child : children) {
        child = fork();
        if (child == 0) {
            // Each child closes its copies of the write ends, so the parent's close is the last
            // one and the children's reads end.
            close(start[1]);
            close(finish[1]);
            char byte;
            (void)!read(start[0], &byte, 1);  // all go when the parent closes it
            auto section = AttachData(name);
            int ok = section != nullptr && DataOf(*section).magic == kMagic;
            if (ok) {
                // The increment happens only after an attach that saw the magic, and it goes into
                // the shared counter.
                DataOf(*section).attaches.fetch_add(1);
            }
            (void)!write(attached[1], &byte, 1);
            (void)!read(finish[0], &byte, 1);
            // A child stays attached until finish is closed, so the parent's attach below still
            // finds every child attached.
            _exit(ok ? 0 : 1);
        }
    }
    close(start[1]);
    char byte;
    // One byte per child means every child has attached and counted before the parent looks.
    for (int i = 0; i < kChildren; ++i) {
        ASSERT_EQ(read(attached[0], &byte, 1), 1);
    }
    // With the children still attached the parent is not alone; a count of 8 shows that no attach
    // reset the memory after another had counted.
    auto section = AttachData(name);
    ASSERT_NE(section, nullptr);
    EXPECT_FALSE(section->Initialised());
    // A second initialisation would have wiped the earlier counts.
    EXPECT_EQ(DataOf(*section).attaches.load(), uint32_t{kChildren});
    // The children then _exit without running destructors, and the kernel drops their locks, so
    // the parent's detach is the last.
    close(finish[1]);
    for (pid_t child : children) {
        int status = WaitFor(child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    close(start[0]);
    close(attached[0]);
    close(attached[1]);
    close(finish[0]);
}

TEST(SharedSection, AShortenedSectionIsRefusedInsteadOfFaulting) {
    std::string name = UniqueName();
    auto section = AttachData(name);
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->Intact());
    // Another process of the user cuts the object short behind its users.
    const int fd = shm_open(SharedSection::ObjectName(name).c_str(), O_RDWR | O_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    // Cutting the object to 8 bytes leaves its end below the mapped size, so Intact() now reports
    // false.
    ASSERT_EQ(ftruncate(fd, 8), 0);
    close(fd);
    EXPECT_FALSE(section->Intact());
    // A second attach sees the wrong size before mapping anything.
    EXPECT_EQ(AttachData(name), nullptr);
}

TEST(SharedSection, AGateHeldForeverMakesAttachFailInsteadOfHanging) {
    std::string name = UniqueName();
    const std::string gate = SharedSection::ObjectName(name) + ".gate";
    // The test creates the gate itself, owner-only, so Attach's ownership check accepts it.
    const int fd = shm_open(gate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Attach's own open of the gate is a separate open file, so this lock blocks its non-blocking
    // attempts until the 2 second limit ends them.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    // A file lock belongs to the open file, so holding it on this separate
    // open makes the attach below wait exactly as another process's would.
    EXPECT_EQ(AttachData(name), nullptr);
    // Closing the descriptor drops the lock, so the next attach can take the gate.
    close(fd);
    auto section = AttachData(name);
    EXPECT_NE(section, nullptr) << "the gate works again once released";
    section.reset();
    shm_unlink(gate.c_str());
}

TEST(SharedSection, LeavesNothingBehind) {
    std::string name = UniqueName();
    // On Linux, POSIX shared-memory objects appear as files under /dev/shm, so access() shows
    // whether they still exist.
    std::string object = "/dev/shm" + SharedSection::ObjectName(name);
    {
        auto section = AttachData(name);
        EXPECT_EQ(access(object.c_str(), F_OK), 0);
    }
    // The only attacher has detached, so both the section and its gate have been unlinked.
    EXPECT_NE(access(object.c_str(), F_OK), 0);
    EXPECT_NE(access((object + ".gate").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace zo
