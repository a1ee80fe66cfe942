#include "engine/scene/camera/ReplayCameraController.h"

#include "engine/foundation/geometry/BoundingFits.h"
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

float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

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
    if (!(target <= static_cast<double>(INT_MAX)))
        target = std::isnan(target) ? 0.0 : static_cast<double>(INT_MAX);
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
    int bestPriority = -1;
    int best = -1;
    if (currentIndex >= 0 && currentIndex < cameras.GetQuantity() &&
        PointInBox(target, cameras[currentIndex]->activationBox))
    {
        bestPriority = cameras[currentIndex]->priority;
        best = currentIndex;
    }
    for (int i = 0; i < cameras.GetQuantity(); ++i)
    {
        const ReplayCamera& candidate = *cameras[i];
        if (!PointInBox(target, candidate.activationBox))
            continue;
        if (candidate.priority > bestPriority || (candidate.priority == bestPriority && i > best))
        {
            bestPriority = candidate.priority;
            best = i;
        }
    }
    return best != -1 ? best : currentIndex;
}

void ReplayCameraController::SelectCamera(int index, const Vector3f& target)
{
    if (index == current)
        return;
    if (index < -1 || index >= cameras.GetQuantity())
        return;
    current = index;
    if (index == -1)
        return;
    const ReplayCamera& active = *cameras[index];
    roll = active.roll;
    fieldOfView = active.startFieldOfView;
    guideDistance = 0.0f;
    railDistance = 0.0f;
    railSpeed = active.startSpeed;
    position = active.GetPlacementPosition();

    float fraction = 0.0f;
    if (const SegmentedCurvef* guide = active.GetGuideCurve())
    {
        const float nearest = guide->GetNearestDistance(target, false);
        if (nearest > 0.0f)
            guideDistance = nearest;
        const float length = guide->GetTotalLength();
        fraction = length > 1e-5f ? guideDistance / length : 0.0f;
    }
    if (const SegmentedCurvef* rail = active.GetCameraCurve())
    {
        railDistance = fraction * rail->GetTotalLength();
        position = rail->GetPosition(railDistance);
    }
    lookAt = LookPoint(active, target);
    velocity = Vector3f::ZERO;
    previousFieldOfView = fieldOfView;
}

Vector3f ReplayCameraController::LookPoint(const ReplayCamera& active, const Vector3f& target) const
{
    switch (active.lookMode)
    {
        case ReplayCamera::LookAtObject:
            return target;
        case ReplayCamera::LookAlongRail:
            // Needs both curves: the guide measures the progress, the rail
            // gives the point.
            if (active.GetGuideCurve() && active.GetCameraCurve())
                return active.GetCameraCurve()->GetPosition(guideDistance);
            break;
        default:
            break;
    }
    return position - active.GetPlacementBackward();
}

void ReplayCameraController::Advance(ReplayCamera& active, const Vector3f& target)
{
    previousFieldOfView = fieldOfView;

    float fraction = 0.0f;
    if (const SegmentedCurvef* guide = active.GetGuideCurve())
    {
        const float length = guide->GetTotalLength();
        const float distance = Clamp(guide->GetNearestDistance(target, false), 0.0f, length);
        if (distance > guideDistance)
            guideDistance = distance;
        fraction = length > 1e-5f ? guideDistance / length : 0.0f;
    }

    if (const SegmentedCurvef* rail = active.GetCameraCurve())
    {
        const float length = rail->GetTotalLength();
        float acceleration = ((fraction * length - railDistance) / Dt - railSpeed) / Dt;
        const float maximum = active.maxAcceleration;
        if (maximum > 0.0f)
            acceleration = Clamp(acceleration, -maximum, maximum);
        // Without an acceleration limit the camera can always stop, so the
        // brake needs one (and no division by zero happens).
        if (active.brakeDeceleration > 0.0f && maximum > 0.0f)
        {
            const float stopTime = railSpeed / maximum;
            if (stopTime * stopTime - 2.0f * (length - railDistance) / maximum > 0.0f)
                acceleration = -active.brakeDeceleration;
        }
        railSpeed += Dt * acceleration;
        if (railSpeed < 0.0f)
            railSpeed = 0.0f;
        railDistance += Dt * railSpeed;
        if (railDistance > length)
        {
            railDistance = length;
            railSpeed = 0.0f;
        }
        position = rail->GetPosition(railDistance);
        Vector3f tangent;
        rail->GetTangent(tangent, rail->GetParameter(railDistance));
        velocity = railSpeed * tangent;
    }
    else
    {
        velocity = Vector3f::ZERO;
    }

    lookAt = LookPoint(active, target);

    float wanted = active.fieldOfView;
    if (active.zoomFactor > 0.0f)
    {
        const float scale = active.zoomFactor * (target - position).Length() / 100.0f;
        if (scale > 0.0f)
            wanted = std::atan(2.0f / scale) * Math::RAD_TO_DEG;
    }
    wanted = Clamp(wanted, 1.0f, 175.0f);

    float change = wanted - previousFieldOfView;
    const float limit = Dt * active.maxFieldOfViewSpeed;
    if (std::fabs(change) > 1e-7f && std::fabs(change) > limit)
        change = change < 0.0f ? -limit : limit;
    fieldOfView = previousFieldOfView + change;
}

void ReplayCameraController::ApplyToCamera()
{
    if (!camera)
        return;
    const Matrix3f rollRotation(Vector3f::UNIT_Z, roll);
    const Matrix3f frame = OrientationFromDirection(position - lookAt) * rollRotation;
    Quaternionf quaternion;
    quaternion.FromRotationMatrix(frame);
    Matrix3f rotation;
    quaternion.ToRotationMatrix(rotation);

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
