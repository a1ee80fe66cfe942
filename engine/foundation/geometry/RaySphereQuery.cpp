/*
 * Intersects a ray with a sphere by solving t * t + 2 * a1 * t + a0 = 0, whose leading coefficient
 * of 1 presumes a unit direction. Test needs only signs and the discriminant, while Find also
 * stores parameters and points.
 */
#include "engine/foundation/geometry/RaySphereQuery.h"

#include <cmath>

namespace Fm3
{

RaySphereQuery::RaySphereQuery(const Ray& r, const Sphere& s)
    : ray(r), sphere(s), quantity(0), rayParameters{0.0f, 0.0f}
{
}

bool RaySphereQuery::Test()
{
    const Vector3f diff = ray.origin - sphere.center;
    const float a0 = diff.Dot(diff) - sphere.radius * sphere.radius;
    if (a0 <= 0.0f)
        return true; // the origin is inside or on the sphere
    const float a1 = ray.direction.Dot(diff);
    // From outside, a ray not heading toward the centre has no root at t >= 0.
    if (a1 >= 0.0f)
        return false;
    return a1 * a1 >= a0;
}

bool RaySphereQuery::Find()
{
    const Vector3f diff = ray.origin - sphere.center;
    const float a0 = diff.Dot(diff) - sphere.radius * sphere.radius;
    const float a1 = ray.direction.Dot(diff);
    if (a0 <= 0.0f)
    {
        quantity = 1;
        // As a0 <= 0, the root is real and at least |a1|, so this exit parameter is never
        // negative.
        rayParameters[0] = -a1 + std::sqrt(a1 * a1 - a0);
        points[0] = ray.origin + rayParameters[0] * ray.direction;
        return true;
    }
    if (a1 >= 0.0f)
    {
        quantity = 0;
        return false;
    }
    // Radius 2 at the origin and a ray from (-5,0,0) along +X give a0 = 21, a1 = -5, discr = 4,
    // hence parameters 3 and 7.
    const float discr = a1 * a1 - a0;
    if (discr < 0.0f)
    {
        quantity = 0;
        return false;
    }
    if (discr >= 1e-6f)
    {
        const float root = std::sqrt(discr);
        quantity = 2;
        rayParameters[0] = -a1 - root;
        rayParameters[1] = -a1 + root;
        points[0] = ray.origin + rayParameters[0] * ray.direction;
        points[1] = ray.origin + rayParameters[1] * ray.direction;
    }
    else
    {
        quantity = 1;
        rayParameters[0] = -a1;
        points[0] = ray.origin + rayParameters[0] * ray.direction;
    }
    return true;
}

} // namespace Fm3
