#include "engine/scene/geometry/CompressedSolidBspTreef.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(CompressedSolidBspTreef, "Fm3.CompressedSolidBspTreef", Object)
FM3_IMPLEMENT_FACTORY(CompressedSolidBspTreef)

namespace
{
constexpr int NodeStreamBytes = 4 * 4 + 2 * 4;
}

CompressedSolidBspTreef::CompressedSolidBspTreef() : nodes(1, 1)
{
}

CompressedSolidBspTreef::~CompressedSolidBspTreef() = default;

void CompressedSolidBspTreef::Load(Stream& stream, StreamLink* record)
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
        if (!stream.ReadValues4(3, node.normal) || !stream.ReadValue4(node.constant) ||
            !stream.ReadValues4(2, node.child))
            return;
    }
}

void CompressedSolidBspTreef::Save(Stream& stream)
{
    Object::Save(stream);
    const int count = nodes.GetQuantity();
    stream.WriteValue4(static_cast<std::int32_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const Node& node = nodes[i];
        stream.WriteValues4(3, node.normal);
        stream.WriteValue4(node.constant);
        stream.WriteValues4(2, node.child);
    }
}

int CompressedSolidBspTreef::GetMemorySize() const
{
    return 24 + 24 * nodes.GetQuantity();
}

int CompressedSolidBspTreef::GetStreamSize(const StreamFormatVersion& version) const
{
    return Object::GetStreamSize(version) + 4 + NodeStreamBytes * nodes.GetQuantity();
}

} // namespace Fm3
