#pragma once

#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"

namespace Fm3
{

class Camera;
class SegmentedCurvef;

// Flies its own camera along a rail towards the start over a fixed time,
// always looking at the target; finished once the time has passed.
class StartCamera
{
public:
    // Without a rail the camera stays where it is and only turns to the
    // target.
    StartCamera(const Vector3f& target, SegmentedCurvef* rail, float duration, float nearValue, float farValue);
    virtual ~StartCamera();

    void Update(double time);
    Camera* GetCamera() const { return mpCamera; }

    Pointer<Camera> mpCamera;
    Vector3f mTarget;
    SegmentedCurvef* mpRail;
    float mDuration;
    double mStartTime;
    bool mFinished;
};

} // namespace Fm3
