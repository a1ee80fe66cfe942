#pragma once

#include "engine/foundation/geometry/IntersectionQuery.h"
#include "engine/foundation/geometry/Ray.h"
#include "engine/foundation/geometry/Sphere.h"

namespace Fm3
{

// Ray against sphere. A ray starting inside meets the sphere once, where it
// leaves; a tangent ray (discriminant below 1e-6) once.
class RaySphereQuery : public IntersectionQuery
{
public:
    RaySphereQuery(const Ray& ray, const Sphere& sphere);

    using IntersectionQuery::Find;
    using IntersectionQuery::Test;
    bool Test() override;
    bool Find() override;

    const Ray& GetRay() const { return ray; }
    const Sphere& GetSphere() const { return sphere; }
    // 0 to 2 points, in the order of their ray parameters.
    int GetQuantity() const { return quantity; }
    const Vector3f& GetPoint(int i) const { return points[Index(i)]; }
    float GetRayParameter(int i) const { return rayParameters[Index(i)]; }

private:
    static int Index(int i) { return i < 0 ? 0 : (i > 1 ? 1 : i); }

    const Ray& ray;
    const Sphere& sphere;
    int quantity;
    Vector3f points[2];
    float rayParameters[2];
};

} // namespace Fm3
