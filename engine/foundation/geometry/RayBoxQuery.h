#pragma once

#include "engine/foundation/geometry/IntersectionQuery.h"
#include "engine/foundation/geometry/OrientedBox.h"
#include "engine/foundation/geometry/Ray.h"

namespace Fm3
{

// Ray against oriented box. The box is solid: a ray starting inside meets
// it from its origin on.
class RayBoxQuery : public IntersectionQuery
{
public:
    RayBoxQuery(const Ray& ray, const OrientedBox& box);

    using IntersectionQuery::Find;
    using IntersectionQuery::Test;
    bool Test() override;
    // The part of the ray inside the box: a segment (two points), a single
    // touching point, or nothing.
    bool Find() override;

    const Ray& GetRay() const { return ray; }
    const OrientedBox& GetBox() const { return box; }
    int GetQuantity() const { return quantity; }
    const Vector3f& GetPoint(int i) const { return points[i < 0 ? 0 : (i > 1 ? 1 : i)]; }

    // Clips the line origin + t * direction, t in [t0, t1], to the box and
    // writes the result (quantity, points, type IT_NONE/IT_POINT/IT_SEGMENT).
    // Unless solid, a line whose interval the box does not cut at all lies
    // wholly inside and counts as no intersection. True for a non-empty result.
    static bool ClipLineToBox(float t0, float t1, const Vector3f& origin, const Vector3f& direction,
                              const OrientedBox& box, bool solid, int& quantity, Vector3f points[2],
                              int& intersectionType);

    // Narrows [t0, t1] to the side denom * t >= numer of one face; false
    // when nothing is left.
    static bool ClipAgainstPlane(float denom, float numer, float& t0, float& t1);

private:
    const Ray& ray;
    const OrientedBox& box;
    int quantity;
    Vector3f points[2];
};

} // namespace Fm3
