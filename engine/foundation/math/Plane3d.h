#pragma once

#include "engine/foundation/math/Vector3d.h"

namespace Fm3
{

// A plane n.p = constant in double precision; p lies on the positive side
// when n.p - constant > 0.
class Plane3d
{
public:
    constexpr Plane3d() : normal(), constant(0.0) {}
    constexpr Plane3d(const Vector3d& n, double c) : normal(n), constant(c) {}

    Vector3d normal;
    double constant;
};

static_assert(sizeof(Plane3d) == 32, "Plane3d must stay packed");

} // namespace Fm3
