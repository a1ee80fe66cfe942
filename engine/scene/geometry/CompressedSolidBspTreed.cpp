#include "engine/scene/geometry/CompressedSolidBspTreed.h"

#include "engine/foundation/stream/Stream.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(CompressedSolidBspTreed, "Fm3.CompressedSolidBspTreed", Object)
FM3_IMPLEMENT_FACTORY(CompressedSolidBspTreed)

namespace
{
constexpr int NodeStreamBytes = 4 * 8 + 2 * 4;
}

CompressedSolidBspTreed::CompressedSolidBspTreed() : nodes(1, 1)
{
}

CompressedSolidBspTreed::~CompressedSolidBspTreed() = default;

void CompressedSolidBspTreed::Load(Stream& stream, StreamLink* record)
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
        if (!stream.ReadValues8(3, node.normal) || !stream.ReadValue8(node.constant) ||
            !stream.ReadValues4(2, node.child))
            return;
    }
}

void CompressedSolidBspTreed::Save(Stream& stream)
{
    Object::Save(stream);
    const int count = nodes.GetQuantity();
    stream.WriteValue4(static_cast<std::int32_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const Node& node = nodes[i];
        stream.WriteValues8(3, node.normal);
        stream.WriteValue8(node.constant);
        stream.WriteValues4(2, node.child);
    }
}

int CompressedSolidBspTreed::GetMemorySize() const
{
    return 24 + 40 * nodes.GetQuantity();
}

int CompressedSolidBspTreed::GetStreamSize(const StreamFormatVersion& version) const
{
    return Object::GetStreamSize(version) + 4 + NodeStreamBytes * nodes.GetQuantity();
}

} // namespace Fm3
