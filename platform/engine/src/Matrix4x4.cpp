/*
 * Builds, combines, inverts and applies 4x4 matrices for transforms and cameras. Elements are
 * stored column by column and vectors are columns, so translation sits in column 3 and in a
 * product the right-hand matrix acts first. View space looks down +z, and both projections map the
 * near plane to depth -1 and the far plane to 1. Input that allows no sensible result yields a
 * fixed matrix: identity for projections, zero for the inverse.
 */
#include "engine/Matrix4x4.h"

#include <cassert>
#include <cmath>

#include "engine/Mathf.h"

namespace Engine {

Vector4 Matrix4x4::GetColumn(int col) const {
    assert(col >= 0 && col < 4);
    // With asserts compiled out, the mask still keeps the access inside the array; 4 wraps to 0.
    col &= 3;
    return {m[col * 4], m[col * 4 + 1], m[col * 4 + 2], m[col * 4 + 3]};
}

Vector4 Matrix4x4::GetRow(int row) const {
    assert(row >= 0 && row < 4);
    row &= 3;
    // A row takes one element from each column, hence the stride of 4.
    return {m[row], m[4 + row], m[8 + row], m[12 + row]};
}

void Matrix4x4::SetColumn(int col, const Vector4& v) {
    assert(col >= 0 && col < 4);
    col &= 3;
    m[col * 4] = v.x;
    m[col * 4 + 1] = v.y;
    m[col * 4 + 2] = v.z;
    m[col * 4 + 3] = v.w;
}

void Matrix4x4::SetRow(int row, const Vector4& v) {
    assert(row >= 0 && row < 4);
    row &= 3;
    m[row] = v.x;
    m[4 + row] = v.y;
    m[8 + row] = v.z;
    m[12 + row] = v.w;
}

Matrix4x4 Matrix4x4::Translate(const Vector3& v) {
    Matrix4x4 r = identity();
    r(0, 3) = v.x;
    r(1, 3) = v.y;
    r(2, 3) = v.z;
    return r;
}

Matrix4x4 Matrix4x4::Rotate(const Quaternion& rot) {
    // The formulas below give a pure rotation only for a unit quaternion; another length would
    // distort the result.
    const Quaternion q = Quaternion::Normalize(rot);
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix4x4 r = identity();
    // For a quarter turn about z, zz and wz are both 0.5, so the first column becomes (0, 1, 0): x
    // turns into y.
    r(0, 0) = 1.0f - 2.0f * (yy + zz);
    r(0, 1) = 2.0f * (xy - wz);
    r(0, 2) = 2.0f * (xz + wy);
    r(1, 0) = 2.0f * (xy + wz);
    r(1, 1) = 1.0f - 2.0f * (xx + zz);
    r(1, 2) = 2.0f * (yz - wx);
    r(2, 0) = 2.0f * (xz - wy);
    r(2, 1) = 2.0f * (yz + wx);
    r(2, 2) = 1.0f - 2.0f * (xx + yy);
    return r;
}

Matrix4x4 Matrix4x4::Scale(const Vector3& v) {
    Matrix4x4 r = identity();
    r(0, 0) = v.x;
    r(1, 1) = v.y;
    r(2, 2) = v.z;
    return r;
}

Matrix4x4 Matrix4x4::TRS(const Vector3& pos, const Quaternion& rot, const Vector3& scale) {
    // Rotation columns scaled in place instead of two full matrix products.
    Matrix4x4 r = Rotate(rot);
    // Scaling column by column equals multiplying by the scale matrix on the right, so the scale
    // applies along the object's own axes before it is rotated.
    for (int row = 0; row < 3; ++row) {
        r(row, 0) *= scale.x;
        r(row, 1) *= scale.y;
        r(row, 2) *= scale.z;
    }
    r(0, 3) = pos.x;
    r(1, 3) = pos.y;
    r(2, 3) = pos.z;
    return r;
}

Matrix4x4 Matrix4x4::Perspective(float fovY, float aspect, float zNear, float zFar) {
    // The angle is in degrees. Writing the range check as a negation makes NaN fail it too, and
    // equal planes would divide by zero.
    if (!(fovY > 0.0f && fovY < 180.0f && aspect > 0.0f) || zNear == zFar) {
        return identity();
    }
    // Half the angle spans half the view height: 90 degrees gives tan(45) = 1 and a factor of 1.
    const float f = 1.0f / std::tan(fovY * Mathf::Deg2Rad * 0.5f);
    const float depth = zFar - zNear;
    // The elements not assigned below must be zero, so this depends on what default construction
    // leaves in them.
    Matrix4x4 r;
    r(0, 0) = f / aspect;
    r(1, 1) = f;
    // With near 1 and far 3 the two terms are 2 and -3. Depth 1 gives (2 - 3) / 1 = -1, and depth
    // 3 gives (6 - 3) / 3 = 1.
    r(2, 2) = (zFar + zNear) / depth;
    r(2, 3) = -2.0f * zFar * zNear / depth;
    r(3, 2) = 1.0f;  // w = view z: the camera looks down +z
    return r;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear,
                           float zFar) {
    // Each of these pairs is a divisor below.
    if (left == right || bottom == top || zNear == zFar) {
        return identity();
    }
    Matrix4x4 r = identity();
    // Scale and offset together map each range onto -1 to 1: left 0 and right 10 give 0.2 and -1,
    // so x = 10 lands on 1.
    r(0, 0) = 2.0f / (right - left);
    r(1, 1) = 2.0f / (top - bottom);
    r(2, 2) = 2.0f / (zFar - zNear);
    r(0, 3) = -(right + left) / (right - left);
    r(1, 3) = -(top + bottom) / (top - bottom);
    r(2, 3) = -(zFar + zNear) / (zFar - zNear);
    return r;
}

Matrix4x4 Matrix4x4::LookAt(const Vector3& eye, const Vector3& target, const Vector3& up) {
    // The inverse of the camera's rigid TRS: transposed rotation, then the negated eye.
    const Quaternion rot = Quaternion::LookRotation(target - eye, up);
    const Matrix4x4 camera = Rotate(rot);
    Matrix4x4 view = camera.Transpose();
    // The view matrix rotates before it translates, so the eye must be rotated first for its
    // negative to bring the eye to the origin.
    const Vector3 t = view.MultiplyVector(eye);
    view(0, 3) = -t.x;
    view(1, 3) = -t.y;
    view(2, 3) = -t.z;
    return view;
}

Vector3 Matrix4x4::MultiplyPoint(const Vector3& p) const {
    const Vector4 r = *this * Vector4(p, 1.0f);
    // A point with w = 0 has no finite position, so it is returned undivided instead of dividing
    // by zero.
    if (r.w == 0.0f) {
        return r.ToVector3();
    }
    return r.ToVector3() / r.w;
}

// Skips the bottom row and the division by w. It matches MultiplyPoint when the bottom row is 0,
// 0, 0, 1, but not for a perspective matrix.
Vector3 Matrix4x4::MultiplyPoint3x4(const Vector3& p) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
            a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
            a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

// Leaves out column 3, so directions are rotated and scaled but not moved. Under non-uniform
// scale, surface normals need the inverse transpose instead.
Vector3 Matrix4x4::MultiplyVector(const Vector3& v) const {
    const Matrix4x4& a = *this;
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z,
            a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

namespace {

// Cofactor expansion in double: enough headroom for projection matrices with far/near ratios
// in the thousands. Returns the determinant and writes the adjugate (transposed cofactors).
double Adjugate(const float* s, double* inv) {
    // Widened first, so that the products below are computed in double and not rounded to float on
    // the way.
    double a[16];
    for (int i = 0; i < 16; ++i) {
        a[i] = s[i];
    }
    // Both arrays use the same column-by-column layout as the matrix. Each entry is a signed 3x3
    // determinant, and the order of these blocks does not matter because they read only the copy.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
             a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
             a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
             a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
              a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
             a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
             a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
             a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
              a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
             a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
              a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
              a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
             a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along the first stored column using four of the entries just written, so it has to
    // come after them.
    return a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
}

}  // namespace

float Matrix4x4::Determinant() const {
    double inv[16];
    return static_cast<float>(Adjugate(m, inv));
}

Matrix4x4 Matrix4x4::Inverse() const {
    double inv[16];
    const double det = Adjugate(m, inv);
    // A singular matrix has no inverse. Zero is an unambiguous answer for the caller to test, as
    // no real inverse is all zeros. The finite check also catches NaN or infinite elements.
    if (det == 0.0 || !std::isfinite(det)) {
        return zero();
    }
    Matrix4x4 r;
    for (int i = 0; i < 16; ++i) {
        // Divides in double and narrows last, so rounding to float happens once per element.
        r.m[i] = static_cast<float>(inv[i] / det);
    }
    return r;
}

Matrix4x4 Matrix4x4::Transpose() const {
    // Written to a separate matrix; transposing in place with this loop would overwrite elements
    // before they are read.
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            r(col, row) = (*this)(row, col);
        }
    }
    return r;
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                // Row of a times column of b: applied to a vector, the product does b first and
                // then a, so swapping the operands changes the result.
                sum += a(row, k) * b(k, col);
            }
            r(row, col) = sum;
        }
    }
    return r;
}

// Keeps w in the result and does not divide by it; MultiplyPoint does that step.
Vector4 operator*(const Matrix4x4& a, const Vector4& v) {
    return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z + a(0, 3) * v.w,
            a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z + a(1, 3) * v.w,
            a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z + a(2, 3) * v.w,
            a(3, 0) * v.x + a(3, 1) * v.y + a(3, 2) * v.z + a(3, 3) * v.w};
}

bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
    for (int i = 0; i < 16; ++i) {
        // Exact comparison without tolerance: matrices reached by different calculations may
        // differ in the last bits, and one containing NaN is not equal even to itself.
        if (a.m[i] != b.m[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace Engine
