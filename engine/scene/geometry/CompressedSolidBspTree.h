#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Object.h"
#include "engine/foundation/stream/Stream.h"

#include <cstdint>

namespace Fm3
{

// The BSP tree of a solid in compact form: a flat array of nodes, each a
// splitting plane (normal and constant) and the indices of its two children.
// A data object only: it is saved and loaded with its scene and answers no
// query of its own. Real is float or double; the named classes
// (CompressedSolidBspTreef, CompressedSolidBspTreed) carry the run-time type.
template <typename Real>
class CompressedSolidBspTree : public Object
{
public:
    struct Node
    {
        Real normal[3];
        Real constant;
        std::int32_t child[2];
    };
    static_assert(sizeof(Node) == 4 * sizeof(Real) + 2 * 4, "a node record has no padding");

    Array<Node>& GetNodes() { return nodes; }
    const Array<Node>& GetNodes() const { return nodes; }

    // Stream form after the Object part: int32 node count, then per node the
    // normal, the constant (Reals) and the two children (int32). A count
    // that does not fit the bytes left fails the load.
    void Load(Stream& stream, StreamLink* record) override
    {
        Object::Load(stream, record);
        if (stream.HasError())
            return;
        int count = 0;
        if (!stream.ReadCount(count, NodeStreamBytes))
            return;
        nodes.SetQuantity(count);
        for (int i = 0; i < count; ++i)
        {
            Node& node = nodes[i];
            if (!ReadReals(stream, 3, node.normal) || !ReadReal(stream, node.constant) ||
                !stream.ReadValues4(2, node.child))
                return;
        }
    }

    void Save(Stream& stream) override
    {
        Object::Save(stream);
        const int count = nodes.GetQuantity();
        stream.WriteValue4(static_cast<std::int32_t>(count));
        for (int i = 0; i < count; ++i)
        {
            const Node& node = nodes[i];
            WriteReals(stream, 3, node.normal);
            WriteReal(stream, node.constant);
            stream.WriteValues4(2, node.child);
        }
    }

    int GetMemorySize() const override { return 24 + static_cast<int>(sizeof(Node)) * nodes.GetQuantity(); }

    int GetStreamSize(const StreamFormatVersion& version) const override
    {
        return Object::GetStreamSize(version) + 4 + NodeStreamBytes * nodes.GetQuantity();
    }

protected:
    // An empty tree (capacity 1, growth step 1).
    CompressedSolidBspTree() : nodes(1, 1) {}

private:
    static constexpr int NodeStreamBytes = 4 * static_cast<int>(sizeof(Real)) + 2 * 4;

    static bool ReadReals(Stream& stream, int count, Real* values)
    {
        if constexpr (sizeof(Real) == 8)
            return stream.ReadValues8(count, values);
        else
            return stream.ReadValues4(count, values);
    }

    static bool ReadReal(Stream& stream, Real& value)
    {
        if constexpr (sizeof(Real) == 8)
            return stream.ReadValue8(value);
        else
            return stream.ReadValue4(value);
    }

    static void WriteReal(Stream& stream, Real value)
    {
        if constexpr (sizeof(Real) == 8)
            stream.WriteValue8(value);
        else
            stream.WriteValue4(value);
    }

    static void WriteReals(Stream& stream, int count, const Real* values)
    {
        if constexpr (sizeof(Real) == 8)
            stream.WriteValues8(count, values);
        else
            stream.WriteValues4(count, values);
    }

    Array<Node> nodes;
};

} // namespace Fm3
