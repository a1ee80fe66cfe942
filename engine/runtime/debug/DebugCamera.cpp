/*
 * Flies a perspective camera from keyboard and mouse input. Each Update takes the pose from the
 * camera node, lets PollInput turn or shift it and collect the pressed directions, then integrates
 * the velocity and writes the pose back. PollInput therefore works on the position and orientation
 * that Update has just loaded, and its changes reach the camera only when Update stores them.
 */
#include "engine/runtime/debug/DebugCamera.h"

#include "engine/foundation/math/Maths.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/system/System.h"

#include <cmath>

namespace Fm3
{

namespace
{

// The movement keys, in the order of the key codes kept by the camera.
constexpr char16_t KeyCharacters[DebugCamera::KeyCount] = {u'A', u'S', u'D', u'W', u'Q', u'E', u'C', u'V'};

// The mouse buttons as keys of the pointer device, read as left, right and
// middle.
constexpr int PointerDevice = 1;
constexpr int ButtonKeys[3] = {19, 20, 21};

Vector3f Negated(const Vector3f& v)
{
    return Vector3f(-v.x, -v.y, -v.z);
}

} // namespace

// The closing Update with 0 seconds loads the pose and the first input without moving by velocity.
// PollInput is virtual, but a call during construction runs this class's version even for a
// derived object.
DebugCamera::DebugCamera(float nearDistance, float farDistance)
    : camera(new PerspectiveCamera), orientation(Matrix3f::IDENTITY), keys{}, keyStates{}, time(0.0),
      lastPollTime(0.0), lastMouse{0.0f, 0.0f}, leftHeld(false), rightHeld(false), middleHeld(false),
      pickDirection(Vector3f::UNIT_Z), mouseRate{0.0f, 0.0f}, idleMouse{0.0f, 0.0f}, idleTime(0.0)
{
    // Without a running system the key codes stay at -1, and they are not looked up again later.
    System* system = System::Current();
    for (int i = 0; i < KeyCount; ++i)
        keys[i] = system ? system->ScanCodeFromChar(KeyCharacters[i]) : -1;
    // The extents have the ratio 4:3, as 0.55 / 0.4125 is about 1.333.
    camera->SetFrustum(-0.55f, 0.55f, -0.4125f, 0.4125f, nearDistance, farDistance);
    Update(0.0);
}

DebugCamera::~DebugCamera() = default;

void DebugCamera::SetFarDistance(float farDistance)
{
    float rMin, rMax, uMin, uMax, dMin, dMax;
    camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    camera->SetFrustum(rMin, rMax, uMin, uMax, dMin, farDistance);
}

void DebugCamera::Update(double dt)
{
    time += dt;
    position = camera->local.GetTranslate();
    orientation = camera->local.GetRotate();
    // The camera keeps its viewing direction in the third column, while the code here works with
    // backward; the negation is undone when the axes are set below.
    orientation.SetColumn(2, Negated(orientation.GetColumn(2)));

    PollInput();

    const float step = static_cast<float>(dt);
    // The velocity is in camera axes and grows by 50 units per second for each second a key is
    // held.
    velocity += (50.0f * step) * input;
    // Damping takes 5 * dt of the velocity: at 0.02 seconds a frame, 0.9 of it remains.
    if (input.Length() < 0.01f)
        velocity += (-5.0f * step) * velocity;
    // The orientation already includes this frame's mouse turn, so the flight bends with the view
    // at once.
    position += step * (orientation * velocity);

    camera->SetAxes(orientation.GetColumn(0), orientation.GetColumn(1), Negated(orientation.GetColumn(2)));
    camera->SetLocation(position);
}

bool DebugCamera::PollInput()
{
    System* system = System::Current();
    Application* application = system ? system->GetApplication() : nullptr;
    float mx = 0.0f;
    float my = 0.0f;
    if (application)
        application->GetMouseDelta(mx, my);

    bool held[3] = {false, false, false};
    if (system)
    {
        for (int b = 0; b < 3; ++b)
            held[b] =
                system->IsDeviceKeyDown(PointerDevice, system->GetScanCode(PointerDevice, ButtonKeys[b]));
    }

    // Avoids a division by zero when no time has passed, as in the constructor's poll; the
    // previous rates then stay.
    const double sincePoll = time - lastPollTime;
    if (sincePoll > 0.0001)
    {
        mouseRate[0] = static_cast<float>(mx / sincePoll);
        mouseRate[1] = static_cast<float>(my / sincePoll);
    }

    float rMin, rMax, uMin, uMax, dMin, dMax;
    camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
    Vector3f ray(-mx * (rMax - rMin) / dMin, my * (uMax - uMin) / dMin, 1.0f);
    ray.Normalize();
    pickDirection = orientation * ray;
    pickOrigin = position;

    // These flags still hold the buttons of the previous poll; the ones read above are stored
    // further down. A press or release thus takes effect one poll later. With several buttons
    // held, left wins over right and right over middle.
    if (leftHeld)
    {
        const Vector3f backward = orientation.GetColumn(2);
        // Rebuilding the rotation from yaw and pitch alone drops any roll. For a level camera with
        // backward (0, 0, 1) both angles are 0, and an mx of 0.1 turns the yaw to -0.6 radians.
        const float pitch = SafeAsin(backward.y);
        const float yaw = std::atan2(backward.x, backward.z);
        orientation =
            Matrix3f(Vector3f::UNIT_Y, yaw - 6.0f * mx) * Matrix3f(Vector3f::UNIT_X, -pitch - 6.0f * my);
    }
    else if (rightHeld)
    {
        // The camera shifts against the horizontal mouse movement: a positive mx moves it to its
        // left.
        position += (20.0f * my) * orientation.GetColumn(1);
        position += (-20.0f * mx) * orientation.GetColumn(0);
    }
    else if (middleHeld)
    {
        position += (30.0f * mx) * orientation.GetColumn(2);
    }
    else
    {
        idleMouse[0] = mx;
        idleMouse[1] = my;
        idlePosition = position;
        idleTime = time;
    }

    lastPollTime = time;
    lastMouse[0] = mx;
    lastMouse[1] = my;
    leftHeld = held[0];
    rightHeld = held[1];
    middleHeld = held[2];

    // Cleared at each poll, so a released key stops accelerating. Of two opposite keys the later
    // one in KeyCharacters wins: D over A, W over S, V over C.
    input = Vector3f::ZERO;
    for (int i = 0; i < KeyCount; ++i)
    {
        keyStates[i] = system && system->IsKeyDown(keys[i]);
        if (!keyStates[i])
            continue;
        switch (KeyCharacters[i])
        {
            case u'A':
                input.x = -1.0f;
                break;
            case u'D':
                input.x = 1.0f;
                break;
            case u'W':
                input.z = -1.0f;
                break;
            case u'S':
                input.z = 1.0f;
                break;
            case u'C':
                input.y = 1.0f;
                break;
            case u'V':
                input.y = -1.0f;
                break;
            default:
                break; // Q and E are only recorded
        }
    }
    return true;
}

} // namespace Fm3
