#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <spa/param/video/format.h>
#include <spa/pod/builder.h>

#include "tools/zovirdev-bridge/PixelConvert.h"

namespace zo::bridge {

struct FrameSize {
    int32_t width;
    int32_t height;
    bool operator==(const FrameSize&) const = default;
};

// The camera's pictures per second, as the device module's filter paces them.
constexpr uint32_t kFramesPerSecond = 20;

// The SPA video format of a layout, and back (nullopt for formats this camera
// does not publish).
spa_video_format SpaFormat(PixelLayout layout);
std::optional<PixelLayout> LayoutOfSpaFormat(uint32_t format);

// One raw-video format object for parameter `id` (SPA_PARAM_EnumFormat or
// SPA_PARAM_Format): `layout`, the sizes (the first one preferred; a single
// size is fixed, several are a choice) and kFramesPerSecond. Null when the
// builder's buffer is too small.
const spa_pod* BuildVideoFormat(spa_pod_builder* builder, uint32_t id, PixelLayout layout,
                                std::span<const FrameSize> sizes);

// A negotiated format this camera can fill: one of its layouts at a size in
// `allowed`. Nullopt for anything else (another media type, a compressed
// format, a size nobody offered).
struct VideoFormat {
    PixelLayout layout;
    FrameSize size;
};
std::optional<VideoFormat> ParseVideoFormat(const spa_pod* format,
                                            std::span<const FrameSize> allowed);

}  // namespace zo::bridge
