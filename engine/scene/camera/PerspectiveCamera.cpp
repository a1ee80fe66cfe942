/*
 * Builds the planes of a pyramid-shaped frustum in two steps. A frustum change computes normalised
 * coefficients for the four side planes and then runs the frame step, which combines them with the
 * world axes; a move or turn needs only the second step.
 */
#include "engine/scene/camera/PerspectiveCamera.h"

#include <cmath>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(PerspectiveCamera, "Fm3.PerspectiveCamera", Camera)
FM3_IMPLEMENT_FACTORY(PerspectiveCamera)

PerspectiveCamera::PerspectiveCamera()
    : leftCoefficients{}, rightCoefficients{}, bottomCoefficients{}, topCoefficients{}
{
    // The base constructor has set the default frustum but built no planes, so they are made here.
    OnFrustumChange();
}

PerspectiveCamera::~PerspectiveCamera() = default;

void PerspectiveCamera::OnFrustumChange()
{
    // The left normal is perpendicular to the edge direction dMin * d + rMin * right. For rMin
    // -0.5 and dMin 1 the pair is about 0.447 and 0.894, of unit length. The two distances must
    // not both be zero.
    const float l = 1.0f / std::sqrt(rMin * rMin + dMin * dMin);
    leftCoefficients[0] = -rMin * l;
    leftCoefficients[1] = dMin * l;
    const float r = 1.0f / std::sqrt(rMax * rMax + dMin * dMin);
    rightCoefficients[0] = rMax * r;
    rightCoefficients[1] = -dMin * r;
    const float b = 1.0f / std::sqrt(uMin * uMin + dMin * dMin);
    bottomCoefficients[0] = -uMin * b;
    bottomCoefficients[1] = dMin * b;
    const float t = 1.0f / std::sqrt(uMax * uMax + dMin * dMin);
    topCoefficients[0] = uMax * t;
    topCoefficients[1] = -dMin * t;
    ApplyFrameChange();
}

void PerspectiveCamera::ApplyFrameChange()
{
    const Matrix3f& m = world.IsIdentity() ? Matrix3f::IDENTITY : world.GetRotate();
    const Vector3f e = world.IsIdentity() ? Vector3f::ZERO : world.GetTranslate();
    const Vector3f right = m.GetColumn(0);
    const Vector3f up = m.GetColumn(1);
    const Vector3f d = m.GetColumn(2);

    auto side = [&](int index, const float c[2], const Vector3f& axis)
    {
        const Vector3f normal = c[0] * d + c[1] * axis;
        // The side planes pass through the camera's location, so the constant is just the normal's
        // dot product with it.
        planes[index] = Plane3f(normal, normal.Dot(e));
    };
    side(LeftPlane, leftCoefficients, right);
    side(RightPlane, rightCoefficients, right);
    side(BottomPlane, bottomCoefficients, up);
    side(TopPlane, topCoefficients, up);
    const float de = d.Dot(e);
    planes[NearPlane] = Plane3f(d, de + dMin);
    planes[FarPlane] = Plane3f(Vector3f(-d.x, -d.y, -d.z), -(de + dMax));
}

int PerspectiveCamera::GetMemorySize() const
{
    return Camera::GetMemorySize() + 32;
}

} // namespace Fm3
