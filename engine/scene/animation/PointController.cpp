/*
 * Moves a whole object through its local transformation and, when it is a Polypoint, also its
 * single vertices and normals in place. The four per-point arrays run in parallel and share
 * pointCount, which is above 0 only when they have that many entries. Setting an object resizes
 * the arrays and puts the motion back to rest, so speeds and axes have to be filled in afterwards,
 * as Load does. Both kinds of motion add to the present state rather than setting it.
 */
#include "engine/scene/animation/PointController.h"

#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/Polypoint.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(PointController, "Fm3.PointController", Controller)
FM3_IMPLEMENT_FACTORY(PointController)

namespace
{

int Smallest(int a, int b, int c)
{
    const int ab = a < b ? a : b;
    return ab < c ? ab : c;
}

} // namespace

PointController::PointController()
    : systemLinearSpeed(0.0f), systemAngularSpeed(0.0f), systemLinearAxis(Vector3f::UNIT_Z),
      systemAngularAxis(Vector3f::UNIT_Z), pointCount(0), pointLinearSpeeds(0, 0), pointAngularSpeeds(0, 0),
      pointLinearAxes(0, 0), pointAngularAxes(0, 0)
{
}

PointController::~PointController() = default;

void PointController::SetObject(SceneObject* target)
{
    Controller::SetObject(target);
    int n = 0;
    // A Geometry that is no Polypoint gets points here too, but UpdatePointMotion passes it by and
    // just the system motion acts on it.
    if (target && target->IsKindOf(Geometry::ClassType()))
        n = static_cast<Geometry*>(target)->GetVertexQuantity();
    Reallocate(n);
}

// The count is 0 while the arrays are being replaced and is set as the last step, so an early
// return leaves no count without its arrays. The recursive call for a failed allocation goes one
// level deep, since n = 0 returns right after the arrays are emptied.
void PointController::AllocatePoints(int n)
{
    pointLinearSpeeds.SetCapacity(0, false);
    pointAngularSpeeds.SetCapacity(0, false);
    pointLinearAxes.SetCapacity(0, false);
    pointAngularAxes.SetCapacity(0, false);
    pointCount = 0;
    if (n <= 0)
        return;
    pointLinearSpeeds.SetQuantity(n);
    pointAngularSpeeds.SetQuantity(n);
    pointLinearAxes.SetQuantity(n);
    pointAngularAxes.SetQuantity(n);
    if (pointLinearSpeeds.GetQuantity() != n || pointAngularSpeeds.GetQuantity() != n ||
        pointLinearAxes.GetQuantity() != n || pointAngularAxes.GetQuantity() != n)
    {
        AllocatePoints(0); // out of memory: no points
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        pointLinearSpeeds[i] = 0.0f;
        pointAngularSpeeds[i] = 0.0f;
        pointLinearAxes[i] = Vector3f::UNIT_Z;
        pointAngularAxes[i] = Vector3f::UNIT_Z;
    }
    pointCount = n;
}

void PointController::Reallocate(int n)
{
    AllocatePoints(n);
    systemLinearSpeed = 0.0f;
    systemAngularSpeed = 0.0f;
    systemLinearAxis = Vector3f::UNIT_Z;
    systemAngularAxis = Vector3f::UNIT_Z;
}

bool PointController::Update(double applicationTime)
{
    if (!Controller::Update(applicationTime))
        return false;
    const float t = static_cast<float>(GetControlTime(applicationTime));
    // Both motions get the same control time. They do not depend on each other: one changes the
    // local transformation, the other the vertex data.
    UpdateSystemMotion(t);
    UpdatePointMotion(t);
    return true;
}

void PointController::UpdateSystemMotion(float t)
{
    SceneObject* target = GetObject();
    if (!target || !target->IsKindOf(Spatial::ClassType()))
        return;
    Transformation& local = static_cast<Spatial*>(target)->local;
    // The axis is not normalized, so its length scales the step: speed 2, t 0.5 and axis (0, 0, 1)
    // add (0, 0, 1) to the translation.
    local.SetTranslate(local.GetTranslate() + (systemLinearSpeed * t) * systemLinearAxis);
    const Matrix3f turn(systemAngularAxis, systemAngularSpeed * t);
    // With the new turn on the left, the rotation so far applies first, so the axis is taken in
    // the parent's space and not in the turned object's own.
    local.SetRotate(turn * local.GetRotate());
}

void PointController::UpdatePointMotion(float t)
{
    SceneObject* target = GetObject();
    if (!target || !target->IsKindOf(Polypoint::ClassType()))
        return;
    Polypoint* points = static_cast<Polypoint*>(target);
    const int active = points->GetActiveQuantity();
    if (Vector3fArray* vertices = points->GetVertices())
    {
        Vector3f* v = vertices->GetData();
        // With 10 active points, a pointCount of 8 and 12 vertices, the first 8 are moved. The
        // normals get a limit of their own below, as their array may differ in size.
        const int n = Smallest(active, pointCount, vertices->GetQuantity());
        for (int i = 0; i < n; ++i)
            v[i] += (t * pointLinearSpeeds[i]) * pointLinearAxes[i];
    }
    Vector3fArray* normals = points->GetNormals();
    if (!normals || normals->GetQuantity() <= 0)
        return;
    Vector3f* normal = normals->GetData();
    const int n = Smallest(active, pointCount, normals->GetQuantity());
    for (int i = 0; i < n; ++i)
    {
        const Matrix3f turn(pointAngularAxes[i], t * pointAngularSpeeds[i]);
        normal[i] = turn * normal[i];
        // The turned normal is the input of the next update; normalizing keeps rounding errors
        // from building up in its length.
        normal[i].Normalize();
    }
}

void PointController::Load(Stream& stream, StreamLink* record)
{
    Controller::Load(stream, record);
    if (stream.HasError())
        return;
    float speeds[2] = {};
    float axes[6] = {};
    int count = 0;
    // A point takes 32 bytes: two speeds of 4 and two axes of 12. The locals keep the system
    // motion unchanged if a read fails.
    if (!stream.ReadValues4(2, speeds) || !stream.ReadValues4(6, axes) || !stream.ReadCount(count, 32))
        return;
    systemLinearSpeed = speeds[0];
    systemAngularSpeed = speeds[1];
    systemLinearAxis = Vector3f(axes[0], axes[1], axes[2]);
    systemAngularAxis = Vector3f(axes[3], axes[4], axes[5]);
    // Only the point arrays are made anew: the system motion just read stays.
    AllocatePoints(count);
    // AllocatePoints leaves 0 points when memory runs out, which shows here as a mismatch.
    if (pointCount != count)
    {
        stream.Fail();
        return;
    }
    if (count <= 0)
        return;
    // The axes are read as plain floats from the first x on, which needs Vector3f to be three
    // floats without padding. If a read fails, the arrays after it keep their rest values.
    if (!stream.ReadValues4(count, pointLinearSpeeds.GetArray()) ||
        !stream.ReadValues4(count, pointAngularSpeeds.GetArray()) ||
        !stream.ReadValues4(3 * count, &pointLinearAxes.GetArray()->x) ||
        !stream.ReadValues4(3 * count, &pointAngularAxes.GetArray()->x))
        return;
}

void PointController::Save(Stream& stream)
{
    Controller::Save(stream);
    stream.WriteValue4(systemLinearSpeed);
    stream.WriteValue4(systemAngularSpeed);
    const float axes[6] = {systemLinearAxis.x,  systemLinearAxis.y,  systemLinearAxis.z,
                           systemAngularAxis.x, systemAngularAxis.y, systemAngularAxis.z};
    stream.WriteValues4(6, axes);
    stream.WriteValue4(static_cast<std::int32_t>(pointCount));
    // With no points there is no first element whose x could be addressed.
    if (pointCount <= 0)
        return;
    stream.WriteValues4(pointCount, pointLinearSpeeds.GetArray());
    stream.WriteValues4(pointCount, pointAngularSpeeds.GetArray());
    stream.WriteValues4(3 * pointCount, &pointLinearAxes.GetArray()->x);
    stream.WriteValues4(3 * pointCount, &pointAngularAxes.GetArray()->x);
}

int PointController::GetMemorySize() const
{
    return Controller::GetMemorySize() + static_cast<int>(sizeof(PointController) - sizeof(Controller)) +
           pointCount * 32;
}

int PointController::GetStreamSize(const StreamFormatVersion& version) const
{
    // The 36 bytes are 2 speeds, 6 axis components and the count, at 4 bytes each. With 10 points
    // the sum is 36 + 320 = 356.
    return Controller::GetStreamSize(version) + 36 + (pointCount > 0 ? 32 * pointCount : 0);
}

} // namespace Fm3
