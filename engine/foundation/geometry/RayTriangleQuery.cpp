/*
 * Intersects a ray with either side of a triangle without dividing until a hit is certain. Compute
 * yields the parameter and two weights, all scaled by |D.N|; Test drops them and Find divides them
 * out. After a miss, Find leaves the earlier results in place.
 */
#include "engine/foundation/geometry/RayTriangleQuery.h"

namespace Fm3
{

RayTriangleQuery::RayTriangleQuery(const Ray& r, const Triangle& t)
    : ray(r), triangle(t), rayParameter(0.0f), b0(0.0f), b1(0.0f), b2(0.0f)
{
}

bool RayTriangleQuery::Compute(float& s1, float& s2, float& s3, float& dDotN) const
{
    const Vector3f& v0 = triangle.vertex[0];
    const Vector3f e1 = triangle.vertex[1] - v0;
    const Vector3f e2 = triangle.vertex[2] - v0;
    const Vector3f normal = e1.Cross(e2);
    const Vector3f& direction = ray.direction;

    dDotN = direction.Dot(normal);
    // Flipping the sign for one facing keeps dDotN positive, so the comparisons below hold for
    // both.
    float sign;
    if (dDotN > 1e-6f)
    {
        sign = 1.0f;
    }
    else if (dDotN < -1e-6f)
    {
        sign = -1.0f;
        dDotN = -dDotN;
    }
    else
    {
        return false; // parallel to the plane
    }

    const Vector3f q = ray.origin - v0;
    s1 = sign * direction.Dot(q.Cross(e2));
    if (s1 < 0.0f)
        return false;
    s2 = sign * direction.Dot(e1.Cross(q));
    if (s2 < 0.0f)
        return false;
    // Weight 0 is 1 - b1 - b2, so it would be negative here.
    if (s1 + s2 > dDotN)
        return false;
    s3 = -sign * q.Dot(normal);
    return s3 >= 0.0f;
}

bool RayTriangleQuery::Test()
{
    float s1, s2, s3, dDotN;
    return Compute(s1, s2, s3, dDotN);
}

bool RayTriangleQuery::Find()
{
    float s1, s2, s3, dDotN;
    if (!Compute(s1, s2, s3, dDotN))
        return false;
    // Compute has ensured dDotN > 1e-6, so this cannot divide by zero.
    const float inverse = 1.0f / dDotN;
    rayParameter = s3 * inverse;
    b1 = s1 * inverse;
    b2 = s2 * inverse;
    b0 = 1.0f - b1 - b2;
    return true;
}

} // namespace Fm3
