/*
 * Builds the six planes of a box-shaped frustum from the world frame each time the frame changes.
 */
#include "engine/scene/camera/ParallelCamera.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(ParallelCamera, "Fm3.ParallelCamera", Camera)
FM3_IMPLEMENT_FACTORY(ParallelCamera)

ParallelCamera::ParallelCamera() = default;

ParallelCamera::~ParallelCamera() = default;

void ParallelCamera::OnFrustumChange()
{
}

void ParallelCamera::ApplyFrameChange()
{
    const Matrix3f& m = world.IsIdentity() ? Matrix3f::IDENTITY : world.GetRotate();
    const Vector3f e = world.IsIdentity() ? Vector3f::ZERO : world.GetTranslate();
    const Vector3f r = m.GetColumn(0);
    const Vector3f u = m.GetColumn(1);
    const Vector3f d = m.GetColumn(2);
    const Vector3f negR(-r.x, -r.y, -r.z);
    const Vector3f negU(-u.x, -u.y, -u.z);
    const Vector3f negD(-d.x, -d.y, -d.z);
    // Opposite planes have opposite normals, both pointing into the box. With the camera at x =
    // 10, right +X and a range of -0.5 to 0.5, the constants are 9.5 and -10.5: x = 10 gives 0.5
    // on both, while x = 11 gives -0.5 on the right plane.
    planes[LeftPlane] = Plane3f(r, r.Dot(e) + rMin);
    planes[RightPlane] = Plane3f(negR, -(r.Dot(e) + rMax));
    planes[BottomPlane] = Plane3f(u, u.Dot(e) + uMin);
    planes[TopPlane] = Plane3f(negU, -(u.Dot(e) + uMax));
    planes[NearPlane] = Plane3f(d, d.Dot(e) + dMin);
    planes[FarPlane] = Plane3f(negD, -(d.Dot(e) + dMax));
}

} // namespace Fm3
