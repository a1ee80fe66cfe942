/*
 * Packs many decals into one set of vertex and index arrays and keeps the decals themselves in a
 * singly linked list. AppendDecal copies a decal behind what the arrays already hold and leaves
 * the list alone, so the array counts have to be reset before each refill. RemoveOldest reads the
 * culled flags and belongs after the pass that sets them. Load builds the list from empty nodes,
 * and Link fills them in list order from the ids Load put on the record.
 */
#include "engine/effects/decal/DecalMesh.h"

#include "engine/effects/decal/Decal.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/buffers/Vector3fArray.h"

#include <cstring>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(DecalMesh, "Fm3.DecalMesh", TriMesh)
FM3_IMPLEMENT_FACTORY(DecalMesh)

namespace
{

// Whether the decal's array holds dv entries and the mesh's has room for
// v + dv.
template <typename A>
bool Fits(const A* own, const A* mesh, int v, int dv)
{
    return own && mesh && own->GetQuantity() >= dv && mesh->GetMaxQuantity() >= v + dv;
}

template <typename A>
void CopyInto(A* mesh, const A* own, int v, int dv)
{
    // Copies raw bytes and checks no room, so the capacity tests in AppendDecal have to pass
    // first.
    std::memcpy(mesh->GetData() + v, own->GetData(), sizeof(*own->GetData()) * static_cast<std::size_t>(dv));
}

} // namespace

DecalMesh::DecalMesh() : maxDecals(0), decalCount(0), reservedInt(0), reservedByte(0), head(nullptr)
{
}

DecalMesh::~DecalMesh()
{
    // The nodes hang on raw pointers, so they have to be freed by hand.
    FreeList();
}

void DecalMesh::FreeList()
{
    while (head)
    {
        ListNode* next = head->next;
        delete head;
        head = next;
    }
    decalCount = 0;
}

bool DecalMesh::AppendDecal(Decal* decal)
{
    if (!decal || !vertices || !indices)
        return false;
    // The present counts are the write positions; v is also what gets added to the decal's
    // indices.
    const int v = vertices->GetQuantity();
    const int i = indices->GetQuantity();
    Vector3fArray* ownVertices = decal->GetVertices();
    IntArray* ownIndices = decal->GetIndices();
    // A missing array counts as empty. With 96 vertices held and a capacity of 100, a decal of 3
    // passes the test below, and one of 4 is refused because it would reach the capacity.
    const int dv = ownVertices ? ownVertices->GetQuantity() : 0;
    const int di = ownIndices ? ownIndices->GetQuantity() : 0;
    // Filling either array exactly is refused too.
    if (v + dv >= vertices->GetMaxQuantity() || i + di >= indices->GetMaxQuantity())
        return false;
    // Every other array written must have room and every own array read
    // must hold the decal's vertices, or the decal is skipped.
    Vector3fArray* ownNormals = decal->GetNormals();
    ColorRGBAArray* ownColours = decal->GetColours();
    if (dv > 0)
    {
        if (!Fits(decal->GetUVs(), uvs.Get(), v, dv))
            return false;
        if (normals && ownNormals && !Fits<Vector3fArray>(ownNormals, normals, v, dv))
            return false;
        // Needed for a decal without normals too, as the mesh's normal count is raised to v + dv
        // either way. The colours follow the same rule.
        if (normals && normals->GetMaxQuantity() < v + dv)
            return false;
        if (colours && ownColours && !Fits<ColorRGBAArray>(ownColours, colours, v, dv))
            return false;
        if (colours && colours->GetMaxQuantity() < v + dv)
            return false;
    }

    // Nothing has been written up to here, so a refused decal leaves the mesh's arrays and counts
    // unchanged.
    if (dv > 0)
    {
        CopyInto<Vector3fArray>(vertices, ownVertices, v, dv);
        CopyInto<Vector2fArray>(uvs, decal->GetUVs(), v, dv);
        vertices->SetQuantity(v + dv);
        uvs->SetQuantity(v + dv);
        if (normals)
        {
            if (ownNormals)
                CopyInto<Vector3fArray>(normals, ownNormals, v, dv);
            // Raised even when the decal brings no normals, so that entry n still belongs to
            // vertex n for the decals appended later.
            normals->SetQuantity(v + dv);
        }
        if (colours)
        {
            if (ownColours)
                CopyInto<ColorRGBAArray>(colours, ownColours, v, dv);
            colours->SetQuantity(v + dv);
        }
    }
    int* target = indices->GetData() + i;
    const int* source = ownIndices ? ownIndices->GetData() : nullptr;
    // A decal's indices count from its own first vertex. With v = 8, its triangle 0, 1, 2 becomes
    // 8, 9, 10.
    for (int k = 0; k < di; ++k)
        target[k] = source[k] + v;
    indices->SetQuantity(i + di);
    return true;
}

void DecalMesh::RemoveOldest()
{
    if (decalCount <= maxDecals)
        return;
    // One pass finds the smallest order. The node before the chosen one is remembered because a
    // singly linked list can't be unlinked without it; none means the chosen node is the head.
    ListNode* chosen = nullptr;
    ListNode* chosenPrevious = nullptr;
    ListNode* previous = nullptr;
    for (ListNode* node = head; node; previous = node, node = node->next)
    {
        Decal* decal = node->decal;
        if (!decal || !decal->IsCulled() || decal->GetKeep())
            continue;
        // Strictly smaller, so among equal orders the decal nearest the head, which was appended
        // first, goes.
        if (!chosen || decal->GetOrder() < chosen->decal->GetOrder())
        {
            chosen = node;
            chosenPrevious = previous;
        }
    }
    // The largest order is never chosen: it marks decals that stay.
    if (!chosen || chosen->decal->GetOrder() == 0xFFFFFFFFu)
        return;
    if (chosenPrevious)
        chosenPrevious->next = chosen->next;
    else
        head = chosen->next;
    delete chosen;
    --decalCount;
}

void DecalMesh::AppendToList(Decal* decal)
{
    auto* node = new ListNode;
    node->decal = decal;
    // Walks the links rather than the nodes: end starts at head itself, so an empty list needs no
    // case of its own. The walk passes the whole list on each call.
    ListNode** end = &head;
    while (*end)
        end = &(*end)->next;
    *end = node;
    ++decalCount;
}

Decal* DecalMesh::GetDecal(int i) const
{
    ListNode* node = head;
    // An i past the end runs node to null; a negative i skips the loop and is caught in the
    // return.
    for (int k = 0; node && k < i; ++k)
        node = node->next;
    return i >= 0 && node ? node->decal.Get() : nullptr;
}

void DecalMesh::SetUVs(Vector2fArray* array)
{
    uvs = array;
}

void DecalMesh::SetColours(ColorRGBAArray* array)
{
    colours = array;
}

Object* DecalMesh::FindObjectNamed(const String& objectName)
{
    if (Object* found = TriMesh::FindObjectNamed(objectName))
        return found;
    if (uvs)
    {
        if (Object* found = uvs->FindObjectNamed(objectName))
            return found;
    }
    if (colours)
    {
        if (Object* found = colours->FindObjectNamed(objectName))
            return found;
    }
    for (ListNode* node = head; node; node = node->next)
    {
        if (node->decal)
        {
            if (Object* found = node->decal->FindObjectNamed(objectName))
                return found;
        }
    }
    return nullptr;
}

void DecalMesh::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    TriMesh::CollectObjectsNamed(objectName, found);
    if (uvs)
        uvs->CollectObjectsNamed(objectName, found);
    if (colours)
        colours->CollectObjectsNamed(objectName, found);
    for (ListNode* node = head; node; node = node->next)
    {
        if (node->decal)
            node->decal->CollectObjectsNamed(objectName, found);
    }
}

void DecalMesh::Load(Stream& stream, StreamLink* record)
{
    TriMesh::Load(stream, record);
    if (stream.HasError())
        return;
    // The fixed part is read completely before the old list is freed, so a failure here leaves the
    // mesh's own members as they were.
    std::uint32_t loadedMax = 0;
    int count = 0;
    std::int32_t reserved = 0;
    std::uint8_t reservedFlag = 0;
    std::uint32_t ids[2] = {};
    if (!stream.ReadValue4(loadedMax) || !stream.ReadCount(count, 4) || !stream.ReadValue4(reserved) ||
        !stream.ReadByte(reservedFlag) || !stream.ReadValues4(2, ids))
        return;
    // Also sets decalCount to zero, which AppendToList then counts up again; a mesh loaded twice
    // does not keep its earlier decals.
    FreeList();
    maxDecals = loadedMax;
    reservedInt = reserved;
    reservedByte = reservedFlag;
    if (record)
    {
        record->AddId(ids[0]);
        record->AddId(ids[1]);
    }
    for (int k = 0; k < count; ++k)
    {
        std::uint32_t id = 0;
        if (!stream.ReadValue4(id))
            return;
        if (record)
            record->AddId(id);
        // The decal is known only by its id so far, so an empty node holds its place until Link.
        // One id and one node per round keep the two in step.
        AppendToList(nullptr);
    }
}

void DecalMesh::Link(Stream& stream, StreamLink* record)
{
    TriMesh::Link(stream, record);
    if (!record)
        return;
    Object* linked = stream.GetLinkedObject(record->GetNextId());
    uvs = linked && linked->IsKindOf(Vector2fArray::ClassType()) ? static_cast<Vector2fArray*>(linked) : nullptr;
    linked = stream.GetLinkedObject(record->GetNextId());
    colours =
        linked && linked->IsKindOf(ColorRGBAArray::ClassType()) ? static_cast<ColorRGBAArray*>(linked) : nullptr;
    // The remaining ids belong to the nodes from the head on, so the list must not change between
    // Load and Link.
    for (ListNode* node = head; node; node = node->next)
    {
        linked = stream.GetLinkedObject(record->GetNextId());
        // A node whose id leads to no decal stays in the list with null and still counts, which is
        // why loops over the list test the decal before using it.
        node->decal = linked && linked->IsKindOf(Decal::ClassType()) ? static_cast<Decal*>(linked) : nullptr;
    }
}

bool DecalMesh::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!TriMesh::Register(stream, owner, streamName))
        return false;
    if (uvs)
        uvs->Register(stream, this, streamName);
    if (colours)
        colours->Register(stream, this, streamName);
    for (ListNode* node = head; node; node = node->next)
    {
        if (node->decal)
            node->decal->Register(stream, this, streamName);
    }
    return true;
}

void DecalMesh::Save(Stream& stream)
{
    TriMesh::Save(stream);
    stream.WriteValue4(maxDecals);
    // Has to equal the number of decal links written at the end, because Load reads that many ids.
    // Code that changes the list must keep decalCount right.
    stream.WriteValue4(decalCount);
    stream.WriteValue4(reservedInt);
    stream.WriteByte(reservedByte);
    stream.WriteLink(uvs.Get());
    stream.WriteLink(colours.Get());
    for (ListNode* node = head; node; node = node->next)
        stream.WriteLink(node->decal.Get());
}

int DecalMesh::GetMemorySize() const
{
    // Counts the list nodes but not the decals they point at.
    return TriMesh::GetMemorySize() + static_cast<int>(sizeof(DecalMesh) - sizeof(TriMesh)) +
           static_cast<int>(sizeof(ListNode)) * static_cast<int>(decalCount);
}

int DecalMesh::GetStreamSize(const StreamFormatVersion& version) const
{
    // Three 4-byte integers, one byte and two 4-byte links give 12 + 1 + 8 = 21; with 3 decals the
    // part takes 21 + 12 = 33 bytes.
    return TriMesh::GetStreamSize(version) + 21 + 4 * static_cast<int>(decalCount);
}

} // namespace Fm3
