/*
 * Keeps an old and a new camera frame and turns the pair into a blend for the controller on the
 * camera. Update runs the subclass's Step, copies new to old and only then moves mLastTime on, so
 * Step still works from the previous time. StartTransition blends between the two frames, so it
 * has motion to show when called after a Step and before that copy.
 */
#include "game/physics/camera/CameraRig.h"

#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Quaternionf.h"
#include "engine/scene/camera/Camera.h"
#include "game/physics/camera/CameraPhysicsControllerP2.h"

namespace Fm3
{

namespace
{

// b points from the target back to the camera; the frame's columns are
// right, up and b, turned about b by the roll.
Quaternionf FrameOrientation(const Vector3f& position, const Vector3f& target, float roll)
{
    // b (0, 0, 5) gives r (5, 0, 0) and u (0, 25, 0) before normalizing, so up never points below
    // the horizon. A vertical b would make r and u zero: the camera needs some horizontal distance
    // from its target.
    Vector3f b = position - target;
    Vector3f r(b.z, 0.0f, -b.x);
    Vector3f u = b.Cross(r);
    r.Normalize();
    u.Normalize();
    b.Normalize();
    Matrix3f frame;
    frame.SetColumn(0, r);
    frame.SetColumn(1, u);
    frame.SetColumn(2, b);
    // Multiplied on the right, the roll turns about the frame's own third column, not the world's
    // Z axis.
    frame = frame * Matrix3f(Vector3f::UNIT_Z, roll);
    Quaternionf orientation;
    orientation.FromRotationMatrix(frame);
    return orientation;
}

} // namespace

CameraRig::CameraRig(Camera* camera, RigidBody* body, float aspect, float nearValue, float farValue)
    : mLastTime(0.0), mTime(0.0), mOldPosition(Vector3f::ZERO), mNewPosition(Vector3f::ZERO),
      mOldTarget(Vector3f::ZERO), mNewTarget(Vector3f::ZERO), mOldRoll(0.0f), mNewRoll(0.0f), mOldFov(90.0f),
      mNewFov(90.0f), mpController(new CameraPhysicsControllerP2(aspect, nearValue, farValue)), mpBody(body),
      mpCamera(camera)
{
    if (mpCamera)
        mpCamera->AttachController(mpController);
}

CameraRig::~CameraRig()
{
    if (mpCamera)
        mpCamera->DetachController(mpController);
}

void CameraRig::SetTime(double time)
{
    mTime = time;
}

void CameraRig::Update(double time)
{
    // The difference is taken in double and narrowed afterwards, so short steps stay exact at
    // large times. Updating twice at one time gives a step of 0.
    Step(mLastTime, static_cast<float>(time - mLastTime));
    CopyNewToOld();
    mLastTime = time;
}

void CameraRig::CopyNewToOld()
{
    mOldPosition = mNewPosition;
    mOldTarget = mNewTarget;
    mOldRoll = mNewRoll;
    mOldFov = mNewFov;
}

void CameraRig::StartTransition(double, float duration)
{
    const Quaternionf oldOrientation = FrameOrientation(mOldPosition, mOldTarget, mOldRoll);
    const Quaternionf newOrientation = FrameOrientation(mNewPosition, mNewTarget, mNewRoll);
    // The end rotation goes first and the start rotation after the times; both have the same type,
    // so a swap would compile.
    CameraPhysicsControllerP2::SetTransition(*mpController, newOrientation, mOldFov, mNewFov, mLastTime, duration,
                                             oldOrientation, mOldPosition, mNewPosition);
}

void CameraRig::SetNear(float value)
{
    mpController->mNear = value;
}

void CameraRig::SetFar(float value)
{
    mpController->mFar = value;
}

} // namespace Fm3
