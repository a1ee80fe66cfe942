#pragma once

#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/camera/PerspectiveCamera.h"

namespace Fm3
{

// A free-flying camera for developers. The keys accelerate it in its own
// axes (A/D left and right, W/S forward and back, C/V up and down), with
// damping while no key is held; with the left mouse button held the mouse
// turns it, with the right one it pans, with the middle one it moves forward
// and back. Input comes from the running system and the application's
// pointer movement of the frame.
class DebugCamera
{
public:
    // Owns a new perspective camera with the frustum right -0.55 .. 0.55,
    // up -0.4125 .. 0.4125 and the given near and far distances.
    DebugCamera(float nearDistance, float farDistance);
    virtual ~DebugCamera();

    DebugCamera(const DebugCamera&) = delete;
    DebugCamera& operator=(const DebugCamera&) = delete;

    // Replaces the far distance only.
    void SetFarDistance(float farDistance);
    // One frame of dt seconds: continues from where the camera is, reads
    // the input, moves and turns the camera.
    void Update(double dt);
    // Reads the mouse and the keys; true.
    virtual bool PollInput();

    PerspectiveCamera* GetCamera() const { return camera; }
    const Vector3f& GetPosition() const { return position; }
    const Matrix3f& GetOrientation() const { return orientation; }
    // In camera axes.
    const Vector3f& GetVelocity() const { return velocity; }
    const Vector3f& GetPickOrigin() const { return pickOrigin; }
    const Vector3f& GetPickDirection() const { return pickDirection; }

    // The keys in the order A, S, D, W, Q, E, C, V.
    enum
    {
        KeyCount = 8
    };
    bool GetKeyState(int index) const { return index >= 0 && index < KeyCount && keyStates[index]; }

private:
    Pointer<PerspectiveCamera> camera;
    Vector3f position;
    // Columns: right, up and backward (the camera looks along the negated
    // third column).
    Matrix3f orientation;
    int keys[KeyCount];
    bool keyStates[KeyCount];
    Vector3f velocity;
    Vector3f input;
    double time;
    double lastPollTime;
    float lastMouse[2];
    bool leftHeld;
    bool rightHeld;
    bool middleHeld;
    Vector3f pickOrigin;
    Vector3f pickDirection;
    float mouseRate[2];
    float idleMouse[2];
    Vector3f idlePosition;
    double idleTime;
};

} // namespace Fm3
