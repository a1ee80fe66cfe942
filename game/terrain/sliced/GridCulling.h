#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/bounds/BoxBV.h"
#include "engine/scene/graph/SceneObject.h"
#include "game/terrain/grid/CellKey.h"

#include <memory>

namespace Fm3
{

class Camera;

// The cells of a terrain cut into squares, one box each. Given the camera,
// it lists the cells within the view range around the camera's cell whose
// boxes the camera does not cull; the selection runs only when the camera
// has moved. Cell (x, z) covers x * cellSizeX to (x + 1) * cellSizeX and
// the same along z.
class GridCulling : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    using CellTable = HashTable<CellKey, Pointer<BoxBV>>;

    // No cells until they are loaded.
    GridCulling();
    // An empty table of tableSize buckets (at least 1) for cells of that
    // size (a size of 0 or less is taken as 1), filled with AddCell.
    GridCulling(float cellSizeX, float cellSizeZ, int tableSize);
    ~GridCulling() override;

    // Enters the box of a cell; false when the cell is there already.
    bool AddCell(const CellKey& key, BoxBV* box);

    // The view range becomes int(ceil(distance / cellSizeX)) + 1, at most
    // MaxViewRange.
    void SetViewDistance(float distance);
    // The selection for this camera: nothing without one, and nothing new
    // when its local frame is the one of the last update.
    void Update(Camera* camera);

    float GetCellSizeX() const { return cellSizeX; }
    float GetCellSizeZ() const { return cellSizeZ; }
    int GetTableSize() const { return tableSize; }
    int GetViewRange() const { return viewRange; }
    bool HasChanged() const { return changed; }
    // Counts the updates that produced a changed list: a user of the list
    // that remembers it knows whether it has seen the latest one.
    unsigned int GetChangeCount() const { return changeCount; }
    const Array<CellKey>& GetVisibleCells() const { return *visibleCells; }
    const Array<CellKey>& GetPreviousCells() const { return *previousCells; }
    int GetCellQuantity() const { return cells ? cells->GetQuantity() : 0; }
    BoxBV* FindBox(const CellKey& key) const;

    // Stream form after the SceneObject part: float cellSizeX, float
    // cellSizeZ, int32 reserved, int32 tableSize, int32 count, then count
    // records of int32 x, int32 z, float[3] centre, float[3] extents. A
    // cell size of 0 or less, a table size below 1 or beyond MaxTableSize,
    // or a count the bytes left cannot hold fails the load.
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

    static constexpr int MaxTableSize = 1 << 22;
    static constexpr int MaxViewRange = 1024;

private:
    void MakeLists(int capacity);

    float cellSizeX;
    float cellSizeZ;
    std::unique_ptr<CellTable> cells;
    std::unique_ptr<Array<CellKey>> visibleCells;
    std::unique_ptr<Array<CellKey>> previousCells;
    int reserved;
    int tableSize;
    Vector3f lastLocation;
    Vector3f lastAxes[3];
    bool changed;
    int viewRange;
    unsigned int changeCount;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::GridCulling)
