/*
 * Compares float vectors by their bytes, builds an orthonormal frame around a given direction, and
 * blends two points with uneven weights.
 */
#include "engine/foundation/math/Vector3f.h"

#include <cmath>
#include <cstring>

namespace Fm3
{

int Vector3f::Compare(const Vector3f& v) const
{
    const int result = std::memcmp(this, &v, sizeof(Vector3f));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

void Vector3f::GenerateOrthonormalBasis(Vector3f& u, Vector3f& v, Vector3f& w, bool wIsUnitLength)
{
    if (!wIsUnitLength)
        w.Normalize();

    // The smaller of w.x and w.y is left out of the root, so for a unit w the value under it is at
    // least 1/2. For w = (0, 0, 1), u is (-1, 0, 0) and v is (0, -1, 0).
    if (std::fabs(w.y) <= std::fabs(w.x))
    {
        const float r = 1.0f / std::sqrt(w.x * w.x + w.z * w.z);
        u.x = -w.z * r;
        u.y = 0.0f;
        u.z = w.x * r;
        v.x = w.y * u.z;
        v.y = w.z * u.x - w.x * u.z;
        v.z = -w.y * u.x;
    }
    else
    {
        const float r = 1.0f / std::sqrt(w.y * w.y + w.z * w.z);
        u.x = 0.0f;
        u.y = w.z * r;
        u.z = -w.y * r;
        v.x = w.y * u.z - w.z * u.y;
        v.y = -w.x * u.z;
        v.z = w.x * u.y;
    }
}

Vector3f BlendPoints(const Vector3f& a, const Vector3f& b, float t)
{
    const float k = 0.5f * (1.0f - t);
    return Vector3f(t * a.x + k * b.x, t * a.y + k * b.y, t * a.z + k * b.z);
}

} // namespace Fm3
