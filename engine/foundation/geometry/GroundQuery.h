#pragma once

#include "engine/foundation/geometry/GroundHit.h"
#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

// Something that can say where the ground lies under a point: the race
// track's terrain answers it for particles, shadow meshes and vegetation,
// which live below the physics and reach the terrain only through this.
class GroundQuery
{
public:
    // Asked as a ray from origin along direction, at most maxDistance long;
    // flags select kinds of ground (the callers pass -1 for all). True with
    // out's point, normal and surface filled when ground was found; false
    // leaves out untouched.
    virtual bool HeightAndNormal(GroundHit& out, const Vector3f& origin, const Vector3f& direction,
                                 float maxDistance, int flags) const = 0;
    virtual ~GroundQuery();

protected:
    GroundQuery() = default;
    GroundQuery(const GroundQuery&) = default;
    GroundQuery& operator=(const GroundQuery&) = default;
};

} // namespace Fm3
