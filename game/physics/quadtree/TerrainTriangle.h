#pragma once

#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

// One world-space triangle of the terrain, with what the quadtree's queries
// need precomputed.
struct TerrainTriangle
{
    // Into the tree's vertex array.
    int i0 = 0;
    int i1 = 0;
    int i2 = 0;
    // Surface id; 0 for every triangle of a mesh.
    int id = 0;
    // Row-major inverse of [[e1.x, e2.x], [e1.z, e2.z]] (e1 = v1 - v0,
    // e2 = v2 - v0): (u, w) = inverse * (p.x - v0.x, p.z - v0.z) are p's
    // coordinates on the triangle.
    float inverseXZ[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Unit e1 x e2; the side it points to is above the terrain.
    Vector3f normal;
    // The box of the three vertices.
    Vector3f min;
    Vector3f max;
};

} // namespace Fm3
