#pragma once

#include "engine/effects/shadow/ShadowMatrix.h"

namespace Fm3
{

class Vector3f;

// The light view and the warped projection that fit the focused body into
// the shadow map: a perspective along the view direction, seen from the
// light, gives the texels near the viewer more room than distant ones.
class LightSpaceProjection
{
public:
    // Below this sine of the angle between view and light the warp is left
    // out: its near distance grows without bound as the angle closes.
    static constexpr double MinimumSinGamma = 1e-3;

    // Fills view and projection for the points (count of them), the eye
    // position, the view direction and the light direction. False, with
    // both matrices the identity, when nothing can be fitted: no points, no
    // light direction, or a body flat on an axis of the light's space.
    static bool Compute(const Vector3f* points, int count, const BodyPoint& eye,
                        const BodyPoint& viewDirection, const BodyPoint& lightDirection, ShadowMatrix& view,
                        ShadowMatrix& projection);

    // The warp: a perspective along y with near distance nearDistance and
    // far distance farDistance.
    static ShadowMatrix Warp(double nearDistance, double farDistance);
    // Maps the box from min to max onto [-1, 1] on every axis.
    static ShadowMatrix Fit(const BodyPoint& min, const BodyPoint& max);
};

} // namespace Fm3
