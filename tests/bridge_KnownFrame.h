#pragma once

// The known frame the camera bridge's tests write through the device module,
// and how they check a picture that came out of the bridge: the four quarters
// of the frame in four colours and the layer blended over part of one, so
// that a picture upside down, mirrored or without its layer shows it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "picture/PictureRoutines.h"
#include "tests/virdev_ModuleProcess.h"
#include "tools/zovirdev-bridge/PixelConvert.h"
#include "tools/zovirdev-bridge/VideoParams.h"

namespace zo::test {

using bridge::FrameSize;
using bridge::PixelLayout;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};
constexpr Rgb kYellow{255, 255, 0};
// The layer: yellow over the red quarter at (32, 24)-(95, 71), opacity 128,
// which blends each byte as d + ((s - d) * 129 >> 8).
constexpr int32_t kLayerRect[4] = {32, 24, 95, 71};
constexpr uint8_t kLayerOpacity = 128;
constexpr Rgb kRedUnderYellow{255, (255 * 129) >> 8, 0};

// Where the known frame is which colour, in 320 x 240 coordinates: each
// quarter, and the layer inside the top-left one. Upside down or mirrored
// pictures swap them.
struct Probe {
    int x, y;
    Rgb colour;
};
constexpr Probe kProbes[] = {
    {140, 100, kRed}, {60, 50, kRedUnderYellow}, {240, 60, kGreen},
    {60, 180, kBlue}, {240, 180, kWhite},
};

inline std::vector<uint8_t> QuarteredFrame() {
    std::vector<uint8_t> bgr(320 * 240 * 3);
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const Rgb c = y < 120 ? (x < 160 ? kRed : kGreen) : (x < 160 ? kBlue : kWhite);
            uint8_t* p = &bgr[(y * 320 + x) * 3];
            p[0] = static_cast<uint8_t>(c.b);
            p[1] = static_cast<uint8_t>(c.g);
            p[2] = static_cast<uint8_t>(c.r);
        }
    }
    return bgr;
}

inline void WriteFrame(VirDevApi& module, std::vector<uint8_t> bgr) {
    ImageContext frame;
    pictureInit(&frame, 320, 240, kFormatBgr24, false, bgr.data());
    module.UpdateImage(&frame, 0);
}

// The quartered frame, and the yellow layer over its red quarter.
inline void WriteKnownFrame(VirDevApi& module) {
    WriteFrame(module, QuarteredFrame());
    std::vector<uint8_t> yellow(64 * 48 * 3);
    for (size_t i = 0; i < yellow.size(); i += 3) {
        yellow[i] = static_cast<uint8_t>(kYellow.b);
        yellow[i + 1] = static_cast<uint8_t>(kYellow.g);
        yellow[i + 2] = static_cast<uint8_t>(kYellow.r);
    }
    ImageContext layer;
    pictureInit(&layer, 64, 48, kFormatBgr24, false, yellow.data());
    module.SetLayerRect(kLayerRect);
    module.UpdateLayer(&layer, 0);
    module.SetLayerOpacity(kLayerOpacity);
    module.EnableLayer(1);
}

// The colour of a received picture at (x, y) of the frame, undoing the
// layout with the plain BT.601 studio-range equations where it is YUYV.
inline Rgb ColourAt(const std::vector<uint8_t>& bytes, int32_t stride, PixelLayout layout,
                    FrameSize size, int x, int y) {
    x = x * size.width / 320;
    y = y * size.height / 240;
    const uint8_t* row = bytes.data() + static_cast<size_t>(y) * stride;
    switch (layout) {
        case PixelLayout::kBgrx:
            return {row[x * 4 + 2], row[x * 4 + 1], row[x * 4]};
        case PixelLayout::kRgbx:
            return {row[x * 4], row[x * 4 + 1], row[x * 4 + 2]};
        case PixelLayout::kYuyv: {
            const uint8_t* pair = row + (x & ~1) * 2;
            const double luma = (row[x * 2] - 16) * 255.0 / 219.0;
            const double cb = (pair[1] - 128) * 255.0 / 224.0;
            const double cr = (pair[3] - 128) * 255.0 / 224.0;
            auto clamp = [](double v) {
                return static_cast<int>(std::lround(std::min(255.0, std::max(0.0, v))));
            };
            return {clamp(luma + 1.402 * cr), clamp(luma - 0.344136 * cb - 0.714136 * cr),
                    clamp(luma + 1.772 * cb)};
        }
    }
    return {};
}

inline ::testing::AssertionResult ColoursMatch(const std::vector<uint8_t>& bytes, int32_t stride,
                                               PixelLayout layout, FrameSize size,
                                               const std::vector<Probe>& probes) {
    if (bytes.size() < static_cast<size_t>(stride) * size.height ||
        stride < bridge::PackedStride(layout, size.width)) {
        return ::testing::AssertionFailure()
               << "a picture of " << bytes.size() << " bytes, rows of " << stride;
    }
    // YUYV rounds through two matrices and shares chroma between pixels.
    const int tolerance = layout == PixelLayout::kYuyv ? 4 : 0;
    for (const Probe& probe : probes) {
        const Rgb got = ColourAt(bytes, stride, layout, size, probe.x, probe.y);
        if (std::abs(got.r - probe.colour.r) > tolerance ||
            std::abs(got.g - probe.colour.g) > tolerance ||
            std::abs(got.b - probe.colour.b) > tolerance) {
            return ::testing::AssertionFailure()
                   << "at " << probe.x << "," << probe.y << ": " << got.r << " " << got.g << " "
                   << got.b << ", expected " << probe.colour.r << " " << probe.colour.g << " "
                   << probe.colour.b;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace zo::test
