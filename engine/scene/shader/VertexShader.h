#pragma once

#include "engine/scene/shader/Shader.h"

namespace Fm3
{

class Vector2fArray;
class Vector3fArray;
class Vector4fArray;

// A per-vertex device program with sixteen generic vertex-attribute slots.
// Each slot holds an array of two-, three- or four-component vectors (at most
// one of the three); the renderer binds slot i as vertex attribute i.
class VertexShader : public Shader
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    static constexpr int AttributeSlotCount = 16;

    VertexShader();
    ~VertexShader() override;

    // The array in slot i of a table; an index below 0 reads slot 0, one
    // beyond the last slot the last slot; null for an empty slot or table.
    Pointer<Vector2fArray> GetAttributeVector2Array(int i) const;
    Pointer<Vector3fArray> GetAttributeVector3Array(int i) const;
    Pointer<Vector4fArray> GetAttributeVector4Array(int i) const;
    // The slots of each table: 16, or what a loaded stream stored.
    int GetAttributeVector2Count() const { return attributes2.GetQuantity(); }
    int GetAttributeVector3Count() const { return attributes3.GetQuantity(); }
    int GetAttributeVector4Count() const { return attributes4.GetQuantity(); }

    // Puts the array into slot i (0 to 15) and empties the slot in the two
    // other tables; nothing for another index.
    void SetAttributeArray(int i, Vector2fArray* array);
    void SetAttributeArray(int i, Vector3fArray* array);
    void SetAttributeArray(int i, Vector4fArray* array);

    // Stream form after the Shader part: for the two-, three- and
    // four-component tables in turn, int32 slot count and one link per slot.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    // A vertex program of a class that brings its own class data.
    explicit VertexShader(int kind);

private:
    void ClearSlot(int i);

    Array<Pointer<Vector2fArray>> attributes2;
    Array<Pointer<Vector3fArray>> attributes3;
    Array<Pointer<Vector4fArray>> attributes4;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::VertexShader)
