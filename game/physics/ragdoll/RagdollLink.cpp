/*
 * Starts a link with no joints or parts; LinkParts fills it in afterwards.
 */
#include "game/physics/ragdoll/RagdollLink.h"

namespace Fm3
{

RagdollLink::RagdollLink()
    : crashJoint(nullptr), skiingJoint(nullptr), parent(nullptr), part(nullptr),
      relativeRotation(Matrix3f::IDENTITY), follow(true)
{
}

RagdollLink::~RagdollLink() = default;

} // namespace Fm3
