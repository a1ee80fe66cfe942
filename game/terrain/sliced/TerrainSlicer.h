#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"
#include "game/terrain/sliced/SlicedMesh.h"

namespace Fm3
{

class TriMesh;

// Cuts a terrain mesh into square cells ahead of time, for the data that is
// written before the game runs (generated tracks, tests, benchmarks): each
// triangle goes to the cell under its centroid, each cell gets the
// axis-aligned box of its triangles. The game itself only loads the result.
class TerrainSlicer
{
public:
    // A sliced mesh named name over the mesh's vertices and effects, with
    // its grid culling (named name + "_gridculling") for cells of cellSize
    // along x and z. Null for a mesh without vertices or indices, or a cell
    // size of 0 or less.
    static Pointer<SlicedMesh> Slice(const TriMesh* mesh, float cellSize, const String& name);
};

} // namespace Fm3
