#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/scene/animation/Controller.h"

namespace Fm3
{

// Moves a point set: the whole set by a linear speed along an axis and an
// angular speed about an axis (accumulated over the updates), and each point
// by its own linear speed along its own axis, turning its normal about its
// own axis.
class PointController : public Controller
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // No points; speeds 0 and both axes (0, 0, 1).
    PointController();
    ~PointController() override;

    // Stores the object and re-allocates for its vertex count (0 for none).
    void SetObject(SceneObject* target) override;
    // Frees the per-point arrays and makes n points of speed 0 and axis
    // (0, 0, 1); the system motion also returns to speed 0, axis (0, 0, 1).
    void Reallocate(int n);

    // The system motion, then the point motion, for the control time.
    bool Update(double applicationTime) override;

    int GetPointCount() const { return pointCount; }
    float GetSystemLinearSpeed() const { return systemLinearSpeed; }
    float GetSystemAngularSpeed() const { return systemAngularSpeed; }
    const Vector3f& GetSystemLinearAxis() const { return systemLinearAxis; }
    const Vector3f& GetSystemAngularAxis() const { return systemAngularAxis; }

    // Stream form after the Controller part: system linear and angular
    // speed, linear and angular axis, int32 point count and, for a positive
    // count, the linear speeds, angular speeds, linear axes and angular axes
    // of the points.
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    // Moves and turns the object's local transformation.
    virtual void UpdateSystemMotion(float t);
    // Moves the active points and turns their normals; only points that the
    // controller, the vertices and the normals all have are touched.
    virtual void UpdatePointMotion(float t);

    float systemLinearSpeed;
    float systemAngularSpeed;
    Vector3f systemLinearAxis;
    Vector3f systemAngularAxis;
    int pointCount;
    Array<float> pointLinearSpeeds;
    Array<float> pointAngularSpeeds;
    Array<Vector3f> pointLinearAxes;
    Array<Vector3f> pointAngularAxes;

private:
    // The per-point arrays alone, for n points at rest.
    void AllocatePoints(int n);
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::PointController)
