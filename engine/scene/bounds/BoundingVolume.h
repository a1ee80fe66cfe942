#pragma once

#include "engine/foundation/geometry/OrientedBox.h"
#include "engine/foundation/geometry/Sphere.h"
#include "engine/foundation/math/Plane3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/scene/graph/SceneObject.h"

namespace Fm3
{

class Ray;
class Transformation;
class Vector3fArray;

// The volume that encloses a spatial object or a geometry, for culling,
// picking and grouping: a sphere (SphereBV) or an oriented box (BoxBV). It
// adds nothing to the stream form of SceneObject.
//
// The operations that take another bound accept either kind: a bound of the
// other kind is first converted (a box becomes the sphere about its centre
// whose radius is the length of its extents vector; a sphere becomes the box
// with unit axes and all extents equal to its radius).
class BoundingVolume : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    enum BVType
    {
        SphereType = 0,
        BoxType = 1
    };

    BoundingVolume();
    ~BoundingVolume() override;

    virtual int GetBVType() const = 0;
    virtual void SetCenter(const Vector3f& center) = 0;
    // Sets the size from one radius.
    virtual void SetRadius(float radius) = 0;
    virtual Vector3f GetCenter() const = 0;
    // One radius that encloses the volume.
    virtual float GetRadius() const = 0;
    // Fits the volume to the points; nothing when points is null.
    virtual void ComputeFromData(const Vector3f* points, int count) = 0;
    // The same for a shared array; nothing for null.
    virtual void ComputeFromData(const Vector3fArray* points) = 0;
    // Writes the transformed volume into out (converted when out is of the
    // other kind).
    virtual void TransformBy(const Transformation& transformation, BoundingVolume* out) const = 0;
    // -1 on the negative side, +1 on the positive side, 0 when crossing.
    virtual int WhichSide(const Plane3f& plane) const = 0;
    virtual bool TestIntersection(const BoundingVolume* other) const = 0;
    virtual bool TestIntersection(const Ray& ray) const = 0;
    virtual void CopyFrom(const BoundingVolume* other) = 0;
    // Becomes a volume that contains itself and the other.
    virtual void GrowToContain(const BoundingVolume* other) = 0;
    virtual bool Contains(const Vector3f& point) const = 0;

    // Any bound as a sphere and as a box, converted when of the other kind.
    static Sphere AsSphere(const BoundingVolume& bound);
    static OrientedBox AsBox(const BoundingVolume& bound);
    // The conversions: about the box's centre with the length of its
    // extents vector as radius; unit axes with the radius as every extent.
    static Sphere SphereAroundBox(const OrientedBox& box);
    static OrientedBox BoxAroundSphere(const Sphere& sphere);
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::BoundingVolume)
