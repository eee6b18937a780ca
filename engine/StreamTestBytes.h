#pragma once

// Builds object streams byte by byte for the tests, independently of the
// writer, so that a test states the stored layout itself.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace zo::test {

struct StreamBytes {
    StreamBytes& U32(uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
        return *this;
    }
    StreamBytes& I32(int32_t value) { return U32(static_cast<uint32_t>(value)); }
    StreamBytes& F32(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return U32(bits);
    }
    StreamBytes& Bool(bool value) {
        bytes.push_back(value ? 1 : 0);
        return *this;
    }
    StreamBytes& Str(std::string_view text) {
        U32(static_cast<uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    StreamBytes& Identity() {
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                F32(r == c ? 1.0f : 0.0f);
            }
        }
        return *this;
    }
    // Identification, version, top-level IDs and record count.
    StreamBytes& Header(uint32_t major, uint32_t minor, std::vector<uint32_t> top,
                        uint32_t records) {
        U32(21);
        const char text[] = "ZoPellux Version 1.01";
        bytes.insert(bytes.end(), text, text + 21);
        U32(major).U32(minor).U32(static_cast<uint32_t>(top.size()));
        for (uint32_t id : top) {
            U32(id);
        }
        return U32(records);
    }
    // The CObject part; `chainLinks` adds the modifier and custom-data links
    // of version 1.01.
    StreamBytes& ObjectPart(std::string_view className, uint32_t id, std::string_view name,
                            uint32_t controller, bool chainLinks, uint32_t modifier = 0,
                            uint32_t customData = 0) {
        Str(className).U32(id).Str(name).U32(controller);
        if (chainLinks) {
            U32(modifier).U32(customData);
        }
        return *this;
    }
    // The CSpatial and CNode parts of a node with the given child links.
    StreamBytes& NodeParts(std::vector<uint32_t> children) {
        Identity().Bool(true).I32(0);
        U32(1).Bool(true).Bool(true).I32(static_cast<int32_t>(children.size()));
        for (uint32_t id : children) {
            U32(id);
        }
        return *this;
    }
    // The CControl part.
    StreamBytes& ControlPart(uint32_t target, uint32_t next) {
        return I32(1).F32(0.0f).F32(2.0f).F32(0.0f).F32(1.0f).Bool(true).U32(target).U32(next);
    }

    // The CKeyframeControl part of a controller without keys.
    StreamBytes& KeyframePart() {
        Identity().Bool(false);
        for (int list = 0; list < 7; ++list) {
            I32(0);
        }
        return U32(0);
    }

    std::vector<uint8_t> bytes;
};

}  // namespace zo::test
