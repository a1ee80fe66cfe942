#pragma once

#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/graph/Node.h"
#include "game/terrain/grid/CellKey.h"

#include <memory>

namespace Fm3
{

class ProximityCell;
class Renderer;

// Keeps the objects of one eco group out of the scene except near the
// camera. The group's children are sorted into square cells over the
// group's rectangle (and, when batching, the geometries of a cell that share
// a texture are merged into one eco mesh); whenever the camera enters
// another cell, the target node is emptied and the cells of the 5 x 5 block
// around the camera's cell are attached to it.
class ProximityGrid
{
public:
    using CellTable = HashTable<CellKey, ProximityCell*>;

    // size and origin are (x, z) pairs of the group's rectangle. The cells
    // are 2.2 / 5 of the view distance wide; a view distance of 0 or less
    // gives no cell, and every object stays out of the scene.
    ProximityGrid(Renderer* renderer, Pointer<Node> source, Pointer<Node> target, const float size[2],
                  const float origin[2], bool batch, bool cameraFacing, float viewDistance);
    virtual ~ProximityGrid();
    ProximityGrid(const ProximityGrid&) = delete;
    ProximityGrid& operator=(const ProximityGrid&) = delete;

    // Once per frame: attaches the window around the camera's cell when the
    // camera changed cell; empties the target node when the camera is
    // outside the rectangle.
    void Update(Pointer<Camera> camera);

    float GetCellSize() const { return cellSize; }
    unsigned int GetCellCountX() const { return cellCountX; }
    unsigned int GetCellCountZ() const { return cellCountZ; }
    int GetLastCellX() const { return lastCellX; }
    int GetLastCellZ() const { return lastCellZ; }
    // The cell of that key, or null.
    ProximityCell* FindCell(int x, int z) const;
    int GetCellQuantity() const { return cells->GetQuantity(); }

private:
    // The cell index of a distance from the origin along one axis.
    int CellIndex(float offset) const;
    ProximityCell* CellAt(const CellKey& key);
    void Merge(const CellKey& key, ProximityCell* cell, bool cameraFacing);
    void DetachAll();

    float cellSize;
    float originX;
    float originZ;
    float sizeX;
    float sizeZ;
    unsigned int cellCountX;
    unsigned int cellCountZ;
    std::unique_ptr<CellTable> cells;
    int lastCellX;
    int lastCellZ;
    Pointer<Node> node;
    Renderer* renderer;
};

} // namespace Fm3
