#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/CountedRef.h"
#include "engine/Image.h"
#include "engine/Object.h"

namespace zo {

// The identification text at the head of every object stream, and its length
// with the terminating zero.
inline constexpr char kStreamIdentification[] = "ZoPellux Version 1.01";
inline constexpr uint32_t kStreamIdentificationLength = 21;
inline constexpr char kStreamIdentificationPrefix[] = "ZoPellux Version";
inline constexpr uint32_t kStreamMajorVersion = 1;
inline constexpr uint32_t kStreamMinorVersion = 1;
// Names of a stream's top-level objects.
inline constexpr char kRootName[] = "_PelluxRoot";
inline constexpr char kThumbnailName[] = "_PelluxThumbnail";

// What a record of a stream held, for inspection.
struct StreamRecordInfo {
    std::string className;
    uint32_t ownId = 0;
    std::optional<std::string> name;
    std::vector<uint32_t> links;
    // The object's fields as read (DescribeFields), for inspection.
    FieldList fields;
};

struct ObjectStreamContents {
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    CountedRef<CObject> root;
    CountedRef<CImage> thumbnail;
    std::vector<uint32_t> topLevelIds;
    std::vector<StreamRecordInfo> records;
};

// What a reader keeps of each record besides the objects: everything that
// StreamRecordInfo holds (class, IDs, links, the fields as text), or nothing,
// for a caller that only wants the objects and need not pay for describing
// each one.
enum class RecordInfo { kDescribed, kNone };

// The outcome of reading or writing a stream; `error` says what went wrong.
struct [[nodiscard]] StreamResult {
    bool ok = false;
    std::string error;
    explicit operator bool() const { return ok; }
};

// Writes `root` and everything it references, and the thumbnail when there is
// one, into `bytes`. The root is named "_PelluxRoot" and the thumbnail
// "_PelluxThumbnail" first, as every stream names them. The stream is written
// into the block `bytes` already has when it is large enough, so a caller that
// writes again and again into one vector makes the stream where its last one
// was. On failure `bytes` is left empty.
StreamResult WriteObjectStream(CObject& root, CImage* thumbnail, std::vector<uint8_t>& bytes);

// Reads a stream held in memory. `folder` is the folder of the stream's file
// (for records that name picture files, which are looked for there unless
// `linked` allows more). `info` says whether contents.records is filled. On
// failure nothing that was built survives and `contents` is left empty; the
// bytes are never read past `size`.
StreamResult ReadObjectStream(const uint8_t* data, size_t size, const std::string& folder,
                              ObjectStreamContents& contents,
                              LinkedFiles linked = LinkedFiles::InFolder,
                              RecordInfo info = RecordInfo::kDescribed);

// Whole-file versions. Writing goes through a temporary file beside the target,
// so a failed write leaves an existing file as it was.
StreamResult WriteObjectStreamFile(const std::string& path, CObject& root, CImage* thumbnail);
StreamResult ReadObjectStreamFile(const std::string& path, ObjectStreamContents& contents,
                                  LinkedFiles linked = LinkedFiles::InFolder,
                                  RecordInfo info = RecordInfo::kDescribed);

}  // namespace zo
