// Every name the program makes where other users can reach it, taken first by
// someone else: as another user's folder or file, as a link to something of
// the user's, and as a file anyone may write. Each time the program must
// refuse the name (or pass it by), follow nothing, and lose nothing: what was
// planted, and what a link points at, stay exactly as they were.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/Folders.h"
#include "app/PendingFile.h"
#include "app/TempJpegFile.h"
#include "engine/Image.h"
#include "engine/ObjectStream.h"
#include "picture/PicturePool.h"
#include "platform/shell/Folders.h"
#include "platform/sync/SharedSection.h"
#include "testsupport/TempFolder.h"

namespace zo {
namespace {

namespace fs = std::filesystem;

// A user id nobody on a test machine has: "another user".
constexpr uid_t kOtherUser = 4242;

enum class Planted { OtherUsers, Link, OpenFile };

const char* Describe(Planted planted) {
    switch (planted) {
        case Planted::OtherUsers:
            return "another user's";
        case Planted::Link:
            return "a link";
        case Planted::OpenFile:
            return "a file anyone may write";
    }
    return "";
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a path is, without following it: enough to tell any change.
struct Snapshot {
    bool exists = false;
    ino_t inode = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    std::string contents;  // of a file; the sorted names of a folder

    static Snapshot Of(const std::string& path) {
        Snapshot shot;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) {
            return shot;
        }
        shot.exists = true;
        shot.inode = info.st_ino;
        shot.mode = info.st_mode;
        shot.owner = info.st_uid;
        if (S_ISREG(info.st_mode)) {
            shot.contents = ReadText(path);
        } else if (S_ISDIR(info.st_mode)) {
            std::map<std::string, std::string> entries;
            for (const auto& entry : fs::directory_iterator(path)) {
                entries[entry.path().filename().string()] =
                    entry.is_regular_file() ? ReadText(entry.path().string()) : "";
            }
            for (const auto& [name, text] : entries) {
                shot.contents += name + "=" + text + ";";
            }
        } else if (S_ISLNK(info.st_mode)) {
            shot.contents = fs::read_symlink(path).string();
        }
        return shot;
    }
    bool operator==(const Snapshot&) const = default;
};

class SharedNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The shared temporary folder, as /tmp is: anyone may add names.
        shared_ = root_ + "/shared";
        ASSERT_EQ(mkdir(shared_.c_str(), 0700), 0);
        ASSERT_EQ(chmod(shared_.c_str(), 01777), 0);
        // What the user owns elsewhere, which a planted link points at.
        victim_ = root_ + "/victim";
        ASSERT_EQ(mkdir(victim_.c_str(), 0700), 0);
        std::ofstream(victim_ + "/precious.tmp") << "the user's own data";
        victimFile_ = victim_ + "/precious.txt";
        std::ofstream(victimFile_) << "the user's own text";
        Save("TMPDIR", shared_);
        Save("XDG_RUNTIME_DIR", std::nullopt);
        namespace_ = "zo-shared-names-" + std::to_string(getpid()) + "-";
    }
    void TearDown() override {
        for (auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        RemoveSharedMemory();
    }

    void Save(const std::string& name, std::optional<std::string> value) {
        const char* old = getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }

    // The user's own temporary folder below the shared one, made as the
    // program makes it, so that names inside it can be planted.
    std::string OwnTemp() const {
        const std::string own = shared_ + "/vx4skype-" + std::to_string(geteuid());
        EXPECT_TRUE(MakePrivateFolder(own));
        return own;
    }

    // Puts `planted` at `path`, where the program wants a folder (or a file
    // when `folder` is false). False when this machine cannot do it.
    bool Plant(const std::string& path, bool folder, Planted planted) {
        switch (planted) {
            case Planted::OtherUsers: {
                const bool made = folder ? mkdir(path.c_str(), 0755) == 0 : WriteFile(path, 0644);
                return made && lchown(path.c_str(), kOtherUser, kOtherUser) == 0;
            }
            case Planted::Link:
                return symlink((folder ? victim_ : victimFile_).c_str(), path.c_str()) == 0;
            case Planted::OpenFile:
                return WriteFile(path, 0666);
        }
        return false;
    }
    static bool WriteFile(const std::string& path, mode_t mode) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            return false;
        }
        const bool written = write(fd, "planted", 7) == 7 && fchmod(fd, mode) == 0;
        close(fd);
        return written;
    }

    std::string SharedMemoryPath(const std::string& name) const {
        return "/dev/shm" + SharedSection::ObjectName(namespace_ + name);
    }
    void RemoveSharedMemory() const {
        for (const char* name : {"Frame", "Frame.gate"}) {
            shm_unlink(SharedSection::ObjectName(namespace_ + name).c_str());
        }
    }

    const zo::testing::TempFolder folder_{"zo-shared-names"};
    const std::string root_ = folder_.Path().string();
    std::string shared_, victim_, victimFile_, namespace_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(SharedNamesTest, EveryNameTakenFirstIsRefusedAndNothingIsFollowedOrLost) {
    struct Row {
        const char* name;
        std::function<std::string()> where;  // the path to plant
        bool folder;                         // the program wants a folder there
        std::function<bool()> used;          // runs the program; whether it used the name
    };
    const Row rows[] = {
        {"the user's temporary folder",
         [&] { return shared_ + "/vx4skype-" + std::to_string(geteuid()); }, true,
         [] { return !UserTempFolder().empty(); }},
        {"ZOTMP", [&] { return OwnTemp() + "/ZOTMP"; }, true,
         [] { return !TempFolder().empty() || TempJpegFile().valid(); }},
        {"ZOTMP/VX4Skype",
         [&] {
             EXPECT_TRUE(MakePrivateFolder(OwnTemp() + "/ZOTMP"));
             return OwnTemp() + "/ZOTMP/VX4Skype";
         },
         true, [] { return !TempFolder().empty(); }},
        {"the picture pool's ZoTmp", [&] { return OwnTemp() + "/ZoTmp"; }, true,
         [] {
             PicturePool pool(PicturePool::DefaultFolder());
             return pool.Allocate(0, 4096) != 0;  // its shutdown sweeps the folder
         }},
        {"a shared section", [&] { return SharedMemoryPath("Frame"); }, false,
         [&] { return SharedSection::Attach(namespace_ + "Frame", 4096, nullptr) != nullptr; }},
        {"a shared section's gate", [&] { return SharedMemoryPath("Frame.gate"); }, false,
         [&] { return SharedSection::Attach(namespace_ + "Frame", 4096, nullptr) != nullptr; }},
        {"ImageLoadFailed.txt", [&] { return shared_ + "/ImageLoadFailed.txt"; }, false,
         [&] {
             // A model in the shared folder whose linked picture is missing.
             CountedRef<CImage> image = new CImage;
             image->SetLinkFileName("gone.bmp");
             const std::string model = shared_ + "/model.plx";
             EXPECT_TRUE(WriteObjectStreamFile(model, *image, nullptr).ok);
             image = nullptr;
             ObjectStreamContents contents;
             EXPECT_TRUE(ReadObjectStreamFile(model, contents).ok);
             return false;  // only what happened to the planted file counts
         }},
        {"a pending file's ._tmp", [&] { return shared_ + "/face.vxm._tmp"; }, false,
         [&] {
             PendingFile pending(shared_ + "/face.vxm");
             const std::string used = pending.path();
             std::ofstream(used) << "new face";
             EXPECT_TRUE(pending.Commit());
             EXPECT_EQ(ReadText(shared_ + "/face.vxm"), "new face");
             return used == shared_ + "/face.vxm._tmp";
         }},
    };
    const bool root = geteuid() == 0;
    for (const Row& row : rows) {
        for (Planted planted : {Planted::OtherUsers, Planted::Link, Planted::OpenFile}) {
            SCOPED_TRACE(std::string(row.name) + " taken first as " + Describe(planted));
            if (planted == Planted::OtherUsers && !root) {
                // Giving a file away to another user needs root; the two other
                // plantings still run.
                std::cout << "[ SKIPPED  ] " << row.name
                          << " as another user's: only root can plant a file for another user\n";
                continue;
            }
            const std::string path = row.where();
            ASSERT_TRUE(Plant(path, row.folder, planted)) << path;
            const Snapshot before = Snapshot::Of(path);
            const Snapshot victimBefore = Snapshot::Of(victim_);
            EXPECT_FALSE(row.used());
            EXPECT_EQ(Snapshot::Of(path), before) << path << " was changed";
            EXPECT_EQ(Snapshot::Of(victim_), victimBefore) << "a link was followed";
            std::error_code ignored;
            fs::remove_all(shared_ + "/vx4skype-" + std::to_string(geteuid()), ignored);
            fs::remove(path, ignored);
            fs::remove(shared_ + "/face.vxm", ignored);
            fs::remove(shared_ + "/model.plx", ignored);
            RemoveSharedMemory();
        }
    }
}

}  // namespace
}  // namespace zo
