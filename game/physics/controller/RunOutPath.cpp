/*
 * Computes where a skier is, and which way he faces, while slowing down after the finish. Begin
 * fixes length, duration and deceleration once and must come before the queries. GetDistance turns
 * time into distance, GetPoint turns that into a point between line and curve, and GetHeading
 * compares two such points. Without a usable duration the answers fall back to the start point and
 * forward axis.
 */
#include "game/physics/controller/RunOutPath.h"

#include "engine/foundation/geometry/SegmentedCurvef.h"

#include <cmath>

namespace Fm3
{

namespace
{

// Without a curve the run-out lasts as long as one second at the start speed.
constexpr float LineSeconds = 1.0f;
// The heading looks this far ahead.
constexpr float LookAhead = 0.1f;

Vector3f Horizontal(const Vector3f& v)
{
    return Vector3f(v.x, 0.0f, v.z);
}

} // namespace

RunOutPath::RunOutPath()
    : v0(0.0f), length(0.0f), duration(0.0f), deceleration(0.0f), hasDuration(false), curve(nullptr)
{
}

void RunOutPath::Begin(const Vector3f& startPoint, const Vector3f& forwardAxis, float speed,
                       const SegmentedCurvef* finishCurve)
{
    start = startPoint;
    forward = forwardAxis;
    v0 = speed;
    curve = finishCurve;
    length = curve ? curve->GetTotalLength() : v0 * LineSeconds;
    // At speed 10 without a curve the length is 10, the duration 1.5 and the deceleration about
    // -8.89, so the distance at 1.5 is 15 - 5 = 10.
    duration = 3.0f * length / (2.0f * v0);
    deceleration = -2.0f * v0 / (duration * duration);
    // A start speed of 0 divides by zero above; these checks catch the infinity or non-number it
    // leaves.
    hasDuration = std::isfinite(duration) && duration > 0.0f && std::isfinite(deceleration) &&
                  std::isfinite(length) && std::isfinite(v0);
    if (!hasDuration)
    {
        duration = 0.0f;
        deceleration = 0.0f;
    }
}

float RunOutPath::GetDistance(float t) const
{
    if (!hasDuration)
        return 0.0f;
    const float u = t < duration ? t : duration;
    return v0 * u + deceleration * u * u * u / 6.0f;
}

Vector3f RunOutPath::CurvePoint(float s) const
{
    if (curve)
        return curve->GetPosition(s);
    return start + s * forward;
}

Vector3f RunOutPath::GetPoint(float t) const
{
    if (!hasDuration)
        return start;
    const float u = t < duration ? t : duration;
    const float s = GetDistance(u);
    float w = 2.0f * u / duration;
    if (w > 1.0f)
        w = 1.0f;
    return (1.0f - w) * (start + s * forward) + w * CurvePoint(s);
}

Vector3f RunOutPath::GetHeading(float t) const
{
    Vector3f heading;
    // Beyond this both points would run into the clamped end and their difference would shrink to
    // nothing.
    if (hasDuration && t + LookAhead <= duration)
    {
        heading = Horizontal(GetPoint(t + LookAhead)) - Horizontal(GetPoint(t));
    }
    else
    {
        Vector3f tangent = forward;
        if (hasDuration && curve)
            curve->GetTangent(tangent, curve->GetParameter(GetDistance(t)));
        heading = Horizontal(tangent);
    }
    heading.Normalize();
    return heading;
}

float RunOutPath::GetFeedSpeed(float t) const
{
    if (!hasDuration)
        return 0.0f;
    return v0 + deceleration * t;
}

} // namespace Fm3
