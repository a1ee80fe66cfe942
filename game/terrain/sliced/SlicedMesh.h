#pragma once

#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/geometry/TriMesh.h"
#include "game/terrain/grid/CellKey.h"
#include "game/terrain/sliced/GridCulling.h"
#include "game/terrain/sliced/SlicedCell.h"

#include <cstdint>
#include <memory>

namespace Fm3
{

// A terrain mesh cut into square cells ahead of time. Before each draw its
// index array is filled with the indices of the cells its grid culling
// lists, so the visible terrain is one draw over the shared vertices. With
// drawAll set, every cell is drawn and the selection is suspended. A sliced
// mesh never has normals.
class SlicedMesh : public TriMesh
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    using CellTable = HashTable<CellKey, SlicedCell>;

    // No grid culling, no cell table, drawAll false.
    SlicedMesh();
    // The mesh over these vertices with its whole index list (whose count
    // becomes totalIndexCount), cut into cells of a grid gridSize cells
    // wide; the cells are added with AddCell.
    SlicedMesh(Vector3fArray* vertices, IntArray* indices, int gridSize);
    ~SlicedMesh() override;

    // Enters the indices and box of a cell; false when the cell is there
    // already, when the grid size gives no table, or without a box.
    bool AddCell(const CellKey& key, const std::int32_t* cellIndices, int count, BoxBV* bound);
    void SetGridCulling(GridCulling* culling)
    {
        gridCulling = culling;
        hasPrepared = false;
    }
    GridCulling* GetGridCulling() const { return gridCulling; }

    // Stores drawAll. With true the index array receives every cell at once
    // and keeps it until the flag is cleared. Either way the vertices and
    // texture coordinates are marked as never changing and the indices as
    // rewritten while drawing.
    void EnableSlicing(bool drawAll);
    bool IsDrawingAll() const { return drawAll; }
    // Fills the index array with the listed cells when the grid culling's
    // selection changed (not while drawing all), once per change: a camera
    // that stops after a change costs no rewrite. A listed cell the mesh
    // lacks, or whose indices would pass the array's capacity, is left out.
    void PrepareIndices();

    int GetGridSize() const { return gridSize; }
    int GetTotalIndexCount() const { return totalIndexCount; }
    int GetCellQuantity() const { return cells ? cells->GetQuantity() : 0; }
    bool HasCellTable() const { return cells != nullptr; }
    // The bucket count of the cell table, 0 without one.
    int GetCellTableSize() const { return cells ? cellTableSize : 0; }
    const SlicedCell* FindCell(const CellKey& key) const;

    // Selection and index preparation, each timed on the profiling timer,
    // then the ordinary draw.
    void Draw(Renderer* renderer, bool noCull) override;
    // A sliced mesh has no normals to compute.
    void UpdateModelNormals() override;

    // Stream form after the TriMesh part: int32 gridSize, int32
    // totalIndexCount, int32 count, count records of int32 x, int32 z,
    // float[3] centre, float[3] extents, int32 k and k int32 indices, then
    // the link of the grid culling. Only cells holding an index are saved.
    // A negative count, a grid size that gives no bucket or too many, or an
    // index count beyond the bytes left fails the load; a cell whose
    // indices name no vertex is dropped when the mesh is linked.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

    // The bucket count of the cell table for a grid size n: n * (n / 2) + 1,
    // or 0 when that gives no bucket or more than MaxTableSize.
    static int TableSizeFor(int n);
    static constexpr int MaxTableSize = 1 << 22;

private:
    // Copies the cell's indices from position on when they fit the index
    // array's capacity; the new position, or the old one.
    int CopyCell(const SlicedCell& cell, int position);

    Pointer<GridCulling> gridCulling;
    std::unique_ptr<CellTable> cells;
    int gridSize;
    int totalIndexCount;
    int cellTableSize;
    bool drawAll;
    // The change of the grid culling's list the index array holds.
    bool hasPrepared;
    unsigned int preparedChange;
    // The normals a stream brought, held until the stream is gone.
    Pointer<Vector3fArray> loadedNormals;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::SlicedMesh)
