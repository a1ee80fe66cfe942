/*
 * Owns the collision shapes and terrain quadtrees and builds their lookup data. Fill both lists
 * first, then call Prepare; entries added afterwards are not built until it runs again. Null
 * entries are allowed in either list.
 */
#include "game/physics/collision/CollisionResources.h"

#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "game/physics/collision/CollisionShape.h"
#include "game/physics/quadtree/TerrainQuadtree.h"

namespace Fm3
{

CollisionResources::CollisionResources() : shapes(0, 16), quadtrees(0, 4)
{
}

CollisionResources::~CollisionResources()
{
    // Each object must be heap-allocated, appear once in its list and have no other owner, or it
    // would be deleted twice.
    for (int i = 0; i < shapes.GetQuantity(); ++i)
        delete shapes[i];
    for (int i = 0; i < quadtrees.GetQuantity(); ++i)
        delete quadtrees[i];
}

void CollisionResources::Prepare()
{
    for (int i = 0; i < shapes.GetQuantity(); ++i)
    {
        CollisionShape* shape = shapes[i];
        if (!shape)
            continue;
        float box[6];
        shape->ComputeBounds(Vector3f::ZERO, Matrix3f::IDENTITY, box);
        // The steps are a quarter of the unrotated shape's size on each axis: a box with half
        // extent 1 spans 2 and gets 0.5.
        shape->BuildLookupGrid((box[3] - box[0]) * 0.25f, (box[4] - box[1]) * 0.25f,
                               (box[5] - box[2]) * 0.25f);
    }
    for (int i = 0; i < quadtrees.GetQuantity(); ++i)
    {
        if (quadtrees[i])
            quadtrees[i]->Build();
    }
}

} // namespace Fm3
