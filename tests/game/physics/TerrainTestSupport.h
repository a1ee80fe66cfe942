#pragma once

// Test support: triangle meshes for the terrain quadtree, made in code.

#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/geometry/TriMesh.h"
#include "tools/demodata/track/GeneratedMeshes.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace TerrainTesting
{

// A mesh of the given vertices and index triples, its world transformation
// the identity; its arrays have the default usage (1).
inline Fm3::Pointer<Fm3::TriMesh> MakeMesh(const std::vector<Fm3::Vector3f>& points,
                                           const std::vector<std::int32_t>& triples)
{
    return DemoData::MakeUnnamedMesh(points, triples, 1);
}

// The default slope: falling 0.3 per unit of z with gentle bumps.
inline float SlopeHeight(float x, float z)
{
    return -0.3f * z + 0.5f * std::sin(0.3f * x) * std::cos(0.2f * z);
}

// A height field of cellsX x cellsZ square cells of the given size from
// (x0, z0), two upward-facing triangles per cell.
template <typename Height>
Fm3::Pointer<Fm3::TriMesh> MakeHeightField(int cellsX, int cellsZ, float size, Height height, float x0 = 0.0f,
                                           float z0 = 0.0f)
{
    std::vector<Fm3::Vector3f> points;
    std::vector<std::int32_t> triples;
    DemoData::MakeHeightFieldGrid(cellsX, cellsZ, size, height, x0, z0, points, triples);
    return MakeMesh(points, triples);
}

inline Fm3::Pointer<Fm3::TriMesh> MakeHeightField(int cellsX, int cellsZ, float size)
{
    return MakeHeightField(cellsX, cellsZ, size, &SlopeHeight);
}

} // namespace TerrainTesting
