/*
 * Moves a camera along a rail by the share of time elapsed and aims it at a fixed target. The
 * first Update starts the clock, so creation time does not matter. Once the duration is exceeded,
 * later calls hold the camera at the last position.
 */
#include "game/physics/camera/StartCamera.h"

#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/graph/Node.h"

namespace Fm3
{

StartCamera::StartCamera(const Vector3f& target, SegmentedCurvef* rail, float duration, float nearValue,
                         float farValue)
    : mpCamera(new PerspectiveCamera), mTarget(target), mpRail(rail), mDuration(duration), mStartTime(-1.0),
      mFinished(false)
{
    mpCamera->SetFrustum(-0.55f, 0.55f, -0.4125f, 0.4125f, nearValue, farValue);
}

StartCamera::~StartCamera()
{
    if (Node* parent = static_cast<Node*>(mpCamera->GetParent()))
        parent->DetachChild(mpCamera);
}

void StartCamera::Update(double time)
{
    // A negative start means not started yet, so times passed in must not be negative or the start
    // would be taken again.
    if (mStartTime < 0.0)
        mStartTime = time;
    double elapsed = time - mStartTime;
    // At exactly the duration the camera is at the end but not yet finished.
    if (elapsed > static_cast<double>(mDuration))
    {
        mFinished = true;
        elapsed = mDuration;
    }
    Vector3f position = mpCamera->GetLocation();
    if (mpRail)
    {
        // With duration 4, an elapsed 1 gives 0.25; a duration of 0 goes straight to the end.
        const float parameter = mDuration > 0.0f ? static_cast<float>(elapsed / mDuration) : 1.0f;
        position = mpRail->GetPosition(mpRail->GetDistance(parameter));
    }
    Vector3f d = mTarget - position;
    d.Normalize();
    // For d (0, 0, 1), r is (1, 0, 0) and u (0, -1, 0), so both are negated to make up point
    // upwards. A target straight above or below would leave r zero.
    Vector3f r(d.z, 0.0f, -d.x);
    r.Normalize();
    Vector3f u = r.Cross(d);
    u.Normalize();
    mpCamera->SetAxes(Vector3f(-r.x, -r.y, -r.z), Vector3f(-u.x, -u.y, -u.z), d);
    mpCamera->SetLocation(position);
}

} // namespace Fm3
