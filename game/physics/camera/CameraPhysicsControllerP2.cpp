/*
 * Moves a camera from a start pose to an end pose over a set duration, blending rotation, position
 * and field of view. SetTransition stores the end points and timing; Update turns the application
 * time into a blend fraction, builds the frame and frustum from it, adds shake and writes the
 * result to the controlled camera. The random generator and the time of the last shake carry over
 * from one Update to the next.
 */
#include "game/physics/camera/CameraPhysicsControllerP2.h"

#include "engine/foundation/codec/RandomGenerator.h"
#include "engine/foundation/math/Maths.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/scene/camera/Camera.h"

#include <cmath>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(CameraPhysicsControllerP2, "CameraPhysicsControllerP2", Controller)
FM3_IMPLEMENT_FACTORY(CameraPhysicsControllerP2)

namespace
{
constexpr std::uint32_t ShakeSeed = 35587;
}

CameraPhysicsControllerP2::CameraPhysicsControllerP2() : CameraPhysicsControllerP2(0.75f, 1.0f, 1000.0f)
{
    // Replaces the seed the delegated constructor has just given the generator.
    mpRandom->SetSeed(0);
}

CameraPhysicsControllerP2::CameraPhysicsControllerP2(float aspect, float nearValue, float farValue)
    : mpRandom(std::make_unique<RandomGenerator>(ShakeSeed)), mShakeAmplitude(0.0f), mLastShakeTime(0.0),
      mShakeValue(0.0f), mShakeInterval(0.05f), mStartFov(90.0f), mEndFov(90.0f), mDuration(0.01),
      mStartTime(0.0), mNear(nearValue), mFar(farValue), mAspect(aspect)
{
}

CameraPhysicsControllerP2::~CameraPhysicsControllerP2() = default;

int CameraPhysicsControllerP2::GetMemorySize() const
{
    // The base part is subtracted because the base call has counted it; the generator is added
    // because it is a separate allocation.
    return Controller::GetMemorySize() +
           static_cast<int>(sizeof(CameraPhysicsControllerP2) - sizeof(Controller) + sizeof(RandomGenerator));
}

// Leaves shake, clip distances and aspect alone. A startTime of 0 makes the next Update start the
// transition at its own time.
void CameraPhysicsControllerP2::SetTransition(CameraPhysicsControllerP2& controller, const Quaternionf& endRotation,
                                              float startFov, float endFov, double startTime, double duration,
                                              const Quaternionf& startRotation, const Vector3f& startPosition,
                                              const Vector3f& endPosition)
{
    controller.mEndRotation = endRotation;
    controller.mStartFov = startFov;
    controller.mEndFov = endFov;
    controller.mStartTime = startTime;
    controller.mDuration = duration;
    controller.mStartRotation = startRotation;
    controller.mStartPosition = startPosition;
    controller.mEndPosition = endPosition;
}

bool CameraPhysicsControllerP2::Update(double applicationTime)
{
    if (mStartTime == 0.0)
        mStartTime = applicationTime;
    if (!Controller::Update(applicationTime))
        return false;

    // With a zero duration at the start time this is 0/0, not a number, which the negated test
    // below also turns into 1.
    float u = static_cast<float>((applicationTime - mStartTime) / mDuration);
    // A zero duration (or one not yet set) shows the end frame.
    if (!(u <= 1.0f))
        u = 1.0f;
    Quaternionf rotation;
    rotation.Slerp(u, mStartRotation, mEndRotation);
    const Vector3f position = (1.0f - u) * mStartPosition + u * mEndPosition;

    const float fov = u * mEndFov + (1.0f - u) * mStartFov;
    // The field of view is the full horizontal angle in degrees: 90 gives a half angle of 45, so
    // right equals mNear, and an aspect of 0.75 makes up three quarters of that.
    const float half = fov * Math::PI / 180.0f * 0.5f;
    const float right = std::sin(half) / std::cos(half) * mNear;
    const float up = mAspect * right;

    Matrix3f frame;
    rotation.ToRotationMatrix(frame);

    // A shake lasts one update: updates before the interval has passed again reset the value to 0.
    if (applicationTime - mLastShakeTime >= static_cast<double>(mShakeInterval))
    {
        mShakeValue = static_cast<float>(mpRandom->NextUnit()) - 0.5f;
        mLastShakeTime = applicationTime;
    }
    else
    {
        mShakeValue = 0.0f;
    }
    // The amplitude is in degrees: 2 with a shake value of 0.25 turns the frame by half a degree
    // about its own column 1, which stays fixed.
    if (mShakeAmplitude > 0.0f)
        frame = Matrix3f(frame.GetColumn(1), mShakeAmplitude * Math::PI / 180.0f * mShakeValue) * frame;

    Camera* camera = static_cast<Camera*>(GetObject());
    if (camera && camera->IsKindOf(Camera::ClassType()))
    {
        camera->SetFrustum(-right, right, -up, up, mNear, mFar);
        camera->SetLocation(position);
        const Vector3f backward = frame.GetColumn(2);
        camera->SetAxes(frame.GetColumn(0), frame.GetColumn(1), Vector3f(-backward.x, -backward.y, -backward.z));
    }
    return true;
}

} // namespace Fm3
