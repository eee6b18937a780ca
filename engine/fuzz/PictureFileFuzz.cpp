// Fuzz target for the engine's picture reading through ImageMagick: whatever
// the bytes, a file read with a pinned decoder gives a whole picture of
// format 0 or leaves the record as it was.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/PictureFile.h"
#include "picture/PictureRoutines.h"
#include "testsupport/TempFolder.h"

namespace {

// One private file, rewritten for each input; its folder goes when the
// fuzzer ends.
const std::string& ScratchFile() {
    static const zo::testing::TempFolder folder("zo-picture-fuzz");
    static const std::string path = folder.File("input");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static const char* const kCoders[] = {"jpeg", "png", "bmp", "gif", "tga", "tiff", "pnm"};
    if (size == 0) {
        return 0;
    }
    const char* coder = kCoders[data[0] % (sizeof kCoders / sizeof kCoders[0])];
    // Made afresh for each input inside the private folder, never through a link.
    unlink(ScratchFile().c_str());
    const int fd =
        open(ScratchFile().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
        std::abort();
    }
    close(fd);
    zo::ImageContext picture{};
    if (zo::ReadPictureFileAs(coder, ScratchFile(), &picture)) {
        if (!zo::pictureHasPixels(&picture) || picture.format != zo::kFormatBgra32) {
            std::abort();
        }
        zo::pictureFree(&picture);
    } else if (picture.pixels != nullptr) {
        std::abort();
    }
    return 0;
}
