/*
 * Draws a terrain mesh cell by cell: the vertices stay fixed while the index array is refilled
 * with the triangles of the cells in view. Draw lets gridCulling select the cells, then
 * PrepareIndices copies their indices one after another into the shared array and sets its
 * quantity, and the renderer draws the result. EnableSlicing can switch this off and put the cells
 * of the whole table that fit into the array instead. After Load, Link has to run before drawing,
 * since it connects gridCulling and removes cells with indices out of range.
 */
#include "game/terrain/sliced/SlicedMesh.h"

#include "engine/foundation/geometry/OrientedBox.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/log/StatisticsTimer.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/render/Renderer.h"

#include <cstring>
#include <vector>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SlicedMesh, "Fm3.SlicedMesh", TriMesh)
FM3_IMPLEMENT_FACTORY(SlicedMesh)

namespace
{

// x, z, centre, extents and k.
constexpr int CellRecordBytes = 36;
// Contents that stay fixed, and contents rewritten while drawing.
constexpr int FixedUsage = 2;
constexpr int RewrittenUsage = 0;

} // namespace

SlicedMesh::SlicedMesh()
    : gridSize(0), totalIndexCount(0), cellTableSize(0), drawAll(false), hasPrepared(false), preparedChange(0)
{
    normals = nullptr;
    geometryType = Triangles;
}

SlicedMesh::SlicedMesh(Vector3fArray* vertices_, IntArray* indices_, int gridSize_)
    : TriMesh(vertices_, indices_, false, false), gridSize(gridSize_),
      totalIndexCount(indices_ ? indices_->GetQuantity() : 0), cellTableSize(0), drawAll(false),
      hasPrepared(false), preparedChange(0)
{
    normals = nullptr;
    geometryType = Triangles;
}

SlicedMesh::~SlicedMesh() = default;

// The halving is an integer division: 10 gives 10 * 5 + 1 = 51 and 5 gives 5 * 2 + 1 = 11. The
// 64-bit product has room for the largest int, and a result of 0 tells the callers that no table
// can be made.
int SlicedMesh::TableSizeFor(int n)
{
    if (n < 0)
        return 0;
    const std::int64_t buckets = static_cast<std::int64_t>(n) * (n / 2) + 1;
    return buckets < 1 || buckets > MaxTableSize ? 0 : static_cast<int>(buckets);
}

bool SlicedMesh::AddCell(const CellKey& key, const std::int32_t* cellIndices, int count, BoxBV* bound)
{
    if (!bound || count < 0 || (count > 0 && !cellIndices))
        return false;
    if (!cells)
    {
        const int buckets = TableSizeFor(gridSize);
        if (buckets < 1)
            return false;
        cells = std::make_unique<CellTable>(buckets);
        cellTableSize = buckets;
    }
    // The cell goes in empty and is filled in place, so a key that is there already is refused
    // before its indices are copied.
    if (!cells->Insert(key, SlicedCell{Array<std::int32_t>(count > 0 ? count : 1, 1), Pointer<BoxBV>(bound)}))
        return false;
    SlicedCell* cell = cells->Find(key);
    cell->indices.SetQuantity(count);
    // A failed allocation shows as a quantity that falls short; taking the entry out again leaves
    // no half-filled cell behind.
    if (cell->indices.GetQuantity() != count)
    {
        cells->Remove(key);
        return false;
    }
    if (count > 0)
        std::memcpy(cell->indices.GetArray(), cellIndices,
                    static_cast<std::size_t>(count) * sizeof(std::int32_t));
    return true;
}

const SlicedCell* SlicedMesh::FindCell(const CellKey& key) const
{
    return cells ? cells->Find(key) : nullptr;
}

// Returns the position after the copied indices. A cell that does not fit is left out whole: with
// room for 300 and position 290, a cell of 12 indices returns 290 and one of 10 returns 300. The
// copy may land beyond the array's current quantity, which the callers set afterwards.
int SlicedMesh::CopyCell(const SlicedCell& cell, int position)
{
    const int k = cell.indices.GetQuantity();
    if (static_cast<std::int64_t>(position) + k > indices->GetMaxQuantity())
        return position;
    if (k > 0)
        std::memcpy(indices->GetData() + position, cell.indices.GetArray(),
                    static_cast<std::size_t>(k) * sizeof(std::int32_t));
    return position + k;
}

void SlicedMesh::EnableSlicing(bool all)
{
    drawAll = all;
    // Whatever the array held, the next changed list is written again.
    hasPrepared = false;
    if (drawAll && indices)
    {
        // Without cells the quantity stays at the full one. With cells, the first copy brings it
        // down to what has been written: 90 after a cell of 90 indices, 150 after a further 60.
        indices->SetQuantity(totalIndexCount);
        if (cells)
        {
            int position = 0;
            for (SlicedCell* cell = cells->GetFirst(); cell; cell = cells->GetNext())
            {
                const int next = CopyCell(*cell, position);
                if (next != position)
                {
                    position = next;
                    indices->SetQuantity(position);
                }
            }
        }
    }
    if (vertices)
        vertices->SetUsage(FixedUsage);
    if (normals)
        normals->SetUsage(FixedUsage);
    for (int e = 0; e < GetEffectCount(); ++e)
    {
        const Effect* effect = GetEffect(e);
        for (int t = 0; effect && t < effect->GetTextureCoordinateCount(); ++t)
        {
            if (Vector2fArray* coordinates = effect->GetTextureCoordinates(t))
                coordinates->SetUsage(FixedUsage);
        }
    }
    if (indices)
        indices->SetUsage(RewrittenUsage);
}

void SlicedMesh::PrepareIndices()
{
    if (!gridCulling || drawAll || !gridCulling->HasChanged() || !indices)
        return;
    // HasChanged stays true while the camera rests, so the count is what prevents copying the same
    // list again. The mesh remembers its own count, so meshes that share one gridCulling each take
    // up a change, whichever of them ran the update.
    if (hasPrepared && preparedChange == gridCulling->GetChangeCount())
        return;
    hasPrepared = true;
    preparedChange = gridCulling->GetChangeCount();
    const Array<CellKey>& visible = gridCulling->GetVisibleCells();
    int position = 0;
    for (int i = 0; cells && i < visible.GetQuantity(); ++i)
    {
        // The two tables are filled separately; a visible cell without an entry here adds nothing.
        if (const SlicedCell* cell = cells->Find(visible[i]))
            position = CopyCell(*cell, position);
    }
    indices->SetQuantity(position);
}

void SlicedMesh::Draw(Renderer* renderer, bool)
{
    if (!renderer)
        return;
    if (gridCulling)
    {
        profilingTimer->Start("SlicedMesh::Draw grid update");
        // This has to come before PrepareIndices, which reads the list selected here.
        gridCulling->Update(renderer->GetCamera());
        profilingTimer->Stop("SlicedMesh::Draw grid update");
    }
    profilingTimer->Start("SlicedMesh::Draw prepare indices");
    PrepareIndices();
    profilingTimer->Stop("SlicedMesh::Draw prepare indices");
    renderer->DrawGeometry(this);
}

// Does nothing, as the constructors and Link leave the mesh without normals.
void SlicedMesh::UpdateModelNormals()
{
}

void SlicedMesh::Load(Stream& stream, StreamLink* record)
{
    TriMesh::Load(stream, record);
    if (stream.HasError())
        return;
    const char* name = GetName().GetText();
    std::int32_t loadedGridSize = 0;
    std::int32_t loadedTotal = 0;
    if (!stream.ReadValue4(loadedGridSize) || !stream.ReadValue4(loadedTotal))
        return;
    if (loadedTotal < 0)
    {
        Log::Error("SlicedMesh::Load %s: total index count %d is negative", name, loadedTotal);
        stream.Fail();
        return;
    }
    int count = 0;
    // A cell takes at least 36 bytes, with no indices; its index count is held against the stream
    // separately below.
    if (!stream.ReadCount(count, CellRecordBytes))
    {
        Log::Error("SlicedMesh::Load %s: bad cell count", name);
        return;
    }
    gridSize = loadedGridSize;
    totalIndexCount = loadedTotal;
    cells.reset();
    if (count != 0)
    {
        const int buckets = TableSizeFor(gridSize);
        if (buckets < 1)
        {
            Log::Error("SlicedMesh::Load %s: grid size %d gives no usable cell table", name, gridSize);
            stream.Fail();
            return;
        }
        if (!stream.TakeLoadRoom(static_cast<std::int64_t>(buckets) *
                                 static_cast<std::int64_t>(sizeof(void*))))
        {
            Log::Error("SlicedMesh::Load %s: grid size %d is beyond what the stream allows", name, gridSize);
            return;
        }
        cells = std::make_unique<CellTable>(buckets);
        cellTableSize = buckets;
    }
    for (int i = 0; i < count; ++i)
    {
        std::int32_t key[2] = {};
        float values[6] = {};
        int k = 0;
        if (!stream.ReadValues4(2, key) || !stream.ReadValues4(6, values))
            return;
        if (!stream.ReadCount(k, 4))
        {
            Log::Error("SlicedMesh::Load %s: bad index count of cell %d,%d", name, key[0], key[1]);
            return;
        }
        OrientedBox box;
        box.center = Vector3f(values[0], values[1], values[2]);
        for (int a = 0; a < 3; ++a)
            box.extent[a] = values[3 + a];
        SlicedCell cell{Array<std::int32_t>(k > 0 ? k : 1, 1), Pointer<BoxBV>(new BoxBV(box))};
        cell.indices.SetQuantity(k);
        // Reading k indices into an array that did not grow would write past its end.
        if (cell.indices.GetQuantity() != k)
        {
            Log::Error("SlicedMesh::Load %s: no memory for cell %d,%d", name, key[0], key[1]);
            stream.Fail();
            return;
        }
        // The indices are read before the key is tried, so a cell stored twice still uses up its
        // bytes and the next record starts in the right place.
        if (!stream.ReadValues4(k, cell.indices.GetArray()))
            return;
        if (!cells->Insert(CellKey{key[0], key[1]}, cell))
            Log::Warning("SlicedMesh::Load %s: cell %d,%d is stored twice, the first is kept", name, key[0],
                         key[1]);
    }
    std::uint32_t cullingId = 0;
    if (!stream.ReadValue4(cullingId))
        return;
    // The object may not be loaded yet, so the id is kept for Link to resolve.
    if (record)
        record->AddId(cullingId);
}

void SlicedMesh::Link(Stream& stream, StreamLink* record)
{
    // The ids come back in the order Load added them, so the base class has to take its own before
    // GetNextId below. It also has to link the vertices before their quantity is used.
    TriMesh::Link(stream, record);
    // Held, not released: the stream may not have linked them yet.
    loadedNormals = normals;
    normals = nullptr;
    if (!record)
        return;
    Object* target = stream.GetLinkedObject(record->GetNextId());
    // A link to another type leaves gridCulling null; PrepareIndices then does nothing and the
    // index array keeps its contents.
    gridCulling =
        target && target->IsKindOf(GridCulling::ClassType()) ? static_cast<GridCulling*>(target) : nullptr;
    hasPrepared = false;
    if (target && !gridCulling)
        Log::Error("SlicedMesh::Link %s: the grid culling link names a %s", GetName().GetText(),
                   target->GetType()->GetName());
    if (!cells)
        return;
    // A cell whose indices name no vertex would make the renderer read past
    // the vertices.
    const int vertexCount = GetVertexQuantity();
    // Removal waits until the walk is over, since taking entries out during it could disturb
    // GetNext.
    std::vector<CellKey> refused;
    CellKey key{0, 0};
    for (SlicedCell* cell = cells->GetFirst(&key); cell; cell = cells->GetNext(&key))
    {
        for (int i = 0; i < cell->indices.GetQuantity(); ++i)
        {
            const std::int32_t index = cell->indices[i];
            // With 400 vertices the valid indices are 0 to 399. One bad index refuses the whole
            // cell, and the break keeps its key from being listed twice.
            if (index < 0 || index >= vertexCount)
            {
                refused.push_back(key);
                break;
            }
        }
    }
    for (const CellKey& cell : refused)
    {
        Log::Error("SlicedMesh::Link %s: cell %d,%d names an index not below the vertex quantity %d",
                   GetName().GetText(), cell.x, cell.z, vertexCount);
        cells->Remove(cell);
    }
}

bool SlicedMesh::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!TriMesh::Register(stream, owner, streamName))
        return false;
    // Save writes a link to gridCulling, so it has to be in the same stream.
    if (gridCulling)
        gridCulling->Register(stream, this, streamName);
    return true;
}

void SlicedMesh::Save(Stream& stream)
{
    TriMesh::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(gridSize));
    stream.WriteValue4(static_cast<std::int32_t>(totalIndexCount));
    // Empty cells are left out of the stream. This count and the loop that writes the records must
    // skip the same cells, or Load would lose its place.
    int count = 0;
    if (cells)
    {
        for (const SlicedCell* cell = cells->GetFirst(); cell; cell = cells->GetNext())
            count += cell->indices.GetQuantity() > 0 ? 1 : 0;
    }
    stream.WriteValue4(static_cast<std::int32_t>(count));
    if (cells)
    {
        CellKey key{0, 0};
        for (const SlicedCell* cell = cells->GetFirst(&key); cell; cell = cells->GetNext(&key))
        {
            const int k = cell->indices.GetQuantity();
            if (k == 0)
                continue;
            const OrientedBox& b = cell->bound->GetBox();
            const float values[6] = {b.center.x,  b.center.y,  b.center.z,
                                     b.extent[0], b.extent[1], b.extent[2]};
            stream.WriteValue4(key.x);
            stream.WriteValue4(key.z);
            stream.WriteValues4(6, values);
            stream.WriteValue4(static_cast<std::int32_t>(k));
            stream.WriteValues4(k, cell->indices.GetArray());
        }
    }
    stream.WriteLink(gridCulling.Get());
}

int SlicedMesh::GetMemorySize() const
{
    int cellBytes = 0;
    if (cells)
    {
        for (const SlicedCell* cell = cells->GetFirst(); cell; cell = cells->GetNext())
            cellBytes += static_cast<int>(sizeof(SlicedCell) + sizeof(BoxBV)) +
                         cell->indices.GetMaxQuantity() * static_cast<int>(sizeof(std::int32_t));
    }
    return TriMesh::GetMemorySize() + static_cast<int>(sizeof(SlicedMesh) - sizeof(TriMesh)) + cellBytes;
}

int SlicedMesh::GetStreamSize(const StreamFormatVersion& version) const
{
    // Grid size, total and cell count take 12 bytes and the link 4. Two cells with 30 and 0
    // indices add 36 + 120 for the first and nothing for the second, 172 in sum.
    int size = TriMesh::GetStreamSize(version) + 12 + 4;
    if (cells)
    {
        for (const SlicedCell* cell = cells->GetFirst(); cell; cell = cells->GetNext())
        {
            const int k = cell->indices.GetQuantity();
            if (k > 0)
                size += CellRecordBytes + 4 * k;
        }
    }
    return size;
}

} // namespace Fm3
