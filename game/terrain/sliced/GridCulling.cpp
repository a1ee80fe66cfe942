/*
 * Works out which cells of a cut-up terrain the camera can see and notices when that set differs
 * from the one before. Cells enter the table through AddCell or Load, and Update walks the block
 * of cells around the camera, testing each box it finds. Two lists trade places at each selection,
 * so the older one is there to compare with, and changeCount goes up when they differ. Save and
 * Load share one record layout, which GetStreamSize must match.
 */
#include "game/terrain/sliced/GridCulling.h"

#include "engine/foundation/geometry/OrientedBox.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/scene/camera/Camera.h"

#include <cmath>
#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GridCulling, "Fm3.GridCulling", SceneObject)
FM3_IMPLEMENT_FACTORY(GridCulling)

namespace
{

constexpr int ListGrowth = 10;
// Two int32 indices and six floats: 8 + 24 bytes.
constexpr int RecordBytes = 32;
constexpr int InitialViewRange = 3;
// A camera farther than this many cells from the origin sees no cell.
constexpr float FarthestCell = 1.0e9f;

// The cell of a position: trunc(position / size), minus 1 when the
// position is negative (so -size itself lies in cell -2). False when the
// position lies too far out (or is not a number).
bool CameraCell(float position, float size, int& cell)
{
    const float q = position / size;
    if (!(std::fabs(q) < FarthestCell))
        return false;
    // Truncation alone would put both 5 and -5 into cell 0 at size 10; the subtraction gives 0 and
    // -1.
    cell = static_cast<int>(std::trunc(q)) - (position < 0.0f ? 1 : 0);
    return true;
}

} // namespace

GridCulling::GridCulling()
    : cellSizeX(1.0f), cellSizeZ(1.0f), reserved(0), tableSize(1), changed(false),
      viewRange(InitialViewRange), changeCount(0)
{
    // GetVisibleCells and Update dereference the lists without a check, so they have to exist
    // before there are cells.
    MakeLists(1);
}

GridCulling::GridCulling(float sizeX, float sizeZ, int buckets)
    : cellSizeX(sizeX > 0.0f ? sizeX : 1.0f), cellSizeZ(sizeZ > 0.0f ? sizeZ : 1.0f), reserved(0),
      tableSize(buckets < 1 ? 1 : (buckets > MaxTableSize ? MaxTableSize : buckets)), changed(false),
      viewRange(InitialViewRange), changeCount(0)
{
    cells = std::make_unique<CellTable>(tableSize);
    MakeLists(tableSize);
}

GridCulling::~GridCulling() = default;

void GridCulling::MakeLists(int capacity)
{
    visibleCells = std::make_unique<Array<CellKey>>(capacity, ListGrowth);
    previousCells = std::make_unique<Array<CellKey>>(capacity, ListGrowth);
}

bool GridCulling::AddCell(const CellKey& key, BoxBV* box)
{
    // Save reads through the box of each entry, so a null one must not get in.
    if (!box)
        return false;
    if (!cells)
        cells = std::make_unique<CellTable>(tableSize);
    return cells->Insert(key, Pointer<BoxBV>(box));
}

BoxBV* GridCulling::FindBox(const CellKey& key) const
{
    if (!cells)
        return nullptr;
    const Pointer<BoxBV>* box = cells->Find(key);
    return box ? box->Get() : nullptr;
}

void GridCulling::SetViewDistance(float distance)
{
    // With cells 100 wide, a distance of 250 gives ceil(2.5) + 1 = 4, a block of 9 x 9 cells; a
    // distance of 0 gives 1, a block of 3 x 3. The lists stay as they are until the camera moves.
    float cellsAway = std::ceil(distance / cellSizeX);
    // Below -1 the range holds no cell at all, as does a distance that is
    // not a number; above the largest range the block is clamped.
    if (!(cellsAway > -2.0f))
        cellsAway = -2.0f;
    if (cellsAway > static_cast<float>(MaxViewRange - 1))
        cellsAway = static_cast<float>(MaxViewRange - 1);
    viewRange = static_cast<int>(cellsAway) + 1;
}

void GridCulling::Update(Camera* camera)
{
    if (!camera)
        return;
    const Vector3f location = camera->GetLocation();
    const Vector3f axes[3] = {camera->GetRight(), camera->GetUp(), camera->GetDirection()};
    // Returning here leaves changed as it was, so it can stay true over many frames; changeCount
    // tells a user whether the list is a new one.
    if (location.Compare(lastLocation) == 0 && axes[0].Compare(lastAxes[0]) == 0 &&
        axes[1].Compare(lastAxes[1]) == 0 && axes[2].Compare(lastAxes[2]) == 0)
        return;
    lastLocation = location;
    for (int i = 0; i < 3; ++i)
        lastAxes[i] = axes[i];

    // The previous list becomes the one of the last update; the visible
    // list starts empty.
    visibleCells.swap(previousCells);
    visibleCells->RemoveAll();

    const Vector3f p = camera->world.ApplyForward(Vector3f::ZERO);
    int cx = 0;
    int cz = 0;
    // Without a table, or with the camera too far out, the list stays empty and is still compared,
    // so cells that drop out of sight this way count as a change.
    if (cells && CameraCell(p.x, cellSizeX, cx) && CameraCell(p.z, cellSizeZ, cz))
    {
        // The walk runs in ascending x, then z. Equal sets of cells therefore give equal lists,
        // which the comparison element by element below relies on.
        for (int i = cx - viewRange; i <= cx + viewRange; ++i)
        {
            for (int j = cz - viewRange; j <= cz + viewRange; ++j)
            {
                const CellKey key{i, j};
                const Pointer<BoxBV>* box = cells->Find(key);
                if (!box || !*box)
                    continue;
                // The test switches off planes; the next cell starts afresh.
                const std::uint32_t planes = camera->GetActivePlanes();
                const bool culled = camera->IsCulled(box->Get());
                camera->SetActivePlanes(planes);
                if (!culled)
                    visibleCells->Append(key);
            }
        }
    }

    changed = visibleCells->GetQuantity() != previousCells->GetQuantity();
    for (int i = 0; !changed && i < visibleCells->GetQuantity(); ++i)
        changed = (*visibleCells)[i] != (*previousCells)[i];
    if (changed)
        ++changeCount;
}

void GridCulling::Load(Stream& stream, StreamLink* record)
{
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    const char* name = GetName().GetText();
    float sizeX = 0.0f;
    float sizeZ = 0.0f;
    std::int32_t loadedReserved = 0;
    std::int32_t loadedTableSize = 0;
    // The header goes into locals first, so a stream refused by the checks below leaves the cells
    // and sizes as they were.
    if (!stream.ReadValue4(sizeX) || !stream.ReadValue4(sizeZ) || !stream.ReadValue4(loadedReserved) ||
        !stream.ReadValue4(loadedTableSize))
        return;
    if (!(sizeX > 0.0f) || !(sizeZ > 0.0f))
    {
        Log::Error("GridCulling::Load %s: cell size %g x %g is not above 0", name, static_cast<double>(sizeX),
                   static_cast<double>(sizeZ));
        stream.Fail();
        return;
    }
    if (loadedTableSize < 1 || loadedTableSize > MaxTableSize)
    {
        Log::Error("GridCulling::Load %s: table size %d is not within 1 to %d", name, loadedTableSize,
                   MaxTableSize);
        stream.Fail();
        return;
    }
    // The buckets and both lists are sized by the stored table size, not by
    // stored records: they come from the load's room.
    const std::int64_t room = static_cast<std::int64_t>(loadedTableSize) *
                              static_cast<std::int64_t>(sizeof(void*) + 2 * sizeof(CellKey));
    // With 8-byte pointers this is 8 + 2 * 8 = 24 bytes a bucket, so a table size of 1000 takes
    // 24000.
    if (!stream.TakeLoadRoom(room))
    {
        Log::Error("GridCulling::Load %s: table size %d is beyond what the stream allows", name,
                   loadedTableSize);
        return;
    }
    int count = 0;
    if (!stream.ReadCount(count, RecordBytes))
    {
        Log::Error("GridCulling::Load %s: bad cell count", name);
        return;
    }
    cellSizeX = sizeX;
    cellSizeZ = sizeZ;
    reserved = loadedReserved;
    tableSize = loadedTableSize;
    cells = std::make_unique<CellTable>(tableSize);
    MakeLists(tableSize);
    for (int i = 0; i < count; ++i)
    {
        std::int32_t key[2] = {};
        float values[6] = {};
        if (!stream.ReadValues4(2, key) || !stream.ReadValues4(6, values))
            return;
        // The box's axes are not in the stream; they stay as the OrientedBox constructor leaves
        // them.
        OrientedBox box;
        box.center = Vector3f(values[0], values[1], values[2]);
        for (int a = 0; a < 3; ++a)
            box.extent[a] = values[3 + a];
        if (!cells->Insert(CellKey{key[0], key[1]}, Pointer<BoxBV>(new BoxBV(box))))
            Log::Warning("GridCulling::Load %s: cell %d,%d is stored twice, the first is kept", name, key[0],
                         key[1]);
    }
}

void GridCulling::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteValue4(cellSizeX);
    stream.WriteValue4(cellSizeZ);
    stream.WriteValue4(static_cast<std::int32_t>(reserved));
    stream.WriteValue4(static_cast<std::int32_t>(tableSize));
    // Without a table this writes 0, so the stream form is complete before the return below.
    stream.WriteValue4(static_cast<std::int32_t>(GetCellQuantity()));
    if (!cells)
        return;
    CellKey key{0, 0};
    for (Pointer<BoxBV>* box = cells->GetFirst(&key); box; box = cells->GetNext(&key))
    {
        const OrientedBox& b = (*box)->GetBox();
        const float values[6] = {b.center.x, b.center.y, b.center.z, b.extent[0], b.extent[1], b.extent[2]};
        stream.WriteValue4(key.x);
        stream.WriteValue4(key.z);
        stream.WriteValues4(6, values);
    }
}

int GridCulling::GetMemorySize() const
{
    const int listBytes = (visibleCells->GetMaxQuantity() + previousCells->GetMaxQuantity()) *
                          static_cast<int>(sizeof(CellKey));
    // An estimate: a pointer for each bucket and, for each cell, its box, its key and three
    // pointers.
    const int cellBytes =
        cells ? tableSize * static_cast<int>(sizeof(void*)) +
                    GetCellQuantity() * static_cast<int>(sizeof(BoxBV) + 3 * sizeof(void*) + sizeof(CellKey))
              : 0;
    return SceneObject::GetMemorySize() + static_cast<int>(sizeof(GridCulling) - sizeof(SceneObject)) +
           listBytes + cellBytes;
}

int GridCulling::GetStreamSize(const StreamFormatVersion& version) const
{
    // The 20 bytes are two floats and three int32 values; with 10 cells the sum after the base
    // part is 20 + 320 = 340.
    return SceneObject::GetStreamSize(version) + 20 + RecordBytes * GetCellQuantity();
}

} // namespace Fm3
