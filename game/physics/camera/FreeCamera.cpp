/*
 * Orbits a centre with a frame and a distance that change only when pending mouse input is
 * applied. Update advances the clock, reads input, then places the camera from a preview that
 * includes the pending turn and zoom. TakeInput commits those amounts later, and since both use
 * the same formulas the view does not jump at that moment.
 */
#include "game/physics/camera/FreeCamera.h"

#include "engine/runtime/app/Application.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/graph/Node.h"
#include "game/physics/skier/Avatar.h"

#include <cmath>

namespace Fm3
{

namespace
{

constexpr int MouseDevice = 1;
// Key ids of mouse buttons 0, 1 and 2 on the mouse device.
constexpr int MouseButtonKey[3] = {19, 20, 21};

} // namespace

FreeCamera::FreeCamera(Avatar* avatar, float nearValue, float farValue)
    : mpCamera(new PerspectiveCamera), mpAvatar(avatar), mDistance(20.0f), mPendingYaw(0.0f), mPendingPitch(0.0f),
      mPendingZoom(0.0f), mClock(0.0), mLastInputTime(0.0), mButtonRotate(false), mButtonHold(false),
      mButtonZoom(false)
{
    // Half sizes 0.55 and 0.4125 give a 4:3 picture.
    mpCamera->SetFrustum(-0.55f, 0.55f, -0.4125f, 0.4125f, nearValue, farValue);
    const float h = std::sqrt(0.5f);
    // The starting view looks 45 degrees down towards +z, which puts the camera about 14.1 above
    // the centre and 14.1 behind it. The columns must stay perpendicular unit vectors, as later
    // turns only rotate them.
    mFrame.SetColumn(0, Vector3f(-1.0f, 0.0f, 0.0f));
    mFrame.SetColumn(1, Vector3f(0.0f, h, h));
    mFrame.SetColumn(2, Vector3f(0.0f, h, -h));
    // Places the camera before the first frame. The ReadInput reached from here is this class's
    // own, since overrides are not active during construction.
    Update(0.0);
}

FreeCamera::~FreeCamera()
{
    if (Node* parent = static_cast<Node*>(mpCamera->GetParent()))
        parent->DetachChild(mpCamera);
}

void FreeCamera::ReadInput()
{
    // Without a running system these stay up and still, which counts as a read with no button
    // held.
    bool down[3] = {false, false, false};
    float dx = 0.0f;
    float dy = 0.0f;
    if (System* system = System::Current())
    {
        for (int i = 0; i < 3; ++i)
            down[i] = system->IsDeviceKeyDown(MouseDevice, system->GetScanCode(MouseDevice, MouseButtonKey[i]));
        if (const Application* application = system->GetApplication())
            application->GetMouseDelta(dx, dy);
        else
            system->GetMouseDelta(dx, dy);
    }
    TakeInput(down, dx, dy);
}

void FreeCamera::TakeInput(const bool down[3], float dx, float dy)
{
    // Tests the buttons of the previous read, so movement in the read that sees the release still
    // counts and the next read applies it. If several were held, rotate wins over hold and hold
    // over zoom; hold leaves the pending amounts untouched.
    if (mButtonRotate)
    {
        mPendingYaw += dx;
        mPendingPitch += dy;
    }
    else if (mButtonHold)
    {
    }
    else if (mButtonZoom)
    {
        mPendingZoom += dx;
    }
    else
    {
        // Squaring keeps the distance from turning negative: from 20, a pending 0.5 gives 45 and
        // -0.5 gives 5.
        if (mPendingZoom != 0.0f)
            mDistance *= (mPendingZoom + 1.0f) * (mPendingZoom + 1.0f);
        if (mPendingYaw != 0.0f)
            mFrame = Matrix3f(Vector3f::UNIT_Y, mPendingYaw) * mFrame;
        if (mPendingPitch != 0.0f)
            mFrame = Matrix3f(mFrame.GetColumn(0), mPendingPitch) * mFrame;
        mPendingYaw = 0.0f;
        mPendingPitch = 0.0f;
        mPendingZoom = 0.0f;
    }
    mButtonRotate = down[0];
    mButtonHold = down[1];
    mButtonZoom = down[2];
    mLastInputTime = mClock;
}

void FreeCamera::Update(double time)
{
    // The argument is the time passed since the last call, not an absolute time.
    mClock += time;
    ReadInput();

    Matrix3f preview = mFrame;
    // Pitch then yaw here equals yaw then pitch in TakeInput, because there the pitch axis has
    // already been turned by the yaw.
    if (mPendingPitch != 0.0f)
        preview = Matrix3f(preview.GetColumn(0), mPendingPitch) * preview;
    if (mPendingYaw != 0.0f)
        preview = Matrix3f(Vector3f::UNIT_Y, mPendingYaw) * preview;

    const Vector3f backward = preview.GetColumn(2);
    const Vector3f view(-backward.x, -backward.y, -backward.z);
    mpCamera->SetAxes(preview.GetColumn(0), preview.GetColumn(1), view);

    float distance = mDistance;
    if (mPendingZoom != 0.0f)
        distance = mDistance * (mPendingZoom + 1.0f) * (mPendingZoom + 1.0f);
    // Without an avatar the centre moves 1.5 along -z per unit of clock, so it is at z = -15 after
    // 10.
    const Vector3f centre =
        mpAvatar ? mpAvatar->GetPosition() : Vector3f(0.0f, 0.0f, static_cast<float>(-1.5 * mClock));
    mpCamera->SetLocation(centre - distance * view);
}

} // namespace Fm3
