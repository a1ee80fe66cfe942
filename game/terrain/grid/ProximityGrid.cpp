/*
 * Sorts a group's objects into square cells once, at construction, and afterwards moves whole
 * cells in and out of the scene as the camera travels. The constructor takes the children off the
 * source node, files them by the centre of their bounds and, when batching, has Merge replace the
 * meshes of a cell by one mesh per texture. Update compares the camera's cell with lastCellX and
 * lastCellZ, and a difference makes it empty the target node and attach the nodes of the
 * surrounding cells. An index of -1 stands for no window.
 */
#include "game/terrain/grid/ProximityGrid.h"

#include "engine/foundation/core/String.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/log/Log.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/effect/TextureEffect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/texture/Texture.h"
#include "game/terrain/eco/EcoMesh.h"
#include "game/terrain/grid/ProximityCell.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace Fm3
{

namespace
{

constexpr int CellTableSize = 1000;
constexpr int GroupTableSize = 128;
// Half the window: the block runs from the camera's cell minus this to plus this.
constexpr int WindowReach = 2;
// Cell indices and counts stay far inside int, whatever the rectangle.
constexpr float LargestIndex = 1073741824.0f;

// The first texture of the geometry's first effect, or null.
Texture* GroupKey(const Geometry* geometry)
{
    if (geometry->GetEffectCount() < 1)
        return nullptr;
    const Effect* effect = geometry->GetEffect(0);
    return effect && effect->GetTextureCount() > 0 ? effect->GetTexture(0) : nullptr;
}

unsigned int CellCount(float size, float cellSize)
{
    const float quotient = size / cellSize;
    if (!(quotient >= 0.0f))
        return 1;
    // The added 1 gives the remainder, or the far edge itself, a cell of its own: at a cell size
    // of 44, a size of 100 gives 3 cells and a size of 88 also gives 3.
    return static_cast<unsigned int>(std::floor(quotient < LargestIndex ? quotient : LargestIndex)) + 1u;
}

String Decimal(int value)
{
    String text;
    IntToString(text, value, 1);
    return text;
}

} // namespace

// For a view distance of 100 the cells are 44 wide and the window 220, so it reaches between 88
// and 132 past the camera, depending on where in its cell the camera stands. The world bounds of
// source's children must be current, because their centres choose the cells.
ProximityGrid::ProximityGrid(Renderer* renderer_, Pointer<Node> source, Pointer<Node> target,
                             const float size[2], const float origin[2], bool batch, bool cameraFacing,
                             float viewDistance)
    : cellSize(static_cast<float>(static_cast<double>(viewDistance) * 2.2 / 5.0)), originX(origin[0]),
      originZ(origin[1]), sizeX(size[0]), sizeZ(size[1]), cellCountX(0), cellCountZ(0),
      cells(std::make_unique<CellTable>(CellTableSize)), lastCellX(-1), lastCellZ(-1), node(target),
      renderer(renderer_)
{
    const bool usable = cellSize > 0.0f;
    if (usable)
    {
        cellCountX = CellCount(sizeX, cellSize);
        cellCountZ = CellCount(sizeZ, cellSize);
    }
    else
    {
        // A cell size of 0 would divide by zero: every object goes into one
        // cell that no update visits.
        Log::Error("ProximityGrid: view distance %f gives no cells, the objects stay out of the scene",
                   static_cast<double>(viewDistance));
        cellSize = 0.0f;
    }

    if (source)
    {
        for (int i = 0; i < source->GetQuantity(); ++i)
        {
            // The index still moves on after a detach, so the loop counts on the slot staying
            // behind empty; empty slots are skipped below.
            Pointer<Spatial> child = source->DetachChildAt(i);
            if (!child)
                continue;
            CellKey key{0, 0};
            if (usable)
            {
                const Vector3f c = child->GetWorldBound()->GetCenter();
                key = CellKey{CellIndex(c.x - originX), CellIndex(c.z - originZ)};
            }
            CellAt(key)->GetNode()->AttachChild(child);
        }
    }

    if (batch && usable)
    {
        // Merge changes the cells' nodes but not the table, so the walk stays valid.
        CellKey key{0, 0};
        for (ProximityCell** cell = cells->GetFirst(&key); cell; cell = cells->GetNext(&key))
            Merge(key, *cell, cameraFacing);
    }
}

ProximityGrid::~ProximityGrid()
{
    // The table holds plain pointers, so the cells have to be deleted here before the entries go.
    for (ProximityCell** cell = cells->GetFirst(); cell; cell = cells->GetNext())
        delete *cell;
    cells->RemoveAll();
}

int ProximityGrid::CellIndex(float offset) const
{
    // Floor rather than a cast: an offset of -10 at cell size 44 gives -1, outside the grid, where
    // a cast would give 0 and pull the object into the first cell.
    const float f = std::floor(offset / cellSize);
    // Far outside (or not a number): a cell no update visits.
    if (!(f > -LargestIndex))
        return -static_cast<int>(LargestIndex);
    return static_cast<int>(f < LargestIndex ? f : LargestIndex);
}

ProximityCell* ProximityGrid::CellAt(const CellKey& key)
{
    if (ProximityCell** found = cells->Find(key))
        return *found;
    auto* cell = new ProximityCell;
    cells->Insert(key, cell);
    return cell;
}

ProximityCell* ProximityGrid::FindCell(int x, int z) const
{
    ProximityCell* const* found = cells->Find(CellKey{x, z});
    return found ? *found : nullptr;
}

void ProximityGrid::Merge(const CellKey& key, ProximityCell* cell, bool cameraFacing)
{
    Node* cellNode = cell->GetNode();
    // Groups by texture, each listing its meshes in slot order. Only
    // triangle meshes merge; other geometry stays in the cell as it is.
    HashTable<Texture*, std::vector<Pointer<TriMesh>>> groups(GroupTableSize);
    for (int i = 0; i < cellNode->GetQuantity(); ++i)
    {
        Pointer<Spatial> child = cellNode->GetChild(i);
        if (!child || !child->GetType()->InheritsFrom(&TriMesh::ClassType()))
            continue;
        auto* mesh = static_cast<TriMesh*>(child.Get());
        Texture* texture = GroupKey(mesh);
        std::vector<Pointer<TriMesh>>* members = groups.Find(texture);
        if (!members)
        {
            // Null serves as a key too, so untextured meshes form one group, whose merged mesh
            // gets no effect.
            groups.Insert(texture, {});
            members = groups.Find(texture);
        }
        members->emplace_back(mesh);
        cellNode->DetachChildAt(i);
    }

    Texture* texture = nullptr;
    for (auto* members = groups.GetFirst(&texture); members; members = groups.GetNext(&texture))
    {
        Pointer<EcoMesh> merged(new EcoMesh(cameraFacing));
        if (texture)
            merged->AttachEffect(new TextureEffect(texture, nullptr));
        for (const Pointer<TriMesh>& member : *members)
            merged->AddPart(member, member->local);
        merged->Build();
        if (renderer)
            merged->SelectEffect(renderer, 0);
        // In cell (3, 7), a first mesh named Oak gives Oak_3_7.
        merged->SetName(members->front()->GetName() + "_" + Decimal(key.x) + "_" + Decimal(key.z));
        cellNode->AttachChild(merged);
    }
}

// Empties the target node completely, including children attached by others, so that node has to
// be left to the grid.
void ProximityGrid::DetachAll()
{
    if (!node)
        return;
    for (int i = 0; i < node->GetQuantity(); ++i)
        node->DetachChildAt(i);
}

void ProximityGrid::Update(Pointer<Camera> camera)
{
    if (!camera || !node)
        return;
    const Vector3f p = camera->world.ApplyForward(Vector3f::ZERO);
    const float fx = cellSize > 0.0f ? (p.x - originX) / cellSize : -1.0f;
    const float fz = cellSize > 0.0f ? (p.z - originZ) / cellSize : -1.0f;
    // Written so that a position that is not a number counts as outside.
    if (!(fx >= 0.0f) || !(fz >= 0.0f) || fx >= static_cast<float>(cellCountX) ||
        fz >= static_cast<float>(cellCountZ))
    {
        DetachAll();
        // Forgetting the cell makes a camera that comes back into it rebuild the window.
        lastCellX = -1;
        lastCellZ = -1;
        return;
    }
    const int ix = static_cast<int>(std::floor(fx));
    const int iz = static_cast<int>(std::floor(fz));
    if (ix == lastCellX && iz == lastCellZ)
        return;

    DetachAll();
    const int lastX = static_cast<int>(cellCountX) - 1;
    const int lastZ = static_cast<int>(cellCountZ) - 1;
    // The window is cut at the rectangle's edge: with 10 cells per axis, index 1 gives 0 to 3 and
    // index 9 gives 7 to 9.
    for (int x = ix - WindowReach < 0 ? 0 : ix - WindowReach; x <= ix + WindowReach && x <= lastX; ++x)
    {
        for (int z = iz - WindowReach < 0 ? 0 : iz - WindowReach; z <= iz + WindowReach && z <= lastZ; ++z)
        {
            ProximityCell* cell = FindCell(x, z);
            if (cell && cell->GetNode()->GetUsedChildCount() >= 1)
                node->AttachChild(cell->GetNode());
        }
    }
    // One update of the whole window gives what an update after each
    // attached cell would.
    node->UpdateTransformsAndBounds(-DBL_MAX, true);
    node->UpdateRenderStateStacks(nullptr, nullptr);
    lastCellX = ix;
    lastCellZ = iz;
}

} // namespace Fm3
