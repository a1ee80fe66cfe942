#pragma once

#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

// A box given by its centre, three axes (unit length and perpendicular when
// fitted) and the half-lengths along them.
class OrientedBox
{
public:
    // Centre (0,0,0), axes X, Y, Z, extents (1,1,1).
    constexpr OrientedBox()
        : center(), axis{Vector3f::UNIT_X, Vector3f::UNIT_Y, Vector3f::UNIT_Z}, extent{1, 1, 1}
    {
    }

    // The eight corners, with Ei = extent i * axis i: C-E0-E1-E2, C+E0-E1-E2,
    // C+E0+E1-E2, C-E0+E1-E2, then the same four with +E2.
    void ComputeVertices(Vector3f vertex[8]) const;

    Vector3f center;
    Vector3f axis[3];
    float extent[3];
};

} // namespace Fm3
