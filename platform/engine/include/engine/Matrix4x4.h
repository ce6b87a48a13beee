#pragma once

#include "engine/Quaternion.h"
#include "engine/Vector.h"

namespace Engine {

// 4x4 float matrix acting on column vectors (M * v), stored column-major: element (row, col)
// lives at m[col * 4 + row], so Data() uploads to GL-style APIs without transposing.
//
// Camera convention. View space is left-handed like the world: x right, y up, and the camera
// looks down +z. Perspective() and Ortho() map view space into OpenGL clip space: after the
// divide by w, x and y span [-1, 1] and depth runs from -1 on the near plane to +1 on the far
// plane. For Perspective(), clip w equals the view-space z, i.e. the distance in front of the
// camera. LookAt() builds the matching world-to-view matrix. Because both view space and the
// OpenGL normalised device space are left-handed, no axis is mirrored on the way.
struct Matrix4x4 {
    float m[16]{};  // all zero by default

    static constexpr Matrix4x4 zero() { return {}; }
    static constexpr Matrix4x4 identity() {
        Matrix4x4 r;
        r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0f;
        return r;
    }

    constexpr float operator()(int row, int col) const { return m[col * 4 + row]; }
    constexpr float& operator()(int row, int col) { return m[col * 4 + row]; }
    const float* Data() const { return m; }
    float* Data() { return m; }

    Vector4 GetColumn(int col) const;
    Vector4 GetRow(int row) const;
    void SetColumn(int col, const Vector4& v);
    void SetRow(int row, const Vector4& v);

    static Matrix4x4 Translate(const Vector3& v);
    static Matrix4x4 Rotate(const Quaternion& q);
    static Matrix4x4 Scale(const Vector3& v);
    // Translate(pos) * Rotate(rot) * Scale(scale): scales first, then rotates, then translates.
    static Matrix4x4 TRS(const Vector3& pos, const Quaternion& rot, const Vector3& scale);

    // Vertical field of view in degrees. Identity for degenerate input (aspect or fov not
    // positive, fov >= 180, near == far).
    static Matrix4x4 Perspective(float fovY, float aspect, float zNear, float zFar);
    // Identity for an empty box on any axis.
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear,
                           float zFar);
    // World-to-view: eye goes to the origin, target onto +z, up towards +y. If eye == target
    // the view keeps the world orientation.
    static Matrix4x4 LookAt(const Vector3& eye, const Vector3& target,
                            const Vector3& up = Vector3::up());

    // Full projective transform including the divide by w (w == 0 skips the divide).
    Vector3 MultiplyPoint(const Vector3& p) const;
    // Affine transform; ignores the bottom row. Faster for TRS matrices.
    Vector3 MultiplyPoint3x4(const Vector3& p) const;
    // Upper 3x3 only: directions ignore translation.
    Vector3 MultiplyVector(const Vector3& v) const;

    float Determinant() const;
    // All zero when the matrix is singular.
    Matrix4x4 Inverse() const;
    Matrix4x4 Transpose() const;
};

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
Vector4 operator*(const Matrix4x4& a, const Vector4& v);
// Exact element equality.
bool operator==(const Matrix4x4& a, const Matrix4x4& b);
inline bool operator!=(const Matrix4x4& a, const Matrix4x4& b) {
    return !(a == b);
}

}  // namespace Engine
