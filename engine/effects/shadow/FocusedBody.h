#pragma once

#include "engine/effects/shadow/BodyPoint.h"
#include "engine/effects/shadow/ShadowMatrix.h"

namespace Fm3
{

// The focused body of a shadow map: the camera's frustum clipped by the
// scene box, widened by the points where rays from its corners towards the
// light leave the box. Every point of it must land in the map. All buffers
// come from the shadow scratch registry; the caller releases it.
class FocusedBody
{
public:
    // The points of the body for the camera whose clip space the inverse eye
    // matrix maps back to the world, the light shining along light, and the
    // scene box from min to max.
    static PointList Compute(const ShadowMatrix& inverseEye, const BodyPoint& light, const BodyPoint& min,
                             const BodyPoint& max);

    // The six faces of the clip cube [-1, 1]^3 mapped back by the matrix.
    static ConvexBody FrustumBody(const ShadowMatrix& inverseEye);
    // The part of the body on the side n . p - d <= 0, closed by a cap
    // where the plane cut it; faces wholly outside are dropped.
    static ConvexBody ClipByPlane(const ConvexBody& body, const BodyPoint& normal, double d);
    // Clipped by the six planes of the box, per axis from -|min| to |max|
    // (the box itself when it contains the origin).
    static ConvexBody ClipByBox(const ConvexBody& body, const BodyPoint& min, const BodyPoint& max);
    // The clipped polygon into face, the points where it crossed the plane
    // into crossings.
    static void ClipPolygon(const BodyPolygon& polygon, const BodyPoint& normal, double d, BodyPolygon& face,
                            PointList& crossings);
    // Whether a candidate point is the same as a cap's point: per
    // coordinate within max(0.001, 0.001 |c|) of the candidate's value c.
    static bool Matches(const BodyPoint& capPoint, const BodyPoint& candidate);
    // The point where the ray from origin along direction leaves the box;
    // false when it never meets the box.
    static bool RayExit(const BodyPoint& origin, const BodyPoint& direction, const BodyPoint& min,
                        const BodyPoint& max, BodyPoint& exit);
};

} // namespace Fm3
