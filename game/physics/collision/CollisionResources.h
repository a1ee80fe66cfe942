#pragma once

#include "engine/foundation/core/Array.h"

namespace Fm3
{

class CollisionShape;
class TerrainQuadtree;

// The shapes a skier's rig made, and any terrain quadtrees of its own; all
// owned. The owner deletes its world before the resources, so no body
// outlives its shape.
class CollisionResources
{
public:
    CollisionResources();
    // Deletes the shapes and the quadtrees.
    ~CollisionResources();

    CollisionResources(const CollisionResources&) = delete;
    CollisionResources& operator=(const CollisionResources&) = delete;

    // Once, after the rig is built: every shape gets its lookup grid with
    // cells of a quarter of its box on each axis; then every quadtree is
    // built.
    void Prepare();

    Array<CollisionShape*> shapes;
    Array<TerrainQuadtree*> quadtrees;
};

} // namespace Fm3
