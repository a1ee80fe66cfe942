#pragma once

#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

class RigidBody;

// A body's pose before the tentative integration of a step
// (RigidBody::TakeSnapshot, RigidBody::RestoreSnapshot); the momenta are
// not put back, and so not kept.
struct BodySnapshot
{
    RigidBody* body = nullptr;
    Matrix3f orientation;
    Vector3f position;
    Matrix3f worldInverseInertia;
    Matrix3f inverseOrientation;
};

} // namespace Fm3
