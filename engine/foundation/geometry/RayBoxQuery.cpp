/*
 * Decides whether a ray meets an oriented box, in two separate ways. Test looks for a separating
 * axis and stores nothing, while Find clips the ray's parameter interval against the six faces and
 * keeps the remaining points. Both project onto the box axes, which must be perpendicular unit
 * vectors for the extents to bound the projections. Quantity and points therefore describe a hit
 * only after Find.
 */
#include "engine/foundation/geometry/RayBoxQuery.h"

#include <cfloat>
#include <cmath>

namespace Fm3
{

RayBoxQuery::RayBoxQuery(const Ray& r, const OrientedBox& b) : ray(r), box(b), quantity(0)
{
}

bool RayBoxQuery::Test()
{
    const Vector3f& direction = ray.direction;
    const Vector3f diff = ray.origin - box.center;
    float w[3];
    float absW[3];
    for (int i = 0; i < 3; ++i)
    {
        w[i] = direction.Dot(box.axis[i]);
        absW[i] = std::fabs(w[i]);
        const float d = diff.Dot(box.axis[i]);
        // Outside the slab and not moving toward it.
        if (std::fabs(d) > box.extent[i] && d * w[i] >= 0.0f)
            return false;
    }

    // The other candidate axes are the direction crossed with each box axis. The triple product
    // lets one cross product serve all three; a direction parallel to a box axis gives 0 > 0 there
    // and separates nothing.
    const Vector3f c = direction.Cross(diff);
    const float* e = box.extent;
    if (std::fabs(c.Dot(box.axis[0])) > e[1] * absW[2] + e[2] * absW[1])
        return false;
    if (std::fabs(c.Dot(box.axis[1])) > e[0] * absW[2] + e[2] * absW[0])
        return false;
    if (std::fabs(c.Dot(box.axis[2])) > e[0] * absW[1] + e[1] * absW[0])
        return false;
    return true;
}

bool RayBoxQuery::Find()
{
    return ClipLineToBox(0.0f, FLT_MAX, ray.origin, ray.direction, box, true, quantity, points,
                         intersectionType);
}

// A positive denom raises t0, a negative one lowers t1. From [0, 10], denom 2 and numer 4 give [2,
// 10]; then denom -2 and numer -6 give [2, 3]. Comparing products first leaves the division to
// faces that really cut.
bool RayBoxQuery::ClipAgainstPlane(float denom, float numer, float& t0, float& t1)
{
    if (denom > 0.0f)
    {
        if (numer > denom * t1)
            return false;
        if (numer > denom * t0)
            t0 = numer / denom;
        return true;
    }
    if (denom < 0.0f)
    {
        if (numer > denom * t0)
            return false;
        if (numer > denom * t1)
            t1 = numer / denom;
        return true;
    }
    // The line runs parallel to the face, so all of it is on one side.
    return numer <= 0.0f;
}

bool RayBoxQuery::ClipLineToBox(float t0, float t1, const Vector3f& origin, const Vector3f& direction,
                                const OrientedBox& box, bool solid, int& quantity, Vector3f points[2],
                                int& intersectionType)
{
    const Vector3f diff = origin - box.center;
    float o[3];
    float d[3];
    for (int i = 0; i < 3; ++i)
    {
        o[i] = diff.Dot(box.axis[i]);
        d[i] = direction.Dot(box.axis[i]);
    }
    const float* e = box.extent;

    const float t0Before = t0;
    const float t1Before = t1;
    const bool inside =
        ClipAgainstPlane(d[0], -o[0] - e[0], t0, t1) && ClipAgainstPlane(-d[0], o[0] - e[0], t0, t1) &&
        ClipAgainstPlane(d[1], -o[1] - e[1], t0, t1) && ClipAgainstPlane(-d[1], o[1] - e[1], t0, t1) &&
        ClipAgainstPlane(d[2], -o[2] - e[2], t0, t1) && ClipAgainstPlane(-d[2], o[2] - e[2], t0, t1);

    // Comparing with the saved interval tells a line wholly inside from one that a face has cut.
    if (inside && (solid || t0 != t0Before || t1 != t1Before))
    {
        if (t1 > t0)
        {
            intersectionType = IT_SEGMENT;
            quantity = 2;
            points[0] = origin + t0 * direction;
            points[1] = origin + t1 * direction;
        }
        else
        {
            intersectionType = IT_POINT;
            quantity = 1;
            points[0] = origin + t0 * direction;
        }
    }
    else
    {
        intersectionType = IT_NONE;
        quantity = 0;
    }
    return intersectionType != IT_NONE;
}

} // namespace Fm3
