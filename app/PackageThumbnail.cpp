
/*
 * Loads a thumbnail for display by choosing a reader from the path's extension, compared without
 * case. vxm and tjm accept packages of type cm0 or xm0, vxs and tps accept cs0 or xs0, pak looks
 * only at its first entry, and anything else is read as a picture file. The picture is then
 * converted to the format DisplayFormat gives for the display depth when its bytes per pixel
 * differ. It is moved into the caller's picture only after every step succeeds.
 */
#include <initializer_list>

#include "app/PackageFile.h"
#include "app/PackageJobs.h"
#include "app/PictureFiles.h"
#include "platform/text/NoCase.h"
#include "platform/trace/Trace.h"

namespace zo {
namespace {

// Returns empty when there is no dot, or when the last dot lies in a folder name, as in a.b/c. For
// face.VXM it gives VXM.
std::string Extension(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return path.substr(dot + 1);
}

bool IsOneOf(const std::string& text, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (EqualsNoCase(text, name)) {
            return true;
        }
    }
    return false;
}

// The first "thm" among the counted entries of a package of one of the types.
bool ReadPackageThumbnail(const std::string& path, std::initializer_list<const char*> types,
                          Picture* thumbnail) {
    PackageFile package;
    if (!package.OpenRead(path))
        return false;
    bool typeMatches = false;
    for (const char* type : types)
        typeMatches = typeMatches || package.TypeIs(type);
    if (!typeMatches)
        return false;
    // Only the stated count is walked. A count larger than the entries present makes
    // ReadEntryHeader fail.
    for (uint32_t i = 0; i < package.count(); ++i) {
        PackageEntryHeader header;
        if (!package.ReadEntryHeader(&header))
            return false;
        // The first thm found wins; later ones are never read.
        if (header.TagIs("thm"))
            return package.ReadPicture(&header, thumbnail->get());
        if (!package.SkipCountedEntry(header))
            return false;
    }
    return false;
}

bool ReadPackThumbnail(const std::string& path, Picture* thumbnail) {
    PackageFile package;
    PackageEntryHeader header;
    return package.OpenRead(path) && package.TypeIs("pak") && package.count() > 0 &&
           package.ReadEntryHeader(&header) && header.TagIs("thm") &&
           package.ReadPicture(&header, thumbnail->get());
}

// Depths other than 16, 24 and 32 give kFormatReserved5.
int32_t DisplayFormat(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 16:
            return kFormatRgb565;
        case 24:
            return kFormatBgr24;
        case 32:
            return kFormatBgra32;
        default:
            return kFormatReserved5;
    }
}

}  // namespace

bool LoadThumbnail(const std::string& path, Picture* thumbnail, int displayBitsPerPixel) {
    Picture picture;
    const std::string extension = Extension(path);
    bool read = false;
    if (IsOneOf(extension, {"vxm", "tjm"}))
        read = ReadPackageThumbnail(path, {"cm0", "xm0"}, &picture);
    else if (IsOneOf(extension, {"vxs", "tps"}))
        read = ReadPackageThumbnail(path, {"cs0", "xs0"}, &picture);
    else if (IsOneOf(extension, {"pak"}))
        read = ReadPackThumbnail(path, &picture);
    else
        read = ReadPictureFile(path, &picture);
    if (!read) {
        Trace("LoadThumbnail: no thumbnail in " + path);
        return false;
    }
    const int32_t format = DisplayFormat(displayBitsPerPixel);
    // Only the byte size is compared, so a picture that already has the right bytes per pixel
    // keeps its own format.
    if (PictureBytesPerPixel(format) != picture.get()->bytesPerPixel &&
        !pictureConvert(picture.get(), format, nullptr)) {
        Trace("LoadThumbnail: the thumbnail of " + path + " does not suit the display");
        return false;
    }
    *thumbnail = std::move(picture);
    return true;
}

}  // namespace zo
