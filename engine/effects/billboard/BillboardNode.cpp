/*
 * A scene node that turns about its own Y axis to face a camera each time its world transform is
 * computed. The turn is applied to the world rotation after the usual transform and before the
 * children are updated, so they inherit it. Name searches cover the node's subtree first, then the
 * camera.
 */
#include "engine/effects/billboard/BillboardNode.h"

#include "engine/foundation/math/Matrix3f.h"

#include <cmath>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(BillboardNode, "Fm3.BillboardNode", Node)
FM3_IMPLEMENT_FACTORY(BillboardNode)

BillboardNode::BillboardNode(Camera* camera_, int capacity, int growBy)
    : Node(capacity, growBy), camera(camera_)
{
}

BillboardNode::~BillboardNode() = default;

Object* BillboardNode::FindObjectNamed(const String& objectName)
{
    if (Object* found = Node::FindObjectNamed(objectName))
        return found;
    return camera ? camera->FindObjectNamed(objectName) : nullptr;
}

void BillboardNode::CollectObjectsNamed(const String& objectName, Array<Object*>& found)
{
    Node::CollectObjectsNamed(objectName, found);
    if (camera)
        camera->CollectObjectsNamed(objectName, found);
}

int BillboardNode::GetMemorySize() const
{
    return Node::GetMemorySize() + static_cast<int>(sizeof(Pointer<Camera>));
}

void BillboardNode::ComputeWorldTransform(double time)
{
    Spatial::ComputeWorldTransform(time);
    if (camera)
    {
        // The camera's position in this node's local space; its height is ignored. A camera on
        // local +Z gives angle 0, one on +X a quarter turn.
        const Vector3f c = world.ApplyInverse(camera->world.GetTranslate());
        const float angle = std::atan2(c.x, c.z);
        world.SetRotate(world.GetRotate() * Matrix3f(Vector3f(0.0f, 1.0f, 0.0f), angle));
    }
    for (int i = 0; i < GetQuantity(); ++i)
    {
        Pointer<Spatial> child = GetChild(i);
        if (child)
            child->UpdateTransformsAndBounds(time, false);
    }
}

} // namespace Fm3
