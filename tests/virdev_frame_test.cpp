// The shared frame seen through the module's exports, in real processes.

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

#include "picture/Picture.h"
#include "picture/PictureRoutines.h"
#include "tests/virdev_ModuleProcess.h"

namespace zo::test {
namespace {

using Bgr = std::array<uint8_t, 3>;

// Every pixel names its own coordinates.
Bgr Coded(int x, int y) {
    // Packs the coordinates into the three bytes so a misplaced pixel shows where it came from:
    // the first byte is the low byte of x, the second the low byte of y, and the third holds x >>
    // 8 in its low four bits and y >> 8 in its high four bits. For example, (300, 5) gives 44, 5,
    // 1.
    return {static_cast<uint8_t>(x), static_cast<uint8_t>(y),
            static_cast<uint8_t>((x >> 8) | ((y >> 8) << 4))};
}

// Sends a picture in which every pixel is Coded(x, y), so the frame can be checked against its
// source position after scaling or flipping.
void PushPainted(VirDevApi& api, int width, int height, uint8_t flip) {
    auto picture = Picture::Make(width, height, kFormatBgr24);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Bgr value = Coded(x, y);
            // Writes the three coded bytes in order at the start of the pixel; At returns a
            // pointer to the pixel's first byte.
            std::copy(value.begin(), value.end(), picture.At(x, y));
        }
    }
    api.UpdateImage(picture.get(), flip);
}

// A picture of one colour; alpha only counts in format 0.
void PushUniform(VirDevApi& api, int width, int height, int32_t format, Bgr colour, uint8_t alpha,
                 bool toLayer) {
    // Only a kFormatBgra32 picture has the fourth byte that receives alpha; the other format gets
    // the three colour bytes only.
    auto picture = Picture::Make(width, height, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::copy(colour.begin(), colour.end(), picture.At(x, y));
            if (format == kFormatBgra32) {
                picture.At(x, y)[3] = alpha;
            }
        }
    }
    (toLayer ? api.UpdateLayer : api.UpdateImage)(picture.get(), 0);
}

// Sets the rectangle, then the opacity, then enables the layer. The rectangle's edges are
// inclusive, so 10..49 spans 40 pixels.
void SetLayer(VirDevApi& api, int32_t left, int32_t top, int32_t right, int32_t bottom,
              uint8_t opacity) {
    const int32_t rect[4] = {left, top, right, bottom};
    api.SetLayerRect(rect);
    api.SetLayerOpacity(opacity);
    api.EnableLayer(1);
}

// Fills a borrowed format 1 record with rows rounded to 4 bytes, as the camera
// filter does with each video sample; the bytes of the sample come back.
std::string FillSample(VirDevApi& api, int32_t width, int32_t height, uint8_t flip,
                       uint8_t withLayer) {
    // Rounds each row up to a multiple of 4 bytes: width 320 gives 960 bytes, and width 322 gives
    // 966, which rounds to 968.
    int32_t stride = (width * 3 + 3) & ~3;
    // Starts every byte at 0xEE so bytes the fill never writes stand out against real pixel
    // values.
    std::string sample(static_cast<size_t>(stride * height), '\xEE');
    ImageContext ctx;
    // The record points at the string's own storage, so the module's fill lands directly in the
    // bytes that are returned.
    pictureInit(&ctx, width, height, kFormatBgr24, true, sample.data());
    api.FillImageContext(&ctx, flip, withLayer);
    return sample;
}

// Inclusive on all four edges, matching how the layer rectangle is given.
bool Inside(int x, int y, int left, int top, int right, int bottom) {
    return x >= left && x <= right && y >= top && y <= bottom;
}

// One frame check. prepare sets the module's state in the child. width, height, flip and withLayer
// go to FillSample. pixel returns nullopt for pixels that are not compared.
struct FrameCase {
    const char* name;
    std::function<void(VirDevApi&)> prepare;  // runs in the child
    int32_t width, height;
    uint8_t flip, withLayer;
    int32_t stride;                                         // expected row length in bytes
    std::function<std::optional<Bgr>(int x, int y)> pixel;  // expected, where it matters
};

// Each case runs in a fresh child process under its own namespace, so state set by one case cannot
// carry into the next.
TEST(VirDevFrame, EdgeCases) {
    // Expects the frame to equal the 320 x 240 coded picture unchanged.
    auto painted = [](int x, int y) { return std::optional(Coded(x, y)); };
    const Bgr dark = {1, 2, 3};
    // Every expectation is for a 320 x 240 frame, whatever size the source picture has.
    const FrameCase cases[] = {
        {"640 x 480 is halved by dropping every second column and row",
         [](VirDevApi& api) { PushPainted(api, 640, 480, 0); }, 320, 240, 0, 0, 960,
         [](int x, int y) { return std::optional(Coded(2 * x, 2 * y)); }},
        {"160 x 120 fills two by two frame pixels from each source pixel",
         [](VirDevApi& api) { PushPainted(api, 160, 120, 0); }, 320, 240, 0, 0, 960,
         [](int x, int y) { return std::optional(Coded(x / 2, y / 2)); }},
        {"flip puts the last source row on top",
         [](VirDevApi& api) { PushPainted(api, 320, 240, 1); }, 320, 240, 0, 0, 960,
         [](int x, int y) { return std::optional(Coded(x, 239 - y)); }},
        {"a format 0 picture leaves the frame unchanged",
         [](VirDevApi& api) {
             PushPainted(api, 320, 240, 0);
             // The format 0 picture of grey is pushed after the coded one and must not replace it.
             PushUniform(api, 320, 240, kFormatBgra32, {0x77, 0x77, 0x77}, 255, false);
         },
         320, 240, 0, 0, 960, painted},
        {"a flipped fill stores the bottom row first, rows of 960 bytes",
         [](VirDevApi& api) { PushPainted(api, 320, 240, 0); }, 320, 240, 1, 0, 960,
         [](int x, int y) { return std::optional(Coded(x, 239 - y)); }},
        {"a width of 322 gives rows of 968 bytes",
         [](VirDevApi& api) { PushPainted(api, 320, 240, 0); }, 322, 240, 0, 0, 968,
         [](int x, int y) {
             // Only the outer columns are checked. With a target two columns wider than the
             // 320-pixel frame, column 0 must hold source column 0 and column 321 must hold source
             // column 319.
             return x == 0     ? std::optional(Coded(0, y))
                    : x == 321 ? std::optional(Coded(319, y))
                               : std::nullopt;
         }},
        {"a layer with alpha 0 leaves the frame, opacity 255",
         [](VirDevApi& api) {
             PushPainted(api, 320, 240, 0);
             // 10..49 by 20..59 is 40 x 40, the size of the layer picture, so no scaling is
             // involved.
             SetLayer(api, 10, 20, 49, 59, 255);
             PushUniform(api, 40, 40, kFormatBgra32, {1, 2, 3}, 0, true);
         },
         320, 240, 0, 1, 960, painted},
        {"a layer with alpha 0 leaves the frame, opacity 90",
         [](VirDevApi& api) {
             PushPainted(api, 320, 240, 0);
             SetLayer(api, 10, 20, 49, 59, 90);
             PushUniform(api, 40, 40, kFormatBgra32, {1, 2, 3}, 0, true);
         },
         320, 240, 0, 1, 960, painted},
        {"alpha 255 at opacity 255 replaces the frame exactly",
         [](VirDevApi& api) {
             PushPainted(api, 320, 240, 0);
             // The layer weight is (opacity + 1) * (alpha + 1) >> 8. Here that is 256 * 256 >> 8 =
             // 256, the full weight, so the rectangle shows exactly {1, 2, 3}.
             SetLayer(api, 10, 20, 49, 59, 255);
             PushUniform(api, 40, 40, kFormatBgra32, {1, 2, 3}, 255, true);
         },
         320, 240, 0, 1, 960,
         [dark](int x, int y) {
             return std::optional(Inside(x, y, 10, 20, 49, 59) ? dark : Coded(x, y));
         }},
        {"a layer in the bottom right corner is mixed by alpha and opacity",
         [](VirDevApi& api) {
             PushPainted(api, 320, 240, 0);
             // 250..319 by 200..239 is 70 x 40, the layer's size, placed against the frame's right
             // and bottom edges.
             SetLayer(api, 250, 200, 319, 239, 200);
             PushUniform(api, 70, 40, kFormatBgra32, {1, 2, 3}, 128, true);
         },
         320, 240, 0, 1, 960,
         [](int x, int y) {
             if (!Inside(x, y, 250, 200, 319, 239)) {
                 return std::optional(Coded(x, y));
             }
             // Weight (200 + 1) * (128 + 1) >> 8 = 101 of 256.
             const Bgr under = Coded(x, y);
             Bgr mixed;
             for (int c = 0; c < 3; ++c) {
                 // Layer channel c holds c + 1. For example, an under byte of 44 on channel 0
                 // gives (44 * 155 + 1 * 101) >> 8 = 6921 >> 8 = 27.
                 mixed[c] = static_cast<uint8_t>((under[c] * (256 - 101) + (c + 1) * 101) >> 8);
             }
             return std::optional(mixed);
         }},
        {"opacity 0 on a format 1 layer moves darker bytes down by one",
         [](VirDevApi& api) {
             PushUniform(api, 320, 240, kFormatBgr24, {100, 100, 100}, 0, false);
             // Opacity 0 over the 40 x 40 rectangle at the top-left corner.
             SetLayer(api, 0, 0, 39, 39, 0);
             auto layer = Picture::Make(40, 40, kFormatBgr24);
             for (int y = 0; y < 40; ++y) {
                 // Left 20 columns are 50, right 20 are 200; each memset covers 20 pixels of 3
                 // bytes starting at the column given.
                 std::memset(layer.At(0, y), 50, 20 * 3);
                 std::memset(layer.At(20, y), 200, 20 * 3);
             }
             api.UpdateLayer(layer.get(), 0);
         },
         320, 240, 0, 1, 960,
         [](int x, int y) {
             // With alpha taken as 255 for a format 1 layer, the weight is (0 + 1) * 256 >> 8 = 1.
             // So 50 gives (100 * 255 + 50) >> 8 = 99, and 200 gives (100 * 255 + 200) >> 8 = 100.
             uint8_t value = x < 20 && y < 40 ? 99 : 100;
             return std::optional(Bgr{value, value, value});
         }},
        {"a rectangle with right left of left is stored and not drawn",
         [](VirDevApi& api) {
             PushPainted(api, 320, 240, 0);
             SetLayer(api, 0, 0, 127, 95, 255);
             PushUniform(api, 128, 96, kFormatBgr24, {1, 2, 3}, 0, true);
             // Right edge 5 lies left of left edge 318; the layer must then leave the frame
             // untouched.
             const int32_t rect[4] = {318, 10, 5, 20};
             api.SetLayerRect(rect);
         },
         320, 240, 0, 1, 960, painted},
        {"the layer is drawn only when the reader asks for it",
         [](VirDevApi& api) {
             PushPainted(api, 320, 240, 0);
             SetLayer(api, 0, 0, 127, 95, 255);
             // The layer is enabled and loaded, but FillSample is called with withLayer 0.
             PushUniform(api, 128, 96, kFormatBgr24, {1, 2, 3}, 0, true);
         },
         320, 240, 0, 0, 960, painted},
        {"a disabled layer is not drawn",
         [](VirDevApi& api) {
             PushPainted(api, 320, 240, 0);
             SetLayer(api, 0, 0, 127, 95, 255);
             PushUniform(api, 128, 96, kFormatBgr24, {1, 2, 3}, 0, true);
             // Disabling after everything else is set shows that the enable flag alone stops
             // drawing.
             api.EnableLayer(0);
         },
         320, 240, 0, 1, 960, painted},
        {"the layer picture is scaled into the rectangle",
         [](VirDevApi& api) {
             // No frame picture is pushed, so outside the rectangle the frame is expected to be 0,
             // 0, 0.
             SetLayer(api, 100, 100, 139, 139, 255);
             // A 20 x 20 picture in a 40 x 40 rectangle, so each layer pixel should cover 2 x 2
             // frame pixels.
             auto layer = Picture::Make(20, 20, kFormatBgr24);
             for (int y = 0; y < 20; ++y) {
                 for (int x = 0; x < 20; ++x) {
                     Bgr value = Coded(x, y);
                     std::copy(value.begin(), value.end(), layer.At(x, y));
                 }
             }
             api.UpdateLayer(layer.get(), 0);
         },
         320, 240, 0, 1, 960,
         [](int x, int y) {
             return std::optional(Inside(x, y, 100, 100, 139, 139)
                                      ? Coded((x - 100) / 2, (y - 100) / 2)
                                      : Bgr{0, 0, 0});
         }},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda runs in the child; the string it returns comes back through Result.
        ModuleProcess child(UniqueNamespace(), [&c](VirDevApi& api) {
            c.prepare(api);
            return FillSample(api, c.width, c.height, c.flip, c.withLayer);
        });
        std::string sample = child.Result();
        // A wrong size fails the case at once, showing the first 80 bytes of what came back.
        ASSERT_EQ(sample.size(), static_cast<size_t>(c.stride * c.height)) << sample.substr(0, 80);
        int wrong = 0;
        std::ostringstream first;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                std::optional<Bgr> expected = c.pixel(x, y);
                if (!expected) {
                    continue;
                }
                // Row y starts at y * stride, so padding bytes at the end of each row are skipped.
                const char* p = sample.data() + y * c.stride + x * 3;
                Bgr actual = {static_cast<uint8_t>(p[0]), static_cast<uint8_t>(p[1]),
                              static_cast<uint8_t>(p[2])};
                // Counts every mismatch but describes only the first one, to keep the failure
                // message short.
                if (actual != *expected && wrong++ == 0) {
                    first << "(" << x << "," << y << ") is " << int{actual[0]} << ","
                          << int{actual[1]} << "," << int{actual[2]} << " not "
                          << int{(*expected)[0]} << "," << int{(*expected)[1]} << ","
                          << int{(*expected)[2]};
                }
            }
        }
        EXPECT_EQ(wrong, 0) << first.str();
    }
}

TEST(VirDevFrame, LayerRectangleIsClampedValueByValue) {
    struct Case {
        std::array<int32_t, 4> given, stored;
    };
    const Case cases[] = {
        {{-5, -5, 400, 300}, {0, 0, 319, 239}},
        {{318, 10, 5, 20}, {318, 10, 5, 20}},
        {{319, 239, -1, -1}, {318, 238, 0, 0}},
        {{10, 20, 30, 40}, {10, 20, 30, 40}},
    };
    std::string expected;
    for (const Case& c : cases) {
        // Each stored rectangle is expected with status 1, in the same "status:l,t,r,b;" form the
        // child builds.
        expected += "1:" + std::to_string(c.stored[0]) + "," + std::to_string(c.stored[1]) + "," +
                    std::to_string(c.stored[2]) + "," + std::to_string(c.stored[3]) + ";";
    }
    ModuleProcess child(UniqueNamespace(), [&cases](VirDevApi& api) {
        std::string result;
        for (const Case& c : cases) {
            // The status goes into the result, so each call must also report 1.
            uint32_t status = api.SetLayerRect(c.given.data());
            int32_t rect[4] = {};
            api.GetLayerRect(rect);
            result += std::to_string(status) + ":" + std::to_string(rect[0]) + "," +
                      std::to_string(rect[1]) + "," + std::to_string(rect[2]) + "," +
                      std::to_string(rect[3]) + ";";
        }
        return result;
    });
    EXPECT_EQ(child.Result(), expected);
}

TEST(VirDevFrame, FrameWrittenByOneProcessIsReadByAnother) {
    std::string nameSpace = UniqueNamespace();
    Signal written, read;
    ModuleProcess writer(nameSpace, [&](VirDevApi& api) {
        PushPainted(api, 320, 240, 0);
        written.Post();
        // Keeping the writer loaded keeps the shared frame alive for the reader.
        read.Wait();  // stays loaded until the reader is done
        return std::string("ok");
    });
    // The reader is only started once the frame has been written.
    ASSERT_TRUE(written.Wait());
    ModuleProcess reader(nameSpace, [](VirDevApi& api) {
        // The second fill is flipped. withLayer is 1, but no layer was ever enabled, so the
        // picture is unchanged.
        return FillSample(api, 320, 240, 0, 1) + FillSample(api, 320, 240, 1, 1);
    });
    std::string samples = reader.Result();
    read.Post();
    EXPECT_EQ(writer.Result(), "ok");
    // 230400 is 960 bytes by 240 rows, one unpadded 320 x 240 sample each.
    ASSERT_EQ(samples.size(), size_t{2 * 230400}) << samples.substr(0, 80);
    int wrong = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            Bgr expected = Coded(x, y);
            wrong += std::memcmp(samples.data() + y * 960 + x * 3, expected.data(), 3) != 0;
            // In the flipped sample, source row y sits at row 239 - y.
            wrong += std::memcmp(samples.data() + 230400 + (239 - y) * 960 + x * 3, expected.data(),
                                 3) != 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Records that are not a borrowed format 1 record, and null arguments to each export.
TEST(VirDevFrame, RecordsOfOtherKinds) {
    ModuleProcess child(UniqueNamespace(), [](VirDevApi& api) {
        PushUniform(api, 320, 240, kFormatBgr24, {9, 8, 7}, 0, false);
        std::ostringstream result;
        // An owned record in another format is made anew in format 1.
        auto owned = Picture::Make(10, 10, kFormatBgra32);
        // Expected back as format 1, width 10, with byte 2 at (9, 9) equal to 7, the third byte of
        // the uniform {9, 8, 7} frame.
        api.FillImageContext(owned.get(), 0, 0);
        result << owned.get()->format << "," << owned.get()->width << "," << int{owned.At(9, 9)[2]}
               << ";";
        // Borrowed pixels in another format are left alone.
        uint8_t pixels[4 * 4 * 4];
        std::memset(pixels, 0x55, sizeof pixels);
        ImageContext borrowed;
        pictureInit(&borrowed, 4, 4, kFormatBgra32, true, pixels);
        api.FillImageContext(&borrowed, 0, 0);
        // All 64 bytes must still be 0x55.
        result << std::count(pixels, pixels + sizeof pixels, 0x55) << ";";
        api.FillImageContext(nullptr, 0, 0);
        api.UpdateImage(nullptr, 0);
        api.UpdateLayer(nullptr, 0);
        api.GetLayerRect(nullptr);
        // Calls with null must return without crashing; SetLayerRect reports 0 for a null
        // rectangle.
        result << api.SetLayerRect(nullptr);
        return result.str();
    });
    EXPECT_EQ(child.Result(), "1,10,7;64;0");
}

}  // namespace
}  // namespace zo::test
