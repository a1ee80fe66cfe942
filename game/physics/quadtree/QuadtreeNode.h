#pragma once

#include "engine/foundation/math/Vector3f.h"
#include "game/physics/quadtree/QuadtreeHeader.h"

namespace Fm3
{

// An inner node of the terrain quadtree. Child i covers the half with
// x > centre.x when bit 0 of i is set and the half with z > centre.z when
// bit 1 is set; a point on a centre line belongs to the lower half.
class QuadtreeNode : public QuadtreeHeader
{
public:
    QuadtreeNode();

    static int ChildIndex(const Vector3f& centre, const Vector3f& point)
    {
        return (point.x > centre.x ? 1 : 0) + (point.z > centre.z ? 2 : 0);
    }

    Vector3f centre;
    // Nodes or leaves; empty slots are null until the tree is finalised.
    QuadtreeHeader* children[4] = {nullptr, nullptr, nullptr, nullptr};
};

} // namespace Fm3
