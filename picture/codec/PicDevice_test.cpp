/*
 * Checks that a file's kind comes from its extension, and that a BMP written through PicCreate
 * reads back byte for byte through PicOpen. It also checks that GIF output, unknown kinds and
 * missing files give null with the expected messages.
 */
#include "picture/codec/PicDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "picture/codec/RgbaImage.h"
#include "testsupport/TempFolder.h"

namespace zo::codec {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

TEST(PicDeviceTest, KindComesFromTheExtension) {
    const struct {
        const char* name;
        const char* device;
    } cases[] = {{"a.bmp", "bmp"},   {"dir.x/A.BMP", "bmp"},    {"-.bmp", "bmp"}, {"x.gif", "gif"},
                 {"x.png", nullptr}, {"dir.gif/none", nullptr}, {"", nullptr}};
    for (const auto& c : cases) {
        const PicDevice* device = FindPicDevice(PicKind(c.name));
        if (c.device == nullptr) {
            EXPECT_EQ(device, nullptr) << c.name;
        } else {
            ASSERT_NE(device, nullptr) << c.name;
            EXPECT_STREQ(device->kind, c.device);
        }
    }
}

TEST(PicDeviceTest, BmpRoundTripsThroughAFileAndGifOutputIsRefused) {
    const zo::testing::TempFolder folder("picdevice");
    const std::string path = folder.File("picture.bmp");
    RgbaImage image{3, 2, {}};
    // Colour bytes are i * 10 (at most 220) and every fourth byte is an opaque alpha of 255, so
    // the round trip can compare the buffers exactly.
    for (int i = 0; i < 24; ++i) {
        image.rgba.push_back(static_cast<uint8_t>(i % 4 == 3 ? 255 : i * 10));
    }
    {
        auto out = PicCreate(path, 3, 2);
        ASSERT_NE(out, nullptr);
        ASSERT_TRUE(WritePic(image, *out));
    }
    // The writer was destroyed at the end of the block above, after WritePic closed it, before the
    // same file is opened here.
    auto in = PicOpen(path);
    ASSERT_NE(in, nullptr);
    RgbaImage back;
    ASSERT_TRUE(ReadPic(*in, &back));
    EXPECT_EQ(back.rgba, image.rgba);

    CaptureStderr();
    EXPECT_EQ(PicCreate("out.gif", 3, 2), nullptr);
    EXPECT_EQ(PicOpen("picture.tiff"), nullptr);
    EXPECT_EQ(PicOpen("/nonexistent/x.gif"), nullptr);
    // Messages arrive in call order. The missing file fails while it is being opened, after its
    // kind was found.
    EXPECT_EQ(GetCapturedStderr(),
              "?GIF output not supported.\npicture.tiff: unknown picture file kind.\n"
              "/nonexistent/x.gif: read header failed.\n");
}

}  // namespace
}  // namespace zo::codec
