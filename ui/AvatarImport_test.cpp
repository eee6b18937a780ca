/*
 * Exercises ImportAvatar and IsSafeIdentity on real files in a ScratchFolder, making faces with
 * the package test helpers and reading the results back with ReadPackageInfo and FileNamesIn. The
 * tests cover an exported face imported twice; a face with an identity that is copied, copied
 * again after a change and imported from its own stored copy; failures (unreadable, unsafe
 * identity, missing) that must leave the faces folder empty; and a table of identities checked
 * directly.
 */
#include "ui/AvatarImport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/PackageJobs.h"
#include "app/PackageTestSupport.h"
#include "testsupport/TempFolder.h"

namespace zo {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

// The guid of the package at `path`, or an empty string when it cannot be read.
std::string Identity(const std::string& path) {
    PackageInfo info;
    return ReadPackageInfo(path, &info) ? info.guid : std::string();
}

TEST(ImportAvatar, AnExportedFaceBecomesANewFaceUnderAFreshIdentityEachTime) {
    ScratchFolder scratch;
    const auto chosen = scratch / "Grandpa Joe.vxm";
    testing::ExportedFace(640, 480, scratch.root()).Save(chosen);
    // MyAvatar does not exist yet, so ImportAvatar must create it.
    const auto faces = scratch.root() / "MyAvatar";

    const auto first = ImportAvatar(chosen.string(), faces.string());
    // The same file imported twice gives two faces because each conversion stamps a new guid.
    const auto second = ImportAvatar(chosen.string(), faces.string());
    ASSERT_TRUE(first.ok) << first.failure;
    ASSERT_TRUE(second.ok) << second.failure;
    EXPECT_NE(first.facePath, second.facePath);
    for (const auto& face : {first.facePath, second.facePath}) {
        SCOPED_TRACE(face);
        EXPECT_EQ(fs::path(face).parent_path(), faces);
        EXPECT_EQ(fs::path(face).filename().string(), Identity(face) + ".vxm");
        PackageInfo info;
        ASSERT_TRUE(ReadPackageInfo(face, &info));
        EXPECT_TRUE(info.exported) << "converted into the application's form";
        // The description is the chosen file's stem: "Grandpa Joe.vxm" gives "Grandpa Joe".
        EXPECT_EQ(info.description, "Grandpa Joe");
    }
    auto expected = std::vector<std::string>{fs::path(first.facePath).filename().string(),
                                             fs::path(second.facePath).filename().string()};
    // The comparison is order-sensitive, so the expected names are put in sorted order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(testing::FileNamesIn(faces), expected) << "no scratch file is left";
}

TEST(ImportAvatar, AFaceWithAnIdentityIsCopiedUnderItReplacingTheLastCopy) {
    ScratchFolder scratch;
    const auto exported = scratch / "exported.vxm";
    const auto chosen = scratch / "ready.vxm";
    testing::ExportedFace(320, 240, scratch.root()).Save(exported);
    // Converting and stamping a guid here gives a face that takes ImportAvatar's copy path rather
    // than its conversion path.
    ASSERT_TRUE(ConvertExportedFace(exported.string(), chosen.string(), 90, 320, 240));
    ASSERT_TRUE(StampGuid(chosen.string()));
    const auto faces = scratch.root() / "MyAvatar";

    const auto first = ImportAvatar(chosen.string(), faces.string());
    ASSERT_TRUE(first.ok) << first.failure;
    EXPECT_EQ(first.facePath, (faces / (Identity(chosen.string()) + ".vxm")).string());
    // Changing the source after the first import lets the second import show whether the stored
    // copy was replaced.
    ASSERT_TRUE(StampEntry(chosen.string(), "Mdsc", "changed since"));
    const auto second = ImportAvatar(chosen.string(), faces.string());
    ASSERT_TRUE(second.ok) << second.failure;
    EXPECT_EQ(second.facePath, first.facePath);
    EXPECT_EQ(testing::FileNamesIn(faces),
              std::vector<std::string>{fs::path(first.facePath).filename()});
    EXPECT_TRUE(PackageHasText(second.facePath, "changed since")) << "the copy was replaced";
    // Importing the stored face itself changes nothing.
    EXPECT_TRUE(ImportAvatar(first.facePath, faces.string()).ok);
    // The equivalence check returns before any copy, so the stored face keeps the changed text.
    EXPECT_TRUE(PackageHasText(first.facePath, "changed since"));
}

TEST(ImportAvatar, FailuresLeaveNoFaceAndNoScratchFile) {
    ScratchFolder scratch;
    const auto faces = scratch.root() / "MyAvatar";
    const auto junk = scratch / "junk.vxm";
    // Plain text, not a package.
    std::ofstream(junk) << "not a face";
    const auto planted = scratch / "planted.vxm";
    const auto exported = scratch / "exported.vxm";
    testing::ExportedFace(320, 240, scratch.root()).Save(exported);
    ASSERT_TRUE(ConvertExportedFace(exported.string(), planted.string(), 90, 320, 240));
    // An identity that would name a file outside the folder.
    ASSERT_TRUE(StampEntry(planted.string(), "guid", "../outside"));

    // Each of the three must fail and leave nothing in the faces folder, scratch files included.
    for (const auto& chosen : {junk, planted, scratch / "missing.vxm"}) {
        SCOPED_TRACE(chosen.string());
        const auto result = ImportAvatar(chosen.string(), faces.string());
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(testing::FileNamesIn(faces).empty());
    }
    // Unchecked, "../outside" would have named MyAvatar/../outside.vxm, that is
    // scratch/outside.vxm.
    EXPECT_FALSE(fs::exists(scratch.root() / "outside.vxm"));

    struct Case {
        const char* identity;
        bool safe;
    };
    // The braced, hyphenated form passes; empty, dots, slashes, spaces and backslashes fail.
    const Case cases[] = {{"0123456789ABCDEF0123456789ABCDEF", true},
                          {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", true},
                          {"", false},
                          {"..", false},
                          {"a/b", false},
                          {"a b", false},
                          {"x\\y", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsSafeIdentity(c.identity), c.safe) << c.identity;
    }
    // 65 characters, one more than the 64 allowed.
    EXPECT_FALSE(IsSafeIdentity(std::string(65, 'A')));
}

}  // namespace
}  // namespace zo
