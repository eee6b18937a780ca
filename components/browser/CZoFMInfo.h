#pragma once

#include <QColor>
#include <QSize>
#include <array>
#include <memory>
#include <string>

#include "components/browser/CZoFMDataLoader.h"

namespace zo {

// How a browser list is set up (the set-up record handed to CZoFMWnd).
struct CZoFMInfo {
    // Sort keys.
    static constexpr int kSortNone = 0;    // the list shows the names' order
    static constexpr int kSortByName = 1;  // file name, letter case ignored
    static constexpr int kSortByTime = 2;  // last modification
    static constexpr int kSortBySize = 3;  // file size

    // The list's background and the colour of an item's frame.
    std::array<QColor, 2> backgroundColors{QColor(0xD6D6D0), QColor(0x808080)};
    // Display mode 0 shows the third icon size, 1 the second, 2 the first.
    int displayMode = 0;
    std::array<QSize, 3> iconSizes{QSize(16, 16), QSize(32, 32), QSize(48, 48)};
    std::array<QSize, 3> iconSpacing{QSize(4, 4), QSize(4, 4), QSize(4, 4)};
    // Label display mode 0 shows the file's name in the item's tooltip only;
    // 1 also writes it beneath the thumbnail.
    int labelDisplayMode = 0;
    // When set, few items are shown larger to fill the list: at a whole
    // multiple of the icon size (up to CZoFMWnd::kMaxZoom), the largest that
    // still shows every item without scrolling.
    bool growToFill = false;
    bool multipleSelection = false;
    bool hotKeys = false;
    // Shared with the loading thread, which may outlive a change of record.
    std::shared_ptr<CZoFMDataLoader> dataLoader;

    QSize IconSize() const;
    QSize Spacing() const;
};

}  // namespace zo
