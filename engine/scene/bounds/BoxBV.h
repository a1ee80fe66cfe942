#pragma once

#include "engine/foundation/geometry/OrientedBox.h"
#include "engine/scene/bounds/BoundingVolume.h"

namespace Fm3
{

// A bounding oriented box; by default centre (0,0,0), the unit axes and
// extents (1,1,1). Stream form after the SceneObject part: centre, axis 0,
// axis 1, axis 2, extents (fifteen floats, 60 bytes).
class BoxBV : public BoundingVolume
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    BoxBV();
    explicit BoxBV(const OrientedBox& box);
    ~BoxBV() override;

    int GetBVType() const override;
    void SetCenter(const Vector3f& center) override;
    // All three extents become the radius.
    void SetRadius(float radius) override;
    Vector3f GetCenter() const override;
    // The largest extent.
    float GetRadius() const override;
    void ComputeFromData(const Vector3f* points, int count) override;
    void ComputeFromData(const Vector3fArray* points) override;
    // Centre through the transformation; axes through its matrix alone (the
    // scale of a rotation-scale transformation is not applied to them, nor
    // are they renormalised); extents times its norm.
    void TransformBy(const Transformation& transformation, BoundingVolume* out) const override;
    // A box of zero size in the plane counts as in front of it.
    int WhichSide(const Plane3f& plane) const override;
    bool TestIntersection(const BoundingVolume* other) const override;
    bool TestIntersection(const Ray& ray) const override;
    void CopyFrom(const BoundingVolume* other) override;
    void GrowToContain(const BoundingVolume* other) override;
    bool Contains(const Vector3f& point) const override;

    // Copies the other box; returns this one.
    virtual BoxBV* Assign(const BoxBV* other);

    const OrientedBox& GetBox() const { return box; }
    void SetBox(const OrientedBox& value) { box = value; }

    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    OrientedBox box;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::BoxBV)
