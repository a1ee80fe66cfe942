#pragma once

#include "engine/foundation/math/Quaternionf.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/scene/animation/Controller.h"

#include <memory>

namespace Fm3
{

class RandomGenerator;

// Puts a camera rig's frames on its camera at render time: blends from the
// previous to the current frame over the step, sets the frustum from the
// angle of view and turns the camera about its up axis by a short shake
// impulse once per shake interval. Its own members are not saved.
class CameraPhysicsControllerP2 : public Controller
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // The stream factory's form: shake noise seeded 0.
    CameraPhysicsControllerP2();
    CameraPhysicsControllerP2(float aspect, float nearValue, float farValue);
    ~CameraPhysicsControllerP2() override;

    bool Update(double applicationTime) override;

    static void SetTransition(CameraPhysicsControllerP2& controller, const Quaternionf& endRotation,
                              float startFov, float endFov, double startTime, double duration,
                              const Quaternionf& startRotation, const Vector3f& startPosition,
                              const Vector3f& endPosition);

    // The Controller part and its own members.
    int GetMemorySize() const override;

    Quaternionf mStartRotation;
    Quaternionf mEndRotation;
    Vector3f mStartPosition;
    Vector3f mEndPosition;
    std::unique_ptr<RandomGenerator> mpRandom;
    float mShakeAmplitude;
    double mLastShakeTime;
    float mShakeValue;
    float mShakeInterval;
    float mStartFov;
    float mEndFov;
    double mDuration;
    double mStartTime;
    float mNear;
    float mFar;
    float mAspect;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::CameraPhysicsControllerP2)
