/*
 * Builds both browser lists' settings from one shared base, differing only in icon sizes, spacing
 * and whether the face list grows to fill its area.
 */
#include "ui/MainWindowLists.h"

#include "ui/PackageThumbnailLoader.h"

namespace zo {

namespace {

CZoFMInfo ListInfo(std::array<QSize, 3> sizes, std::array<QSize, 3> spacing) {
    CZoFMInfo info;
    info.backgroundColors = {QColor(0xD6D6D0), QColor(0x808080)};
    info.displayMode = 0;
    info.iconSizes = sizes;
    info.iconSpacing = spacing;
    info.labelDisplayMode = 0;
    info.multipleSelection = false;
    info.hotKeys = false;
    // Each call makes its own loader, so the two lists never share one.
    info.dataLoader = std::make_shared<PackageThumbnailLoader>();
    return info;
}

}  // namespace

CZoFMInfo EmotionListInfo() {
    return ListInfo({QSize(1, 1), QSize(24, 18), QSize(40, 30)},
                    {QSize(10, 10), QSize(0, 1), QSize(4, 4)});
}

CZoFMInfo FaceListInfo() {
    CZoFMInfo info = ListInfo({QSize(10, 10), QSize(24, 24), QSize(24, 24)},
                              {QSize(10, 10), QSize(0, 1), QSize(0, 1)});
    // A handful of faces would otherwise sit small in a corner of the area.
    info.growToFill = true;
    return info;
}

}  // namespace zo
