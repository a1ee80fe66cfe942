#pragma once

#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

// A sphere given by its centre and radius.
class Sphere
{
public:
    constexpr Sphere() : center(), radius(0.0f) {}
    constexpr Sphere(const Vector3f& c, float r) : center(c), radius(r) {}

    Vector3f center;
    float radius;
};

} // namespace Fm3
