#pragma once

#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

// The points origin + t * direction for t >= 0. The direction is used as
// given: the queries do not normalise it.
class Ray
{
public:
    constexpr Ray() : origin(), direction() {}
    constexpr Ray(const Vector3f& o, const Vector3f& d) : origin(o), direction(d) {}

    Vector3f origin;
    Vector3f direction;
};

} // namespace Fm3
