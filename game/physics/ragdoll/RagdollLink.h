#pragma once

#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

class BallJoint;
class RagdollPart;

// The link of a ragdoll part to its parent part: the skiing joint that
// carries it while the skier skis, the crash joint (when the part has crash
// limits) that replaces it in a crash, and the bone frames from which the
// skiing joint's targets are rebuilt. Both joints belong to the world.
class RagdollLink
{
public:
    RagdollLink();
    ~RagdollLink();

    RagdollLink(const RagdollLink&) = delete;
    RagdollLink& operator=(const RagdollLink&) = delete;

    BallJoint* crashJoint;
    BallJoint* skiingJoint;
    RagdollPart* parent;
    RagdollPart* part;
    // The skiing joint's limits and springs, kept for later use.
    Vector3f limits;
    Vector3f springs;
    // The child bone seen from the parent bone (R_p^T R_c and
    // R_p^T (t_c - t_p)) as last taken, and the anchors in both bodies.
    Matrix3f relativeRotation;
    Vector3f relativePosition;
    Vector3f anchorOnParent;
    Vector3f anchorOnPart;
    bool follow;
};

} // namespace Fm3
