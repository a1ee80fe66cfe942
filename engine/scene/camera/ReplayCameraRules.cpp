/*
 * Computes the parts of a replay shot without keeping any state: progress, rail distance and speed
 * belong to the caller and are updated by reference. FindCamera names the camera, and
 * EnterProgress gives its starting fraction of the guide. In later steps AdvanceProgress gives the
 * fraction that MoveAlongRail steers for, and LookPoint and ZoomFieldOfView work from the position
 * that results.
 */
#include "engine/scene/camera/ReplayCameraRules.h"

#include "engine/foundation/geometry/BoundingFits.h"
#include "engine/foundation/math/Maths.h"

#include <cmath>

namespace Fm3
{

namespace
{

float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

// Tag and mask are compared as bits: mask 6 admits tag 2 but not tag 1, and a camera with tag 0
// passes only with AnyKind.
bool Qualifies(const ReplayCamera& candidate, const Vector3f& position, int kindMask)
{
    if (kindMask != ReplayCameraRules::AnyKind && (candidate.tag & kindMask) == 0)
        return false;
    return PointInBox(position, candidate.activationBox);
}

} // namespace

int ReplayCameraRules::FindCamera(const Array<Pointer<ReplayCamera>>& cameras, const Vector3f& position,
                                  int currentIndex, int kindMask)
{
    // A camera of priority -1 can still win from this start through the tie rule, as its index is
    // above -1. A lower priority is passed over unless it belongs to the current camera.
    int bestPriority = -1;
    int best = -1;
    if (currentIndex >= 0 && currentIndex < cameras.GetQuantity() &&
        Qualifies(*cameras[currentIndex], position, kindMask))
    {
        // The current camera only sets the mark to beat. If it is number 2 with priority 5, camera
        // 4 with priority 5 replaces it, while camera 1 with priority 5 does not.
        bestPriority = cameras[currentIndex]->priority;
        best = currentIndex;
    }
    for (int i = 0; i < cameras.GetQuantity(); ++i)
    {
        const ReplayCamera& candidate = *cameras[i];
        if (!Qualifies(candidate, position, kindMask))
            continue;
        if (candidate.priority > bestPriority || (candidate.priority == bestPriority && i > best))
        {
            bestPriority = candidate.priority;
            best = i;
        }
    }
    return best != -1 ? best : currentIndex;
}

float ReplayCameraRules::EnterProgress(const ReplayCamera& active, const Vector3f& position, float& progress)
{
    const SegmentedCurvef* guide = active.GetGuideCurve();
    if (!guide)
        return 0.0f;
    const float nearest = guide->GetNearestDistance(position, false);
    if (nearest > progress)
        progress = nearest;
    const float length = guide->GetTotalLength();
    // A guide of almost no length answers 0 instead of dividing by it.
    return length > 1e-5f ? progress / length : 0.0f;
}

float ReplayCameraRules::AdvanceProgress(const ReplayCamera& active, const Vector3f& position, float& progress)
{
    const SegmentedCurvef* guide = active.GetGuideCurve();
    if (!guide)
        return 0.0f;
    const float length = guide->GetTotalLength();
    const float distance = Clamp(guide->GetNearestDistance(position, false), 0.0f, length);
    // An object that falls back from 40 to 35 leaves the progress at 40, so the camera is not sent
    // backwards.
    if (distance > progress)
        progress = distance;
    return length > 1e-5f ? progress / length : 0.0f;
}

void ReplayCameraRules::MoveAlongRail(const ReplayCamera& active, float fraction, float dt, float& railDistance,
                                      float& railSpeed, Vector3f& position, Vector3f& velocity)
{
    const SegmentedCurvef* rail = active.GetCameraCurve();
    if (!rail)
    {
        velocity = Vector3f::ZERO;
        return;
    }
    const float length = rail->GetTotalLength();
    // The acceleration that would reach the wanted distance in this one step. With dt 0.01, a gap
    // of 0.5 and a speed of 20 it is (50 - 20) / 0.01 = 3000, which the limit then cuts down.
    float acceleration = ((fraction * length - railDistance) / dt - railSpeed) / dt;
    const float maximum = active.maxAcceleration;
    if (maximum > 0.0f)
        acceleration = Clamp(acceleration, -maximum, maximum);
    // Without an acceleration limit the camera can always stop, so the
    // brake needs one (and no division by zero happens).
    if (active.brakeDeceleration > 0.0f && maximum > 0.0f)
    {
        const float stopTime = railSpeed / maximum;
        // True when stopping at maxAcceleration would take more rail than is left. At speed 20 and
        // maximum 10 the stop needs 20 units: with 15 left the test gives 4 - 3 > 0 and brakes,
        // with 25 left 4 - 5 does not. The rate then applied is brakeDeceleration.
        if (stopTime * stopTime - 2.0f * (length - railDistance) / maximum > 0.0f)
            acceleration = -active.brakeDeceleration;
    }
    // The speed is updated first, so the distance below already uses the new one. Held at zero or
    // more, it never drives the camera back along the rail.
    railSpeed += dt * acceleration;
    if (railSpeed < 0.0f)
        railSpeed = 0.0f;
    railDistance += dt * railSpeed;
    if (railDistance > length)
    {
        railDistance = length;
        railSpeed = 0.0f;
    }
    position = rail->GetPosition(railDistance);
    Vector3f tangent;
    // The tangent is asked for by curve parameter and not by distance, hence the conversion.
    rail->GetTangent(tangent, rail->GetParameter(railDistance));
    velocity = railSpeed * tangent;
}

Vector3f ReplayCameraRules::LookPoint(const ReplayCamera& active, const Vector3f& target, const Vector3f& position,
                                      float progress)
{
    switch (active.lookMode)
    {
        case ReplayCamera::LookAtObject:
            return target;
        case ReplayCamera::LookAlongRail:
            // Needs both curves: the guide measures the progress, the rail
            // gives the point.
            if (active.GetGuideCurve() && active.GetCameraCurve())
                return active.GetCameraCurve()->GetPosition(progress);
            break;
        default:
            break;
    }
    // Also reached by an unknown mode and by LookAlongRail with a curve missing. Taking away the
    // backward axis gives a point in front of the camera.
    return position - active.GetPlacementBackward();
}

float ReplayCameraRules::ZoomFieldOfView(const ReplayCamera& active, const Vector3f& target,
                                         const Vector3f& position, float previous, float dt)
{
    float wanted = active.fieldOfView;
    if (active.zoomFactor > 0.0f)
    {
        // The farther the object, the narrower the angle: factor 2 at distance 100 gives scale 2
        // and atan(1), 45 degrees. At scale 0 the camera's fixed angle stays, which avoids the
        // division.
        const float scale = active.zoomFactor * (target - position).Length() / 100.0f;
        if (scale > 0.0f)
            wanted = std::atan(2.0f / scale) * Math::RAD_TO_DEG;
    }
    wanted = Clamp(wanted, 1.0f, 175.0f);

    float change = wanted - previous;
    // The speed is in degrees per second: at 30 and a dt of 0.01, going from 90 towards 60 reaches
    // 89.7 in this step.
    const float limit = dt * active.maxFieldOfViewSpeed;
    if (std::fabs(change) > 1e-7f && std::fabs(change) > limit)
        change = change < 0.0f ? -limit : limit;
    return previous + change;
}

} // namespace Fm3
