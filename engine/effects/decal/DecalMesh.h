#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/geometry/TriMesh.h"

#include <cstdint>

namespace Fm3
{

class ColorRGBAArray;
class Decal;
class Vector2fArray;

// Draws many decals as one triangle mesh: its arrays, sized once by the
// stream, are refilled from the decals in view before each draw (see
// DecalMeshController), and decals out of view are dropped, the smallest
// order first, while it holds more than it may keep.
class DecalMesh : public TriMesh
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    DecalMesh();
    ~DecalMesh() override;

    // Appends the decal's vertices, coordinates, normals, colours and its
    // indices (raised by the vertices already held) when they fit: the
    // vertices and indices must stay below their arrays' capacities, every
    // other array written needs room for them, and the decal's own arrays
    // must hold as many entries as it has vertices. Answers whether it did.
    bool AppendDecal(Decal* decal);
    // Over the limit, removes the decal out of view and not kept with the
    // smallest order; at most one per call.
    void RemoveOldest();

    // Appends a decal to the end of the list.
    void AppendToList(Decal* decal);
    int GetDecalCount() const { return static_cast<int>(decalCount); }
    // Decal i of the list from the head, or null.
    Decal* GetDecal(int i) const;

    std::uint32_t GetMaxDecals() const { return maxDecals; }
    void SetMaxDecals(std::uint32_t value) { maxDecals = value; }
    Vector2fArray* GetUVs() const { return uvs; }
    void SetUVs(Vector2fArray* array);
    ColorRGBAArray* GetColours() const { return colours; }
    void SetColours(ColorRGBAArray* array);
    std::int32_t GetReservedInt() const { return reservedInt; }
    std::uint8_t GetReservedByte() const { return reservedByte; }

    // The TriMesh rule, then the coordinates, colours and decals.
    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the TriMesh part: int32 maxDecals, int32 decal
    // count, a reserved int32 and byte, links of the coordinates and the
    // colours, then one link per decal from the head (21 + 4 per decal).
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    friend class DecalMeshController;

    struct ListNode
    {
        Pointer<Decal> decal;
        ListNode* next = nullptr;
    };

    void FreeList();

    std::uint32_t maxDecals;
    std::uint32_t decalCount;
    std::int32_t reservedInt;
    std::uint8_t reservedByte;
    Pointer<Vector2fArray> uvs;
    Pointer<ColorRGBAArray> colours;
    ListNode* head;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::DecalMesh)
