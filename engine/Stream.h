#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/CountedRef.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace zo {

// A hash table of keys that are never looked up by a zero value, in one block:
// for the hundred thousand links and objects of a large stream it costs no
// allocation per entry. The zero Value marks an empty slot, so a Value must
// never be stored as zero.
template <class Key, class Value>
class FlatTable {
public:
    // Room for `count` entries without growing.
    void Reserve(size_t count) {
        if (count * 2 > m_slots.size()) {
            Rehash(std::bit_ceil(count * 2));
        }
    }
    // Adds the entry; false, changing nothing, when the key is already there.
    bool Insert(Key key, Value value) {
        if ((m_used + 1) * 2 > m_slots.size()) {
            Rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
        }
        Slot& slot = m_slots[IndexOf(key)];
        if (slot.value != Value{}) {
            return false;
        }
        slot = Slot{key, value};
        ++m_used;
        return true;
    }
    // The value stored under the key, or the zero Value.
    Value Get(Key key) const { return m_slots.empty() ? Value{} : m_slots[IndexOf(key)].value; }
    // Changes the value of a key that is there.
    void Set(Key key, Value value) { m_slots[IndexOf(key)].value = value; }

private:
    struct Slot {
        Key key{};
        Value value{};
    };
    // Keys come from untrusted streams. Multiplying by an odd number of the
    // process's own, which a stream cannot know, and keeping the top bits
    // spreads any set of keys evenly, so no crafted run of keys can pile up
    // in one place and make every lookup a long search.
    static size_t Hash(Key key, int bits) {
        static const uint64_t multiplier =
            ((uint64_t{std::random_device{}()} << 32) | std::random_device{}()) | 1;
        uint64_t value;
        if constexpr (std::is_pointer_v<Key>) {
            value = reinterpret_cast<uintptr_t>(key);
        } else {
            value = static_cast<uint64_t>(key);
        }
        return static_cast<size_t>((value * multiplier) >> (64 - bits));
    }
    // The slot that holds the key, or the empty slot where it would go.
    size_t IndexOf(Key key) const {
        size_t mask = m_slots.size() - 1;
        size_t index = Hash(key, std::countr_zero(m_slots.size()));
        while (m_slots[index].value != Value{} && m_slots[index].key != key) {
            index = (index + 1) & mask;
        }
        return index;
    }
    void Rehash(size_t size) {
        std::vector<Slot> old(size);
        old.swap(m_slots);
        for (const Slot& slot : old) {
            if (slot.value != Value{}) {
                m_slots[IndexOf(slot.key)] = slot;
            }
        }
    }

    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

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

    uint32_t cursor = 0;
    CountedRef<CObject> object;
    CountedRef<CObject> replacement;
    // Kept for inspection (pellux-tool dump).
    std::string className;
    uint32_t ownId = 0;

private:
    // Most records link to a few objects; only longer lists take a block.
    static constexpr uint32_t kInlineLinks = 4;
    uint32_t m_linkCount = 0;
    uint32_t m_inlineLinks[kInlineLinks] = {};
    std::vector<uint32_t> m_moreLinks;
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
    bool ReadBool(bool& value);
    bool ReadU16(uint16_t& value);
    bool ReadI32(int32_t& value);
    bool ReadU32(uint32_t& value);
    bool ReadFloat(float& value);
    bool ReadVector(Vector3& value);
    bool ReadMatrix(Matrix4& value);
    bool ReadBytes(void* data, size_t size);
    // A length of 0 or less gives a null string.
    bool ReadString(std::optional<std::string>& value);
    // A count of elements of at least `elementBytes` each; fails when that
    // many elements cannot fit in what remains. A count below 1 gives 0.
    bool ReadCount(int32_t& count, size_t elementBytes);
    // The presence word of an optional array.
    bool ReadPresence(bool& present);
    // Reads a link ID and appends it to the record.
    bool ReadLink(LinkRecord& record);

    // --- Writing primitives ---
    void WriteBool(bool value);
    void WriteU16(uint16_t value);
    void WriteI32(int32_t value);
    void WriteU32(uint32_t value);
    void WriteFloat(float value);
    void WriteVector(const Vector3& value);
    void WriteMatrix(const Matrix4& value);
    void WriteBytes(const void* data, size_t size);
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
    // Adds an object to the objects to write; false when it is already there.
    bool Register(CObject* object);
    const std::vector<CObject*>& OrderedObjects() const { return m_ordered; }
    // The link ID written for an object: its object ID plus 1, unique and
    // non-zero within the stream (an address does not fit in 32 bits); 0 for
    // none.
    static uint32_t LinkIdOf(const CObject* object) {
        return object == nullptr ? 0 : object->ObjectId() + 1;
    }
    // Gives the buffer room for `size` more bytes; writes past a limit set by
    // LimitWrites fail the stream instead of growing it.
    void Reserve(size_t size);
    void LimitWrites(size_t endPosition) { m_writeLimit = endPosition; }
    // The bytes written so far.
    std::vector<uint8_t>& Output() {
        m_output.resize(m_written);
        return m_output;
    }

private:
    bool Take(void* data, size_t size);
    void Put(const void* data, size_t size);
    CObject* ResolveChecked(uint32_t id, const RuntimeClass& classRecord) const;

    uint32_t m_major = 1;
    uint32_t m_minor = 1;
    std::string m_folder;
    LinkedFiles m_linked = LinkedFiles::InFolder;
    std::string m_error;

    // Reading.
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_position = 0;
    FlatTable<uint32_t, LinkRecord*> m_linkMap;
    // Records live in blocks of many, which never move once made.
    static constexpr size_t kRecordsPerChunk = 1024;
    std::vector<std::unique_ptr<LinkRecord[]>> m_recordChunks;
    size_t m_recordCount = 0;

    // Writing. The buffer runs ahead of what is written: m_written bytes of
    // it hold the stream.
    std::vector<uint8_t> m_output;
    size_t m_written = 0;
    size_t m_writeLimit = SIZE_MAX;
    FlatTable<const CObject*, bool> m_registered;
    std::vector<CObject*> m_ordered;
};

}  // namespace zo
