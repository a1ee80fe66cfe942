#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Controller.h"
#include "engine/scene/camera/ReplayCamera.h"

namespace Fm3
{

class Camera;
class TimeTracker;

// The replay director: films a moving object from the placed replay
// cameras. It steps at a fixed 100 steps per second however long the frame
// was, reads the object's recorded position for each step, cuts to the
// camera of highest priority whose box holds that position, moves it along
// its rail with limited acceleration, aims it and zooms it, and writes the
// driven camera directly. Its run-time state is not saved.
class ReplayCameraController : public Controller
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    static constexpr double StepTime = 0.01;

    ReplayCameraController();
    ~ReplayCameraController() override;

    // Only a camera (or a class derived from one) is taken as the driven
    // camera; anything else is refused with an error line. Null lets go of
    // the camera (the object detaches the controller). The camera is held
    // without a reference, as every controller holds its object.
    void SetObject(SceneObject* target) override;
    // Runs the steps up to the integer part of 100 x applicationTime, the
    // stamps from stepCount on; always true. The base update is not run.
    bool Update(double applicationTime) override;

    // The camera of highest priority (the higher index among equals) whose
    // box holds the position; the current camera keeps its place while the
    // position stays in its box and when it leaves every box.
    int FindCamera(const Vector3f& position, int currentIndex) const;
    // Cuts to a camera: nothing when it already is the current one.
    void SelectCamera(int index, const Vector3f& position);
    // Writes the frame and the frustum to the driven camera.
    void ApplyToCamera();

    Camera* GetCamera() const { return camera; }
    void SetTracker(const TimeTracker* value) { tracker = value; }
    void AddCamera(ReplayCamera* replayCamera) { cameras.Append(Pointer<ReplayCamera>(replayCamera)); }
    int GetCameraCount() const { return cameras.GetQuantity(); }
    ReplayCamera* GetReplayCamera(int index) const { return cameras[index]; }
    void SetFrustumValues(float nearValue, float farValue, float aspectValue);

    // The Controller part and its own members; only the Controller part is
    // streamed.
    int GetMemorySize() const override;

    int stepCount;
    bool locked;
    int current;
    float guideDistance;
    float railDistance;
    float railSpeed;
    Vector3f position;
    Vector3f lookAt;
    Vector3f velocity;
    float roll;
    float fieldOfView;
    float previousFieldOfView;
    float nearDistance;
    float farDistance;
    float aspect;

private:
    void Step();
    void Advance(ReplayCamera& active, const Vector3f& target);

    const TimeTracker* tracker;
    Camera* camera;
    Array<Pointer<ReplayCamera>> cameras;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::ReplayCameraController)
