#pragma once

#include "engine/foundation/geometry/Sphere.h"
#include "engine/scene/bounds/BoundingVolume.h"

namespace Fm3
{

// A bounding sphere; by default centre (0,0,0), radius 0. Stream form after
// the SceneObject part: centre x, y, z, radius (16 bytes).
class SphereBV : public BoundingVolume
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    SphereBV();
    explicit SphereBV(const Sphere& sphere);
    ~SphereBV() override;

    int GetBVType() const override;
    void SetCenter(const Vector3f& center) override;
    void SetRadius(float radius) override;
    Vector3f GetCenter() const override;
    float GetRadius() const override;
    void ComputeFromData(const Vector3f* points, int count) override;
    void ComputeFromData(const Vector3fArray* points) override;
    // Centre through the transformation, radius times its norm.
    void TransformBy(const Transformation& transformation, BoundingVolume* out) const override;
    // A sphere of radius 0 in the plane counts as behind it.
    int WhichSide(const Plane3f& plane) const override;
    bool TestIntersection(const BoundingVolume* other) const override;
    bool TestIntersection(const Ray& ray) const override;
    void CopyFrom(const BoundingVolume* other) override;
    void GrowToContain(const BoundingVolume* other) override;
    bool Contains(const Vector3f& point) const override;

    const Sphere& GetSphere() const { return sphere; }
    void SetSphere(const Sphere& value) { sphere = value; }

    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

private:
    Sphere sphere;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::SphereBV)
