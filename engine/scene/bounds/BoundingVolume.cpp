/*
 * Reduces a bound of either kind to a plain sphere or box, so that SphereBV and BoxBV can each
 * compute with one shape. GetBVType picks the cast, and the two shape conversions hold the
 * arithmetic.
 */
#include "engine/scene/bounds/BoundingVolume.h"

#include "engine/scene/bounds/BoxBV.h"
#include "engine/scene/bounds/SphereBV.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(BoundingVolume, "Fm3.BoundingVolume", SceneObject)
FM3_IMPLEMENT_ABSTRACT_FACTORY(BoundingVolume)

BoundingVolume::BoundingVolume() = default;

BoundingVolume::~BoundingVolume() = default;

Sphere BoundingVolume::AsSphere(const BoundingVolume& bound)
{
    const int type = bound.GetBVType();
    if (type == SphereType)
        return static_cast<const SphereBV&>(bound).GetSphere();
    if (type == BoxType)
        return SphereAroundBox(static_cast<const BoxBV&>(bound).GetBox());
    // A bound of neither known kind is reduced to what the virtual calls give.
    return Sphere(bound.GetCenter(), bound.GetRadius());
}

OrientedBox BoundingVolume::AsBox(const BoundingVolume& bound)
{
    if (bound.GetBVType() == BoxType)
        return static_cast<const BoxBV&>(bound).GetBox();
    return BoxAroundSphere(Sphere(bound.GetCenter(), bound.GetRadius()));
}

Sphere BoundingVolume::SphereAroundBox(const OrientedBox& box)
{
    // With orthogonal unit axes this is the distance from centre to corner: extents (1, 2, 2) give
    // radius 3.
    return Sphere(box.center, Vector3f(box.extent[0], box.extent[1], box.extent[2]).Length());
}

OrientedBox BoundingVolume::BoxAroundSphere(const Sphere& sphere)
{
    OrientedBox box;
    box.center = sphere.center;
    box.extent[0] = sphere.radius;
    box.extent[1] = sphere.radius;
    box.extent[2] = sphere.radius;
    return box;
}

} // namespace Fm3
