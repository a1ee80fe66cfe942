/*
 * Ties a scene node to a rigid body through a fixed relative pose: the constructor measures it
 * once, and each Advance rebuilds the node's world pose from the body's.
 */
#include "game/physics/attachment/BodyAttachment.h"

#include "game/physics/body/RigidBody.h"

namespace Fm3
{

namespace
{

// The radius of the bound of a following node.
constexpr float BoundRadius = 3.0f;

} // namespace

BodyAttachment::BodyAttachment(RigidBody* followedBody, Spatial* followingNode)
    : node(followingNode), body(followedBody), bound(new SphereBV)
{
    // With a null body or node the relative pose stays unmeasured; Advance makes the same test and
    // so does not read it.
    if (!body || !node)
        return;
    const Matrix3f bodyRotationT = body->orientation.Transpose();
    relativeRotation = bodyRotationT * node->world.GetRotate();
    // The offset is turned into the body's axes, so that rotation * relativePosition in Advance
    // gives it back in world axes.
    relativePosition = bodyRotationT * (node->world.GetTranslate() - body->position);
}

BodyAttachment::~BodyAttachment() = default;

void BodyAttachment::SetTime(double /*time*/)
{
}

void BodyAttachment::Advance(double /*time*/)
{
    if (!body || !node)
        return;
    const Matrix3f& rotation = body->orientation;
    const Vector3f translation = body->position + rotation * relativePosition;
    node->world.SetRotate(rotation * relativeRotation);
    node->world.SetTranslate(translation);
    bound->SetCenter(translation);
    bound->SetRadius(BoundRadius);
    node->SetWorldBound(bound.Get());
    node->worldIsCurrent = true;
    node->worldBoundIsCurrent = true;
}

void BodyAttachment::Release()
{
    if (!node)
        return;
    node->worldIsCurrent = false;
    node->worldBoundIsCurrent = false;
}

} // namespace Fm3
