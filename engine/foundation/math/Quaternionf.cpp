/*
 * Converts between quaternions and rotation matrices or axis triples, and normalises and
 * interpolates quaternions. The axis versions go through a Matrix3f whose columns are the axes, so
 * they share the matrix code. Slerp and SlerpHoldsFirst decide through the same two helpers, which
 * keeps the answer of the one in step with the result of the other.
 */
#include "engine/foundation/math/Quaternionf.h"

#include "engine/foundation/math/Maths.h"

#include <cmath>
#include <cstring>

namespace Fm3
{

float Quaternionf::Normalize()
{
    const float length = std::sqrt(w * w + x * x + y * y + z * z);
    if (length > Math::ZERO_TOLERANCE)
    {
        const float inverse = 1.0f / length;
        w *= inverse;
        x *= inverse;
        y *= inverse;
        z *= inverse;
        return length;
    }
    w = x = y = z = 0.0f;
    return 0.0f;
}

Quaternionf& Quaternionf::FromRotationMatrix(const Matrix3f& m)
{
    const float trace = m(0, 0) + m(1, 1) + m(2, 2);
    // A positive trace makes root greater than 1, so f stays below 0.5 and does not magnify
    // rounding errors in the differences.
    if (trace > 0.0f)
    {
        const float root = std::sqrt(trace + 1.0f);
        w = 0.5f * root;
        const float f = 0.5f / root;
        x = (m(2, 1) - m(1, 2)) * f;
        y = (m(0, 2) - m(2, 0)) * f;
        z = (m(1, 0) - m(0, 1)) * f;
        return *this;
    }

    // Otherwise the largest diagonal entry picks the component taken from the root, which for a
    // rotation keeps root at about 1 or more. A half turn about x, diagonal (1, -1, -1), has trace
    // -1 and i = 0: root is 2, x is 1 and the rest are 0.
    static const int next[3] = {1, 2, 0};
    int i = 0;
    if (m(0, 0) < m(1, 1))
        i = 1;
    if (m(i, i) < m(2, 2))
        i = 2;
    const int j = next[i];
    const int k = next[j];
    float* q[3] = {&x, &y, &z};
    const float root = std::sqrt(m(i, i) - m(j, j) - m(k, k) + 1.0f);
    *q[i] = 0.5f * root;
    const float f = 0.5f / root;
    w = (m(k, j) - m(j, k)) * f;
    *q[j] = (m(j, i) + m(i, j)) * f;
    *q[k] = (m(k, i) + m(i, k)) * f;
    return *this;
}

void Quaternionf::ToRotationMatrix(Matrix3f& m) const
{
    const float tx = 2.0f * x;
    const float ty = 2.0f * y;
    const float tz = 2.0f * z;
    // Stored in pieces of four, four and one, as a copy of the matrix reads
    // them, so that a copy made soon after takes each piece from its store.
    using Lanes = float __attribute__((vector_size(16)));
    const Lanes first{1.0f - (ty * y + tz * z), tx * y - tz * w, tx * z + ty * w, tx * y + tz * w};
    const Lanes second{1.0f - (tx * x + tz * z), ty * z - tx * w, tx * z - ty * w, ty * z + tx * w};
    std::memcpy(m.entry, &first, sizeof first);
    std::memcpy(m.entry + 4, &second, sizeof second);
    m.entry[8] = 1.0f - (tx * x + ty * y);
}

Quaternionf& Quaternionf::FromAxes(const Vector3f axes[3])
{
    Matrix3f rotation;
    for (int c = 0; c < 3; ++c)
        rotation.SetColumn(c, axes[c]);
    return FromRotationMatrix(rotation);
}

void Quaternionf::ToAxes(Vector3f axes[3]) const
{
    Matrix3f rotation;
    ToRotationMatrix(rotation);
    for (int c = 0; c < 3; ++c)
        axes[c] = rotation.GetColumn(c);
}

namespace
{

// The angle a slerp turns through, from the cosine p . q.
float SlerpAngle(float cs)
{
    // The absolute value treats q and -q, which are the same rotation, alike.
    return SafeAcos(std::fabs(cs));
}

// A slerp through so small an angle gives its first quaternion.
bool TooSmallToTurn(float angle)
{
    return std::fabs(angle) < 1e-6f;
}

} // namespace

bool Quaternionf::SlerpHoldsFirst(const Quaternionf& p, const Quaternionf& q)
{
    return TooSmallToTurn(SlerpAngle(p.Dot(q)));
}

Quaternionf& Quaternionf::Slerp(float t, const Quaternionf& p, const Quaternionf& q)
{
    const float cs = p.Dot(q);
    const float angle = SlerpAngle(cs);
    if (TooSmallToTurn(angle))
    {
        *this = p;
        return *this;
    }
    const float inverse = 1.0f / std::sin(angle);
    const float c0 = std::sin((1.0f - t) * angle) * inverse;
    float c1 = std::sin(t * angle) * inverse;
    // With a negative dot product the shorter arc leads to -q, so the weight of q changes sign.
    if (cs < 0.0f)
        c1 = -c1;
    // The weights are fixed by now and each component reads only its counterparts, so this object
    // may be p or q itself.
    w = c0 * p.w + c1 * q.w;
    x = c0 * p.x + c1 * q.x;
    y = c0 * p.y + c1 * q.y;
    z = c0 * p.z + c1 * q.z;
    return *this;
}

} // namespace Fm3
