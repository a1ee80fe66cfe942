#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Object.h"

#include <cstdint>

namespace Fm3
{

// The BSP tree of a solid in compact form: a flat array of nodes, each a
// splitting plane (normal and constant) and the indices of its two children.
// A data object only: it is saved and loaded with its scene and answers no
// query of its own.
class CompressedSolidBspTreed : public Object
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    struct Node
    {
        double normal[3];
        double constant;
        std::int32_t child[2];
    };
    static_assert(sizeof(Node) == 40, "a node record is 40 bytes");

    // An empty tree (capacity 1, growth step 1).
    CompressedSolidBspTreed();
    ~CompressedSolidBspTreed() override;

    Array<Node>& GetNodes() { return nodes; }
    const Array<Node>& GetNodes() const { return nodes; }

    // Stream form after the Object part: int32 node count, then per node the
    // normal, the constant (doubles) and the two children (int32). A count
    // that does not fit the bytes left fails the load.
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    Array<Node> nodes;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::CompressedSolidBspTreed)
