/*
 * Shared helpers for the scene tests. Write and Read wrap the object-stream writer and reader;
 * each reports a non-fatal failure with the stream's error text and still returns its bytes or
 * contents, so the test keeps running. PatternImage and DiffuseMaterial build the inputs.
 * DiffuseImage and SamePixels find and compare those inputs after a round trip. The ExpectNear
 * overloads compare vectors and matrices one element at a time within a tolerance.
 */
#pragma once

// Small scenes and stream helpers shared by the scene tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Image.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/ObjectStream.h"

namespace zo::scene_test {

inline std::vector<uint8_t> Write(CObject& root) {
    std::vector<uint8_t> bytes;
    // The second argument is null. Success is checked with EXPECT rather than ASSERT, so on
    // failure the caller still gets whatever bytes were produced.
    StreamResult result = WriteObjectStream(root, nullptr, bytes);
    EXPECT_TRUE(result.ok) << result.error;
    return bytes;
}

// The folder defaults to the working directory and is handed to the reader along with the bytes.
inline ObjectStreamContents Read(const std::vector<uint8_t>& bytes,
                                 const std::string& folder = ".") {
    ObjectStreamContents contents;
    StreamResult result = ReadObjectStream(bytes.data(), bytes.size(), folder, contents);
    EXPECT_TRUE(result.ok) << result.error;
    return contents;
}

// A fresh, empty folder under the test's temporary folder.
inline std::filesystem::path FreshFolder(const std::string& name) {
    std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / name;
    // Anything left by an earlier run is removed first so it cannot leak into this test.
    // create_directories then builds any missing parents.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// A picture whose every pixel differs from its neighbours.
inline CountedRef<CImage> PatternImage(int32_t width, int32_t height, int32_t format) {
    CountedRef<CImage> image = new CImage;
    EXPECT_TRUE(image->Create(width, height, format));
    ImageContext& p = image->Picture();
    for (int32_t y = 0; y < height; ++y) {
        // x counts bytes, not pixels, so each channel of a pixel gets its own value. For example,
        // at y = 1 and x = 2 the byte is 2 x 7 + 13 + 1 = 28. The cast wraps large sums modulo
        // 256, and row padding past width times bytesPerPixel is not touched.
        for (int32_t x = 0; x < width * p.bytesPerPixel; ++x) {
            p.pixels[y * p.stride + x] = static_cast<uint8_t>(x * 7 + y * 13 + 1);
        }
    }
    // Runs after the pattern, so in 32-bit BGRA only the fourth byte of each pixel is overwritten
    // with 255.
    if (format == kFormatBgra32) {
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                p.pixels[y * p.stride + x * 4 + 3] = 255;  // files keep alpha exactly when opaque
            }
        }
    }
    return image;
}

inline bool SamePixels(const ImageContext& a, const ImageContext& b) {
    // Pictures that differ in size or format never compare equal.
    if (a.width != b.width || a.height != b.height || a.format != b.format) {
        return false;
    }
    for (int32_t y = 0; y < a.height; ++y) {
        // Only width times bytesPerPixel bytes are compared in each row, so a different stride or
        // different padding bytes do not count.
        if (std::memcmp(a.pixels + y * a.stride, b.pixels + y * b.stride,
                        static_cast<size_t>(a.width) * a.bytesPerPixel) != 0) {
            return false;
        }
    }
    return true;
}

// A material whose diffuse slot holds a texture of `image`.
inline CountedRef<CStandardMaterial> DiffuseMaterial(CImage* image) {
    CountedRef<CStandardMaterial> material = new CStandardMaterial;
    auto* texture = new CTextureMap;
    texture->SetImage(image);
    material->SetTexture(TT_Diffuse, texture);
    return material;
}

inline CImage* DiffuseImage(const CObject& root) {
    auto* material = static_cast<CStandardMaterial*>(
        root.FindObject(nullptr, &CStandardMaterial::kClass, false));
    // A material without a diffuse texture yields null instead of reaching the cast below.
    if (material == nullptr || !material->Texture(TT_Diffuse)) {
        return nullptr;
    }
    // The static cast relies on the diffuse slot holding a CTextureMap, which is what
    // DiffuseMaterial puts there.
    return static_cast<CTextureMap*>(material->Texture(TT_Diffuse).Get())->Image();
}

inline void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

inline void ExpectNear(const Matrix4& a, const Matrix4& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Each element is checked and labelled separately, so a failure names the exact row
            // and column.
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << "element " << i << ", " << j;
        }
    }
}

inline Matrix4 Translation(float x, float y, float z) {
    // Starts from identity, so only the translation part differs.
    Matrix4 m = Matrix4::Identity();
    m.SetTranslation({x, y, z});
    return m;
}

}  // namespace zo::scene_test
