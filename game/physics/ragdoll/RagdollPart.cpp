/*
 * Sets up a part without body, parent or link, packs its crash limits into one array and converts
 * points from bone to body space.
 */
#include "game/physics/ragdoll/RagdollPart.h"

namespace Fm3
{

RagdollPart::RagdollPart()
    : body(nullptr), boneRotation(Matrix3f::IDENTITY), bodyFrame(Matrix3f::IDENTITY),
      bodyRotation(Matrix3f::IDENTITY), linkApplyToParent(true), linkFollow(true), linkLocked(false),
      linkValue(0.0f), parent(nullptr), link(nullptr), attached(true), hasCrashLimits(false), crashLimits{}
{
}

RagdollPart::~RagdollPart() = default;

// Must come before LinkParts, which makes crash joints for marked parts; SetCrashMode takes the
// mark to mean that the joint exists.
void RagdollPart::SetCrashLimits(float axisX, float axisY, float axisZ, float secondSpring, float firstSpring,
                                 float twistFrom, float twistTo, float swing, float coupling)
{
    crashLimits[TwistAxisX] = axisX;
    crashLimits[TwistAxisY] = axisY;
    crashLimits[TwistAxisZ] = axisZ;
    crashLimits[SecondSpring] = secondSpring;
    crashLimits[FirstSpring] = firstSpring;
    crashLimits[TwistFrom] = twistFrom;
    crashLimits[TwistTo] = twistTo;
    crashLimits[Swing] = swing;
    crashLimits[Coupling] = coupling;
    hasCrashLimits = true;
}

Vector3f RagdollPart::BoneToBody(const Vector3f& point) const
{
    // Without rotation and with bodyOffset (-1.5, 0, 0), the point (2, 0, 0) becomes (0.5, 0, 0).
    return bodyRotation * point + bodyOffset;
}

} // namespace Fm3
