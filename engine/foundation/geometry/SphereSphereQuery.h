#pragma once

#include "engine/foundation/geometry/IntersectionQuery.h"
#include "engine/foundation/geometry/Sphere.h"

namespace Fm3
{

// Sphere against sphere: overlap now or while moving, the circle where the
// two surfaces meet, and the first contact of moving spheres.
class SphereSphereQuery : public IntersectionQuery
{
public:
    // The circle of intersection: centre, radius, the normal N along the
    // line of centres and U, V completing it to an orthonormal frame.
    struct Circle
    {
        Vector3f center;
        Vector3f u;
        Vector3f v;
        Vector3f n;
        float radius = 0.0f;
    };

    SphereSphereQuery(const Sphere& sphere0, const Sphere& sphere1);

    bool Test() override;
    bool Test(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) override;
    // The circle of intersection; false when the surfaces do not meet (apart,
    // or one inside the other).
    bool Find() override;
    // The first contact time and point; spheres that overlap already give
    // time 0 and the midpoint of the centres.
    bool Find(float tmax, const Vector3f& velocity0, const Vector3f& velocity1) override;

    const Sphere& GetSphere0() const { return sphere0; }
    const Sphere& GetSphere1() const { return sphere1; }
    const Circle& GetCircle() const { return circle; }
    const Vector3f& GetContactPoint() const { return contactPoint; }

private:
    const Sphere& sphere0;
    const Sphere& sphere1;
    Circle circle;
    Vector3f contactPoint;
};

} // namespace Fm3
