// vxpack: looks into and works on face, script and picture-pack packages.
//
//   vxpack list FILE                      type, entry count, every entry header
//   vxpack info FILE                      converted flag and identity texts
//   vxpack thumb FILE OUT.png             the browser's thumbnail as a picture file
//   vxpack stamp FILE TAG TEXT [OUTPUT]   puts a text entry in (replacing TAG)
//   vxpack stamp-guid FILE                a fresh identity
//   vxpack convert-export IN OUT [--quality Q] [--max WxH]
//                                         exported face ("cm0") to our form ("xm0")
//
// Exit status 0 on success; 1 with a message on standard error when the work
// fails, 2 with the usage when the command line is wrong.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/PackageFile.h"
#include "app/PackageJobs.h"
#include "app/PictureFiles.h"
#include "components/facemodel/FaceModelRecords.h"
#include "picture/codec/MagickFile.h"

namespace {

using namespace zo;

// Printed after the message by Usage.
constexpr const char* kUsage =
    "usage: vxpack list FILE\n"
    "       vxpack info FILE\n"
    "       vxpack thumb FILE OUT.png\n"
    "       vxpack stamp FILE TAG TEXT [OUTPUT]\n"
    "       vxpack stamp-guid FILE\n"
    "       vxpack convert-export IN OUT [--quality Q] [--max WxH]\n";

// Exit status 1 for work that failed.
int Fail(const std::string& message) {
    std::fprintf(stderr, "vxpack: %s\n", message.c_str());
    return 1;
}

// Exit status 2 for a wrong command line.
int Usage(const std::string& message) {
    std::fprintf(stderr, "vxpack: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// The whole text must be a base-10 number in [low, high]: "12a" fails on its trailing character,
// and empty text fails even though strtol returns 0 for it.
bool ParseInt(const std::string& text, long low, long high, long* value) {
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

// Splits at the first x, and each side must be 1 to 65535: "320x240" gives 320 and 240, "320x"
// fails on the empty height, and "1x2x3" fails because "2x3" has trailing text.
bool ParseSize(const std::string& text, int* width, int* height) {
    const std::size_t x = text.find('x');
    long w = 0, h = 0;
    if (x == std::string::npos || !ParseInt(text.substr(0, x), 1, 65535, &w) ||
        !ParseInt(text.substr(x + 1), 1, 65535, &h))
        return false;
    *width = int(w);
    *height = int(h);
    return true;
}

// What an entry's flags say about a picture in it.
std::string Describe(PackageFile& package, const PackageEntryHeader& header, bool companion,
                     bool* ok) {
    // snprintf truncates notes longer than this buffer rather than overrunning it.
    char text[160];
    // The entry right after a JPEG flagged with alpha is its alpha; it is skipped unread, and ok
    // reports whether the skip stayed inside the file.
    if (companion) {
        *ok = package.SkipEntry(header);
        return "alpha of the picture before, not counted";
    }
    const uint32_t flags = header.flags;
    const bool picture = header.TagIs("thm") || header.TagIs("for") || header.TagIs("msk") ||
                         header.TagIs("bak") || header.TagIs("tee") || header.TagIs("ton") ||
                         header.TagIs("eye");
    // Encoding 1 is skipped unread; the quality sits in bits 16 to 23 of the flags, so 0x62 there
    // reads as quality 98.
    if (picture && PictureEncoding(flags) == 1) {
        *ok = package.SkipEntry(header);
        std::snprintf(text, sizeof text, "JPEG picture, kind %u, quality %u%s",
                      flags & kPictureKindMask, (flags >> 16) & 0xFF,
                      IsJpegWithAlpha(flags) ? ", alpha follows" : "");
        return text;
    }
    // Everything else reads at most its first 128 bytes, enough for the headers and records
    // described below.
    std::vector<uint8_t> data;
    *ok = package.ReadEntryPrefix(header, 128, &data);
    // The first twelve bytes are copied as three int32 values in the host's byte order: width,
    // height and format.
    if (picture && PictureEncoding(flags) == 0 && data.size() >= 12) {
        int32_t dims[3];
        std::memcpy(dims, data.data(), sizeof dims);
        std::snprintf(text, sizeof text, "raw picture %dx%d format %d, kind %u", dims[0], dims[1],
                      dims[2], flags & kPictureKindMask);
        return text;
    }
    if (header.TagIs("par"))
        return "parameters of kind " + std::to_string(flags);
    if ((header.TagIs("ctr") || header.TagIs("ctf")) && data.size() >= 2)
        return "control points, version " + std::to_string(data[0] | data[1] << 8);
    // The record is decoded only when the entry has exactly the record's size, and the copy never
    // goes beyond the bytes actually read.
    if (header.TagIs("psc") && header.size == facemodel::kPlacementRecordSize) {
        facemodel::PlacementRecord psc;
        std::memcpy(&psc, data.data(), std::min(data.size(), sizeof psc));
        std::snprintf(text, sizeof text, "placement: face %dx%d from %dx%d, scale %.4f",
                      psc.faceWidth, psc.faceHeight, psc.sourceWidth, psc.sourceHeight,
                      facemodel::FromFixed(psc.scale));
        return text;
    }
    if (header.TagIs("att") && header.size == facemodel::kAttributeRecordSize) {
        facemodel::AttributeRecord att;
        std::memcpy(&att, data.data(), std::min(data.size(), sizeof att));
        std::snprintf(text, sizeof text, "attributes: version %u, parts 0x%X, picture %dx%d",
                      att.version, att.flags, att.pictureWidth, att.pictureHeight);
        return text;
    }
    // Texts end with their NUL; show them.
    if (!data.empty() && data.size() == header.size && data.back() == 0) {
        std::string shown(reinterpret_cast<const char*>(data.data()));
        // The first NUL must be the final byte: "ab\0c\0" gives shown "ab", 2 + 1 against 5 bytes,
        // so it is not printed as text.
        bool printable = shown.size() + 1 == data.size();
        for (unsigned char c : shown)
            printable = printable && c >= 0x20 && c < 0x7F;
        if (printable)
            return "text \"" + shown + "\"";
    }
    // An empty note for any entry none of the cases above recognise.
    return {};
}

// Reads headers one after another until ReadEntryHeader fails, describing each entry; alpha
// companions are listed but left out of the count compared with the package header.
int List(const std::string& path) {
    PackageFile package;
    if (!package.OpenRead(path))
        return Fail(path + ": cannot be opened as a package");
    std::printf("type: %s\nentries: %u\n", package.Type().c_str(), package.count());
    std::printf("%5s  %-4s  %-10s  %10s  %s\n", "#", "tag", "flags", "size", "contents");
    uint32_t counted = 0;
    bool alphaNext = false;
    // index numbers every entry, companions included, while counted skips them.
    for (int index = 0;; ++index) {
        PackageEntryHeader header;
        if (!package.ReadEntryHeader(&header))
            break;
        bool ok = false;
        const std::string note = Describe(package, header, alphaNext, &ok);
        if (!alphaNext)
            ++counted;
        std::printf("%5d  %-4s  0x%08X  %10u  %s\n", index, header.Tag().c_str(), header.flags,
                    header.size, note.c_str());
        // The row is printed before the failure so the damaged entry shows in the listing.
        if (!ok)
            return Fail(path + ": entry " + std::to_string(index) +
                        " runs past the end of the file");
        // Only an entry that is not itself a companion can announce one, so a companion's own
        // flags never make the next entry a companion.
        alphaNext = !alphaNext && IsJpegWithAlpha(header.flags);
    }
    // The file ended right after a JPEG that announced alpha.
    if (alphaNext)
        return Fail(path + ": the last picture lacks its alpha entry");
    if (counted != package.count())
        return Fail(path + ": the header counts " + std::to_string(package.count()) +
                    " entries, the file holds " + std::to_string(counted));
    return 0;
}

// The exported flag is printed as "converted".
int Info(const std::string& path) {
    PackageInfo info;
    if (!ReadPackageInfo(path, &info))
        return Fail(path + ": not a readable face or script package with a \"guid\" entry");
    std::printf("converted: %s\nguid: %s\nusr: %s\nMsec: %s\nMcat: %s\nMdsc: %s\n",
                info.exported ? "yes" : "no", info.guid.c_str(), info.user.c_str(),
                info.section.c_str(), info.category.c_str(), info.description.c_str());
    return 0;
}

// A failure to convert and a failure to write give the same message naming OUT.
int Thumb(const std::string& path, const std::string& out) {
    Picture thumbnail;
    if (!LoadThumbnail(path, &thumbnail, 32))
        return Fail(path + ": has no thumbnail");
    codec::RgbaImage image;
    if (!PictureToRgba(*thumbnail.get(), &image) || !codec::MagickWrite(out, image))
        return Fail(out + ": cannot be written");
    std::printf("%s: %dx%d\n", out.c_str(), thumbnail.width(), thumbnail.height());
    return 0;
}

// args[0] is the command, so FILE, TAG and TEXT are args[1] to args[3] and the optional OUTPUT is
// args[4]; an empty string is passed when it is absent.
int Stamp(const std::vector<std::string>& args) {
    const std::string& path = args[1];
    const std::string& tag = args[2];
    if (tag.empty() || tag.size() > 4)
        return Usage("a tag has one to four characters");
    const std::string output = args.size() > 4 ? args[4] : std::string();
    if (!StampEntry(path, tag, args[3], output))
        return Fail(path + ": cannot be stamped");
    return 0;
}

// The new identity is printed only after it has been stored.
int StampNewGuid(const std::string& path) {
    const std::string guid = NewIdentityText();
    if (!StampEntry(path, "guid", guid))
        return Fail(path + ": cannot be stamped");
    std::printf("%s\n", guid.c_str());
    return 0;
}

// Options begin at args[3] and are taken in pairs; a repeated option keeps its last value, and one
// without a value is refused.
int ConvertExport(const std::vector<std::string>& args) {
    long quality = 98;
    int width = 320, height = 240;
    for (std::size_t i = 3; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return Usage(args[i] + " needs a value");
        if (args[i] == "--quality") {
            if (!ParseInt(args[i + 1], 1, 100, &quality))
                return Usage("the quality is a number from 1 to 100");
        } else if (args[i] == "--max") {
            if (!ParseSize(args[i + 1], &width, &height))
                return Usage("the largest size is WIDTHxHEIGHT, for example 320x240");
        } else {
            return Usage("unknown option " + args[i]);
        }
    }
    if (!ConvertExportedFace(args[1], args[2], int(quality), width, height))
        return Fail(args[1] + ": cannot be converted (is it a sound exported face?)");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The program name is left out, so args[0] is the command.
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage("no command");
    const std::string& command = args[0];
    // Each command needs an exact operand count, except convert-export, whose options are checked
    // inside ConvertExport.
    const std::size_t operands = args.size() - 1;
    if (command == "list" && operands == 1)
        return List(args[1]);
    if (command == "info" && operands == 1)
        return Info(args[1]);
    if (command == "thumb" && operands == 2)
        return Thumb(args[1], args[2]);
    if (command == "stamp" && (operands == 3 || operands == 4))
        return Stamp(args);
    if (command == "stamp-guid" && operands == 1)
        return StampNewGuid(args[1]);
    if (command == "convert-export" && operands >= 2)
        return ConvertExport(args);
    return Usage("unknown command or wrong number of operands: " + command);
}
