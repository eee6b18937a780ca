/*
 * Implements the out-of-line matrix and rotation math for the row-vector convention of Math.h: a
 * double-precision Gauss-Jordan inverse, quaternion construction, interpolation and conversion to
 * a matrix, and conversion between a rotation matrix and x-y-z Euler angles. EulerToMatrix builds
 * exactly the product written above EulerFromMatrix, and EulerFromMatrix reads the angles back
 * from those same entries, so the two must change together.
 */
#include "engine/Math.h"

#include <algorithm>

namespace zo {

Matrix4 Matrix4::Inverse() const {
    // Gauss-Jordan elimination with partial pivoting, in double precision.
    double a[4][8];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m[i][j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row) {
            if (std::abs(a[row][col]) > std::abs(a[pivot][col])) {
                pivot = row;
            }
        }
        // Even the largest candidate in this column is negligible, so the matrix counts as
        // singular.
        if (std::abs(a[pivot][col]) < 1e-20) {
            return Identity();
        }
        if (pivot != col) {
            for (int j = 0; j < 8; ++j) {
                std::swap(a[pivot][j], a[col][j]);
            }
        }
        // Scales the pivot row so its pivot becomes 1. For diag(2, 4, 1, 1), row 0 is multiplied
        // by 0.5 and row 1 by 0.25, leaving diag(0.5, 0.25, 1, 1) on the right.
        double scale = 1.0 / a[col][col];
        for (int j = 0; j < 8; ++j) {
            a[col][j] *= scale;
        }
        // Clears the column in rows above as well as below the pivot, so no back substitution
        // follows.
        for (int row = 0; row < 4; ++row) {
            if (row != col && a[row][col] != 0.0) {
                double factor = a[row][col];
                for (int j = 0; j < 8; ++j) {
                    a[row][j] -= factor * a[col][j];
                }
            }
        }
    }
    Matrix4 result;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            result.m[i][j] = static_cast<float>(a[i][j + 4]);
        }
    }
    return result;
}

Quaternion Quaternion::FromAxisAngle(const Vector3& axis, float angle) {
    // Uses the half angle: a turn of pi about (0, 0, 1) gives w = cos(pi/2), about 0, and z = 1.
    float s = std::sin(angle * 0.5f);
    return {std::cos(angle * 0.5f), axis.x * s, axis.y * s, axis.z * s};
}

Quaternion Quaternion::Slerp(const Quaternion& a, const Quaternion& b, float t) {
    float cosine = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    Quaternion end = b;
    // q and -q are the same rotation; flipping b when the dot product is negative keeps the blend
    // on the shorter arc.
    if (cosine < 0.0f) {
        cosine = -cosine;
        end = {-b.w, -b.x, -b.y, -b.z};
    }
    float wa = 1.0f - t;
    float wb = t;
    // Nearly equal rotations: the linear blend is exact enough and avoids
    // dividing by a vanishing sine.
    if (cosine < 0.9995f) {
        // The min keeps acos in its domain when rounding pushes the dot product past 1. For cosine
        // 0 and t = 0.5, the angle is pi/2 and both weights are sin(pi/4), about 0.707.
        float angle = std::acos(std::min(cosine, 1.0f));
        float sine = std::sin(angle);
        wa = std::sin((1.0f - t) * angle) / sine;
        wb = std::sin(t * angle) / sine;
    }
    Quaternion r{wa * a.w + wb * end.w, wa * a.x + wb * end.x, wa * a.y + wb * end.y,
                 wa * a.z + wb * end.z};
    // Renormalises to undo the length drift of the linear blend and of rounding; a zero result is
    // left as it is.
    float length = std::sqrt(r.w * r.w + r.x * r.x + r.y * r.y + r.z * r.z);
    if (length > 0.0f) {
        float inv = 1.0f / length;
        r = {r.w * inv, r.x * inv, r.y * inv, r.z * inv};
    }
    return r;
}

Matrix4 Quaternion::ToMatrix() const {
    // The transpose of the usual column-vector matrix, for row vectors.
    float xx = x * x, yy = y * y, zz = z * z;
    float xy = x * y, xz = x * z, yz = y * z;
    float wx = w * x, wy = w * y, wz = w * z;
    Matrix4 r = Matrix4::Identity();
    r.m[0][0] = 1.0f - 2.0f * (yy + zz);
    r.m[0][1] = 2.0f * (xy + wz);
    r.m[0][2] = 2.0f * (xz - wy);
    r.m[1][0] = 2.0f * (xy - wz);
    r.m[1][1] = 1.0f - 2.0f * (xx + zz);
    r.m[1][2] = 2.0f * (yz + wx);
    r.m[2][0] = 2.0f * (xz + wy);
    r.m[2][1] = 2.0f * (yz - wx);
    r.m[2][2] = 1.0f - 2.0f * (xx + yy);
    return r;
}

// With a = x, b = y, c = z angles, Rx * Ry * Rz is
//   [ cb*cc,             cb*sc,             -sb   ]
//   [ sa*sb*cc - ca*sc,  sa*sb*sc + ca*cc,  sa*cb ]
//   [ ca*sb*cc + sa*sc,  ca*sb*sc - sa*cc,  ca*cb ]
Vector3 EulerFromMatrix(const Matrix4& r) {
    // m[0][2] holds -sin(y); the clamp keeps asin defined when rounding leaves the value just
    // outside [-1, 1].
    float sb = std::clamp(-r.m[0][2], -1.0f, 1.0f);
    float b = std::asin(sb);
    // Otherwise cos(y) is about 0 and z is taken as 0, so m[1][1] reduces to ca and m[2][1] to
    // -sa, and atan2(-m[2][1], m[1][1]) gives x.
    if (std::abs(sb) < 0.99999f) {
        return {std::atan2(r.m[1][2], r.m[2][2]), b, std::atan2(r.m[0][1], r.m[0][0])};
    }
    // cb = 0: only a - c (or a + c) is defined; put it all into a.
    return {std::atan2(-r.m[2][1], r.m[1][1]), b, 0.0f};
}

Matrix4 EulerToMatrix(const Vector3& angles) {
    float ca = std::cos(angles.x), sa = std::sin(angles.x);
    float cb = std::cos(angles.y), sb = std::sin(angles.y);
    float cc = std::cos(angles.z), sc = std::sin(angles.z);
    Matrix4 r = Matrix4::Identity();
    r.m[0][0] = cb * cc;
    r.m[0][1] = cb * sc;
    r.m[0][2] = -sb;
    r.m[1][0] = sa * sb * cc - ca * sc;
    r.m[1][1] = sa * sb * sc + ca * cc;
    r.m[1][2] = sa * cb;
    r.m[2][0] = ca * sb * cc + sa * sc;
    r.m[2][1] = ca * sb * sc - sa * cc;
    r.m[2][2] = ca * cb;
    return r;
}

}  // namespace zo
