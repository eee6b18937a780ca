#include "engine/FixedText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "engine/Spatial.h"

namespace zo {
namespace {

std::string Printf(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
    return text;
}

std::string Fixed(float value) {
    std::string text = "prefix ";
    AppendFixed3(text, value);
    return text.substr(7);
}

// The text must be printf's to the last character: inspection output and the
// files made from it are compared with what printf made before.
TEST(AppendFixed3, WritesWhatPrintfWrites) {
    const float values[] = {
        0.0f,
        -0.0f,
        1.0f,
        -1.0f,
        0.5f,
        -0.5f,
        0.0625f,   // exactly between .062 and .063: to even
        0.1875f,   // exactly between .187 and .188: to even
        -2.0625f,  // the same below zero
        0.0005f,   // just off the half, either side as the float falls
        0.0015f,
        1.0005f,
        999.9995f,
        0.9999f,
        0.9995f,
        9.9995f,
        0.0004999f,  // rounds to zero
        -0.0004f,    // a negative that rounds to zero keeps its sign
        1e-3f,
        1e-7f,
        -1e-20f,
        123456.789f,
        -98765.4321f,
        16777216.0f,
        16777217.0f,
        2147483520.0f,  // the largest float below 2^31
        2147483648.0f,  // 2^31 and beyond: printf's own text
        -2147483648.0f,
        3.0e9f,
        FLT_MAX,
        -FLT_MAX,
        FLT_MIN,
        -FLT_MIN,
        std::numeric_limits<float>::denorm_min(),
        -std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(),
    };
    for (float value : values) {
        EXPECT_EQ(Fixed(value), Printf(value)) << std::bit_cast<uint32_t>(value);
    }
}

TEST(AppendFixed3, WritesWhatPrintfWritesForAnyBits) {
    std::mt19937 random(20261213);
    // Random bits give every exponent its turn, denormals included; values
    // just beside multiples of half a thousandth are where rounding decides.
    for (int i = 0; i < 100000; ++i) {
        float value = std::bit_cast<float>(static_cast<uint32_t>(random()));
        ASSERT_EQ(Fixed(value), Printf(value)) << std::bit_cast<uint32_t>(value);
        float nearHalf =
            static_cast<float>(static_cast<int32_t>(random() % 2000001) - 1000000) * 0.0005f;
        nearHalf = std::nextafter(nearHalf, (i & 1) != 0 ? 1e9f : -1e9f);
        ASSERT_EQ(Fixed(nearHalf), Printf(nearHalf)) << std::bit_cast<uint32_t>(nearHalf);
    }
}

// The inspection texts of vectors and matrices are made of these numbers; a
// vector of three of the largest floats is written whole (it no longer fits
// the 128 characters it was once cut to).
TEST(AppendFixed3, VectorsAndMatricesReadAsPrintfWouldWriteThem) {
    const Vector3 vectors[] = {{1.0f, -0.0f, 0.0625f}, {FLT_MAX, -FLT_MAX, FLT_MAX}};
    for (const Vector3& v : vectors) {
        EXPECT_EQ(FormatVector(v),
                  "(" + Printf(v.x) + ", " + Printf(v.y) + ", " + Printf(v.z) + ")");
    }
    Matrix4 matrix = Matrix4::Identity();
    matrix.m[3][0] = -12.3456f;
    matrix.m[1][2] = 1e-9f;
    EXPECT_EQ(FormatMatrix(matrix),
              "[(1.000, 0.000, 0.000, 0.000),(0.000, 1.000, 0.000, 0.000),"
              "(0.000, 0.000, 1.000, 0.000),(" +
                  Printf(-12.3456f) + ", 0.000, 0.000, 1.000)]");
}

}  // namespace
}  // namespace zo
