/*
 * Keeps one sphere and answers the bound operations with it. Another bound is used directly when
 * it is a sphere, and otherwise through the sphere that AsSphere makes of it, before the geometry
 * queries and fits run. Results for a box therefore hold for the sphere around it, which is larger
 * than the box itself.
 */
#include "engine/scene/bounds/SphereBV.h"

#include "engine/foundation/geometry/BoundingFits.h"
#include "engine/foundation/geometry/RaySphereQuery.h"
#include "engine/foundation/geometry/SphereSphereQuery.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/scene/bounds/BoxBV.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/graph/Transformation.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SphereBV, "Fm3.SphereBV", BoundingVolume)
FM3_IMPLEMENT_FACTORY(SphereBV)

SphereBV::SphereBV() = default;

SphereBV::SphereBV(const Sphere& sphere) : sphere(sphere)
{
}

SphereBV::~SphereBV() = default;

int SphereBV::GetBVType() const
{
    return SphereType;
}

void SphereBV::SetCenter(const Vector3f& center)
{
    sphere.center = center;
}

void SphereBV::SetRadius(float radius)
{
    sphere.radius = radius;
}

Vector3f SphereBV::GetCenter() const
{
    return sphere.center;
}

float SphereBV::GetRadius() const
{
    return sphere.radius;
}

void SphereBV::ComputeFromData(const Vector3f* points, int count)
{
    // Null with a positive count keeps the old sphere; with a count of 0 the fit decides the
    // result.
    if (!points && count > 0)
        return;
    sphere = FitSphere(count, points);
}

void SphereBV::ComputeFromData(const Vector3fArray* points)
{
    if (points)
        ComputeFromData(points->GetData(), points->GetQuantity());
}

void SphereBV::TransformBy(const Transformation& transformation, BoundingVolume* out) const
{
    if (!out)
        return;
    // Computed in full before out is written, so out may be this sphere. A norm of 2 makes a
    // radius of 3 into 6.
    const Sphere moved(transformation.ApplyForward(sphere.center), transformation.GetNorm() * sphere.radius);
    const int outType = out->GetBVType();
    if (outType == SphereType)
        static_cast<SphereBV*>(out)->sphere = moved;
    else if (outType == BoxType)
        static_cast<BoxBV*>(out)->SetBox(BoxAroundSphere(moved));
    else
    {
        out->SetCenter(moved.center);
        out->SetRadius(moved.radius);
    }
}

int SphereBV::WhichSide(const Plane3f& plane) const
{
    // The distance is compared with the unscaled radius, so the normal must have unit length. With
    // normal (0,0,1), centre (0,0,5) and radius 2, a plane constant of 1 gives distance 4 and the
    // result 1; a constant of 4 gives distance 1 and the result 0.
    const float distance = plane.normal.Dot(sphere.center) - plane.constant;
    // The negative side is tested first, the reverse of BoxBV; the order matters only when both
    // conditions hold.
    if (distance <= -sphere.radius)
        return -1;
    if (distance >= sphere.radius)
        return 1;
    return 0;
}

bool SphereBV::TestIntersection(const BoundingVolume* other) const
{
    if (!other)
        return false;
    // A box is tested by its surrounding sphere, so a hit can be reported although the box itself
    // does not touch this sphere.
    const Sphere otherSphere = AsSphere(*other);
    return SphereSphereQuery(sphere, otherSphere).Test();
}

bool SphereBV::TestIntersection(const Ray& ray) const
{
    return RaySphereQuery(ray, sphere).Test();
}

void SphereBV::CopyFrom(const BoundingVolume* other)
{
    if (!other)
        return;
    // Node bounds are merged from every child on each world update: a sphere
    // is read in place.
    if (other->GetBVType() == SphereType)
        sphere = static_cast<const SphereBV*>(other)->sphere;
    else
        sphere = AsSphere(*other);
}

void SphereBV::GrowToContain(const BoundingVolume* other)
{
    if (!other)
        return;
    // Null has returned above and leaves the sphere as it is. A box is merged through the sphere
    // around it, so the result also holds its corners.
    if (other->GetBVType() == SphereType)
        sphere = MergeSpheres(sphere, static_cast<const SphereBV*>(other)->sphere);
    else
        sphere = MergeSpheres(sphere, AsSphere(*other));
}

bool SphereBV::Contains(const Vector3f& point) const
{
    return PointInSphere(point, sphere);
}

void SphereBV::Load(Stream& stream, StreamLink* record)
{
    BoundingVolume::Load(stream, record);
    if (stream.HasError())
        return;
    float values[4] = {};
    // Only a complete read replaces the sphere.
    if (!stream.ReadValues4(4, values))
        return;
    sphere = Sphere(Vector3f(values[0], values[1], values[2]), values[3]);
}

void SphereBV::Save(Stream& stream)
{
    BoundingVolume::Save(stream);
    // Centre first, radius last, as Load expects.
    const float values[4] = {sphere.center.x, sphere.center.y, sphere.center.z, sphere.radius};
    stream.WriteValues4(4, values);
}

int SphereBV::GetMemorySize() const
{
    return BoundingVolume::GetMemorySize() + 16;
}

int SphereBV::GetStreamSize(const StreamFormatVersion& version) const
{
    // Four floats of four bytes, matching what Save writes.
    return BoundingVolume::GetStreamSize(version) + 16;
}

} // namespace Fm3
