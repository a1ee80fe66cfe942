#pragma once

#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Controller.h"
#include "engine/scene/camera/SplineCamera.h"

namespace Fm3
{

// Flies its object, a camera, along a spline camera: the eye point and the
// point looked at move along their curves at their own rates; when the
// target reaches its curve's end the flight ends, and a looping flight
// starts again at the next update. Its run-time state is not saved.
class SplineCameraController : public Controller
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Playing, measuring the first flight from application time 0.
    SplineCameraController();
    ~SplineCameraController() override;

    // True, also when not playing; false without a spline camera (or
    // without both of its curves, or when the object is no spatial object).
    // A camera is placed through its own setters so its planes follow; any
    // other spatial object gets its local rotation and translation.
    bool Update(double applicationTime) override;

    SplineCamera* GetSplineCamera() const { return splineCamera; }
    void SetSplineCamera(SplineCamera* value) { splineCamera = value; }
    bool IsPlaying() const { return playing; }
    void SetPlaying(bool value) { playing = value; }
    float GetStartTime() const { return startTime; }
    // -1 restarts the flight at the next update.
    void SetStartTime(float value) { startTime = value; }

    // Stream form after the Controller part: link to the spline camera (4
    // bytes). Registration covers only the controller part: the spline
    // camera is saved where the scene holds it.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    Pointer<SplineCamera> splineCamera;
    bool playing;
    float startTime;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::SplineCameraController)
