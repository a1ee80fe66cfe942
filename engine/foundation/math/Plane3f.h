#pragma once

#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

// A plane n.p = constant; p lies on the positive side when n.p - constant > 0.
class Plane3f
{
public:
    constexpr Plane3f() : normal(), constant(0.0f) {}
    constexpr Plane3f(const Vector3f& n, float c) : normal(n), constant(c) {}

    Vector3f normal;
    float constant;
};

static_assert(sizeof(Plane3f) == 16, "Plane3f must stay packed");

} // namespace Fm3
