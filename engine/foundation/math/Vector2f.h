#pragma once

#include "engine/foundation/core/Array.h"

namespace Fm3
{

// Two floats, packed in 8 bytes.
class Vector2f
{
public:
    constexpr Vector2f() : x(0.0f), y(0.0f) {}
    constexpr Vector2f(float x0, float y0) : x(x0), y(y0) {}

    // The 8 bytes as unsigned bytes in memory order: 0, or -1/1 by the first
    // differing byte.
    int Compare(const Vector2f& v) const;
    bool operator==(const Vector2f& v) const { return Compare(v) == 0; }

    float x, y;
};

static_assert(sizeof(Vector2f) == 8, "Vector2f must stay packed");

// The mean of the points; (0,0) for an empty array.
Vector2f AverageOfPoints2f(const Array<Vector2f>& points);

} // namespace Fm3
