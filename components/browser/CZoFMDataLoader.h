#pragma once

#include <QImage>
#include <QSize>
#include <string>

namespace zo {

// Supplies the thumbnails a browser list shows. The browser calls it on its
// own loading thread, one call at a time, never on the user-interface thread,
// so an implementation may read files at leisure but must not touch widgets.
class CZoFMDataLoader {
public:
    virtual ~CZoFMDataLoader() = default;

    // The item image of the file at `path` at `iconSize` (the picture is
    // fitted into it, keeping its proportions), or a null image when the file
    // has no readable thumbnail.
    virtual QImage LoadItemImage(const std::string& path, QSize iconSize) = 0;

    // The item's name as people know it (a face's own description), or empty
    // to show the file's name. Called on the loading thread, after
    // LoadItemImage for the same file.
    virtual std::string LoadItemLabel(const std::string& path) {
        static_cast<void>(path);
        return {};
    }
};

}  // namespace zo
