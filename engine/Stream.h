#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/CountedRef.h"
#include "engine/FlatTable.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "platform/bytes/LittleEndian.h"

namespace zo {

// What one record read from a stream left behind until the stream is linked:
// the object made for it and the link IDs its ReadRecord met, in order.
struct LinkRecord {
    // Next link ID, in the order ReadRecord appended them; 0 past the end.
    uint32_t NextLinkId() { return cursor < m_linkCount ? LinkIdAt(cursor++) : 0; }

    // A ReadRecord may hand back an object that already exists (an image that
    // is already loaded); the reader then drops the object it made for the
    // record, and links to the record's ID resolve to this one.
    void ReplaceObject(CObject* existing) { replacement = existing; }

    void AddLinkId(uint32_t id) {
        if (m_linkCount < kInlineLinks) {
            m_inlineLinks[m_linkCount] = id;
        } else {
            m_moreLinks.push_back(id);
        }
        ++m_linkCount;
    }
    uint32_t LinkCount() const { return m_linkCount; }
    uint32_t LinkIdAt(uint32_t index) const {
        return index < kInlineLinks ? m_inlineLinks[index] : m_moreLinks[index - kInlineLinks];
    }
    std::vector<uint32_t> LinkIds() const;

    // The record's object, whether or not the record still holds it.
    CObject* Object() const { return object ? object.Get() : m_letGo; }
    // Drops the record's reference on an object that others hold as well,
    // while the object is at hand: otherwise the stream would have to visit
    // every object once more when it ends. The object must outlive the
    // stream through those others, as linked objects do.
    void LetGo() {
        m_letGo = object.Get();
        object.Reset();
    }
    // Takes the reference back, so that a stream that fails after linking
    // still frees everything it made.
    void TakeBack() {
        if (m_letGo != nullptr) {
            object = m_letGo;
            m_letGo = nullptr;
        }
    }

    uint32_t cursor = 0;
    // The record's index in reading order.
    uint32_t place = 0;
    // Holds the object made for the record until the stream ends, unless the
    // record has let go of it.
    CountedRef<CObject> object;
    CountedRef<CObject> replacement;
    // Kept for inspection (pellux-tool dump): the class name as the stream
    // spells it, in the stream's own bytes.
    std::string_view className;
    uint32_t ownId = 0;

private:
    // Most records link to a few objects; only longer lists take a block.
    static constexpr uint32_t kInlineLinks = 4;
    uint32_t m_linkCount = 0;
    uint32_t m_inlineLinks[kInlineLinks] = {};
    std::vector<uint32_t> m_moreLinks;
    CObject* m_letGo = nullptr;
};

// One object stream being read or written: a flat little-endian buffer with
// one record per object; references between objects are written as link IDs.
//
// Reading treats the bytes as untrusted: every read checks the bytes that
// remain, and the first failure makes the stream failed for good (later reads
// give zeros and false), so a record reader may check once at its end.
// Where the picture files that a stream links to may lie: in the stream's
// folder (or below it) only, which is what a stream from anywhere gets, or
// wherever its names point, for streams the caller trusts.
enum class LinkedFiles { InFolder, Anywhere };

class CStream {
public:
    // A stream for writing.
    CStream();
    // A stream for reading `size` bytes at `data`; `folder` is the folder of
    // the stream's file, for records that name other files.
    CStream(const uint8_t* data, size_t size, std::string folder);
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;
    ~CStream();

    // Version gate: major * 100 + minor.
    uint32_t MajorVersion() const { return m_major; }
    uint32_t MinorVersion() const { return m_minor; }
    void SetVersion(uint32_t major, uint32_t minor) {
        m_major = major;
        m_minor = minor;
    }
    uint32_t Version() const { return m_major * 100 + m_minor; }
    // Records of version 1.01 and later carry the modifier and custom-data links.
    bool HasChainLinks() const { return Version() >= 101; }

    const std::string& Folder() const { return m_folder; }
    LinkedFiles Linked() const { return m_linked; }
    void SetLinked(LinkedFiles linked) { m_linked = linked; }
    size_t Position() const { return m_data != nullptr ? m_position : m_written; }
    size_t Size() const { return m_size; }
    size_t Remaining() const { return m_size - m_position; }

    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }
    // Marks the stream failed; the first message is kept. Always false.
    bool Fail(std::string_view message);

    // --- Reading primitives ---
    bool ReadBool(bool& value) {
        if (m_position + 1 <= m_readable) {
            value = m_data[m_position++] != 0;
            return true;
        }
        uint8_t byte = 0;
        bool ok = Take(&byte, 1);
        value = byte != 0;
        return ok;
    }
    bool ReadU16(uint16_t& value);
    bool ReadI32(int32_t& value) {
        uint32_t bits = 0;
        bool ok = ReadU32(bits);
        value = static_cast<int32_t>(bits);
        return ok;
    }
    bool ReadU32(uint32_t& value) {
        if (m_position + 4 <= m_readable) {
            value = GetLe32(m_data + m_position);
            m_position += 4;
            return true;
        }
        return ReadU32Slowly(value);
    }
    bool ReadFloat(float& value) {
        uint32_t bits = 0;
        bool ok = ReadU32(bits);
        value = std::bit_cast<float>(bits);
        return ok;
    }
    bool ReadVector(Vector3& value) {
        return ReadFloat(value.x) && ReadFloat(value.y) && ReadFloat(value.z);
    }
    bool ReadMatrix(Matrix4& value);
    bool ReadBytes(void* data, size_t size);
    // A length of 0 or less gives a null string.
    bool ReadString(std::optional<std::string>& value);
    // As ReadString, leaving the text where it is in the stream's bytes.
    bool ReadString(std::optional<std::string_view>& value);
    // A count of elements of at least `elementBytes` each; fails when that
    // many elements cannot fit in what remains. A count below 1 gives 0.
    bool ReadCount(int32_t& count, size_t elementBytes);
    // The presence word of an optional array.
    bool ReadPresence(bool& present);
    // Reads a link ID and appends it to the record.
    bool ReadLink(LinkRecord& record) {
        uint32_t id = 0;
        if (!ReadU32(id)) {
            return false;
        }
        record.AddLinkId(id);
        return true;
    }

    // --- Writing primitives ---
    void WriteBool(bool value) {
        const uint8_t bytes[1] = {static_cast<uint8_t>(value ? 1 : 0)};
        PutSmall(bytes);
    }
    void WriteU16(uint16_t value) {
        uint8_t bytes[2];
        SetLe16(bytes, value);
        PutSmall(bytes);
    }
    void WriteI32(int32_t value) { WriteU32(static_cast<uint32_t>(value)); }
    void WriteU32(uint32_t value) {
        uint8_t bytes[4];
        SetLe32(bytes, value);
        PutSmall(bytes);
    }
    void WriteFloat(float value) { WriteU32(std::bit_cast<uint32_t>(value)); }
    void WriteVector(const Vector3& value) {
        uint8_t bytes[12];
        SetLe32(bytes, std::bit_cast<uint32_t>(value.x));
        SetLe32(bytes + 4, std::bit_cast<uint32_t>(value.y));
        SetLe32(bytes + 8, std::bit_cast<uint32_t>(value.z));
        PutSmall(bytes);
    }
    void WriteMatrix(const Matrix4& value) {
        uint8_t bytes[sizeof value.m];
        uint8_t* to = bytes;
        for (const auto& row : value.m) {
            for (float element : row) {
                SetLe32(to, std::bit_cast<uint32_t>(element));
                to += 4;
            }
        }
        PutSmall(bytes);
    }
    void WriteBytes(const void* data, size_t size) { Put(data, size); }
    // A null or empty string is written with length 0.
    void WriteString(const char* value);
    void WriteString(const std::optional<std::string>& value);
    // Writes the presence word of an optional array: 1 when present. (The
    // word once held the array's address; readers only test it for 0.)
    void WritePresence(bool present);
    void WriteLink(const CObject* object) { WriteU32(LinkIdOf(object)); }

    // --- The link map while reading ---
    // A new link record owning `object`; the stream keeps it until it is
    // destroyed, in reading order.
    LinkRecord& NewRecord(CObject* object);
    // Fails without change when the ID is already a key.
    bool InsertLink(uint32_t id, LinkRecord& record);
    // The object of the record that declared `id`; null for 0 and for an ID
    // that no record declared.
    CObject* ResolveLink(uint32_t id) const;
    // Takes the record's next link ID and resolves it to an object of class T
    // (or derived); a link to an object of another class gives null.
    template <class T>
    T* ResolveLinkAs(LinkRecord& record) {
        return static_cast<T*>(ResolveChecked(record.NextLinkId(), T::kClass));
    }
    // The records in reading order.
    size_t RecordCount() const { return m_recordCount; }
    LinkRecord& RecordAt(size_t index) const {
        return m_recordChunks[index / kRecordsPerChunk][index % kRecordsPerChunk];
    }
    // Room for this many records and links without growing.
    void ExpectRecords(size_t count);

    // --- Registration while writing ---
    // Adds an object to the objects to write, and its RecordSize to their
    // total; false when it is already there.
    bool Register(CObject* object);
    const std::vector<CObject*>& OrderedObjects() const { return m_ordered; }
    // RecordSize of each object to write, as it was when it was registered.
    const std::vector<uint32_t>& RecordSizes() const { return m_recordSizes; }
    uint64_t RecordBytes() const { return m_recordBytes; }
    // The link ID written for an object: its object ID plus 1, unique and
    // non-zero within the stream (an address does not fit in 32 bits); 0 for
    // none.
    static uint32_t LinkIdOf(const CObject* object) {
        return object == nullptr ? 0 : object->ObjectId() + 1;
    }
    // Gives the buffer room for `size` more bytes; writes past a limit set by
    // LimitWrites fail the stream instead of growing it.
    void Reserve(size_t size);
    void LimitWrites(size_t endPosition) {
        m_writeLimit = endPosition;
        UpdateRoom();
    }
    // Writes into `buffer`'s block from now on, keeping none of its bytes:
    // a caller that writes streams again and again hands the last one back,
    // and the stream is written into memory that is already there.
    void UseOutputBuffer(std::vector<uint8_t>&& buffer);
    // The bytes written so far.
    std::vector<uint8_t>& Output() {
        m_output.resize(m_written);
        UpdateRoom();
        return m_output;
    }

private:
    bool Take(void* data, size_t size);
    bool ReadU32Slowly(uint32_t& value);
    // Writes of a few bytes that fit within the buffer and the limit, the
    // case of almost every field, go straight in; the rest take Put.
    template <size_t N>
    void PutSmall(const uint8_t (&bytes)[N]) {
        if (m_written + N <= m_room) {
            std::memcpy(m_output.data() + m_written, bytes, N);
            m_written += N;
        } else {
            Put(bytes, N);
        }
    }
    void Put(const void* data, size_t size);
    // Where a write can go without checks: the end of the buffer or the
    // limit, whichever comes first, and nowhere once the stream has failed.
    void UpdateRoom() { m_room = Failed() ? 0 : std::min(m_writeLimit, m_output.size()); }
    CObject* ResolveChecked(uint32_t id, const RuntimeClass& classRecord) const;

    uint32_t m_major = 1;
    uint32_t m_minor = 1;
    std::string m_folder;
    LinkedFiles m_linked = LinkedFiles::InFolder;
    std::string m_error;

    // Reading.
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    // How far reads may go without checks: the end of the bytes, or nowhere
    // once the stream has failed.
    size_t m_readable = 0;
    size_t m_position = 0;
    // Link ID to the index of its record, plus 1.
    FlatTable<uint32_t, uint32_t> m_linkMap;
    // Records live in blocks of many, which never move once made.
    static constexpr size_t kRecordsPerChunk = 1024;
    std::vector<std::unique_ptr<LinkRecord[]>> m_recordChunks;
    size_t m_recordCount = 0;

    // Writing. The buffer runs ahead of what is written: m_written bytes of
    // it hold the stream.
    std::vector<uint8_t> m_output;
    size_t m_written = 0;
    size_t m_writeLimit = SIZE_MAX;
    size_t m_room = 0;
    // Keyed by object ID: the objects being written are alive, so their IDs
    // are unique, and objects made one after another have IDs that follow
    // each other, which the table keeps close together.
    FlatTable<uint32_t, bool> m_registered;
    std::vector<CObject*> m_ordered;
    std::vector<uint32_t> m_recordSizes;
    uint64_t m_recordBytes = 0;
};

}  // namespace zo
