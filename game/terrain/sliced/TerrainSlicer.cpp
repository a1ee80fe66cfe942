/*
 * Bins a mesh's triangles into a sorted map of square cells by centroid, growing a box around each
 * cell's triangles as they arrive. The extent of the cell keys then gives the grid size, and a
 * fresh copy of the index list goes into the new sliced mesh. Each cell is entered under one key
 * in both the culling and the mesh, because drawing looks up the cells listed by the culling in
 * the mesh.
 */
#include "game/terrain/sliced/TerrainSlicer.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/geometry/OrientedBox.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/TriMesh.h"
#include "game/terrain/sliced/GridCulling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace Fm3
{

namespace
{

struct CellContent
{
    std::vector<std::int32_t> indices;
    Vector3f low;
    Vector3f high;
};

} // namespace

Pointer<SlicedMesh> TerrainSlicer::Slice(const TriMesh* mesh, float cellSize, const String& name)
{
    if (!mesh || !mesh->GetVertices() || !mesh->GetIndices() || !(cellSize > 0.0f))
        return Pointer<SlicedMesh>();
    const Vector3f* positions = mesh->GetVertices()->GetData();
    const int vertexCount = mesh->GetVertices()->GetQuantity();
    const IntArray* source = mesh->GetIndices();
    // Drops an incomplete last triangle: 11 indices count as 9.
    const int indexCount = source->GetQuantity() - source->GetQuantity() % 3;

    // Cells in key order, so that the same mesh always gives the same data.
    std::map<std::pair<int, int>, CellContent> cells;
    for (int t = 0; t < indexCount; t += 3)
    {
        const std::int32_t* corner = source->GetData() + t;
        bool valid = true;
        for (int c = 0; c < 3; ++c)
            valid = valid && corner[c] >= 0 && corner[c] < vertexCount;
        // A triangle naming a missing vertex joins no cell, yet its indices stay in the copied
        // array, so that array has room for every cell together.
        if (!valid)
            continue;
        const Vector3f& a = positions[corner[0]];
        const Vector3f& b = positions[corner[1]];
        const Vector3f& c = positions[corner[2]];
        const float x = (a.x + b.x + c.x) / 3.0f;
        const float z = (a.z + b.z + c.z) / 3.0f;
        // Flooring keeps cells on both sides of zero apart: with cellSize 10, x = -3 gives -1,
        // while a bare cast would give 0, the cell of x = 3.
        const std::pair<int, int> key(static_cast<int>(std::floor(x / cellSize)),
                                      static_cast<int>(std::floor(z / cellSize)));
        auto [at, fresh] = cells.try_emplace(key);
        CellContent& cell = at->second;
        if (fresh)
            cell.low = cell.high = a;
        // The box takes in whole triangles, not just centroids, so it can reach past the cell's
        // square and overlap its neighbours.
        for (const Vector3f* p : {&a, &b, &c})
        {
            cell.low =
                Vector3f(std::min(cell.low.x, p->x), std::min(cell.low.y, p->y), std::min(cell.low.z, p->z));
            cell.high = Vector3f(std::max(cell.high.x, p->x), std::max(cell.high.y, p->y),
                                 std::max(cell.high.z, p->z));
        }
        cell.indices.insert(cell.indices.end(), corner, corner + 3);
    }

    int lowX = 0, highX = -1, lowZ = 0, highZ = -1;
    for (const auto& [key, cell] : cells)
    {
        lowX = highX < lowX ? key.first : std::min(lowX, key.first);
        highX = std::max(highX, key.first);
        lowZ = highZ < lowZ ? key.second : std::min(lowZ, key.second);
        highZ = std::max(highZ, key.second);
    }
    // The grid is square, so the wider axis decides: keys 2 to 6 along x and 0 to 2 along z span 5
    // and 3, giving 5.
    const int gridSize = cells.empty() ? 0 : std::max(highX - lowX + 1, highZ - lowZ + 1);

    // The index array holds the whole mesh; drawing rewrites it cell by cell.
    auto* block = static_cast<std::int32_t*>(SystemCalls::Allocate(
        static_cast<std::size_t>(indexCount > 0 ? indexCount : 1) * sizeof(std::int32_t)));
    // The indices are copied because drawing overwrites them, which must not disturb the source
    // mesh; the vertices are shared.
    if (indexCount > 0)
        std::memcpy(block, source->GetData(), static_cast<std::size_t>(indexCount) * sizeof(std::int32_t));
    Pointer<IntArray> indexArray(new IntArray(indexCount, block));
    indexArray->SetName(name + "_indices");

    Pointer<SlicedMesh> sliced(new SlicedMesh(mesh->GetVertices(), indexArray, gridSize));
    sliced->SetName(name);
    Pointer<GridCulling> culling(
        new GridCulling(cellSize, cellSize, std::max(1, static_cast<int>(cells.size()))));
    culling->SetName(name + "_gridculling");
    for (const auto& [key, cell] : cells)
    {
        OrientedBox box;
        box.center = Vector3f((cell.low.x + cell.high.x) / 2.0f, (cell.low.y + cell.high.y) / 2.0f,
                              (cell.low.z + cell.high.z) / 2.0f);
        box.extent[0] = (cell.high.x - cell.low.x) / 2.0f;
        box.extent[1] = (cell.high.y - cell.low.y) / 2.0f;
        box.extent[2] = (cell.high.z - cell.low.z) / 2.0f;
        const CellKey cellKey{key.first, key.second};
        // The culling and the mesh each get a box object of their own.
        culling->AddCell(cellKey, new BoxBV(box));
        sliced->AddCell(cellKey, cell.indices.data(), static_cast<int>(cell.indices.size()), new BoxBV(box));
    }
    sliced->SetGridCulling(culling);
    for (int e = 0; e < mesh->GetEffectCount(); ++e)
        sliced->AttachEffect(mesh->GetEffect(e));
    return sliced;
}

} // namespace Fm3
