/*
 * Keeps one oriented box and answers the bound operations with it. Tests, copies and merges first
 * turn the other bound into a box through AsBox, then pass both boxes to the geometry queries and
 * fits. TransformBy works the other way round and converts its result to the kind of the volume it
 * writes to.
 */
#include "engine/scene/bounds/BoxBV.h"

#include "engine/foundation/geometry/BoundingFits.h"
#include "engine/foundation/geometry/BoxBoxQuery.h"
#include "engine/foundation/geometry/RayBoxQuery.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/graph/Transformation.h"

#include <cmath>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(BoxBV, "Fm3.BoxBV", BoundingVolume)
FM3_IMPLEMENT_FACTORY(BoxBV)

BoxBV::BoxBV() = default;

BoxBV::BoxBV(const OrientedBox& box) : box(box)
{
}

BoxBV::~BoxBV() = default;

int BoxBV::GetBVType() const
{
    return BoxType;
}

void BoxBV::SetCenter(const Vector3f& center)
{
    box.center = center;
}

void BoxBV::SetRadius(float radius)
{
    box.extent[0] = radius;
    box.extent[1] = radius;
    box.extent[2] = radius;
}

Vector3f BoxBV::GetCenter() const
{
    return box.center;
}

float BoxBV::GetRadius() const
{
    float radius = box.extent[0];
    if (box.extent[1] > radius)
        radius = box.extent[1];
    if (box.extent[2] > radius)
        radius = box.extent[2];
    return radius;
}

void BoxBV::ComputeFromData(const Vector3f* points, int count)
{
    // Null with a positive count leaves the box as it was; a count of 0 goes on to the fit even
    // without points.
    if (!points && count > 0)
        return;
    box = FitOrientedBox(count, points);
}

void BoxBV::ComputeFromData(const Vector3fArray* points)
{
    if (points)
        ComputeFromData(points->GetData(), points->GetQuantity());
}

void BoxBV::TransformBy(const Transformation& transformation, BoundingVolume* out) const
{
    if (!out)
        return;
    // The result is built in a local and stored at the end, so out may be this very box.
    OrientedBox moved;
    moved.center = transformation.ApplyForward(box.center);
    const float norm = transformation.GetNorm();
    for (int i = 0; i < 3; ++i)
    {
        moved.axis[i] = transformation.IsIdentity() ? box.axis[i] : transformation.GetRotate() * box.axis[i];
        // A norm of 2 turns extents (1, 2, 3) into (2, 4, 6).
        moved.extent[i] = norm * box.extent[i];
    }
    if (out->GetBVType() == BoxType)
        static_cast<BoxBV*>(out)->box = moved;
    else if (out->GetBVType() == SphereType)
        static_cast<SphereBV*>(out)->SetSphere(SphereAroundBox(moved));
    else
    {
        // A volume of another kind can only be set through its centre and radius, so it gets those
        // of the sphere around the moved box.
        const Sphere around = SphereAroundBox(moved);
        out->SetCenter(around.center);
        out->SetRadius(around.radius);
    }
}

int BoxBV::WhichSide(const Plane3f& plane) const
{
    // Half the box's width along the normal. With normal (1,0,0), unit axes and extents (1,2,3) it
    // is 1; a centre at x = 5 and a plane constant of 3 give distance 2, so the box lies on the
    // positive side.
    const float radius = std::fabs(plane.normal.Dot(box.axis[0])) * box.extent[0] +
                         std::fabs(plane.normal.Dot(box.axis[1])) * box.extent[1] +
                         std::fabs(plane.normal.Dot(box.axis[2])) * box.extent[2];
    const float distance = plane.normal.Dot(box.center) - plane.constant;
    // Touching the plane from one side counts as lying on that side, not as crossing.
    if (distance - radius >= 0.0f)
        return 1;
    if (distance + radius <= 0.0f)
        return -1;
    return 0;
}

bool BoxBV::TestIntersection(const BoundingVolume* other) const
{
    if (!other)
        return false;
    const OrientedBox otherBox = AsBox(*other);
    return BoxBoxQuery(box, otherBox).Test();
}

bool BoxBV::TestIntersection(const Ray& ray) const
{
    return RayBoxQuery(ray, box).Test();
}

void BoxBV::CopyFrom(const BoundingVolume* other)
{
    if (other)
        box = AsBox(*other);
}

void BoxBV::GrowToContain(const BoundingVolume* other)
{
    // The other bound is converted first, so a sphere is merged as the box around it.
    if (other)
        box = MergeOrientedBoxes(box, AsBox(*other));
}

bool BoxBV::Contains(const Vector3f& point) const
{
    return PointInBox(point, box);
}

BoxBV* BoxBV::Assign(const BoxBV* other)
{
    // Takes the box as it is, with no conversion; null changes nothing.
    if (other)
        box = other->box;
    return this;
}

void BoxBV::Load(Stream& stream, StreamLink* record)
{
    BoundingVolume::Load(stream, record);
    if (stream.HasError())
        return;
    float values[15] = {};
    // The floats go into a local array first, so a failed read leaves the box unchanged.
    if (!stream.ReadValues4(15, values))
        return;
    box.center = Vector3f(values[0], values[1], values[2]);
    // Axis i starts at index 3 + 3 * i: axis 2 takes values 9 to 11, and the extents follow from
    // 12.
    for (int i = 0; i < 3; ++i)
        box.axis[i] = Vector3f(values[3 + 3 * i], values[4 + 3 * i], values[5 + 3 * i]);
    for (int i = 0; i < 3; ++i)
        box.extent[i] = values[12 + i];
}

void BoxBV::Save(Stream& stream)
{
    BoundingVolume::Save(stream);
    // The order must stay the one Load takes apart.
    const float values[15] = {box.center.x,  box.center.y,  box.center.z,  box.axis[0].x, box.axis[0].y,
                              box.axis[0].z, box.axis[1].x, box.axis[1].y, box.axis[1].z, box.axis[2].x,
                              box.axis[2].y, box.axis[2].z, box.extent[0], box.extent[1], box.extent[2]};
    stream.WriteValues4(15, values);
}

int BoxBV::GetMemorySize() const
{
    return BoundingVolume::GetMemorySize() + 60;
}

int BoxBV::GetStreamSize(const StreamFormatVersion& version) const
{
    // Fifteen floats of four bytes; this must change together with Save.
    return BoundingVolume::GetStreamSize(version) + 60;
}

} // namespace Fm3
