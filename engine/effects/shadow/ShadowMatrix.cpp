/*
 * Builds and applies the double-precision matrices of the shadow computations, which stay in
 * doubles until ToFloats hands them over. Points are row vectors, so the translation sits in m[12]
 * to m[14] and a product applies its left factor first.
 */
#include "engine/effects/shadow/ShadowMatrix.h"

#include <cfloat>
#include <cmath>

namespace Fm3
{

ShadowMatrix ShadowMatrix::Identity()
{
    ShadowMatrix r;
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1.0;
    return r;
}

ShadowMatrix ShadowMatrix::Translation(const BodyPoint& offset)
{
    ShadowMatrix r = Identity();
    r.m[12] = offset.x;
    r.m[13] = offset.y;
    r.m[14] = offset.z;
    return r;
}

ShadowMatrix ShadowMatrix::FromFloats(const float values[16])
{
    ShadowMatrix r;
    for (int i = 0; i < 16; ++i)
        r.m[i] = values[i];
    return r;
}

// The up vector must not be parallel to direction: both cross products would then be zero and
// flatten x' and y'. Its length and exact angle don't matter, since upward is rebuilt at right
// angles.
ShadowMatrix ShadowMatrix::LookAt(const BodyPoint& eye, const BodyPoint& direction, const BodyPoint& up)
{
    const BodyPoint forward = direction.Normalized();
    const BodyPoint left = direction.Cross(up).Normalized();
    const BodyPoint upward = left.Cross(direction).Normalized();
    ShadowMatrix r;
    r.m[0] = left.x;
    r.m[4] = left.y;
    r.m[8] = left.z;
    r.m[12] = -left.Dot(eye);
    r.m[1] = upward.x;
    r.m[5] = upward.y;
    r.m[9] = upward.z;
    r.m[13] = -upward.Dot(eye);
    r.m[2] = -forward.x;
    r.m[6] = -forward.y;
    r.m[10] = -forward.z;
    r.m[14] = forward.Dot(eye);
    r.m[15] = 1.0;
    return r;
}

ShadowMatrix ShadowMatrix::operator*(const ShadowMatrix& b) const
{
    ShadowMatrix r;
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += m[4 * row + k] * b.m[4 * k + column];
            r.m[4 * row + column] = sum;
        }
    }
    return r;
}

void ShadowMatrix::TransformHomogeneous(const BodyPoint& p, double out[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = p.x * m[i] + p.y * m[4 + i] + p.z * m[8 + i] + m[12 + i];
}

BodyPoint ShadowMatrix::Transform(const BodyPoint& p) const
{
    // Nothing guards against w' = 0; the division then gives infinity or NaN, which a caller has
    // to test for, as BoxOf does.
    double h[4];
    TransformHomogeneous(p, h);
    return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
}

bool ShadowMatrix::FitsFloats() const
{
    for (double value : m)
    {
        if (!std::isfinite(value) || std::fabs(value) > FLT_MAX)
            return false;
    }
    return true;
}

void ShadowMatrix::ToFloats(float values[16]) const
{
    // Check FitsFloats first, because converting a double outside the range of float is undefined.
    for (int i = 0; i < 16; ++i)
        values[i] = static_cast<float>(m[i]);
}

} // namespace Fm3
