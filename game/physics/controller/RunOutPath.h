#pragma once

#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

class SegmentedCurvef;

// The skier's slow-down after the finish line: from the start point along
// the finish curve, the distance s(t) = v0 t + a t^3 / 6 with T = 3 D /
// (2 v0) and a = -2 v0 / T^2, so that the speed falls from v0 to 0 exactly
// at T, where s = D, the curve's length. The point blends from the straight
// line start + s forward onto the curve over the first half of T.
//
// Without a curve the path is that straight line, with D = v0 x 1 s. When
// v0 or D is 0 the path has no duration (T is 0 or no number): it holds the
// start point, heading along forward, and is over at once. Nothing it
// answers is then anything but finite.
class RunOutPath
{
public:
    RunOutPath();

    // A new path; the curve is not owned and may be null.
    void Begin(const Vector3f& start, const Vector3f& forwardAxis, float speed, const SegmentedCurvef* curve);

    // The distance along the path at time t (t beyond T counts as T).
    float GetDistance(float t) const;
    // The point at time t.
    Vector3f GetPoint(float t) const;
    // The unit horizontal direction of travel at time t: towards the point
    // 0.1 s later while that lies within T, otherwise the curve's tangent at
    // the distance of t (the line's forward without a curve). Zero when the
    // direction has no horizontal part.
    Vector3f GetHeading(float t) const;
    // The speed the body is given along the heading on top of closing the
    // distance to the point: v0 + a t, 0 on a path without duration.
    float GetFeedSpeed(float t) const;

    bool HasDuration() const { return hasDuration; }
    const Vector3f& GetStart() const { return start; }
    const Vector3f& GetForward() const { return forward; }
    float GetStartSpeed() const { return v0; }
    float GetLength() const { return length; }
    float GetDuration() const { return duration; }
    float GetDeceleration() const { return deceleration; }

private:
    // The point at distance s on the curve, or on the line without one.
    Vector3f CurvePoint(float s) const;

    Vector3f start;
    Vector3f forward;
    float v0;
    float length;
    float duration;
    float deceleration;
    bool hasDuration;
    const SegmentedCurvef* curve;
};

} // namespace Fm3
