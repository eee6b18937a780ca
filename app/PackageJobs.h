#pragma once

#include <string>
#include <string_view>

#include "picture/Picture.h"

namespace zo {

// The application's jobs over package files (see PackageFile.h). Each opens
// and closes its files itself and reports success as true; a failure leaves
// no partial output under a final name and no temporary file behind, and is
// traced. No job shows a message: the calling window does.

// The thumbnail for the face browser, chosen by the file's extension:
// "vxm"/"tjm" faces (types "cm0", "xm0"), "vxs"/"tps" scripts ("cs0",
// "xs0"): the first "thm" entry among the counted entries; "pak" picture
// packs: the first entry, which must be "thm"; anything else is read as a
// picture file. The picture comes in the format of the display's depth
// (16: format 2, 24: format 1, 32: format 0, others: format 5).
[[nodiscard]] bool LoadThumbnail(const std::string& path, Picture* thumbnail,
                                 int displayBitsPerPixel = 32);

// The identity texts of a face or script package.
struct PackageInfo {
    bool exported = false;    // the package is in the application's own form ("xm0", "xs0")
    std::string guid;         // "guid"
    std::string user;         // "usr"
    std::string section;      // "Msec"
    std::string category;     // "Mcat"
    std::string description;  // "Mdsc"
};
// Reads the texts of a "cm0", "cs0", "xm0" or "xs0" package. True only when
// the package could be read through and has a "guid" entry.
[[nodiscard]] bool ReadPackageInfo(const std::string& path, PackageInfo* info);

// Whether the data of any counted entry, read as text (up to its first NUL),
// equals `text`.
[[nodiscard]] bool PackageHasText(const std::string& path, std::string_view text);

// Copies the package into `output` with the same type, every entry but those
// tagged `tag` unchanged, and appends {tag, text with its NUL}. Without an
// output the package itself is replaced, once the copy is complete; when it
// already holds the text anywhere it is left as it is.
[[nodiscard]] bool StampEntry(const std::string& path, std::string_view tag, std::string_view text,
                              const std::string& output = {});

// Stamps a fresh identity: a new random GUID as 32 upper-case hexadecimal
// digits, under the tag "guid".
[[nodiscard]] bool StampGuid(const std::string& path);
// The identity text StampGuid uses, from a fresh random GUID.
std::string NewIdentityText();

// Converts a face exported by the authoring program ("cm0") into the
// application's form ("xm0"): the face picture fitted into maxWidth x
// maxHeight and stored as JPEG at `quality` with its mask and placement, a
// 96-pixel thumbnail, the background at the face's scale, the other face
// pictures as JPEG, the control points at the face's scale as "ctf", and the
// attribute record gathered from the parameter records, last.
[[nodiscard]] bool ConvertExportedFace(const std::string& input, const std::string& output,
                                       int quality, int maxWidth, int maxHeight);

}  // namespace zo
