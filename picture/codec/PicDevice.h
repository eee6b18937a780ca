#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "picture/resample/Pic.h"

namespace zo::codec {

// One kind of picture file: how to open one for reading and how to create one
// for writing. A kind that cannot be written says so when asked.
struct PicDevice {
    const char* kind;
    std::unique_ptr<resample::Pic> (*open)(const std::string& name);
    std::unique_ptr<resample::Pic> (*create)(const std::string& name, int width, int height,
                                             int bitCount);
};

// The device for a file kind ("bmp", "gif"), compared without case; null for
// a kind the table does not hold.
const PicDevice* FindPicDevice(std::string_view kind);

// The kind of a file name: what follows its last dot ("-.bmp" gives "bmp").
std::string PicKind(const std::string& name);

// Opens or creates a picture file through the device of its kind. Failures
// are reported on the error stream and give null.
std::unique_ptr<resample::Pic> PicOpen(const std::string& name);
std::unique_ptr<resample::Pic> PicCreate(const std::string& name, int width, int height,
                                         int bitCount = 24);

}  // namespace zo::codec
