#pragma once

#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "game/physics/world/StepListener.h"

namespace Fm3
{

class Camera;
class CameraPhysicsControllerP2;
class RigidBody;

// Computes a camera frame (position, target, roll, angle of view) once per
// physics step as a step listener of the world, and hands the last two
// frames to the transition controller on its camera, which shows them at
// render time. It writes camera state only, never body state.
class CameraRig : public StepListener
{
public:
    // Attaches a new transition controller with these frustum values to the
    // camera.
    CameraRig(Camera* camera, RigidBody* body, float aspect, float nearValue, float farValue);
    ~CameraRig() override;

    void SetTime(double time) override;
    // Steps by the time since the last update; afterwards the old frame
    // equals the new one.
    virtual void Update(double time);
    void Advance(double time) override { Update(time); }

    // Hands the old and the new frame to the controller; the time is not
    // used.
    virtual void StartTransition(double time, float duration);
    virtual void Step(double lastTime, float dt) = 0;
    virtual void SetNear(float value);
    virtual void SetFar(float value);

    CameraPhysicsControllerP2* GetController() const { return mpController; }
    Camera* GetCamera() const { return mpCamera; }

    double mLastTime;
    double mTime;
    Vector3f mOldPosition;
    Vector3f mNewPosition;
    Vector3f mOldTarget;
    Vector3f mNewTarget;
    float mOldRoll;
    float mNewRoll;
    float mOldFov;
    float mNewFov;
    Pointer<CameraPhysicsControllerP2> mpController;
    RigidBody* mpBody;

protected:
    // The new frame becomes the old one as well.
    void CopyNewToOld();

private:
    Pointer<Camera> mpCamera;
};

} // namespace Fm3
