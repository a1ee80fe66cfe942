/*
 * Routes picking and drawing to the one child named by the active index. A negative index or an
 * empty slot makes both do nothing, except that a node effect is handed to the renderer before the
 * index is looked at. The index is streamed as a plain int32 after the Node part.
 */
#include "engine/effects/lod/SwitchNode.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/scene/bounds/BoundingVolume.h"
#include "engine/scene/render/Renderer.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SwitchNode, "Fm3.SwitchNode", Node)
FM3_IMPLEMENT_FACTORY_WITH(SwitchNode, new SwitchNode(1, 1))

SwitchNode::SwitchNode(int capacity, int growBy) : Node(capacity, growBy), activeChild(NoActiveChild)
{
}

SwitchNode::~SwitchNode() = default;

void SwitchNode::DoPick(const Ray& ray, Array<PickRecord*>& results)
{
    if (activeChild < 0 || !worldBound->TestIntersection(ray))
        return;
    if (Pointer<Spatial> child = GetChild(activeChild))
        child->DoPick(ray, results);
}

void SwitchNode::Draw(Renderer* renderer, bool flag)
{
    if (GetActiveEffect())
    {
        renderer->DrawNode(this);
        // Going on from here would draw the child a second time after the renderer's own pass.
        return;
    }
    if (activeChild < 0)
        return;
    if (Pointer<Spatial> child = GetChild(activeChild))
        child->CullAndDraw(renderer, flag);
}

void SwitchNode::Load(Stream& stream, StreamLink* record)
{
    Node::Load(stream, record);
    // Starts at no active child in case the read leaves the value untouched.
    std::int32_t index = NoActiveChild;
    stream.ReadValue4(index);
    activeChild = index;
}

void SwitchNode::Save(Stream& stream)
{
    Node::Save(stream);
    stream.WriteValue4(activeChild);
}

int SwitchNode::GetMemorySize() const
{
    return Node::GetMemorySize() + static_cast<int>(sizeof(SwitchNode) - sizeof(Node));
}

int SwitchNode::GetStreamSize(const StreamFormatVersion& version) const
{
    return Node::GetStreamSize(version) + 4;
}

} // namespace Fm3
