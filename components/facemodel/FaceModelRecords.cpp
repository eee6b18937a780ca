/*
 * Converts face-package entries between their stored bytes and the record types of the header. The
 * control-point record stays as raw bytes and is read field by field through little-endian helpers
 * at computed offsets. The other records are copied whole with memcpy once the entry has its exact
 * size. Every reader returns nullopt for any other size.
 */
#include "components/facemodel/FaceModelRecords.h"

#include <cstring>
#include <type_traits>

#include "platform/bytes/LittleEndian.h"

namespace zo::facemodel {
namespace {

// The records hold only fixed-width integers with no padding, so a byte copy
// in the machine's (little-endian) order is the stored form.
template <typename Record>
std::optional<Record> ReadExact(std::span<const std::uint8_t> data, std::size_t size) {
    // memcpy into a Record is valid only for trivially copyable types.
    static_assert(std::is_trivially_copyable_v<Record>);
    // Exact size only: a 115- or 117-byte placement entry is refused.
    if (data.size() != size)
        return std::nullopt;
    Record record;
    std::memcpy(&record, data.data(), sizeof(Record));
    return record;
}

// For entries that begin with a known struct: the whole entry must have `size` bytes, and
// sizeof(Record) bytes at `offset` are copied while the rest is ignored. For example, the right
// eye of a 288-byte kind 50 entry is bytes 144-159.
template <typename Record>
std::optional<Record> ReadPrefix(std::span<const std::uint8_t> data, std::size_t size,
                                 std::size_t offset) {
    if (data.size() != size)
        return std::nullopt;
    Record record;
    std::memcpy(&record, data.data() + offset, sizeof(Record));
    return record;
}

std::int32_t Int32At(const std::uint8_t* bytes) {
    // The cast reinterprets the unsigned value as two's complement, so 0xFFFF0000 reads as -65536,
    // which is -1 pixel.
    return static_cast<std::int32_t>(GetLe32(bytes));
}

void PutInt32(std::uint8_t* bytes, std::int32_t value) {
    SetLe32(bytes, static_cast<std::uint32_t>(value));
}

}  // namespace

std::uint16_t ControlPointRecord::Version() const {
    return GetLe16(bytes.data());
}

void ControlPointRecord::SetVersion(std::uint16_t version) {
    SetLe16(bytes.data(), version);
}

FixedPoint ControlPointRecord::Point(int index) const {
    // PointOffset(49) is 28 + 49 * 8 = 420, while index 50 jumps to 1980 and index 51 to 1988.
    const std::uint8_t* at = bytes.data() + PointOffset(index);
    return {Int32At(at), Int32At(at + 4)};
}

void ControlPointRecord::SetPoint(int index, FixedPoint point) {
    std::uint8_t* at = bytes.data() + PointOffset(index);
    PutInt32(at, point.x);
    PutInt32(at + 4, point.y);
}

std::optional<ControlPointRecord> ReadControlPoints(std::span<const std::uint8_t> data) {
    if (data.size() != kControlPointRecordSize)
        return std::nullopt;
    ControlPointRecord record;
    // All 1,996 bytes are copied, including the authoring program's data, so writing the record
    // back carries that data along unchanged.
    std::memcpy(record.bytes.data(), data.data(), kControlPointRecordSize);
    return record;
}

std::optional<PlacementRecord> ReadPlacement(std::span<const std::uint8_t> data) {
    return ReadExact<PlacementRecord>(data, kPlacementRecordSize);
}

std::optional<AttributeRecord> ReadAttributes(std::span<const std::uint8_t> data) {
    return ReadExact<AttributeRecord>(data, kAttributeRecordSize);
}

std::optional<HeadParameters> ReadHeadParameters(std::span<const std::uint8_t> data) {
    return ReadExact<HeadParameters>(data, kHeadParameterSize);
}

std::optional<std::array<EyeGeometry, 2>> ReadEyeParameters(std::span<const std::uint8_t> data) {
    auto left = ReadPrefix<EyeGeometry>(data, kEyeParameterSize, 0);
    // Both eyes pass the same size check, so either both are read or the entry is refused.
    auto right = ReadPrefix<EyeGeometry>(data, kEyeParameterSize, kEyeParameterStride);
    if (!left || !right)
        return std::nullopt;
    return std::array<EyeGeometry, 2>{*left, *right};
}

std::optional<MouthGeometry> ReadMouthParameters(std::span<const std::uint8_t> data) {
    return ReadPrefix<MouthGeometry>(data, kMouthParameterSize, 0);
}

std::array<std::uint8_t, kPlacementRecordSize> WritePlacement(const PlacementRecord& record) {
    std::array<std::uint8_t, kPlacementRecordSize> bytes;
    // The header asserts that the struct size equals the array size, so the reserved tail is
    // written too.
    std::memcpy(bytes.data(), &record, bytes.size());
    return bytes;
}

std::array<std::uint8_t, kAttributeRecordSize> WriteAttributes(const AttributeRecord& record) {
    std::array<std::uint8_t, kAttributeRecordSize> bytes;
    std::memcpy(bytes.data(), &record, bytes.size());
    return bytes;
}

}  // namespace zo::facemodel
