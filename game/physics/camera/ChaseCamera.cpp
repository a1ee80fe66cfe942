/*
 * Computes the new frame of a camera that follows a body, either from behind or from the head
 * node. Step picks the view afresh each time, and both views finish by setting the controller's
 * shake from the body's speed. The view from behind also reads the old frame to smooth its motion,
 * so new must be copied to old between steps, as CameraRig::Update does.
 */
#include "game/physics/camera/ChaseCamera.h"

#include "engine/foundation/math/Maths.h"
#include "engine/scene/graph/Node.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/camera/CameraPhysicsControllerP2.h"
#include "game/physics/world/PhysicsWorld.h"

#include <cmath>

namespace Fm3
{

namespace
{

Vector3f Velocity(const RigidBody& body)
{
    return body.inverseMass * body.momentum;
}

} // namespace

ChaseCamera::ChaseCamera(Camera* camera, RigidBody* mainBody, RigidBody* pelvisBody, Node* headNode, float aspect,
                         float nearValue, float farValue)
    : CameraRig(camera, mainBody, aspect, nearValue, farValue), mHeadView(false), mpPelvisBody(pelvisBody),
      mpHeadNode(headNode), mShakeEnabled(true), mSpeedMin(20.0f), mSpeedMax(120.0f), mShakeScale(1.0f),
      mShakeIntervalMax(0.05f), mShakeIntervalDrop(0.03f)
{
}

ChaseCamera::~ChaseCamera()
{
    mpHeadNode = nullptr;
}

ChaseCamera* ChaseCamera::Create(Camera* camera, PhysicsWorld& world, RigidBody* mainBody, RigidBody* pelvisBody,
                                 Node* headNode, float aspect, float nearValue, float farValue)
{
    auto* rig = new ChaseCamera(camera, mainBody, pelvisBody, headNode, aspect, nearValue, farValue);
    // The constructor does not register the rig, so one built without Create is not stepped by the
    // world.
    world.GetStepListeners().Insert(rig);
    return rig;
}

float ChaseCamera::SpeedFactor(float x) const
{
    if (!mpBody)
        return 0.0f;
    // Metres per second become km/h, the unit of the speed limits. With limits 20 and 120, 20 m/s
    // is 72 km/h, a share of 0.52 and a factor of about 0.73. The two limits must differ, as their
    // difference is the divisor.
    const float kmh = Velocity(*mpBody).Length() * 3.5999999f;
    float share = (kmh - mSpeedMin) / (mSpeedMax - mSpeedMin);
    share = share < 0.0f ? 0.0f : (share > 1.0f ? 1.0f : share);
    return std::sin(Math::PI / 2.0f * share) * x;
}

void ChaseCamera::SetShake(float amplitudeScale)
{
    if (mShakeEnabled)
    {
        mpController->mShakeAmplitude = amplitudeScale * SpeedFactor(mShakeScale);
        // Faster means more frequent shakes: the interval falls from 0.05 to 0.02 with the
        // starting values. The drop must stay below the maximum to keep the interval positive.
        mpController->mShakeInterval = mShakeIntervalMax - SpeedFactor(mShakeIntervalDrop);
    }
    else
    {
        mpController->mShakeAmplitude = 0.0f;
    }
}

void ChaseCamera::Step(double, float)
{
    if (!mpBody)
        return;
    if (mHeadView && mpHeadNode)
        StepHead();
    else
        StepBehind();
}

// Looks at a point 0.8 above the body. The wanted look direction is the body's third axis, drawn
// towards the velocity at speed, and the camera approaches it gradually.
void ChaseCamera::StepBehind()
{
    const RigidBody& body = *mpBody;
    mNewTarget = body.position + Vector3f(0.0f, 0.8f, 0.0f);
    mNewFov = 90.0f;
    mNewRoll = 0.0f;

    const Vector3f velocity = Velocity(body);
    const float speed = velocity.Length();
    Vector3f direction = body.orientation.GetColumn(2);
    // The weight is 0 at exactly 15, so the velocity comes in without a jump. It is not normalized
    // and soon dominates: at 16 it adds a vector 16 long to an axis of length 1.
    if (speed >= 15.0f)
        direction = direction + (speed - 15.0f) * velocity;
    direction.Normalize();
    // Tilting the look down lifts the camera: a level direction ends about 1.95 behind the target
    // and 0.78 above it.
    direction.y -= 0.4f;
    direction.Normalize();
    const Vector3f offset = 2.1f * direction;

    Vector3f look = mOldTarget - mOldPosition;
    // On the first step both old points are zero; starting from the wanted offset avoids a swing
    // into place.
    if (look.Length() < 0.0001f)
        look = offset;
    // Each step closes 1/21 of the gap, so about 14 steps halve it. The blend counts steps, not
    // seconds, so another step rate changes the lag.
    const Vector3f newLook = (20.0f * look + offset) / 21.0f;
    mNewPosition = mNewTarget - newLook;

    SetShake(1.0f);
}

void ChaseCamera::StepHead()
{
    const RigidBody& body = *mpBody;
    const Vector3f x = body.orientation.GetColumn(0);
    const Vector3f y = body.orientation.GetColumn(1);
    const Vector3f z = body.orientation.GetColumn(2);
    const Vector3f& p = body.position;
    const Matrix3f& headRotation = mpHeadNode->world.GetRotate();
    const Vector3f& headTranslation = mpHeadNode->world.GetTranslate();

    const Vector3f a = headTranslation + 0.5f * headRotation.GetColumn(1) - 0.3f * y;
    Vector3f e = a - p;
    // Drops the part along the body's third axis, which keeps the eye beside or above the body,
    // not ahead of it.
    e = e - e.Dot(z) * z;
    // An offset with no upward part is left unscaled.
    const float up = e.Dot(y);
    // An up of 0.3 doubles the whole offset, sideways part included, so the eye reaches height 0.6
    // in the same direction from the body.
    if (up < 0.6f && up > 0.0f)
        e = (0.6f / up) * e;

    mNewPosition = p + e + 0.1f * z;
    mNewTarget = mNewPosition + z;
    mNewFov = 85.0f;

    // c is level and square to the body's x axis, and w is the level direction of x. Removing c
    // from e leaves the sideways lean, whose angle from vertical gives the roll.
    Vector3f c = x.Cross(Vector3f::UNIT_Y);
    Vector3f w = Vector3f::UNIT_Y.Cross(c);
    c.Normalize();
    w.Normalize();
    Vector3f ep = e - c.Dot(e) * c;
    ep.Normalize();
    float roll;
    // Rounding can push ep.y just past 1 or -1, where acos has no result, so both ends are handled
    // apart.
    if (ep.y <= -1.0f)
        roll = Math::PI;
    else if (ep.y >= 1.0f)
        roll = 0.0f;
    else
        roll = std::acos(ep.y);
    // The camera rolls by half the lean: 30 degrees give 15, with the sign taken from the side of
    // w it leans to.
    roll /= 2.0f;
    if (w.Dot(ep) < 0.0f)
        roll = -roll;
    mNewRoll = roll;

    SetShake(2.0f);
}

} // namespace Fm3
