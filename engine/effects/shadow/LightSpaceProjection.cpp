/*
 * Fits a set of world points into the [-1, 1] cube of a light's view, with an optional perspective
 * warp. Compute picks an up vector from where the points lie relative to the eye, measures them in
 * a first light view, derives the warp and a shifted view from that, then measures again through
 * both to get the final fit. Matrices apply to row vectors, so products read from left to right in
 * order of application. Failures go through Fail, so the outputs are either both fitted or both
 * the identity.
 */
#include "engine/effects/shadow/LightSpaceProjection.h"

#include "engine/foundation/math/Vector3f.h"

#include <cfloat>
#include <cmath>

namespace Fm3
{

namespace
{

enum ScratchTag : std::int32_t
{
    TagLightPoints = 20
};

// The box of the points mapped by the matrix; false when a mapped point is
// not finite.
bool BoxOf(const PointList& points, const ShadowMatrix& matrix, BodyPoint& min, BodyPoint& max)
{
    // Starts inverted so that the first point sets both ends; with no points the box stays
    // inverted and HasExtent refuses it.
    min = {DBL_MAX, DBL_MAX, DBL_MAX};
    max = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (int i = 0; i < points.GetCount(); ++i)
    {
        const BodyPoint p = matrix.Transform(points[i]);
        // A w' of 0 shows up here as infinity or NaN, and fmin and fmax would silently pass over a
        // NaN.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
        min = {std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z)};
        max = {std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z)};
    }
    return true;
}

// The comparisons are strict because Fit divides by the extent on each axis.
bool HasExtent(const BodyPoint& min, const BodyPoint& max)
{
    return max.x > min.x && max.y > min.y && max.z > min.z;
}

// Any unit vector at right angles to the unit vector v.
BodyPoint Perpendicular(const BodyPoint& v)
{
    const double ax = std::fabs(v.x);
    const double ay = std::fabs(v.y);
    const double az = std::fabs(v.z);
    BodyPoint axis{0.0, 0.0, 1.0};
    if (ax <= ay && ax <= az)
        axis = {1.0, 0.0, 0.0};
    else if (ay <= az)
        axis = {0.0, 1.0, 0.0};
    // Starting from the axis on which v is smallest keeps the cross product well away from zero.
    // For v = (0, 0, 1) the axis is x, and the result is (1, 0, 0).
    return v.Cross(axis).Cross(v).Normalized();
}

bool Fail(ShadowMatrix& view, ShadowMatrix& projection)
{
    view = ShadowMatrix::Identity();
    projection = ShadowMatrix::Identity();
    return false;
}

} // namespace

ShadowMatrix LightSpaceProjection::Warp(double nearDistance, double farDistance)
{
    ShadowMatrix w = ShadowMatrix::Identity();
    // w' becomes y, so x and z are divided by it as well. With near 1 and far 3, m[5] is 2 and
    // m[13] is -3: y = 1 maps to -1, y = 2 to 0.5 and y = 3 to 1.
    w.m[5] = (farDistance + nearDistance) / (farDistance - nearDistance);
    w.m[13] = -2.0 * farDistance * nearDistance / (farDistance - nearDistance);
    w.m[7] = 1.0;
    w.m[15] = 0.0;
    return w;
}

ShadowMatrix LightSpaceProjection::Fit(const BodyPoint& min, const BodyPoint& max)
{
    ShadowMatrix f;
    // A box from 2 to 6 in x gives scale 0.5 and offset -2, so 2 maps to -1 and 6 to 1.
    f.m[0] = 2.0 / (max.x - min.x);
    f.m[12] = -(max.x + min.x) / (max.x - min.x);
    f.m[5] = 2.0 / (max.y - min.y);
    f.m[13] = -(max.y + min.y) / (max.y - min.y);
    f.m[10] = 2.0 / (max.z - min.z);
    f.m[14] = -(max.z + min.z) / (max.z - min.z);
    f.m[15] = 1.0;
    return f;
}

bool LightSpaceProjection::Compute(const Vector3f* points, int count, const BodyPoint& eye,
                                   const BodyPoint& viewDirection, const BodyPoint& lightDirection,
                                   ShadowMatrix& view, ShadowMatrix& projection)
{
    const BodyPoint light = lightDirection.Normalized();
    if (!points || count <= 0 || light.Dot(light) == 0.0)
        return Fail(view, projection);

    PointList body(TagLightPoints);
    BodyPoint sum{0.0, 0.0, 0.0};
    for (int i = 0; i < count; ++i)
    {
        const BodyPoint p{points[i].x, points[i].y, points[i].z};
        body.Append(p);
        sum = sum + (p - eye);
    }
    // Append adds nothing when scratch memory runs out, so a short count means that points were
    // lost.
    if (body.GetCount() != count)
        return Fail(view, projection);

    const double cosGamma = viewDirection.Normalized().Dot(light);
    // Rounding can push the squared cosine just above 1; the clamp keeps the root from becoming
    // NaN.
    const double sinGamma = std::sqrt(std::fmax(0.0, 1.0 - cosGamma * cosGamma));

    // Up in the light's view: the body's direction at right angles to the
    // light; any such direction when the body lies along the light.
    BodyPoint up = light.Cross(sum.Normalized()).Cross(light).Normalized();
    if (up.Dot(up) == 0.0)
        up = Perpendicular(light);

    ShadowMatrix lightView = ShadowMatrix::LookAt(eye, light, up);
    ShadowMatrix warp = ShadowMatrix::Identity();
    if (sinGamma >= MinimumSinGamma)
    {
        BodyPoint min{}, max{};
        if (!BoxOf(body, lightView, min, max))
            return Fail(view, projection);
        const double nearDistance = 1.0;
        const double depth = std::fabs(max.y - min.y);
        if (!(depth > 0.0))
            return Fail(view, projection);
        const double z = nearDistance / sinGamma;
        // With sinGamma 1 and depth 8, z is 1, the near distance 1 + sqrt(9) = 4 and the far
        // distance 12. The centre then moves back by 3, so a point one unit from the eye along up
        // has y = 4 in the new view.
        const double optimalNear = (z + std::sqrt(z * (z + depth * sinGamma))) / sinGamma;
        const double farDistance = optimalNear + depth;
        const BodyPoint centre = eye - up * (optimalNear - nearDistance);
        lightView = ShadowMatrix::LookAt(centre, light, up);
        warp = Warp(optimalNear, farDistance);
    }

    BodyPoint min{}, max{};
    if (!BoxOf(body, lightView * warp, min, max) || !HasExtent(min, max))
        return Fail(view, projection);
    // LookAt makes z grow towards the light; after the flip the largest fitted z is at -1 and the
    // smallest at 1.
    ShadowMatrix flip = ShadowMatrix::Identity();
    flip.m[10] = -1.0;
    const ShadowMatrix fitted = warp * Fit(min, max) * flip;
    if (!lightView.FitsFloats() || !fitted.FitsFloats())
        return Fail(view, projection);
    view = lightView;
    projection = fitted;
    return true;
}

} // namespace Fm3
