/*
 * Reads the identity texts of face and script packages and searches a package's counted entries
 * for a text. Both walk the entries in file order and pass the alpha entry of any JPEG picture, so
 * each header read lines up with the next counted entry.
 */
#include <algorithm>
#include <vector>

#include "app/PackageFile.h"
#include "app/PackageJobs.h"
#include "platform/trace/Trace.h"

namespace zo {
namespace {

// Returns the text up to the first NUL, or all of the data when it has none.
std::string AsText(const std::vector<uint8_t>& data) {
    const auto end = std::find(data.begin(), data.end(), uint8_t{0});
    return std::string(data.begin(), end);
}

}  // namespace

bool ReadPackageInfo(const std::string& path, PackageInfo* info) {
    PackageFile package;
    if (!package.OpenRead(path))
        return false;
    if (!package.TypeIs("cm0") && !package.TypeIs("cs0") && !package.TypeIs("xm0") &&
        !package.TypeIs("xs0"))
        return false;
    PackageInfo result;
    result.exported = package.TypeIs("xm0") || package.TypeIs("xs0");
    bool hasGuid = false;
    // Maps each text tag to the PackageInfo field it fills. A later entry with the same tag
    // overwrites an earlier one.
    const struct {
        const char* tag;
        std::string PackageInfo::*text;
    } texts[] = {{"guid", &PackageInfo::guid},
                 {"usr", &PackageInfo::user},
                 {"Msec", &PackageInfo::section},
                 {"Mcat", &PackageInfo::category},
                 {"Mdsc", &PackageInfo::description}};
    for (uint32_t i = 0; i < package.count(); ++i) {
        PackageEntryHeader header;
        if (!package.ReadEntryHeader(&header)) {
            Trace("ReadPackageInfo: " + path + " ends before its last entry");
            return false;
        }
        const auto text = std::find_if(std::begin(texts), std::end(texts),
                                       [&](const auto& t) { return header.TagIs(t.tag); });
        if (text == std::end(texts)) {
            // An unneeded entry is passed whole, its alpha entry included, so the loop stays in
            // step with the count.
            if (!package.SkipCountedEntry(header))
                return false;
            continue;
        }
        std::vector<uint8_t> data;
        if (!package.ReadEntryData(header, &data) || !package.SkipAlphaCompanion(header))
            return false;
        result.*(text->text) = AsText(data);
        hasGuid = hasGuid || header.TagIs("guid");
    }
    *info = std::move(result);
    // info is filled even without a guid, but the result is then false. A failure before this
    // point leaves info untouched.
    return hasGuid;
}

bool PackageHasText(const std::string& path, std::string_view text) {
    PackageFile package;
    if (!package.OpenRead(path))
        return false;
    for (uint32_t i = 0; i < package.count(); ++i) {
        PackageEntryHeader header;
        std::vector<uint8_t> data;
        // The text and the NUL after it are all that can decide.
        if (!package.ReadEntryHeader(&header) ||
            !package.ReadEntryPrefix(header, text.size() + 1, &data) ||
            !package.SkipAlphaCompanion(header))
            return false;
        // Reading text.size() + 1 bytes lets data that goes on past the text fail to match. For
        // "ab", data "abc" gives "abc", while data "ab\0x" gives "ab".
        if (AsText(data) == text)
            return true;
    }
    return false;
}

}  // namespace zo
