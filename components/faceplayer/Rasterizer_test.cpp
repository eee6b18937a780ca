#include "components/faceplayer/Rasterizer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "picture/Picture.h"
#include "picture/PictureRoutines.h"

namespace zo {
namespace {

RasterVertex At(float x, float y, float u = 0, float v = 0) {
    RasterVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

RasterVertex HalfWhite(float x, float y) {
    RasterVertex vertex = At(x, y);
    vertex.alpha = 0.5f;
    return vertex;
}

void Quad(Rasterizer& rasterizer, RasterVertex a, RasterVertex b, RasterVertex c, RasterVertex d,
          const RasterTexture& texture) {
    rasterizer.DrawTriangle(a, b, c, texture);
    rasterizer.DrawTriangle(a, c, d, texture);
}

int CountDrawn(Picture& picture) {
    int drawn = 0;
    for (int y = 0; y < picture.get()->height; ++y) {
        for (int x = 0; x < picture.get()->width; ++x) {
            drawn += picture.At(x, y)[0] != 0 ? 1 : 0;
        }
    }
    return drawn;
}

// A mesh of jittered cells, each split into two triangles of random winding,
// blended at half strength: a pixel drawn twice or skipped along a shared edge
// would stand out from the 128 of every pixel drawn once.
TEST(Rasterizer, SharedEdgesCoverEveryPixelExactlyOnce) {
    const float left = 10.3f, top = 7.6f, right = 300.7f, bottom = 230.2f;
    for (int columns : {3, 17, 40}) {
        SCOPED_TRACE(columns);
        const int rows = columns * 2 / 3 + 1;
        std::mt19937 random(static_cast<unsigned>(columns));
        std::uniform_real_distribution<float> jitter(-0.3f, 0.3f);
        std::vector<std::vector<RasterVertex>> grid(rows + 1,
                                                    std::vector<RasterVertex>(columns + 1));
        const float cellWidth = (right - left) / columns;
        const float cellHeight = (bottom - top) / rows;
        for (int j = 0; j <= rows; ++j) {
            for (int i = 0; i <= columns; ++i) {
                const bool inner = i > 0 && j > 0 && i < columns && j < rows;
                grid[j][i] = HalfWhite(left + cellWidth * (i + (inner ? jitter(random) : 0.0f)),
                                       top + cellHeight * (j + (inner ? jitter(random) : 0.0f)));
            }
        }
        auto picture = Picture::Make(320, 240, kFormatBgr24);
        Rasterizer rasterizer(picture.get());
        for (int j = 0; j < rows; ++j) {
            for (int i = 0; i < columns; ++i) {
                const RasterVertex& a = grid[j][i];
                const RasterVertex& b = grid[j][i + 1];
                const RasterVertex& c = grid[j + 1][i + 1];
                const RasterVertex& d = grid[j + 1][i];
                if (random() % 2 == 0) {
                    rasterizer.DrawTriangle(a, b, c, {});
                    rasterizer.DrawTriangle(a, d, c, {});
                } else {
                    rasterizer.DrawTriangle(b, d, a, {});
                    rasterizer.DrawTriangle(b, c, d, {});
                }
            }
        }
        int wrong = 0;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                const float cx = x + 0.5f, cy = y + 0.5f;
                const bool inside = cx >= left && cx < right && cy >= top && cy < bottom;
                const uint8_t expected = inside ? 128 : 0;
                if (picture.At(x, y)[1] != expected && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(picture.At(x, y)[1])
                                  << ", expected " << int(expected);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Pixel centres on a rectangle's left and top edges are drawn, those on its
// right and bottom edges are not, and edges are placed to 1/16 pixel.
TEST(Rasterizer, CoversPixelCentresByTheTopLeftRule) {
    struct Case {
        float left, top, right, bottom;
        int firstX, firstY, lastX, lastY;  // drawn pixels, inclusive; lastX < firstX for none
    };
    const Case cases[] = {
        {0.5f, 0.5f, 4.5f, 4.5f, 0, 0, 3, 3},        // centres on all four edges
        {2.4375f, 1.0f, 3.4375f, 2.0f, 2, 1, 2, 1},  // 1/16 left of the centre 2.5
        {2.5625f, 1.0f, 3.5625f, 2.0f, 3, 1, 3, 1},  // 1/16 right of it
        {5.0f, 5.0f, 5.45f, 9.0f, 0, 0, -1, -1},     // thinner than a pixel, no centre inside
        {-3.0f, -3.0f, 2.0f, 2.0f, 0, 0, 1, 1},      // clipped at the top-left corner
        {317.2f, 236.9f, 400.0f, 300.0f, 317, 237, 319, 239},  // clipped at the far corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.left << "," << c.top << " - " << c.right << "," << c.bottom);
        auto picture = Picture::Make(320, 240, kFormatBgr24);
        Rasterizer rasterizer(picture.get());
        Quad(rasterizer, At(c.left, c.top), At(c.right, c.top), At(c.right, c.bottom),
             At(c.left, c.bottom), {});
        int expected = 0;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                const bool in = x >= c.firstX && x <= c.lastX && y >= c.firstY && y <= c.lastY;
                expected += in ? 1 : 0;
                EXPECT_EQ(picture.At(x, y)[2], in ? 255 : 0) << x << "," << y;
            }
        }
        EXPECT_EQ(CountDrawn(picture), expected);
    }
}

// A picture mapped 1:1 onto the target comes out unchanged, in both sampling
// modes and both windings; an asymmetric pattern catches swapped or mirrored axes.
TEST(Rasterizer, MapsTextureOneToOne) {
    auto texture = Picture::Make(7, 5, kFormatBgr24);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            uint8_t* p = texture.At(x, y);
            p[0] = static_cast<uint8_t>(x * 30);
            p[1] = static_cast<uint8_t>(y * 50);
            p[2] = static_cast<uint8_t>(x * y * 5 + 1);
        }
    }
    for (bool smooth : {false, true}) {
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "smooth " << smooth << " reversed " << reversed);
            auto picture = Picture::Make(20, 20, kFormatBgr24);
            Rasterizer rasterizer(picture.get());
            const float ox = 3, oy = 4;
            RasterVertex a = At(ox, oy, 0, 0), b = At(ox + 7, oy, 7, 0),
                         c = At(ox + 7, oy + 5, 7, 5), d = At(ox, oy + 5, 0, 5);
            RasterTexture mapping{texture.get(), smooth};
            if (reversed) {
                Quad(rasterizer, a, d, c, b, mapping);
            } else {
                Quad(rasterizer, a, b, c, d, mapping);
            }
            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < 7; ++x) {
                    for (int channel = 0; channel < 3; ++channel) {
                        EXPECT_EQ(picture.At(3 + x, 4 + y)[channel], texture.At(x, y)[channel])
                            << x << "," << y << " channel " << channel;
                    }
                }
            }
            EXPECT_EQ(CountDrawn(picture) <= 35, true);
        }
    }
}

// The texel's alpha times the vertex alpha decides how much of the texture
// covers the target; a format 0 target gathers the coverage in its alpha.
TEST(Rasterizer, BlendsByTexelAndVertexAlpha) {
    struct Case {
        uint8_t texelAlpha;
        float vertexAlpha;
        uint8_t expectedRed;  // red texture over a blue-green target of 0,100,200
        uint8_t expectedBlue;
        uint8_t expectedAlpha;  // target alpha starts at 0
    };
    const Case cases[] = {
        {255, 1.0f, 250, 0, 255},   {0, 1.0f, 0, 200, 0},       {255, 0.0f, 0, 200, 0},
        {128, 1.0f, 125, 100, 128}, {255, 0.5f, 125, 100, 128}, {128, 0.5f, 63, 150, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.texelAlpha) << " x " << c.vertexAlpha);
        auto texture = Picture::Make(2, 2, kFormatBgra32);
        for (int i = 0; i < 4; ++i) {
            uint8_t* p = texture.get()->pixels + i * 4;
            p[0] = 0;
            p[1] = 0;
            p[2] = 250;
            p[3] = c.texelAlpha;
        }
        auto picture = Picture::Make(8, 8, kFormatBgra32);
        for (int i = 0; i < 64; ++i) {
            uint8_t* p = picture.get()->pixels + i * 4;
            p[0] = 200;
            p[1] = 100;
            p[2] = 0;
            p[3] = 0;
        }
        Rasterizer rasterizer(picture.get());
        RasterVertex corners[4] = {At(0, 0, 0, 0), At(8, 0, 2, 0), At(8, 8, 2, 2), At(0, 8, 0, 2)};
        for (RasterVertex& corner : corners) {
            corner.alpha = c.vertexAlpha;
        }
        Quad(rasterizer, corners[0], corners[1], corners[2], corners[3], {texture.get(), true});
        const uint8_t* p = picture.At(4, 4);
        EXPECT_NEAR(p[2], c.expectedRed, 1);
        EXPECT_NEAR(p[0], c.expectedBlue, 1);
        EXPECT_NEAR(p[3], c.expectedAlpha, 1);
    }
}

// Colours interpolate across a triangle: a left-to-right ramp from black to
// white grows steadily along a row.
TEST(Rasterizer, InterpolatesVertexColours) {
    auto picture = Picture::Make(64, 4, kFormatBgr24);
    Rasterizer rasterizer(picture.get());
    RasterVertex left[2] = {At(0, 0), At(0, 4)};
    RasterVertex right[2] = {At(64, 0), At(64, 4)};
    for (RasterVertex& v : left) {
        v.red = v.green = v.blue = 0.0f;
    }
    Quad(rasterizer, left[0], right[0], right[1], left[1], {});
    for (int x = 0; x < 64; ++x) {
        EXPECT_NEAR(picture.At(x, 2)[1], (x + 0.5f) / 64.0f * 255.0f, 1.0f) << x;
    }
}

TEST(Rasterizer, DropsUnusableTrianglesAndTargets) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        RasterVertex a, b, c;
    };
    const Case cases[] = {
        {At(nan, 0), At(10, 0), At(0, 10)}, {At(0, 0), At(inf, 0), At(0, 10)},
        {At(0, 0), At(3e6f, 0), At(0, 10)}, {At(0, 0), At(10, 10), At(20, 20)},  // no area
        {At(5, 5), At(5, 5), At(5, 5)},     {At(0, 0, nan, 0), At(10, 0), At(0, 10)},
    };
    for (const Case& c : cases) {
        auto picture = Picture::Make(32, 32, kFormatBgr24);
        Rasterizer rasterizer(picture.get());
        rasterizer.DrawTriangle(c.a, c.b, c.c, {});
        EXPECT_EQ(CountDrawn(picture), 0);
    }
    // A 16-bit target is not one the rasterizer draws into.
    auto packed = Picture::Make(16, 16, kFormatRgb565);
    Rasterizer rasterizer(packed.get());
    rasterizer.Clear(255, 255, 255);
    rasterizer.DrawTriangle(At(0, 0), At(16, 0), At(0, 16), {});
    EXPECT_EQ(CountDrawn(packed), 0);
    Rasterizer nothing(nullptr);
    nothing.DrawTriangle(At(0, 0), At(16, 0), At(0, 16), {});
}

}  // namespace
}  // namespace zo
