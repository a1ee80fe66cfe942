#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/geometry/Geometry.h"

#include <cstdint>

namespace Fm3
{

class ColorRGBAArray;
class Vector2fArray;

// One decal of a decal mesh: its own vertices (in the mesh's model space),
// indices, texture coordinates and optional normals and colours, with the
// order in which decals out of view are removed and a flag that keeps it.
class Decal : public Geometry
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    Decal();
    ~Decal() override;

    // A decal's normals are used as they are.
    void UpdateModelNormals() override;

    Vector2fArray* GetUVs() const { return uvs; }
    void SetUVs(Vector2fArray* array);
    ColorRGBAArray* GetColours() const { return colours; }
    void SetColours(ColorRGBAArray* array);
    std::uint32_t GetOrder() const { return order; }
    void SetOrder(std::uint32_t value) { order = value; }
    bool GetKeep() const { return keep; }
    void SetKeep(bool value) { keep = value; }
    // Set when the last update found the decal out of view.
    bool IsCulled() const { return culled; }
    void SetCulled(bool value) { culled = value; }

    // The Geometry rule, then the texture coordinates and colours.
    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;

    // Stream form after the Geometry part: int32 order, one byte keep, links
    // of the texture coordinates and the colours (13 bytes).
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    Pointer<Vector2fArray> uvs;
    Pointer<ColorRGBAArray> colours;
    std::uint32_t order;
    bool keep;
    bool culled;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Decal)
