/*
 * Runs raw-video format objects through BuildVideoFormat and ParseVideoFormat, building each into
 * a stack buffer with an SPA pod builder and checking what the parser accepts against the two
 * sizes in kOffered. The tests cover the fixed formats the builder makes, values wrapped by hand
 * in None choices, formats the parser must refuse (a size not offered, an Enum choice of sizes,
 * I420, an audio format, null) and a builder buffer too small for an enumeration.
 */
#include "tools/zovirdev-bridge/VideoParams.h"

#include <gtest/gtest.h>

#include <array>

#include <spa/param/audio/format-utils.h>
#include <spa/param/param.h>

namespace zo::bridge {
namespace {

// The sizes the parser accepts in every test; 800x600 is left out so that it can stand for a size
// nobody offered.
constexpr std::array<FrameSize, 2> kOffered = {FrameSize{320, 240}, FrameSize{640, 480}};

// What a consumer settles on is a fixed format; each one the camera offers
// reads back as the layout and size it was built from.
TEST(VideoParamsTest, EveryOfferedFormatReadsBack) {
    for (PixelLayout layout : {PixelLayout::kYuyv, PixelLayout::kBgrx, PixelLayout::kRgbx}) {
        for (const FrameSize& size : kOffered) {
            // A fresh buffer and builder for each case, so each object starts at the buffer's
            // start; the ASSERT_NE below fails if 512 bytes cannot hold it.
            uint8_t buffer[512];
            spa_pod_builder builder{};
            spa_pod_builder_init(&builder, buffer, sizeof buffer);
            const spa_pod* format =
                BuildVideoFormat(&builder, SPA_PARAM_Format, layout, std::span(&size, 1));
            ASSERT_NE(format, nullptr);
            std::optional<VideoFormat> parsed = ParseVideoFormat(format, kOffered);
            ASSERT_TRUE(parsed) << LayoutName(layout) << " " << size.width;
            EXPECT_EQ(parsed->layout, layout);
            EXPECT_EQ(parsed->size, size);
        }
    }
}

// The server hands the settled format on with each value wrapped in a choice
// of type None; that is still a fixed format.
TEST(VideoParamsTest, ValuesWrappedInFixedChoicesReadBack) {
    uint8_t buffer[512];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer, sizeof buffer);
    // One choice frame serves both properties because each choice is popped before the next is
    // pushed.
    spa_pod_frame object, choice;
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_Format);
    spa_pod_builder_prop(&builder, SPA_FORMAT_mediaType, 0);
    spa_pod_builder_id(&builder, SPA_MEDIA_TYPE_video);
    spa_pod_builder_prop(&builder, SPA_FORMAT_mediaSubtype, 0);
    spa_pod_builder_id(&builder, SPA_MEDIA_SUBTYPE_raw);
    spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_format, 0);
    // Wrapping the id and the rectangle in None choices sends both through FixedValue's unwrapping
    // branch instead of its direct return.
    spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_None, 0);
    spa_pod_builder_id(&builder, SPA_VIDEO_FORMAT_RGBx);
    spa_pod_builder_pop(&builder, &choice);
    spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_size, 0);
    spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_None, 0);
    spa_pod_builder_rectangle(&builder, 640, 480);
    spa_pod_builder_pop(&builder, &choice);
    auto* format = static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object));
    std::optional<VideoFormat> parsed = ParseVideoFormat(format, kOffered);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->layout, PixelLayout::kRgbx);
    EXPECT_EQ(parsed->size, (FrameSize{640, 480}));
}

// Formats the camera never offered are refused rather than filled wrongly.
TEST(VideoParamsTest, FormatsNotOfferedAreRefused) {
    // 1024 bytes because four format objects are built one after another in the same builder
    // without resetting it.
    uint8_t buffer[1024];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer, sizeof buffer);
    const FrameSize odd{800, 600};
    const spa_pod* oddSize =
        BuildVideoFormat(&builder, SPA_PARAM_Format, PixelLayout::kYuyv, std::span(&odd, 1));
    EXPECT_FALSE(ParseVideoFormat(oddSize, kOffered));
    // An offer of several sizes is not a format anybody can fill yet.
    const spa_pod* choice =
        BuildVideoFormat(&builder, SPA_PARAM_EnumFormat, PixelLayout::kYuyv, kOffered);
    // The size here is an Enum choice (320x240 repeated as its default, then both sizes), so
    // FixedValue returns null and parsing fails although every listed size is offered.
    EXPECT_FALSE(ParseVideoFormat(choice, kOffered));

    spa_pod_frame frame;
    spa_pod_builder_push_object(&builder, &frame, SPA_TYPE_OBJECT_Format, SPA_PARAM_Format);
    spa_pod_builder_prop(&builder, SPA_FORMAT_mediaType, 0);
    spa_pod_builder_id(&builder, SPA_MEDIA_TYPE_video);
    spa_pod_builder_prop(&builder, SPA_FORMAT_mediaSubtype, 0);
    spa_pod_builder_id(&builder, SPA_MEDIA_SUBTYPE_raw);
    spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_format, 0);
    // I420 is a valid SPA video format, but LayoutOfSpaFormat maps only YUY2, BGRx and RGBx, so it
    // yields nullopt.
    spa_pod_builder_id(&builder, SPA_VIDEO_FORMAT_I420);
    spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_size, 0);
    spa_pod_builder_rectangle(&builder, 320, 240);
    auto* i420 = static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &frame));
    EXPECT_FALSE(ParseVideoFormat(i420, kOffered));

    spa_audio_info_raw audio{};
    audio.format = SPA_AUDIO_FORMAT_S16;
    audio.rate = 48000;
    audio.channels = 1;
    // A Format object whose media type is audio, refused by the media type check before any video
    // property is looked for.
    const spa_pod* sound = spa_format_audio_raw_build(&builder, SPA_PARAM_Format, &audio);
    EXPECT_FALSE(ParseVideoFormat(sound, kOffered));
    EXPECT_FALSE(ParseVideoFormat(nullptr, kOffered));
}

TEST(VideoParamsTest, ABuilderTooSmallGivesNoFormat) {
    // Too small for the whole object, so the builder overflows and BuildVideoFormat returns null
    // as its header promises.
    uint8_t buffer[32];
    spa_pod_builder builder{};
    spa_pod_builder_init(&builder, buffer, sizeof buffer);
    EXPECT_EQ(BuildVideoFormat(&builder, SPA_PARAM_EnumFormat, PixelLayout::kYuyv, kOffered),
              nullptr);
}

}  // namespace
}  // namespace zo::bridge
