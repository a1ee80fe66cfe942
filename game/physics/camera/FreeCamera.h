#pragma once

#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/object/Pointer.h"

namespace Fm3
{

class Avatar;
class Camera;

// Orbits the skier (or a point moving down the track without one) at a
// distance, steered with the mouse: button 0 turns, button 2 zooms, button
// 1 holds the pending turn and zoom; they are applied once no button is
// down.
class FreeCamera
{
public:
    FreeCamera(Avatar* avatar, float nearValue, float farValue);
    virtual ~FreeCamera();

    void Update(double time);
    // Mouse buttons and the frame's mouse movement from the running system.
    virtual void ReadInput();
    // One input read: the pending turn or zoom grows by the movement under
    // the buttons held at the previous read, or is applied once none was
    // held; then the buttons are kept for the next read.
    void TakeInput(const bool buttons[3], float dx, float dy);

    Camera* GetCamera() const { return mpCamera; }

    Pointer<Camera> mpCamera;
    Avatar* mpAvatar;
    float mDistance;
    float mPendingYaw;
    float mPendingPitch;
    float mPendingZoom;
    // Row-major; its columns are the camera's right, up and backward axes.
    Matrix3f mFrame;
    double mClock;
    double mLastInputTime;
    bool mButtonRotate;
    bool mButtonHold;
    bool mButtonZoom;
};

} // namespace Fm3
