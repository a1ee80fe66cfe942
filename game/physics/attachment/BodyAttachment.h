#pragma once

#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/graph/Spatial.h"
#include "game/physics/attachment/AttachmentListener.h"

namespace Fm3
{

class RigidBody;

// Makes a scene node follow a rigid body after every step of the world it
// listens to, keeping the pose it had relative to the body when the
// attachment was made. While it follows, the node's world transformation and
// bound are set here and the scene graph leaves them alone.
class BodyAttachment : public AttachmentListener
{
public:
    // Records the node's current world pose relative to the body's.
    BodyAttachment(RigidBody* followedBody, Spatial* followingNode);
    ~BodyAttachment() override;

    BodyAttachment(const BodyAttachment&) = delete;
    BodyAttachment& operator=(const BodyAttachment&) = delete;

    void SetTime(double time) override;
    // Places the node at the body's pose times the relative pose, with a
    // world bound of radius 3 around it, both set directly.
    void Advance(double time) override;
    // The scene graph computes the node's transformation and bound again;
    // until it does, the node keeps its last placed ones.
    void Release() override;

    Spatial* GetNode() const { return node.Get(); }
    RigidBody* GetBody() const { return body; }
    const Matrix3f& GetRelativeRotation() const { return relativeRotation; }
    const Vector3f& GetRelativePosition() const { return relativePosition; }

private:
    Pointer<Spatial> node;
    Matrix3f relativeRotation;
    Vector3f relativePosition;
    RigidBody* body;
    // The bound the node gets while it follows.
    Pointer<SphereBV> bound;
};

} // namespace Fm3
