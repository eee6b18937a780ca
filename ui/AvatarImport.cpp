/*
 * Imports a chosen face file into the user faces folder under the name identity + ".vxm".
 * ImportAvatar reads the package info first: a file that already carries a non-empty guid is
 * checked with IsSafeIdentity and copied through CopyWhole. Any other file is converted into
 * _temp_.vxm, stamped with a fresh guid, renamed to _export.vxm, given the chosen file's stem as
 * its Mdsc entry and renamed to its identity's name. Failed traces each reason and returns it, and
 * each failing step after a scratch file exists removes that file.
 */
#include "ui/AvatarImport.h"

#include <cctype>
#include <filesystem>

#include "app/PackageJobs.h"
#include "platform/trace/Trace.h"

namespace zo {

namespace {

namespace fs = std::filesystem;

constexpr int kQuality = 98;
constexpr int kMaxWidth = 320;
constexpr int kMaxHeight = 240;

// Traces the reason and returns a failed result carrying it, with an empty face path.
AvatarImportResult Failed(std::string why) {
    Trace("ImportAvatar: " + why);
    return {false, {}, std::move(why)};
}

// Errors go to a discarded error_code, so a file that is already gone is not an error and nothing
// throws.
void RemoveQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Copies through a scratch name in the same folder and renames it over the
// target, so the target is either the old file or the whole new one.
bool CopyWhole(const fs::path& from, const fs::path& to) {
    // The scratch name sits beside the target and starts with a dot; for example, the target X.vxm
    // gives .X.vxm.partial.
    const fs::path partial = to.parent_path() / ("." + to.filename().string() + ".partial");
    std::error_code error;
    // overwrite_existing so that a .partial left behind earlier does not make this copy fail.
    fs::copy_file(from, partial, fs::copy_options::overwrite_existing, error);
    if (!error) {
        fs::rename(partial, to, error);
    }
    if (error) {
        RemoveQuietly(partial);
        return false;
    }
    return true;
}

}  // namespace

// Only letters, digits, "-", "{" and "}" pass, so dots, slashes and backslashes, which could lead
// out of the folder, are all refused.
bool IsSafeIdentity(const std::string& identity) {
    if (identity.empty() || identity.size() > 64) {
        return false;
    }
    for (unsigned char c : identity) {
        if (!std::isalnum(c) && c != '-' && c != '{' && c != '}') {
            return false;
        }
    }
    return true;
}

AvatarImportResult ImportAvatar(const std::string& chosen, const std::string& userFacesFolder) {
    const fs::path folder(userFacesFolder);
    std::error_code error;
    // The error is not checked here; a folder that cannot be made shows up as a failed copy or
    // conversion below.
    fs::create_directories(folder, error);

    PackageInfo info;
    // A file that reads as a package with a non-empty guid is copied as it is; one that does not
    // read, or has an empty guid, is treated as an exported face and converted.
    if (ReadPackageInfo(chosen, &info) && !info.guid.empty()) {
        if (!IsSafeIdentity(info.guid)) {
            return Failed("the identity of " + chosen + " cannot name a file");
        }
        const fs::path target = folder / (info.guid + ".vxm");
        // Importing the stored face itself returns it without copying, for example folder/X.vxm
        // imported again into the same folder.
        if (fs::exists(target, error) && fs::equivalent(chosen, target, error)) {
            return {true, target.string(), {}};
        }
        if (!CopyWhole(chosen, target)) {
            return Failed("cannot copy " + chosen + " to " + target.string());
        }
        return {true, target.string(), {}};
    }

    const fs::path temp = folder / "_temp_.vxm";
    const fs::path exported = folder / "_export.vxm";
    if (!ConvertExportedFace(chosen, temp.string(), kQuality, kMaxWidth, kMaxHeight)) {
        RemoveQuietly(temp);
        return Failed("cannot convert " + chosen);
    }
    PackageInfo stamped;
    // The fresh guid written by StampGuid is read back, checked and then used to name the target.
    if (!StampGuid(temp.string()) || !ReadPackageInfo(temp.string(), &stamped) ||
        !IsSafeIdentity(stamped.guid)) {
        // Without an identity the face could not be stored under its name:
        // it is not kept at all.
        RemoveQuietly(temp);
        return Failed("cannot give " + temp.string() + " an identity");
    }
    // Clears any earlier _export.vxm before the temp file takes its name.
    RemoveQuietly(exported);
    fs::rename(temp, exported, error);
    if (error) {
        RemoveQuietly(temp);
        return Failed("cannot rename " + temp.string());
    }
    const std::string description = fs::path(chosen).stem().string();
    // A missing description is only traced; the import still succeeds.
    if (!StampEntry(exported.string(), "Mdsc", description)) {
        Trace("ImportAvatar: the face keeps no description");
    }
    const fs::path target = folder / (stamped.guid + ".vxm");
    fs::rename(exported, target, error);
    if (error) {
        RemoveQuietly(exported);
        return Failed("cannot move the face to " + target.string());
    }
    return {true, target.string(), {}};
}

}  // namespace zo
