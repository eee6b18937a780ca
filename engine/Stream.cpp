/*
 * Reads and writes the object stream's flat little-endian bytes and keeps the link records of a
 * read. Reads go through inline fast paths or through Take, which checks the bytes that remain.
 * The first failure, through Fail, zeroes both the read limit and the write room, so later reads
 * give zeros and false and later writes are dropped. Writes fill a buffer that Put grows by
 * doubling, up to a limit the caller sets per record. While reading, NewRecord keeps records in
 * fixed chunks that the link map points into by index plus 1; while writing, Register collects
 * objects with their sizes.
 */
#include "engine/Stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/bytes/LittleEndian.h"
#include "platform/trace/Trace.h"

namespace zo {

CStream::CStream() = default;

// Null data counts as zero bytes; m_readable starts at the full size so the inline fast paths can
// read up to the end.
CStream::CStream(const uint8_t* data, size_t size, std::string folder)
    : m_folder(std::move(folder)),
      m_data(data),
      m_size(data == nullptr ? 0 : size),
      m_readable(m_size) {}

// The objects the records still hold go first, in reverse reading order, while
// the link map that points into them is still whole.
CStream::~CStream() {
    // Counts down from m_recordCount - 1 to 0 without wrapping the unsigned index; with no records
    // the body never runs.
    for (size_t i = m_recordCount; i-- > 0;) {
        LinkRecord& record = RecordAt(i);
        record.replacement.Reset();
        record.object.Reset();
    }
}

std::vector<uint32_t> LinkRecord::LinkIds() const {
    std::vector<uint32_t> ids(m_linkCount);
    for (uint32_t i = 0; i < m_linkCount; ++i) {
        ids[i] = LinkIdAt(i);
    }
    return ids;
}

// Zeroing m_readable and m_room turns off the fast paths of ReadU32, ReadBool and PutSmall, so
// every later call takes a checked path that sees Failed().
bool CStream::Fail(std::string_view message) {
    m_room = 0;
    m_readable = 0;
    if (m_error.empty()) {
        m_error = message;
        Trace("engine: object stream: " + m_error);
    }
    return false;
}

// A short read zero-fills the destination, so callers that decode anyway get 0. For example, 4
// bytes wanted with 3 left fails with both counts in the message.
bool CStream::Take(void* data, size_t size) {
    if (size == 0) {
        return !Failed();
    }
    if (Failed() || size > Remaining()) {
        std::memset(data, 0, size);
        if (!Failed()) {
            Fail("stream ends in the middle of a record (offset " + std::to_string(m_position) +
                 ", " + std::to_string(size) + " bytes wanted, " + std::to_string(Remaining()) +
                 " left)");
        }
        return false;
    }
    std::memcpy(data, m_data + m_position, size);
    m_position += size;
    return true;
}

bool CStream::ReadU16(uint16_t& value) {
    uint8_t bytes[2];
    bool ok = Take(bytes, 2);
    // Decoded even after a failed Take; the bytes are zeros then, so the value is 0.
    value = GetLe16(bytes);
    return ok;
}

bool CStream::ReadU32Slowly(uint32_t& value) {
    uint8_t bytes[4];
    bool ok = Take(bytes, 4);
    value = GetLe32(bytes);
    return ok;
}

bool CStream::ReadMatrix(Matrix4& value) {
    // The fast path runs only when every byte of the matrix remains.
    if (!Failed() && Remaining() >= sizeof value.m) {
        const uint8_t* bytes = m_data + m_position;
        for (auto& row : value.m) {
            for (float& element : row) {
                element = std::bit_cast<float>(GetLe32(bytes));
                bytes += 4;
            }
        }
        m_position += sizeof value.m;
        return true;
    }
    // Element by element, so that a matrix cut short fails where the bytes end.
    for (auto& row : value.m) {
        for (float& element : row) {
            // ReadFloat stores 0 for the element that fails; the elements after it keep their
            // previous values.
            if (!ReadFloat(element)) {
                return false;
            }
        }
    }
    return true;
}

bool CStream::ReadBytes(void* data, size_t size) {
    return Take(data, size);
}

bool CStream::ReadString(std::optional<std::string>& value) {
    std::optional<std::string_view> text;
    bool ok = ReadString(text);
    if (text) {
        value.emplace(*text);
    } else {
        value.reset();
    }
    return ok;
}

bool CStream::ReadString(std::optional<std::string_view>& value) {
    value.reset();
    int32_t length = 0;
    if (!ReadI32(length)) {
        return false;
    }
    // A negative length reads as absent and still succeeds.
    if (length < 1) {
        return true;
    }
    if (static_cast<size_t>(length) > Remaining()) {
        // m_position - 4 points back at the length word.
        return Fail("string of " + std::to_string(length) + " bytes at offset " +
                    std::to_string(m_position - 4) + " runs past the end of the stream");
    }
    // The view points into the caller's bytes and is valid only while they are.
    value.emplace(reinterpret_cast<const char*>(m_data + m_position), static_cast<size_t>(length));
    m_position += static_cast<size_t>(length);
    return true;
}

bool CStream::ReadCount(int32_t& count, size_t elementBytes) {
    if (!ReadI32(count)) {
        count = 0;
        return false;
    }
    if (count < 1) {
        count = 0;
        return true;
    }
    // The product is taken in 64 bits so it cannot overflow. For example, count 1000 with 12-byte
    // elements needs 12000 bytes.
    if (static_cast<uint64_t>(count) * elementBytes > Remaining()) {
        int32_t claimed = count;
        count = 0;
        return Fail("count " + std::to_string(claimed) + " at offset " +
                    std::to_string(m_position - 4) + " does not fit in the " +
                    std::to_string(Remaining()) + " bytes that remain");
    }
    return true;
}

bool CStream::ReadPresence(bool& present) {
    uint32_t word = 0;
    bool ok = ReadU32(word);
    present = word != 0;
    return ok;
}

void CStream::Reserve(size_t size) {
    // Grows to exactly the size asked for, without doubling; UpdateRoom then lets PutSmall write
    // there.
    if (m_output.size() < m_written + size) {
        m_output.resize(m_written + size);
    }
    UpdateRoom();
}

void CStream::UseOutputBuffer(std::vector<uint8_t>&& buffer) {
    // Whatever the block holds is written over before it is part of the
    // output: Output() ends at the last byte written.
    m_output = std::move(buffer);
    m_written = 0;
    UpdateRoom();
}

// Writes that do not fit within the checked room: the stream has failed, a
// record overruns its limit, or the buffer must grow.
void CStream::Put(const void* data, size_t size) {
    if (Failed() || size == 0) {
        return;
    }
    // Checked before growing, so a record that overruns its limit fails the stream instead of
    // enlarging the buffer.
    if (m_written + size > m_writeLimit) {
        Fail("a record wrote more bytes than its RecordSize announced");
        UpdateRoom();
        return;
    }
    if (m_written + size > m_output.size()) {
        // For example, a 100-byte buffer with 90 written and 20 more wanted grows to max(200, 110)
        // = 200.
        m_output.resize(std::max(m_output.size() * 2, m_written + size));
    }
    std::memcpy(m_output.data() + m_written, data, size);
    m_written += size;
    UpdateRoom();
}

void CStream::WriteString(const char* value) {
    // A null pointer gives length 0, and Put returns at once for size 0, so nothing is copied from
    // it.
    size_t length = value == nullptr ? 0 : std::strlen(value);
    WriteU32(static_cast<uint32_t>(length));
    Put(value, length);
}

void CStream::WriteString(const std::optional<std::string>& value) {
    size_t length = value ? value->size() : 0;
    WriteU32(static_cast<uint32_t>(length));
    if (length != 0) {
        Put(value->data(), length);
    }
}

void CStream::WritePresence(bool present) {
    WriteU32(present ? 1 : 0);
}

LinkRecord& CStream::NewRecord(CObject* object) {
    // A chunk is added only when every slot is taken, for example at record 1024; earlier records
    // keep their addresses.
    if (m_recordCount == m_recordChunks.size() * kRecordsPerChunk) {
        m_recordChunks.push_back(std::make_unique<LinkRecord[]>(kRecordsPerChunk));
    }
    LinkRecord& record = RecordAt(m_recordCount);
    record.place = static_cast<uint32_t>(m_recordCount++);
    record.object = object;
    return record;
}

void CStream::ExpectRecords(size_t count) {
    m_linkMap.Reserve(count);
    // Rounds up: 1025 records reserve two chunk slots.
    m_recordChunks.reserve((count + kRecordsPerChunk - 1) / kRecordsPerChunk);
}

bool CStream::InsertLink(uint32_t id, LinkRecord& record) {
    // Stored as place + 1 so that 0 from the map means no record.
    return m_linkMap.Insert(id, record.place + 1);
}

CObject* CStream::ResolveLink(uint32_t id) const {
    if (id == 0) {
        return nullptr;
    }
    uint32_t entry = m_linkMap.Get(id);
    // Object() also returns objects the record has let go of.
    return entry == 0 ? nullptr : RecordAt(entry - 1).Object();
}

CObject* CStream::ResolveChecked(uint32_t id, const RuntimeClass& classRecord) const {
    CObject* object = ResolveLink(id);
    // A mismatch is traced and gives null rather than a wrongly typed pointer.
    if (object != nullptr && !object->IsDerivedFrom(classRecord)) {
        Trace(std::string("engine: object stream: link ") + std::to_string(id) + " names a " +
              object->ClassRecord().name + " where a " + classRecord.name +
              " belongs; the reference stays empty");
        return nullptr;
    }
    return object;
}

bool CStream::Register(CObject* object) {
    // Insert refuses a duplicate object ID, so each object is registered and sized once, in
    // first-registration order.
    if (object == nullptr || !m_registered.Insert(object->ObjectId(), true)) {
        return false;
    }
    m_ordered.push_back(object);
    // Sized now, while the object is at hand, rather than in a pass of its own.
    m_recordSizes.push_back(object->RecordSize());
    m_recordBytes += m_recordSizes.back();
    return true;
}

}  // namespace zo
