#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/Vector3f.h"
#include "game/physics/quadtree/QuadtreeHeader.h"

namespace Fm3
{

struct TerrainTriangle;

// A leaf of the terrain quadtree: every triangle that overlaps its
// rectangle (not owned), and the plane {x : normal . x = d} of the triangle
// that fits the terrain over the rectangle best, for cheap approximate
// heights.
class QuadtreeLeaf : public QuadtreeHeader
{
public:
    // max height -FLT_MAX, d -FLT_MAX, fit error 0, normal (0, 1, 0), id 0,
    // room for 4 triangles.
    QuadtreeLeaf();

    // Back to the state of a pooled leaf: no parent, no triangles, d 0.
    void Reset();

    Array<TerrainTriangle*> triangles;
    float d;
    // The signed largest deviation of the terrain from the plane.
    float fitError;
    Vector3f normal;
    // The surface id of the triangle whose plane this is.
    int id;
    // The first group of four of the leaf's triangles in the tree's packed
    // copy of their inside tests (made by Build, in the order of triangles);
    // -1: none.
    int packedFirst;
    // A point whose normal . point - d (in float) exceeds this lies above
    // every triangle of the leaf that its inside test could take, by more
    // than the rounding of a contact's depth: no contact there. Infinity
    // (never) until Build packs the leaf, and for leaves too steep or with
    // triangles too thin to tell.
    float clearAbove;
};

} // namespace Fm3
