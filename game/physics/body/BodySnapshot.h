#pragma once

#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

class RigidBody;

// A body's pose and momenta before the tentative integration of a step
// (RigidBody::TakeSnapshot, RigidBody::RestoreSnapshot).
struct BodySnapshot
{
    RigidBody* body = nullptr;
    Matrix3f orientation;
    Vector3f position;
    Vector3f momentum;
    Vector3f angularMomentum;
    Matrix3f worldInverseInertia;
    Matrix3f inverseOrientation;
};

} // namespace Fm3
