#pragma once

#include "engine/foundation/geometry/IntersectionQuery.h"
#include "engine/foundation/geometry/Ray.h"
#include "engine/foundation/geometry/Triangle.h"

namespace Fm3
{

// Ray against triangle. A ray in the triangle's plane (|D.N| <= 1e-6)
// misses it; edges and vertices count as inside.
class RayTriangleQuery : public IntersectionQuery
{
public:
    RayTriangleQuery(const Ray& ray, const Triangle& triangle);

    using IntersectionQuery::Find;
    using IntersectionQuery::Test;
    bool Test() override;
    // Also computes the ray parameter of the hit and its barycentric weights.
    bool Find() override;

    const Ray& GetRay() const { return ray; }
    const Triangle& GetTriangle() const { return triangle; }
    float GetRayParameter() const { return rayParameter; }
    // Weight of vertex 0, 1 or 2 at the hit point.
    float GetTriangleB0() const { return b0; }
    float GetTriangleB1() const { return b1; }
    float GetTriangleB2() const { return b2; }

private:
    // The shared test: on a hit, hands out sign-corrected s1, s2, s3 and D.N.
    bool Compute(float& s1, float& s2, float& s3, float& dDotN) const;

    const Ray& ray;
    const Triangle& triangle;
    float rayParameter;
    float b0;
    float b1;
    float b2;
};

} // namespace Fm3
