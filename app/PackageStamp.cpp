#include <cstdio>
#include <random>
#include <vector>

#include "app/PackageFile.h"
#include "app/PackageJobs.h"
#include "app/PendingFile.h"
#include "platform/com/Guid.h"
#include "platform/trace/Trace.h"

namespace zo {
namespace {

// Copies one counted entry, and the alpha entry of a JPEG picture with it.
bool CopyEntry(PackageFile& from, const PackageEntryHeader& header, PackageFile& to,
               bool counted = true) {
    std::vector<uint8_t> data;
    if (!from.ReadEntryData(header, &data) || !to.WriteEntry(header, data.data(), counted))
        return false;
    if (!IsJpegWithAlpha(header.flags) || !counted)
        return true;
    PackageEntryHeader alpha;
    return from.ReadEntryHeader(&alpha) && CopyEntry(from, alpha, to, false);
}

Guid NewRandomGuid() {
    std::random_device source;
    Guid guid;
    guid.data1 = source();
    const uint32_t middle = source();
    guid.data2 = uint16_t(middle);
    // Version 4 (random) in the top bits of the third field, and the variant
    // in the top bits of the fourth, as generated identifiers carry them.
    guid.data3 = uint16_t(((middle >> 16) & 0x0FFF) | 0x4000);
    const uint32_t low = source(), high = source();
    for (int i = 0; i < 4; ++i) {
        guid.data4[i] = uint8_t(low >> (8 * i));
        guid.data4[4 + i] = uint8_t(high >> (8 * i));
    }
    guid.data4[0] = uint8_t((guid.data4[0] & 0x3F) | 0x80);
    return guid;
}

}  // namespace

std::string NewIdentityText() {
    const Guid g = NewRandomGuid();
    char text[33];
    std::snprintf(text, sizeof text, "%.8X%.4X%.4X%.2X%.2X%.2X%.2X%.2X%.2X%.2X%.2X",
                  unsigned(g.data1), unsigned(g.data2), unsigned(g.data3), g.data4[0], g.data4[1],
                  g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

bool StampEntry(const std::string& path, std::string_view tag, std::string_view text,
                const std::string& output) {
    if (tag.empty() || tag.size() > 4 || text.size() >= UINT32_MAX)
        return false;
    if (output.empty() && PackageHasText(path, text))
        return true;
    // The copy is written beside its final name and moved there only when it
    // is complete, so the source (or an earlier output) stays as it was on
    // any failure.
    PendingFile pending(output.empty() ? path : output);
    PackageFile source, copy;
    if (!source.OpenRead(path))
        return false;
    if (!copy.Create(pending.path(), source.Type())) {
        Trace("StampEntry: cannot write " + pending.path());
        return false;
    }
    for (uint32_t i = 0; i < source.count(); ++i) {
        PackageEntryHeader header;
        if (!source.ReadEntryHeader(&header)) {
            Trace("StampEntry: " + path + " ends before its last entry");
            return false;
        }
        const bool ok =
            header.TagIs(tag) ? source.SkipCountedEntry(header) : CopyEntry(source, header, copy);
        if (!ok) {
            Trace("StampEntry: cannot copy entry " + header.Tag() + " of " + path);
            return false;
        }
    }
    std::string stored(text);
    stored.push_back('\0');
    if (!copy.WriteEntry(PackageEntryHeader::Make(tag, 0, uint32_t(stored.size())),
                         stored.data()) ||
        !copy.Close())
        return false;
    source.Close();
    return pending.Commit();
}

bool StampGuid(const std::string& path) {
    return StampEntry(path, "guid", NewIdentityText());
}

}  // namespace zo
