#pragma once

#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

// A triangle given by its three vertices.
class Triangle
{
public:
    constexpr Triangle() : vertex{} {}
    constexpr Triangle(const Vector3f& v0, const Vector3f& v1, const Vector3f& v2) : vertex{v0, v1, v2} {}

    Vector3f vertex[3];
};

} // namespace Fm3
