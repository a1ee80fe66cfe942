#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Object.h"

#include <cstdint>

namespace Fm3
{

// The per-vertex elements of a vertex buffer, each given by four bytes: its
// type (the layout of one value), its usage (what it means: position, normal,
// colour, ...), its usage index (which one of several of that usage) and its
// access mode (where the vertex interface keeps it: 0 hardware copy read and
// written, 1 read from memory and written to the hardware copy, 2 memory
// only). A sorted key per element makes equality and overlap tests cheap.
class VertexDeclaration : public Object
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    enum Usage
    {
        Position = 0,
        BlendWeight,
        BlendIndices,
        Normal,
        Color,
        SecondColor,
        TextureCoordinate,
        Binormal,
        Tangent
    };

    // Usage and usage index are each below this (the memory buffer's lookup
    // tables have this many rows and columns).
    static constexpr int UsageLimit = 16;
    static constexpr int TypeCount = 12;

    VertexDeclaration();
    ~VertexDeclaration() override;

    // Bytes of one value of the type; 0 for a type outside the table.
    static int GetTypeSize(int type);

    int GetElementCount() const { return elements.GetQuantity(); }
    void GetElement(int i, int& usage, int& type, int& usageIndex, int& accessMode) const;
    std::uint8_t GetElementType(int i) const { return elements[i].type; }
    std::uint8_t GetElementUsage(int i) const { return elements[i].usage; }
    std::uint8_t GetElementUsageIndex(int i) const { return elements[i].usageIndex; }
    std::uint8_t GetElementAccessMode(int i) const { return elements[i].accessMode; }

    // The first element with both values equal, or -1.
    int FindElement(int usage, int usageIndex) const;
    // Of the element FindElement finds (callers test for it first).
    int GetTypeOf(int usage, int usageIndex) const;
    int GetAccessModeOf(int usage, int usageIndex) const;

    // Adds one element at the end (as the back ends build the declarations of
    // their hardware buffers); false for a usage, usage index or type that no
    // buffer can hold.
    bool AppendElement(int type, int usage, int usageIndex, int accessMode);
    // Appends each of the other declaration's elements in order.
    void AppendElements(const VertexDeclaration& other);
    // The same keys in the same order.
    bool Equals(const VertexDeclaration& other) const;
    // No key in common.
    bool IsDisjoint(const VertexDeclaration& other) const;

    int GetKeyCount() const { return keys.GetQuantity(); }
    std::uint32_t GetKey(int i) const { return keys[i]; }

    // Stream form after the Object part: int32 element count, then per
    // element the four bytes type, usage, usage index, access mode.
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    struct Element
    {
        std::uint8_t type;
        std::uint8_t usage;
        std::uint8_t usageIndex;
        std::uint8_t accessMode;
    };
    static_assert(sizeof(Element) == 4, "an element is four bytes");

    void RebuildKeys();

    Array<Element> elements;
    Array<std::uint32_t> keys;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::VertexDeclaration)
