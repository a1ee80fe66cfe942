#pragma once

// Test support: triangle meshes for the terrain quadtree, made in code.

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/TriMesh.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace TerrainTesting
{

// A mesh of the given vertices and index triples, its world transformation
// the identity.
inline Fm3::Pointer<Fm3::TriMesh> MakeMesh(const std::vector<Fm3::Vector3f>& points,
                                           const std::vector<std::int32_t>& triples)
{
    // The shared arrays free their blocks with the engine's allocator.
    auto* vertices =
        static_cast<Fm3::Vector3f*>(Fm3::SystemCalls::Allocate(points.size() * sizeof(Fm3::Vector3f)));
    for (std::size_t i = 0; i < points.size(); ++i)
        vertices[i] = points[i];
    auto* indices =
        static_cast<std::int32_t*>(Fm3::SystemCalls::Allocate(triples.size() * sizeof(std::int32_t)));
    for (std::size_t i = 0; i < triples.size(); ++i)
        indices[i] = triples[i];
    return Fm3::Pointer<Fm3::TriMesh>(
        new Fm3::TriMesh(new Fm3::Vector3fArray(static_cast<int>(points.size()), vertices),
                         new Fm3::IntArray(static_cast<int>(triples.size()), indices), false, false));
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
    for (int j = 0; j <= cellsZ; ++j)
    {
        for (int i = 0; i <= cellsX; ++i)
        {
            const float x = x0 + static_cast<float>(i) * size;
            const float z = z0 + static_cast<float>(j) * size;
            points.emplace_back(x, height(x, z), z);
        }
    }
    std::vector<std::int32_t> triples;
    const int row = cellsX + 1;
    for (int j = 0; j < cellsZ; ++j)
    {
        for (int i = 0; i < cellsX; ++i)
        {
            const int v00 = j * row + i;
            const int v10 = v00 + 1;
            const int v01 = v00 + row;
            const int v11 = v01 + 1;
            triples.insert(triples.end(), {v00, v01, v10, v10, v01, v11});
        }
    }
    return MakeMesh(points, triples);
}

inline Fm3::Pointer<Fm3::TriMesh> MakeHeightField(int cellsX, int cellsZ, float size)
{
    return MakeHeightField(cellsX, cellsZ, size, &SlopeHeight);
}

} // namespace TerrainTesting
