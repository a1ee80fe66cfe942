/*
 * Flies a camera or another spatial object along the curves of a SplineCamera. Update turns the
 * time since startTime into a distance on each curve, builds a frame that looks from the eye point
 * to the target point, and writes it to the controlled object. Only the link to the SplineCamera
 * is streamed; playing and startTime are run-time state.
 */
#include "engine/scene/camera/SplineCameraController.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/camera/Camera.h"
#include "engine/scene/graph/Spatial.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SplineCameraController, "Fm3.SplineCameraController", Controller)
FM3_IMPLEMENT_FACTORY(SplineCameraController)

SplineCameraController::SplineCameraController() : playing(true), startTime(0.0f)
{
}

SplineCameraController::~SplineCameraController() = default;

bool SplineCameraController::Update(double applicationTime)
{
    Controller::Update(applicationTime);
    if (!playing)
        return true;
    // A negative startTime means that the flight begins at this update. The constructor's 0
    // instead counts from application time zero.
    if (startTime < 0.0f)
        startTime = static_cast<float>(applicationTime);
    const double elapsed = applicationTime - startTime;
    if (!splineCamera)
        return false;
    const SegmentedCurvef* eyeCurve = splineCamera->GetEyeCurve();
    const SegmentedCurvef* targetCurve = splineCamera->GetTargetCurve();
    SceneObject* target = GetObject();
    if (!eyeCurve || !targetCurve || !target || !target->IsKindOf(Spatial::ClassType()))
        return false;

    const float eyeLength = eyeCurve->GetTotalLength();
    const float targetLength = targetCurve->GetTotalLength();
    // Length x seconds x rate: a curve of 200 at rate 0.1 has been followed for 80 units after 4
    // seconds.
    float eyeDistance = static_cast<float>(eyeLength * elapsed * splineCamera->eyeRate);
    float targetDistance = static_cast<float>(targetLength * elapsed * splineCamera->targetRate);
    // The target curve alone decides when the flight ends. This update still shows its last point;
    // with loop set, the negative startTime makes the next update begin again, otherwise playing
    // turns false.
    if (targetDistance > targetLength)
    {
        targetDistance = targetLength;
        startTime = -1.0f;
        playing = splineCamera->loop;
    }
    // An eye that arrives first waits at the end of its curve while the target point moves on.
    if (eyeDistance > eyeLength)
        eyeDistance = eyeLength;

    const Vector3f eye = eyeCurve->GetPosition(eyeDistance);
    Vector3f direction = targetCurve->GetPosition(targetDistance) - eye;
    // The frame is built around the world's y axis, so the view direction must not be parallel to
    // it: the cross product would be zero and give no sideways axis.
    Vector3f right = Vector3f::UNIT_Y.Cross(direction);
    Vector3f up = direction.Cross(right);
    direction.Normalize();
    right.Normalize();
    up.Normalize();
    Matrix3f rotation;
    // The first column is the opposite of right, which equals direction x up. A view along (0, 0,
    // 1) gives the columns (-1, 0, 0), (0, 1, 0) and (0, 0, 1).
    rotation.SetColumn(0, Vector3f(-right.x, -right.y, -right.z));
    rotation.SetColumn(1, up);
    rotation.SetColumn(2, direction);

    if (target->IsKindOf(Camera::ClassType()))
    {
        Camera* camera = static_cast<Camera*>(target);
        camera->SetRotation(rotation);
        camera->SetLocation(eye);
    }
    else
    {
        Spatial* spatial = static_cast<Spatial*>(target);
        // The cast holds because an object that is no Spatial was turned away above. The frame
        // goes into the local transformation, so it is relative to the object's parent.
        spatial->local.SetRotate(rotation);
        spatial->local.SetTranslate(eye);
    }
    return true;
}

void SplineCameraController::Load(Stream& stream, StreamLink* record)
{
    Controller::Load(stream, record);
    if (stream.HasError())
        return;
    splineCamera = nullptr;
    std::uint32_t id = 0;
    if (!stream.ReadValue4(id) || !record)
        return;
    record->AddId(id);
}

void SplineCameraController::Link(Stream& stream, StreamLink* record)
{
    Controller::Link(stream, record);
    if (!record)
        return;
    Object* linked = stream.GetLinkedObject(record->GetNextId());
    if (linked && !linked->IsKindOf(SplineCamera::ClassType()))
    {
        Log::Error("SplineCameraController::Link %s: a link names a %s, no spline camera",
                   GetName().GetText(), linked->GetType()->GetName());
        // A refused link is treated like a missing one: Update then answers false while playing,
        // until a SplineCamera is set.
        linked = nullptr;
    }
    splineCamera = static_cast<SplineCamera*>(linked);
}

void SplineCameraController::Save(Stream& stream)
{
    Controller::Save(stream);
    stream.WriteLink(splineCamera.Get());
}

int SplineCameraController::GetMemorySize() const
{
    // The SplineCamera's own size is not included, only the pointer to it.
    return Controller::GetMemorySize() +
           static_cast<int>(sizeof(SplineCameraController) - sizeof(Controller));
}

int SplineCameraController::GetStreamSize(const StreamFormatVersion& version) const
{
    return Controller::GetStreamSize(version) + 4;
}

} // namespace Fm3
