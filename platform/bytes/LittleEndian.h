#pragma once

#include <cstdint>

namespace zo {

// Little-endian integers in byte buffers, as every file and record of the
// system stores them (packages, pictures, object streams, sound files), read
// and written a byte at a time so that neither the host's byte order nor the
// buffer's alignment matters. The caller has checked that the bytes are there.

inline std::uint16_t GetLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t GetLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void SetLe16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void SetLe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Appends to a byte container of char or uint8_t (std::vector, std::string).
template <class Bytes>
void AppendLe16(Bytes& out, std::uint16_t value) {
    using Byte = typename Bytes::value_type;
    out.push_back(static_cast<Byte>(value & 0xFF));
    out.push_back(static_cast<Byte>(value >> 8));
}

template <class Bytes>
void AppendLe32(Bytes& out, std::uint32_t value) {
    using Byte = typename Bytes::value_type;
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<Byte>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace zo
