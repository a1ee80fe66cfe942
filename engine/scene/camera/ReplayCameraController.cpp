/*
 * Turns the recorded path of a moving object into a filmed view. Update converts the time into a
 * number of fixed steps; each step reads the tracked position, chooses a camera unless locked,
 * advances the shot through ReplayCameraRules and writes the result to the driven camera.
 * SelectCamera resets the shot's state at a cut, and Advance carries it on from step to step.
 * Without a tracker the steps are still counted but do nothing.
 */
#include "engine/scene/camera/ReplayCameraController.h"

#include "engine/foundation/geometry/BoundingFits.h"
#include "engine/scene/camera/ReplayCameraRules.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/math/Maths.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Quaternionf.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/graph/TimeTracker.h"

#include <climits>
#include <cmath>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(ReplayCameraController, "Fm3.ReplayCameraController", Controller)
FM3_IMPLEMENT_FACTORY(ReplayCameraController)

namespace
{

constexpr float Dt = static_cast<float>(ReplayCameraController::StepTime);

} // namespace

ReplayCameraController::ReplayCameraController()
    : stepCount(0), locked(false), current(-1), guideDistance(0.0f), railDistance(0.0f), railSpeed(0.0f),
      roll(0.0f), fieldOfView(90.0f), previousFieldOfView(90.0f), nearDistance(1.0f), farDistance(1000.0f),
      aspect(0.75f), tracker(nullptr), camera(nullptr), cameras(1, 1)
{
}

ReplayCameraController::~ReplayCameraController() = default;

void ReplayCameraController::SetObject(SceneObject* target)
{
    if (target && !target->IsKindOf(Camera::ClassType()))
    {
        Log::Error("ReplayCamera Controller can only be set to Cameras.");
        return;
    }
    // The type check above makes the cast below valid. Null passes it and clears both the base's
    // object and the camera.
    Controller::SetObject(target);
    camera = static_cast<Camera*>(target);
}

void ReplayCameraController::SetFrustumValues(float nearValue, float farValue, float aspectValue)
{
    nearDistance = nearValue;
    farDistance = farValue;
    aspect = aspectValue;
}

int ReplayCameraController::GetMemorySize() const
{
    return Controller::GetMemorySize() +
           static_cast<int>(sizeof(ReplayCameraController) - sizeof(Controller));
}

bool ReplayCameraController::Update(double applicationTime)
{
    // In doubles, so that -DBL_MAX (run every controller) runs no step and
    // no time overflows the step counter.
    double target = std::trunc(100.0 * applicationTime) + 1.0;
    // Written as a negated comparison so that NaN enters the branch too: NaN becomes 0 and runs no
    // step, a huge time stops at INT_MAX.
    if (!(target <= static_cast<double>(INT_MAX)))
        target = std::isnan(target) ? 0.0 : static_cast<double>(INT_MAX);
    // At 0.255 s the target is 26, so a new controller runs stamps 0 to 25. A repeated or earlier
    // time runs nothing, since stepCount does not go back.
    while (static_cast<double>(stepCount) < target)
    {
        Step();
        ++stepCount;
    }
    return true;
}

void ReplayCameraController::Step()
{
    if (!tracker)
        return;
    const Vector3f target = tracker->GetPosition(stepCount);
    // Locking freezes only the choice of camera; the current one goes on moving, aiming and
    // zooming.
    if (!locked)
        SelectCamera(FindCamera(target, current), target);
    if (current != -1)
    {
        Advance(*cameras[current], target);
        ApplyToCamera();
    }
}

int ReplayCameraController::FindCamera(const Vector3f& target, int currentIndex) const
{
    return ReplayCameraRules::FindCamera(cameras, target, currentIndex, ReplayCameraRules::AnyKind);
}

void ReplayCameraController::SelectCamera(int index, const Vector3f& target)
{
    if (index == current)
        return;
    // -1 is a valid choice meaning no camera. Any other index outside the array is ignored, which
    // keeps current usable as an index in Step.
    if (index < -1 || index >= cameras.GetQuantity())
        return;
    current = index;
    if (index == -1)
        return;
    const ReplayCamera& active = *cameras[index];
    roll = active.roll;
    fieldOfView = active.startFieldOfView;
    // Must be zero before EnterProgress, which only raises it; otherwise the distance along the
    // former camera's guide would carry over.
    guideDistance = 0.0f;
    railDistance = 0.0f;
    railSpeed = active.startSpeed;
    position = active.GetPlacementPosition();

    const float fraction = ReplayCameraRules::EnterProgress(active, target, guideDistance);
    if (const SegmentedCurvef* rail = active.GetCameraCurve())
    {
        // The camera starts as far along its rail as the object is along the guide: 30 of 120
        // guide units gives 0.25, so 50 on a rail of 200.
        railDistance = fraction * rail->GetTotalLength();
        position = rail->GetPosition(railDistance);
    }
    lookAt = ReplayCameraRules::LookPoint(active, target, position, guideDistance);
    velocity = Vector3f::ZERO;
    previousFieldOfView = fieldOfView;
}

void ReplayCameraController::Advance(ReplayCamera& active, const Vector3f& target)
{
    previousFieldOfView = fieldOfView;
    // The order matters: the rail move needs the fraction, and both the aim and the zoom need the
    // position that the move leaves behind.
    const float fraction = ReplayCameraRules::AdvanceProgress(active, target, guideDistance);
    ReplayCameraRules::MoveAlongRail(active, fraction, Dt, railDistance, railSpeed, position, velocity);
    lookAt = ReplayCameraRules::LookPoint(active, target, position, guideDistance);
    fieldOfView = ReplayCameraRules::ZoomFieldOfView(active, target, position, previousFieldOfView, Dt);
}

void ReplayCameraController::ApplyToCamera()
{
    if (!camera)
        return;
    const Matrix3f rollRotation(Vector3f::UNIT_Z, roll);
    // The direction runs from the looked-at point to the camera, that is, backwards. The roll is
    // multiplied on the right, so it turns the first two columns and leaves the backward axis
    // unchanged.
    const Matrix3f frame = OrientationFromDirection(position - lookAt) * rollRotation;
    Quaternionf quaternion;
    quaternion.FromRotationMatrix(frame);
    Matrix3f rotation;
    quaternion.ToRotationMatrix(rotation);

    // The angle spans the full width, and aspect is height over width: 90 degrees with a near
    // distance of 1 gives right = 1 and, at aspect 0.75, up = 0.75.
    const float halfAngle = std::tan(fieldOfView * Math::PI / 180.0f / 2.0f);
    const float right = nearDistance * halfAngle;
    const float up = aspect * right;
    camera->SetFrustum(-right, right, -up, up, nearDistance, farDistance);
    camera->SetLocation(position);
    const Vector3f backward = rotation.GetColumn(2);
    camera->SetAxes(rotation.GetColumn(0), rotation.GetColumn(1),
                    Vector3f(-backward.x, -backward.y, -backward.z));
}

} // namespace Fm3
