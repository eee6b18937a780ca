#pragma once

#include "components/browser/CZoFMDataLoader.h"

namespace zo {

// The application's data loader for the browser lists: the thumbnail a
// package carries (LoadThumbnail), in the display's 32-bit format, fitted
// into the icon size. Safe on the browser's loading thread: it only reads
// the file.
class PackageThumbnailLoader : public CZoFMDataLoader {
public:
    QImage LoadItemImage(const std::string& path, QSize iconSize) override;
    // The package's description ("Mdsc"), the name a face was given.
    std::string LoadItemLabel(const std::string& path) override;
};

}  // namespace zo
