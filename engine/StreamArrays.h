#pragma once

// Arrays inside records: plain ones (the count stored elsewhere, no presence
// word), optional ones (a presence word first) and counted lists (an int32
// count first). Every reader checks that the elements fit in the bytes that
// remain before it allocates them.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Stream.h"

namespace zo {

inline void ReadElement(CStream& s, int32_t& v) {
    s.ReadI32(v);
}
inline void ReadElement(CStream& s, uint32_t& v) {
    s.ReadU32(v);
}
inline void ReadElement(CStream& s, float& v) {
    s.ReadFloat(v);
}
inline void ReadElement(CStream& s, Vector3& v) {
    s.ReadVector(v);
}
inline void ReadElement(CStream& s, Quaternion& q) {
    s.ReadFloat(q.w);
    s.ReadFloat(q.x);
    s.ReadFloat(q.y);
    s.ReadFloat(q.z);
}
inline void WriteElement(CStream& s, int32_t v) {
    s.WriteI32(v);
}
inline void WriteElement(CStream& s, uint32_t v) {
    s.WriteU32(v);
}
inline void WriteElement(CStream& s, float v) {
    s.WriteFloat(v);
}
inline void WriteElement(CStream& s, const Vector3& v) {
    s.WriteVector(v);
}
inline void WriteElement(CStream& s, const Quaternion& q) {
    s.WriteFloat(q.w);
    s.WriteFloat(q.x);
    s.WriteFloat(q.y);
    s.WriteFloat(q.z);
}

template <class T>
constexpr size_t ElementBytes() {
    return sizeof(T) == sizeof(Quaternion) ? 16 : sizeof(T) == sizeof(Vector3) ? 12 : 4;
}

// `count` elements that follow without a presence word; a count below 1
// reads nothing.
template <class T>
bool ReadPlainArray(CStream& s, int32_t count, std::vector<T>& out) {
    out.clear();
    if (count < 1 || s.Failed()) {
        return !s.Failed();
    }
    if (static_cast<uint64_t>(count) * ElementBytes<T>() > s.Remaining()) {
        return s.Fail("an array of " + std::to_string(count) + " elements at offset " +
                      std::to_string(s.Position()) + " runs past the end of the stream");
    }
    out.resize(static_cast<size_t>(count));
    for (T& element : out) {
        ReadElement(s, element);
    }
    return !s.Failed();
}

// A presence word and, when it is not 0, `count` elements. An absent array
// reads as an empty vector.
template <class T>
bool ReadOptionalArray(CStream& s, int32_t count, std::vector<T>& out) {
    bool present = false;
    s.ReadPresence(present);
    if (!present) {
        out.clear();
        return !s.Failed();
    }
    return ReadPlainArray(s, count, out);
}

// An int32 count and that many elements.
template <class T>
bool ReadCountedList(CStream& s, std::vector<T>& out) {
    int32_t count = 0;
    s.ReadCount(count, ElementBytes<T>());
    return ReadPlainArray(s, count, out);
}

template <class T>
void WritePlainArray(CStream& s, const std::vector<T>& values) {
    for (const T& element : values) {
        WriteElement(s, element);
    }
}

template <class T>
void WriteOptionalArray(CStream& s, const std::vector<T>& values) {
    s.WritePresence(!values.empty());
    WritePlainArray(s, values);
}

template <class T>
void WriteCountedList(CStream& s, const std::vector<T>& values) {
    s.WriteI32(static_cast<int32_t>(values.size()));
    WritePlainArray(s, values);
}

// Bytes of an optional array's elements (0 when absent).
template <class T>
uint32_t ArrayBytes(const std::vector<T>& values) {
    return static_cast<uint32_t>(values.size() * ElementBytes<T>());
}

// Whether every index lies in [0, limit).
inline bool IndicesBelow(const std::vector<int32_t>& indices, int32_t limit) {
    for (int32_t index : indices) {
        if (index < 0 || index >= limit) {
            return false;
        }
    }
    return true;
}

}  // namespace zo
