/*
 * Maps a file name's extension to a device that opens the file for reading or creates it for
 * writing, from a fixed table of BMP and GIF entries. PicOpen and PicCreate find the device
 * through PicKind and FindPicDevice and report an unknown kind themselves before calling it.
 */
#include "picture/codec/PicDevice.h"

#include <cstdio>

#include "picture/codec/BmpReader.h"
#include "picture/codec/BmpWriter.h"
#include "picture/codec/ByteSource.h"
#include "picture/codec/GifReader.h"
#include "platform/text/NoCase.h"

namespace zo::codec {
namespace {

std::unique_ptr<resample::Pic> OpenBmp(const std::string& name) {
    return BmpPic::Open(OpenByteSource(name), name);
}

// When Create gives null, prints the requested size and bit count, then passes the null back.
std::unique_ptr<resample::Pic> CreateBmp(const std::string& name, int width, int height,
                                         int bitCount) {
    auto writer = BmpWriter::Create(name, width, height, bitCount);
    if (writer == nullptr) {
        std::fprintf(stderr, "%s: can't write a %dx%d BMP of %d bits.\n", name.c_str(), width,
                     height, bitCount);
    }
    return writer;
}

std::unique_ptr<resample::Pic> OpenGif(const std::string& name) {
    return GifPic::Open(OpenByteSource(name), name);
}

// GIF can only be read: creating one always gives null with a message, whatever the arguments.
std::unique_ptr<resample::Pic> CreateGif(const std::string&, int, int, int) {
    std::fputs("?GIF output not supported.\n", stderr);
    return nullptr;
}

// Lookups scan this table in order and return the first entry whose kind matches without case.
const PicDevice kDevices[] = {
    {"bmp", OpenBmp, CreateBmp},
    {"gif", OpenGif, CreateGif},
};

bool SameKind(std::string_view a, std::string_view b) {
    return EqualsNoCase(a, b);
}

// Shared by open and create, so both report an unknown kind in the same words.
const PicDevice* DeviceFor(const std::string& name) {
    const PicDevice* device = FindPicDevice(PicKind(name));
    if (device == nullptr) {
        std::fprintf(stderr, "%s: unknown picture file kind.\n", name.c_str());
    }
    return device;
}

}  // namespace

const PicDevice* FindPicDevice(std::string_view kind) {
    for (const PicDevice& device : kDevices) {
        if (SameKind(device.kind, kind)) {
            return &device;
        }
    }
    return nullptr;
}

// Only a dot after the last slash counts, so "dir.gif/none" has no kind. A name ending in a dot
// gives an empty kind that no device matches.
std::string PicKind(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    return name.substr(dot + 1);
}

std::unique_ptr<resample::Pic> PicOpen(const std::string& name) {
    const PicDevice* device = DeviceFor(name);
    return device == nullptr ? nullptr : device->open(name);
}

std::unique_ptr<resample::Pic> PicCreate(const std::string& name, int width, int height,
                                         int bitCount) {
    const PicDevice* device = DeviceFor(name);
    return device == nullptr ? nullptr : device->create(name, width, height, bitCount);
}

}  // namespace zo::codec
