#include "ui/PackageThumbnailLoader.h"

#include <cstring>

#include "app/PackageJobs.h"

namespace zo {

QImage PackageThumbnailLoader::LoadItemImage(const std::string& path, QSize iconSize) {
    Picture thumbnail;
    if (!LoadThumbnail(path, &thumbnail, 32) || thumbnail.empty() || thumbnail.format() != 0) {
        return {};
    }
    // Format 0 holds blue, green, red, alpha in that order: Qt's ARGB32 on
    // this byte order. The alpha a thumbnail carries is not meant for the
    // screen, so the copy is made opaque.
    QImage image(thumbnail.width(), thumbnail.height(), QImage::Format_RGB32);
    for (int y = 0; y < thumbnail.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        std::memcpy(row, thumbnail.Row(y), static_cast<std::size_t>(thumbnail.width()) * 4);
        for (int x = 0; x < thumbnail.width(); ++x) {
            row[x] |= 0xFF000000u;
        }
    }
    if (iconSize.isValid() && image.size() != iconSize) {
        image = image.scaled(iconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

std::string PackageThumbnailLoader::LoadItemLabel(const std::string& path) {
    // The texts are read even from a package without an identity (an
    // export), so the result of the read is not what counts here.
    PackageInfo info;
    static_cast<void>(ReadPackageInfo(path, &info));
    return info.description;
}

}  // namespace zo
