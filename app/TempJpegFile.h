#pragma once

#include <string>

namespace zo {

// A temporary JPEG file for the package's JPEG entries, which ImageMagick
// reads and writes only as files. Creating it reserves a unique name with the
// prefix "ZoTJM" and the extension ".tmp" in "ZOTMP/" under the system
// temporary folder (created when missing); the JPEG itself lives beside it
// under the same name with ".jpg". Both files are deleted when the object
// goes, on every path.
class TempJpegFile {
public:
    TempJpegFile();
    ~TempJpegFile();
    TempJpegFile(const TempJpegFile&) = delete;
    TempJpegFile& operator=(const TempJpegFile&) = delete;

    // Whether a name could be reserved.
    bool valid() const { return !reserved_.empty(); }
    // The ".jpg" file's path.
    const std::string& path() const { return jpeg_; }

private:
    std::string reserved_;
    std::string jpeg_;
};

}  // namespace zo
