/*
 * Loads thumbnails from shipped packages and checks that they are fitted, varied and opaque, then
 * checks that a non-package and a missing file give a null image.
 */
#include "ui/PackageThumbnailLoader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace zo {
namespace {

const std::string kProgramFolder = ZO_BUILD_DIR "/bin/";

TEST(PackageThumbnailLoader, ShippedFacesAndScriptsHaveThumbnailsOtherFilesNone) {
    struct Case {
        std::string path;
        QSize size;
    };
    const Case cases[] = {
        {kProgramFolder + "vxm/Mira.vxm", QSize(24, 24)},
        {kProgramFolder + "vxm/Kofi.vxm", QSize(40, 30)},
        // The shipped scripts show the face playing them.
        {kProgramFolder + "vxs/_skype_01.vxs", QSize(40, 30)},
    };
    PackageThumbnailLoader loader;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QImage image = loader.LoadItemImage(c.path, c.size);
        ASSERT_FALSE(image.isNull());
        // Aspect-fit: one side matches the requested size and neither exceeds it, so a 4:3 picture
        // asked for at 24x24 comes back 24x18.
        EXPECT_TRUE(image.width() == c.size.width() || image.height() == c.size.height());
        EXPECT_LE(image.width(), c.size.width());
        EXPECT_LE(image.height(), c.size.height());
        // A real picture, not a flat fill: the thumbnail shows something.
        const QRgb corner = image.pixel(0, 0);
        bool varies = false;
        for (int y = 0; y < image.height() && !varies; ++y) {
            for (int x = 0; x < image.width() && !varies; ++x) {
                varies = image.pixel(x, y) != corner;
            }
        }
        EXPECT_TRUE(varies);
        // The loader sets every alpha byte to full, so the centre pixel must be opaque whatever
        // the package stored.
        EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
    }

    QTemporaryDir folder;
    const QString bad = folder.filePath("broken.vxm");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a package at all");
    file.close();
    // Text that is not a package makes the thumbnail read fail, and the loader turns that into a
    // null image.
    EXPECT_TRUE(loader.LoadItemImage(bad.toStdString(), QSize(24, 24)).isNull());
    EXPECT_TRUE(
        loader.LoadItemImage(folder.filePath("missing.vxm").toStdString(), QSize(24, 24)).isNull());
}

}  // namespace
}  // namespace zo
