// Object streams as files and buffers.
//
// Layout of a stream (little-endian, no alignment, no gaps):
//   identification   string primitive: uint32 length 21, then the 21 bytes of
//                    "ZoPellux Version 1.01" and its terminating zero. A reader
//                    accepts any text that begins with "ZoPellux Version".
//   major, minor     uint32 each; 1 and 1 when writing. The reader takes the
//                    version from these numbers, never from the text; records
//                    of version 1.00 lack the modifier and custom-data links.
//   top-level count  uint32, then one uint32 link ID per top-level object: the
//                    root ("_PelluxRoot") first, then, when the stream has one,
//                    the thumbnail, a CImage named "_PelluxThumbnail".
//   record count     uint32
//   records          one per object, in registration order, each beginning
//                    with its class name (see CObject::WriteRecord).
// Nothing follows the last record.
//
// Link IDs are unique, non-zero values within one stream (the writer uses the
// object ID plus 1); presence words of optional arrays are written as 1.
#include "engine/ObjectStream.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "engine/ClassRegistry.h"
#include "engine/Control.h"
#include "engine/ObjectIdTable.h"
#include "engine/Stream.h"
#include "platform/trace/Trace.h"

namespace zo {

namespace {

StreamResult Failure(std::string message) {
    Trace("engine: object stream: " + message);
    return StreamResult{false, std::move(message)};
}

// Whether the counted references among the objects read form a cycle. Such a
// graph could never be freed, and every walk along it would run forever, so
// a stream that holds one is refused. A depth-first walk over every object,
// with one stack of frames and one stack of targets shared by all of them.
bool HasReferenceCycle(const std::vector<CObject*>& objects) {
    enum Mark : uint8_t { kUnseen = 0, kOpen = 1, kDone = 2 };
    // Keyed by object ID, which is unique among live objects, and close
    // together for objects made one after another.
    FlatTable<uint32_t, uint8_t> marks;
    marks.Reserve(objects.size());
    // An object being walked: its targets are targets[first, end), and the
    // walk has gone down the ones before `next`.
    struct Frame {
        CObject* object;
        size_t first;
        size_t next;
        size_t end;
    };
    std::vector<Frame> stack;
    std::vector<CObject*> targets;
    auto open = [&](CObject* object) {
        marks.Insert(object->ObjectId(), kOpen);
        size_t first = targets.size();
        object->ForEachReference([&targets](CountedRefBase& ref) {
            if (ref) {
                targets.push_back(ref.Object());
            }
        });
        stack.push_back(Frame{object, first, first, targets.size()});
    };
    for (CObject* start : objects) {
        if (marks.Get(start->ObjectId()) != kUnseen) {
            continue;
        }
        open(start);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.end) {
                marks.Set(frame.object->ObjectId(), kDone);
                targets.resize(frame.first);
                stack.pop_back();
                continue;
            }
            CObject* target = targets[frame.next++];
            uint8_t mark = marks.Get(target->ObjectId());
            if (mark == kUnseen) {
                open(target);
            } else if (mark == kOpen) {
                return true;
            }
        }
    }
    return false;
}

// A controller's target comes from its own record, but only an object whose
// chain holds the controller keeps it alive; any other target could die
// first and leave the pointer dangling, so it is cleared.
void DropForeignTargets(const std::vector<CControl*>& controllers) {
    for (CControl* controller : controllers) {
        CObject* target = controller->GetTarget();
        if (target == nullptr) {
            continue;
        }
        bool held = false;
        for (CControl* head : {static_cast<CControl*>(target->GetController()),
                               static_cast<CControl*>(target->GetModifier())}) {
            for (CControl* item = head; item != nullptr && !held; item = item->GetNext()) {
                held = item == controller;
            }
        }
        if (!held) {
            Trace(
                "engine: object stream: a controller names a target that does not hold it; "
                "the target is cleared");
            controller->SetTarget(nullptr);
        }
    }
}

// Objects made for this stream (not those that records replaced by existing ones).
std::vector<CObject*> CreatedObjects(const CStream& stream) {
    std::vector<CObject*> objects;
    objects.reserve(stream.RecordCount());
    for (size_t i = 0; i < stream.RecordCount(); ++i) {
        const LinkRecord& record = stream.RecordAt(i);
        if (record.Object() != nullptr && !record.replacement) {
            objects.push_back(record.Object());
        }
    }
    return objects;
}

// Breaks every reference among the objects read, so that releasing the link
// records frees them all, cycles included.
void DropAllReferences(CStream& stream) {
    // Each record holds its object again first, so that none of them goes
    // while the references are broken.
    for (size_t i = 0; i < stream.RecordCount(); ++i) {
        stream.RecordAt(i).TakeBack();
    }
    for (CObject* object : CreatedObjects(stream)) {
        object->ForEachReference([](CountedRefBase& ref) { ref.Reset(); });
    }
}

StreamResult ReadRecords(CStream& stream, ObjectStreamContents& contents, RecordInfo info) {
    std::optional<std::string> identification;
    if (!stream.ReadString(identification) || !identification ||
        identification->rfind(kStreamIdentificationPrefix, 0) != 0) {
        return Failure("not an object stream (no \"ZoPellux Version\" identification)");
    }
    uint32_t major = 0;
    uint32_t minor = 0;
    if (!stream.ReadU32(major) || !stream.ReadU32(minor)) {
        return Failure(stream.Error());
    }
    if (static_cast<uint64_t>(major) * 100 + minor < 100 ||
        static_cast<uint64_t>(major) * 100 + minor > UINT32_MAX) {
        return Failure("unsupported stream version " + std::to_string(major) + "." +
                       std::to_string(minor));
    }
    stream.SetVersion(major, minor);
    contents.majorVersion = major;
    contents.minorVersion = minor;

    int32_t topCount = 0;
    if (!stream.ReadCount(topCount, 4)) {
        return Failure(stream.Error());
    }
    if (topCount < 1) {
        return Failure("the stream names no root object");
    }
    for (int32_t i = 0; i < topCount; ++i) {
        uint32_t id = 0;
        stream.ReadU32(id);
        contents.topLevelIds.push_back(id);
    }
    // The smallest record: class name length, own ID, name length, one link.
    int32_t recordCount = 0;
    if (!stream.ReadCount(recordCount, 16)) {
        return Failure(stream.Error());
    }
    stream.ExpectRecords(static_cast<size_t>(recordCount));
    // The objects of the records take their IDs a group at a time.
    ObjectIdBatch objectIds(static_cast<size_t>(recordCount));
    // Records of one class tend to come in runs; the last class looked up is
    // asked for first.
    std::string_view lastClass;
    ClassFactory lastFactory = nullptr;
    for (int32_t i = 0; i < recordCount; ++i) {
        std::optional<std::string_view> className;
        size_t offset = stream.Position();
        if (!stream.ReadString(className)) {
            return Failure(stream.Error());
        }
        if (!className) {
            return Failure("record " + std::to_string(i) + " at offset " + std::to_string(offset) +
                           " has no class name");
        }
        if (lastFactory == nullptr || *className != lastClass) {
            lastFactory = FindClassFactory(*className);
            lastClass = *className;
        }
        ClassFactory factory = lastFactory;
        if (factory == nullptr) {
            return Failure("record " + std::to_string(i) + " at offset " + std::to_string(offset) +
                           " is of unknown class \"" + std::string(*className) + "\"");
        }
        size_t recordsBefore = stream.RecordCount();
        CObject* object = factory(stream);
        if (object == nullptr) {
            if (stream.Failed()) {
                return Failure("record " + std::to_string(i) + " (" + std::string(*className) +
                               ") at offset " + std::to_string(offset) + ": " + stream.Error());
            }
            return Failure("record " + std::to_string(i) + " at offset " + std::to_string(offset) +
                           " is of class \"" + std::string(*className) +
                           "\", which has no objects");
        }
        if (stream.RecordCount() > recordsBefore) {
            stream.RecordAt(stream.RecordCount() - 1).className = *className;
        }
    }
    if (stream.Remaining() != 0) {
        return Failure(std::to_string(stream.Remaining()) + " bytes follow the last record");
    }

    // Whether every counted reference of an object made here goes to an
    // object with a greater ID. IDs are unique among live objects, so then
    // the references among the objects made here cannot close a cycle; and
    // none can pass through an object the stream did not make (one that
    // replaced its record), because this stream never links those. A tree
    // read in the order it was written passes, as its objects are made
    // parents first; any other graph is walked in full.
    bool increasing = true;
    std::vector<CControl*> controllers;
    for (size_t i = 0; i < stream.RecordCount(); ++i) {
        // An object that replaced its record already existed and is linked;
        // the links of the record it replaced are dropped with that record.
        LinkRecord& record = stream.RecordAt(i);
        if (record.replacement) {
            continue;
        }
        CObject* object = record.Object();
        if (!object->ResolveLinks(stream, record)) {
            return Failure("cannot link a record of class " + std::string(record.className));
        }
        if (increasing) {
            const uint32_t id = object->ObjectId();
            object->ForEachReference([&increasing, id](CountedRefBase& ref) {
                if (ref && ref.Object()->ObjectId() <= id) {
                    increasing = false;
                }
            });
        }
        if (object->IsDerivedFrom(CControl::kClass)) {
            controllers.push_back(static_cast<CControl*>(object));
        }
        // The records before this one are linked, so an object they hold is
        // held for good (nothing linked later lets go of it), and only what
        // no other object holds still needs its record's reference: the root,
        // and whatever nothing links to, which goes when the stream does.
        if (object->ReferenceCount() > 1) {
            record.LetGo();
        }
    }
    if (!increasing && HasReferenceCycle(CreatedObjects(stream))) {
        return Failure("the objects of the stream reference each other in a cycle");
    }
    DropForeignTargets(controllers);

    CObject* root = stream.ResolveLink(contents.topLevelIds[0]);
    if (root == nullptr) {
        return Failure("the root link " + std::to_string(contents.topLevelIds[0]) +
                       " names no record");
    }
    CObject* thumbnail = nullptr;
    if (contents.topLevelIds.size() > 1 && contents.topLevelIds[1] != 0) {
        thumbnail = stream.ResolveLink(contents.topLevelIds[1]);
        if (thumbnail == nullptr || !thumbnail->IsDerivedFrom(CImage::kClass)) {
            return Failure("the thumbnail link names no image");
        }
    }
    if (info == RecordInfo::kDescribed) {
        contents.records.reserve(stream.RecordCount());
        for (size_t i = 0; i < stream.RecordCount(); ++i) {
            const LinkRecord& record = stream.RecordAt(i);
            // Filled where it stays, rather than moved there.
            StreamRecordInfo& described = contents.records.emplace_back();
            described.className = record.className;
            described.ownId = record.ownId;
            described.name = record.Object()->Name();
            described.links = record.LinkIds();
            record.Object()->DescribeFields(described.fields);
        }
    }
    contents.root = root;
    contents.thumbnail = static_cast<CImage*>(thumbnail);
    return StreamResult{true, {}};
}

}  // namespace

StreamResult WriteObjectStream(CObject& root, CImage* thumbnail, std::vector<uint8_t>& bytes) {
    root.SetName(kRootName);
    if (thumbnail == &root) {
        thumbnail = nullptr;
    }
    if (thumbnail != nullptr) {
        thumbnail->SetName(kThumbnailName);
    }
    CStream stream;
    stream.SetVersion(kStreamMajorVersion, kStreamMinorVersion);
    root.RegisterForSave(stream);
    if (thumbnail != nullptr) {
        thumbnail->RegisterForSave(stream);
    }
    const std::vector<CObject*>& objects = stream.OrderedObjects();
    const std::vector<uint32_t>& sizes = stream.RecordSizes();
    uint32_t topCount = thumbnail != nullptr ? 2 : 1;
    uint64_t total = 4 + kStreamIdentificationLength + 8 + 4 + 4 * topCount + 4;
    total += stream.RecordBytes();
    if (total > UINT32_MAX) {
        bytes.clear();
        return Failure("the objects need more than 4 GiB");
    }
    stream.UseOutputBuffer(std::move(bytes));
    stream.Reserve(total);
    stream.WriteU32(kStreamIdentificationLength);
    stream.WriteBytes(kStreamIdentification, kStreamIdentificationLength);
    stream.WriteU32(kStreamMajorVersion);
    stream.WriteU32(kStreamMinorVersion);
    stream.WriteU32(topCount);
    stream.WriteLink(&root);
    if (thumbnail != nullptr) {
        stream.WriteLink(thumbnail);
    }
    stream.WriteU32(static_cast<uint32_t>(objects.size()));
    constexpr size_t kAhead = 4;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (i + kAhead < objects.size()) {
            objects[i + kAhead]->Prefetch();
        }
        // A record may write fewer bytes than its size, never more.
        stream.LimitWrites(stream.Position() + sizes[i]);
        objects[i]->WriteRecord(stream);
        if (stream.Failed()) {
            bytes.clear();
            return Failure(std::string("record of class ") + objects[i]->ClassRecord().name + ": " +
                           stream.Error());
        }
    }
    bytes = std::move(stream.Output());
    return StreamResult{true, {}};
}

StreamResult ReadObjectStream(const uint8_t* data, size_t size, const std::string& folder,
                              ObjectStreamContents& contents, LinkedFiles linked, RecordInfo info) {
    contents = ObjectStreamContents{};
    CStream stream(data, size, folder);
    stream.SetLinked(linked);
    StreamResult result = ReadRecords(stream, contents, info);
    if (!result) {
        contents = ObjectStreamContents{};
        DropAllReferences(stream);
    }
    return result;
}

StreamResult WriteObjectStreamFile(const std::string& path, CObject& root, CImage* thumbnail) {
    std::vector<uint8_t> bytes;
    StreamResult result = WriteObjectStream(root, thumbnail, bytes);
    if (!result) {
        return result;
    }
    // A fresh name of its own, made exclusively: a file or link somebody put
    // beside the target is never opened.
    std::string temporary = path + ".XXXXXX.partial";
    {
        const int fd = mkostemps(temporary.data(), 8, O_CLOEXEC);
        if (fd < 0) {
            return Failure("cannot write \"" + path + "\"");
        }
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote <= 0) {
                break;
            }
            done += static_cast<size_t>(wrote);
        }
        struct stat target {};
        if (stat(path.c_str(), &target) == 0) {
            fchmod(fd, target.st_mode & 07777);  // a replaced file keeps its permissions
        }
        if (close(fd) != 0 || done != bytes.size()) {
            std::remove(temporary.c_str());
            return Failure("cannot write \"" + path + "\"");
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return Failure("cannot write \"" + path + "\"");
    }
    return result;
}

StreamResult ReadObjectStreamFile(const std::string& path, ObjectStreamContents& contents,
                                  LinkedFiles linked, RecordInfo info) {
    contents = ObjectStreamContents{};
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        return Failure("cannot open \"" + path + "\"");
    }
    std::streamoff size = file.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > UINT32_MAX) {
        return Failure("\"" + path + "\" is not a readable object stream file");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        return Failure("cannot read \"" + path + "\"");
    }
    size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string(".")
                         : slash == 0               ? std::string(1, '/')
                                                    : path.substr(0, slash);
    StreamResult result =
        ReadObjectStream(bytes.data(), bytes.size(), folder, contents, linked, info);
    if (!result) {
        result.error = "\"" + path + "\": " + result.error;
    }
    return result;
}

}  // namespace zo
