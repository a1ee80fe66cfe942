/*
 * Builds, inverts, compares and applies 3x3 float matrices stored row by row, with points treated
 * as column vectors. Rotations come either from three Euler angles or from a viewing direction,
 * and the angles can be read back, though not uniquely when the middle one reaches 90 degrees
 * either way. Failures show in the result: a zero divisor fills the matrix with FLT_MAX, and a
 * near-zero determinant yields ZERO.
 */
#include "engine/foundation/math/Matrix3f.h"

#include "engine/foundation/math/Maths.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace Fm3
{

Matrix3f Matrix3f::operator*(float s) const
{
    Matrix3f scaled;
    for (int i = 0; i < 9; ++i)
        scaled.entry[i] = entry[i] * s;
    return scaled;
}

Matrix3f& Matrix3f::operator/=(float divisor)
{
    if (divisor == 0.0f)
    {
        for (float& e : entry)
            e = FLT_MAX;
        return *this;
    }
    const float inverse = 1.0f / divisor;
    for (float& e : entry)
        e *= inverse;
    return *this;
}

Matrix3f Matrix3f::Inverse() const
{
    const float* m = entry;
    // The transposed cofactors, so row 0 of the matrix times column 0 of these gives the
    // determinant. For a diagonal of 2, 4, 5 they are 20, 10, 8, the determinant is 40, and the
    // division gives 0.5, 0.25, 0.2.
    Matrix3f a(m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
               m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
               m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]);
    const float det = m[0] * a.entry[0] + m[1] * a.entry[3] + m[2] * a.entry[6];
    // The bound is absolute, so small scales count as singular too: a uniform scale of 0.005 has
    // determinant 1.25e-7 and gives ZERO.
    if (std::fabs(det) <= 1e-6f)
        return ZERO;
    a /= det;
    return a;
}

Matrix3f& Matrix3f::FromEulerAnglesZYX(float z, float y, float x)
{
    const float cz = std::cos(z), sz = std::sin(z);
    const float cy = std::cos(y), sy = std::sin(y);
    const float cx = std::cos(x), sx = std::sin(x);
    const Matrix3f rz(cz, -sz, 0.0f, sz, cz, 0.0f, 0.0f, 0.0f, 1.0f);
    const Matrix3f ry(cy, 0.0f, sy, 0.0f, 1.0f, 0.0f, -sy, 0.0f, cy);
    const Matrix3f rx(1.0f, 0.0f, 0.0f, 0.0f, cx, -sx, 0.0f, sx, cx);
    *this = rz * (ry * rx);
    return *this;
}

bool Matrix3f::ToEulerAnglesZYX(float& z, float& y, float& x) const
{
    const Matrix3f& m = *this;
    if (m(2, 0) < 1.0f)
    {
        if (m(2, 0) > -1.0f)
        {
            z = std::atan2(m(1, 0), m(0, 0));
            y = SafeAsin(-m(2, 0));
            x = std::atan2(m(2, 1), m(2, 2));
            return true;
        }
        // At y = 90 degrees x and z turn about the same axis and only their difference is known.
        // It all goes to z: angles z = 0.5, x = 0.2 read back as 0.3 and 0.
        z = -std::atan2(m(0, 1), m(0, 2));
        y = Math::HALF_PI;
        x = 0.0f;
        return false;
    }
    // At y = -90 degrees the sum of z and x is what remains, again given to z.
    z = std::atan2(-m(0, 1), -m(0, 2));
    y = -Math::HALF_PI;
    x = 0.0f;
    return false;
}

int Matrix3f::Compare(const Matrix3f& m) const
{
    // Orders by raw bytes, not by numeric value; 0 and -0 count as different.
    const int result = std::memcmp(entry, m.entry, sizeof(entry));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

void TransformPoints(const Matrix3f& m, const Vector3f& offset, const Vector3f* in, int count, Vector3f* out)
{
    // A lane per row: the columns scaled by the point's coordinates.
    using Lanes = float __attribute__((vector_size(16)));
    const float* e = m.entry;
    const Lanes c0{e[0], e[3], e[6], 0.0f};
    const Lanes c1{e[1], e[4], e[7], 0.0f};
    const Lanes c2{e[2], e[5], e[8], 0.0f};
    const Lanes moved{offset.x, offset.y, offset.z, 0.0f};
    for (int i = 0; i < count; ++i)
    {
        // Copied before the write, so out may be the same array as in.
        const Vector3f p = in[i];
        const Lanes r = c0 * p.x + c1 * p.y + c2 * p.z + moved;
        // Copies only the point's own bytes; storing all four lanes would run into the next point.
        std::memcpy(static_cast<void*>(&out[i]), &r, sizeof(Vector3f));
    }
}

// The order of the cross products keeps the axes right-handed: a direction along +z gives right +x
// and up +y, the identity.
Matrix3f OrientationFromDirection(const Vector3f& direction)
{
    Vector3f right = Vector3f::UNIT_Y.Cross(direction);
    Vector3f up = direction.Cross(right);
    Vector3f d = direction;
    right.Normalize();
    up.Normalize();
    d.Normalize();
    Matrix3f result;
    result.SetColumn(0, right);
    result.SetColumn(1, up);
    result.SetColumn(2, d);
    return result;
}

} // namespace Fm3
