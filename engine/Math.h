#pragma once

namespace zo {

// Engine vectors and colours: three float32 (x, y, z or red, green, blue).
struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const Vector3&) const = default;
};

// A 4 by 4 matrix used with row vectors (translation in the last row), held
// row by row as it is streamed.
struct Matrix4 {
    float m[4][4] = {};

    static Matrix4 Identity() {
        Matrix4 result;
        for (int i = 0; i < 4; ++i) {
            result.m[i][i] = 1.0f;
        }
        return result;
    }
    bool operator==(const Matrix4&) const = default;
};

}  // namespace zo
