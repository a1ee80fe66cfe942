#pragma once

#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

// The answer of a point query against a solid: a shape's or the terrain's.
struct SurfaceContact
{
    bool hit = false;   // depth > 0
    Vector3f normal;    // unit direction out of the solid at the nearest surface
    Vector3f point;     // the query point
    float depth = 0.0f; // below the nearest surface along the normal; negative outside
    int id = 0;         // surface id; shapes always report 0
};

} // namespace Fm3
