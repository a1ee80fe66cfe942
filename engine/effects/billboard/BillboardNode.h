#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/graph/Node.h"

namespace Fm3
{

// A node that turns about its model y axis so that its model +z axis faces a
// camera before its children are updated: flat pictures under it face the
// viewer from every side. The camera is not streamed; without one the node
// behaves as a plain node.
class BillboardNode : public Node
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    explicit BillboardNode(Camera* camera = nullptr, int capacity = 1, int growBy = 1);
    ~BillboardNode() override;

    void SetCamera(Camera* newCamera) { camera = newCamera; }
    Camera* GetCamera() const { return camera; }

    Object* FindObjectNamed(const String& objectName) override;
    void CollectObjectsNamed(const String& objectName, Array<Object*>& found) override;
    int GetMemorySize() const override;

    // The own world transformation, then the turn towards the camera's
    // position projected onto the model x/z plane, then the children.
    void ComputeWorldTransform(double time) override;

private:
    Pointer<Camera> camera;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::BillboardNode)
