#pragma once

#include <cmath>

namespace zo {

// Engine vectors and colours: three float32 (x, y, z or red, green, blue).
struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const Vector3&) const = default;

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vector3& operator+=(const Vector3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    float Dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vector3 Cross(const Vector3& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    float Length() const { return std::sqrt(Dot(*this)); }
    // Divides by the length; a zero vector stays zero (it has no direction).
    Vector3 Normalized() const {
        float length = Length();
        return length > 0.0f ? *this * (1.0f / length) : Vector3{};
    }
};

// A 4 by 4 matrix used with row vectors: a point p becomes (x, y, z, 1) times
// M, divided by its fourth component; the translation is in the last row. Held
// row by row as it is streamed. A * B applies A first, then B.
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

    Matrix4 operator*(const Matrix4& b) const {
        Matrix4 r;
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                r.m[i][j] = m[i][0] * b.m[0][j] + m[i][1] * b.m[1][j] + m[i][2] * b.m[2][j] +
                            m[i][3] * b.m[3][j];
            }
        }
        return r;
    }

    Vector3 Translation() const { return {m[3][0], m[3][1], m[3][2]}; }
    void SetTranslation(const Vector3& t) {
        m[3][0] = t.x;
        m[3][1] = t.y;
        m[3][2] = t.z;
    }

    // The point p transformed: (p, 1) times M, divided by w when w is neither
    // 0 nor 1 (affine matrices skip the division).
    Vector3 TransformPoint(const Vector3& p) const {
        Vector3 r{p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                  p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                  p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
        float w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
        if (w != 1.0f && w != 0.0f) {
            r = r * (1.0f / w);
        }
        return r;
    }
    // The vector d transformed by the upper 3 by 3 part (no translation).
    Vector3 TransformDirection(const Vector3& d) const {
        return {d.x * m[0][0] + d.y * m[1][0] + d.z * m[2][0],
                d.x * m[0][1] + d.y * m[1][1] + d.z * m[2][1],
                d.x * m[0][2] + d.y * m[1][2] + d.z * m[2][2]};
    }

    // The inverse; a singular matrix gives the identity, so that a degenerate
    // transform never spreads NaN through a scene.
    Matrix4 Inverse() const;
};

// A rotation as a unit quaternion, stored w, x, y, z as streams hold it.
struct Quaternion {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const Quaternion&) const = default;

    // Rotation by `angle` radians about a unit axis.
    static Quaternion FromAxisAngle(const Vector3& axis, float angle);
    // Spherical linear interpolation along the shorter arc; t = 0 gives a.
    static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
    // The row-vector rotation matrix (translation zero).
    Matrix4 ToMatrix() const;
};

// Euler angles of a rotation, in radians. The engine's convention: the
// rotation is about x first, then y, then z, each about the fixed axes, so
// its matrix is Rx(x) * Ry(y) * Rz(z) in the row-vector order above.
// EulerFromMatrix takes y in [-pi/2, pi/2]; at y = +-pi/2 (gimbal lock) it
// puts the whole turn about the remaining axis into x and sets z to 0, so
// EulerToMatrix(EulerFromMatrix(R)) gives R back for every rotation R.
Vector3 EulerFromMatrix(const Matrix4& rotation);
Matrix4 EulerToMatrix(const Vector3& angles);

}  // namespace zo
