// Fuzz target for the face player's package reader: any file must list into
// entries that lie inside it, or be refused with a reason; every entry's data
// and picture must read or fail cleanly.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "components/faceplayer/FacePackage.h"
#include "components/faceplayer/fuzz/FuzzFile.h"
#include "picture/PictureRoutines.h"

namespace {

// Pictures beyond these are not decoded: each costs a decoder run.
constexpr std::size_t kMaxPictures = 8;

// A JPEG stream starts with its start-of-image marker; what follows it may be
// padding before the next marker, which the JPEG decoder skips.
bool IsJpeg(const std::vector<uint8_t>& data) {
    return data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const zo::fuzz::FuzzFile file("ZoFacePackageFuzz");
    file.Write(data, size);
    std::string reason;
    const auto package = zo::FacePackage::Open(file.path(), &reason);
    if (!package) {
        if (reason.empty()) {
            std::abort();
        }
        return 0;
    }
    std::size_t pictures = 0;
    for (const zo::FacePackage::Entry& entry : package->Entries()) {
        if (entry.offset > size || entry.size > size - entry.offset ||
            package->Data(entry).size() != entry.size || package->Find(entry.tag) == nullptr) {
            std::abort();
        }
        if (pictures++ < kMaxPictures) {
            zo::ImageContext picture{};
            if (package->ReadPicture(entry, &picture)) {
                if (picture.width <= 0 || picture.height <= 0 || picture.pixels == nullptr) {
                    std::abort();
                }
                // Only the JPEG decoder may see a JPEG entry's bytes.
                if ((entry.flags >> 28) == 1 && !IsJpeg(package->Data(entry))) {
                    std::abort();
                }
                // Touch the last pixel, so that a picture smaller than it claims shows.
                const uint8_t* last = picture.pixels +
                                      std::ptrdiff_t(picture.height - 1) * picture.stride +
                                      (picture.width - 1) * picture.bytesPerPixel;
                static volatile uint8_t sink;
                sink = *last;
            }
            zo::pictureFree(&picture);
        }
    }
    return 0;
}
