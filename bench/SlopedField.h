#pragma once

// The benchmarks' terrain: a field of cellsX x cellsZ square cells of the
// given side, two triangles each, falling 0.3 per metre of z, with bumps.

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/TriMesh.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

inline Fm3::Pointer<Fm3::TriMesh> MakeSlopedField(int cellsX, int cellsZ, float cell)
{
    const int row = cellsX + 1;
    // The shared arrays free their blocks with the engine's allocator.
    auto* vertices = static_cast<Fm3::Vector3f*>(
        Fm3::SystemCalls::Allocate(static_cast<std::size_t>(row * (cellsZ + 1)) * sizeof(Fm3::Vector3f)));
    for (int j = 0; j <= cellsZ; ++j)
    {
        for (int i = 0; i <= cellsX; ++i)
        {
            const float x = static_cast<float>(i) * cell;
            const float z = static_cast<float>(j) * cell;
            vertices[j * row + i] = Fm3::Vector3f(x, -0.3f * z + 0.5f * std::sin(0.3f * x) * std::cos(0.2f * z), z);
        }
    }
    const int indexCount = cellsX * cellsZ * 6;
    auto* indices = static_cast<std::int32_t*>(
        Fm3::SystemCalls::Allocate(static_cast<std::size_t>(indexCount) * sizeof(std::int32_t)));
    int k = 0;
    for (int j = 0; j < cellsZ; ++j)
    {
        for (int i = 0; i < cellsX; ++i)
        {
            const int v00 = j * row + i, v10 = v00 + 1, v01 = v00 + row, v11 = v01 + 1;
            for (int v : {v00, v01, v10, v10, v01, v11})
                indices[k++] = v;
        }
    }
    return Fm3::Pointer<Fm3::TriMesh>(new Fm3::TriMesh(new Fm3::Vector3fArray(row * (cellsZ + 1), vertices),
                                                       new Fm3::IntArray(indexCount, indices), false, false));
}
