#include "tools/zovirdev-bridge/VideoParams.h"

#include <algorithm>

#include <spa/param/format-utils.h>
#include <spa/pod/iter.h>

namespace zo::bridge {
namespace {

// The one value of a fixed property: the value itself, or the only value of
// a choice of type None (how a negotiated format often carries it). Null for
// a real choice or a choice too short for its first value.
const spa_pod* FixedValue(const spa_pod* value) {
    if (value->type != SPA_TYPE_Choice) {
        return value;
    }
    if (value->size < sizeof(spa_pod_choice_body)) {
        return nullptr;
    }
    const auto* choice = reinterpret_cast<const spa_pod_choice*>(value);
    if (choice->body.type != SPA_CHOICE_None ||
        value->size - sizeof(spa_pod_choice_body) < choice->body.child.size) {
        return nullptr;
    }
    return &choice->body.child;
}

}  // namespace

spa_video_format SpaFormat(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::kYuyv:
            return SPA_VIDEO_FORMAT_YUY2;
        case PixelLayout::kBgrx:
            return SPA_VIDEO_FORMAT_BGRx;
        case PixelLayout::kRgbx:
            return SPA_VIDEO_FORMAT_RGBx;
    }
    return SPA_VIDEO_FORMAT_UNKNOWN;
}

std::optional<PixelLayout> LayoutOfSpaFormat(uint32_t format) {
    for (PixelLayout layout : {PixelLayout::kYuyv, PixelLayout::kBgrx, PixelLayout::kRgbx}) {
        if (SpaFormat(layout) == format) {
            return layout;
        }
    }
    return std::nullopt;
}

const spa_pod* BuildVideoFormat(spa_pod_builder* builder, uint32_t id, PixelLayout layout,
                                std::span<const FrameSize> sizes) {
    // The builder functions rather than its variadic macros: those rely on C
    // compound literals, which C++ does not have.
    spa_pod_frame object;
    spa_pod_builder_push_object(builder, &object, SPA_TYPE_OBJECT_Format, id);
    spa_pod_builder_prop(builder, SPA_FORMAT_mediaType, 0);
    spa_pod_builder_id(builder, SPA_MEDIA_TYPE_video);
    spa_pod_builder_prop(builder, SPA_FORMAT_mediaSubtype, 0);
    spa_pod_builder_id(builder, SPA_MEDIA_SUBTYPE_raw);
    spa_pod_builder_prop(builder, SPA_FORMAT_VIDEO_format, 0);
    spa_pod_builder_id(builder, SpaFormat(layout));
    spa_pod_builder_prop(builder, SPA_FORMAT_VIDEO_size, 0);
    if (sizes.size() == 1) {
        spa_pod_builder_rectangle(builder, static_cast<uint32_t>(sizes[0].width),
                                  static_cast<uint32_t>(sizes[0].height));
    } else {
        // An enumeration repeats its default first.
        spa_pod_frame choice;
        spa_pod_builder_push_choice(builder, &choice, SPA_CHOICE_Enum, 0);
        spa_pod_builder_rectangle(builder, static_cast<uint32_t>(sizes[0].width),
                                  static_cast<uint32_t>(sizes[0].height));
        for (const FrameSize& size : sizes) {
            spa_pod_builder_rectangle(builder, static_cast<uint32_t>(size.width),
                                      static_cast<uint32_t>(size.height));
        }
        spa_pod_builder_pop(builder, &choice);
    }
    spa_pod_builder_prop(builder, SPA_FORMAT_VIDEO_framerate, 0);
    spa_pod_builder_fraction(builder, kFramesPerSecond, 1);
    return static_cast<const spa_pod*>(spa_pod_builder_pop(builder, &object));
}

std::optional<VideoFormat> ParseVideoFormat(const spa_pod* format,
                                            std::span<const FrameSize> allowed) {
    uint32_t mediaType = 0;
    uint32_t mediaSubtype = 0;
    if (format == nullptr || spa_format_parse(format, &mediaType, &mediaSubtype) < 0 ||
        mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw) {
        return std::nullopt;
    }
    // The two properties are read as plain numbers: a format id outside the
    // SPA enumeration must be refused, not loaded into an enum. A choice (a
    // format not yet fixed) is refused too.
    const spa_pod_prop* formatProp = spa_pod_find_prop(format, nullptr, SPA_FORMAT_VIDEO_format);
    const spa_pod_prop* sizeProp = spa_pod_find_prop(format, nullptr, SPA_FORMAT_VIDEO_size);
    if (formatProp == nullptr || sizeProp == nullptr) {
        return std::nullopt;
    }
    const spa_pod* formatValue = FixedValue(&formatProp->value);
    const spa_pod* sizeValue = FixedValue(&sizeProp->value);
    uint32_t formatId = 0;
    spa_rectangle rectangle{};
    if (formatValue == nullptr || sizeValue == nullptr ||
        spa_pod_get_id(formatValue, &formatId) < 0 ||
        spa_pod_get_rectangle(sizeValue, &rectangle) < 0) {
        return std::nullopt;
    }
    std::optional<PixelLayout> layout = LayoutOfSpaFormat(formatId);
    if (!layout || rectangle.width > 4096 || rectangle.height > 4096) {
        return std::nullopt;
    }
    const FrameSize size{static_cast<int32_t>(rectangle.width),
                         static_cast<int32_t>(rectangle.height)};
    if (std::find(allowed.begin(), allowed.end(), size) == allowed.end()) {
        return std::nullopt;
    }
    return VideoFormat{*layout, size};
}

}  // namespace zo::bridge
