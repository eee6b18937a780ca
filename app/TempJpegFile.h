#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zo {

// A temporary JPEG file for the package's JPEG entries, which ImageMagick
// reads and writes only as files. Creating it reserves a unique name with the
// prefix "ZoTJM" and the extension ".tmp" in "ZOTMP/" under the user's
// temporary folder (UserTempFolder; the level is made private to the user and
// refused when it is anything else); the JPEG itself lives beside it under
// the same name with ".jpg". Both files are created exclusively (a name that
// already exists, a link included, is never opened), readable by the user
// only, and deleted when the object goes, on every path.
class TempJpegFile {
public:
    TempJpegFile();
    ~TempJpegFile();
    TempJpegFile(const TempJpegFile&) = delete;
    TempJpegFile& operator=(const TempJpegFile&) = delete;

    // Whether both files could be made.
    bool valid() const { return jpegFd_ >= 0; }
    // The ".jpg" file's path.
    const std::string& path() const { return jpeg_; }

    // Replaces the ".jpg" file's contents through the descriptor it was
    // created with; false when not valid or the write fails.
    bool Write(const std::vector<uint8_t>& bytes);

private:
    std::string reserved_;
    std::string jpeg_;
    int jpegFd_ = -1;
};

}  // namespace zo
