/*
 * Compares squared distances, taking roots only once a result is certain. The moving forms look at
 * sphere 1 as seen from sphere 0, so only the relative velocity counts. Find writes the circle or
 * the contact only on success; after false, earlier results are still there.
 */
#include "engine/foundation/geometry/SphereSphereQuery.h"

#include <cmath>

namespace Fm3
{

// Both spheres are held by reference: they must outlive the query, and a change to them shows in
// the next call.
SphereSphereQuery::SphereSphereQuery(const Sphere& s0, const Sphere& s1) : sphere0(s0), sphere1(s1)
{
}

bool SphereSphereQuery::Test()
{
    const Vector3f d = sphere1.center - sphere0.center;
    const float rsum = sphere0.radius + sphere1.radius;
    return d.Dot(d) <= rsum * rsum;
}

bool SphereSphereQuery::Find()
{
    const Vector3f d = sphere1.center - sphere0.center;
    const float d2 = d.Dot(d);
    const float r0 = sphere0.radius;
    const float r1 = sphere1.radius;
    const float rsum = r0 + r1;
    if (d2 > rsum * rsum)
        return false;

    // The circle's plane cuts the line of centres at sphere0.center + t * d. Radii 5 and 5 with
    // centres 6 apart give t = 0.5, rr = 25 - 36 * 0.25 = 16 and a radius of 4.
    const float t = 0.5f * ((r0 * r0 - r1 * r1) / d2 + 1.0f);
    // Written so that a NaN fails too: equal spheres with one centre share
    // their whole surface, which is no circle.
    if (!(t >= 0.0f && t <= 1.0f))
        return false;
    const float rr = r0 * r0 - d2 * t * t;
    if (rr < 0.0f)
        return false;

    circle.center = sphere0.center + t * d;
    circle.radius = std::sqrt(rr);
    circle.n = std::sqrt(1.0f / d2) * d;
    Vector3f::GenerateOrthonormalBasis(circle.u, circle.v, circle.n, true);
    return true;
}

bool SphereSphereQuery::Test(float tmax, const Vector3f& velocity0, const Vector3f& velocity1)
{
    const Vector3f w = velocity1 - velocity0;
    const Vector3f d = sphere1.center - sphere0.center;
    const float a = w.Dot(w);
    const float b = d.Dot(w);
    const float c = d.Dot(d);
    const float rsum = sphere0.radius + sphere1.radius;
    const float rsum2 = rsum * rsum;
    // The squared distance at time s is a*s*s + 2*b*s + c, least at s = -b / a. With b > 0 or no
    // relative motion, the start is the nearest moment.
    if (a > 0.0f && b <= 0.0f)
    {
        // The least value, c - b*b / a, is compared with both sides multiplied by a, which saves
        // the division.
        if (-tmax * a <= b)
            return a * c - b * b <= a * rsum2;
        return tmax * (tmax * a + 2.0f * b) + c <= rsum2;
    }
    return c <= rsum2;
}

bool SphereSphereQuery::Find(float tmax, const Vector3f& velocity0, const Vector3f& velocity1)
{
    const Vector3f w = velocity1 - velocity0;
    const Vector3f d = sphere1.center - sphere0.center;
    const float a = w.Dot(w);
    const float b = d.Dot(w);
    const float c = d.Dot(d);
    const float rsum = sphere0.radius + sphere1.radius;
    const float rsum2 = rsum * rsum;
    if (a > 0.0f && b <= 0.0f)
    {
        if (!(-tmax * a <= b || tmax * (tmax * a + 2.0f * b) + c <= rsum2))
            return false;
        const float discr = b * b - a * (c - rsum2);
        if (discr < 0.0f)
            return false;
        if (c - rsum2 <= 0.0f)
        {
            contactTime = 0.0f;
            contactPoint = 0.5f * (sphere0.center + sphere1.center);
        }
        else
        {
            // The smaller root is the first touch; the clamps only catch rounding. Radii 1 and 1,
            // d = (10, 0, 0) and w = (-2, 0, 0) give b = -20, discr = 16 and t = 4.
            float t = -(b + std::sqrt(discr)) / a;
            if (t < 0.0f)
                t = 0.0f;
            else if (t > tmax)
                t = tmax;
            contactTime = t;
            contactPoint = sphere0.center + t * velocity0 + (sphere0.radius / rsum) * (d + t * w);
        }
        return true;
    }
    if (c <= rsum2)
    {
        contactTime = 0.0f;
        contactPoint = 0.5f * (sphere0.center + sphere1.center);
        return true;
    }
    return false;
}

} // namespace Fm3
