/*
 * Films a body from camera zones, with ReplayCameraRules doing the zone choice, progress, rail
 * motion, aim and zoom. Each Step selects a zone unless locked, enters it if it changed, then
 * advances the frame from the last one. Rail distance, rail speed and progress carry over between
 * steps and start again on entering another zone.
 */
#include "game/physics/camera/ZoneCamera.h"

#include "engine/scene/camera/ReplayCameraRules.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/world/PhysicsWorld.h"

namespace Fm3
{

ZoneCamera::ZoneCamera(Camera* camera, RigidBody* body, const Array<Pointer<ReplayCamera>>& zones, float aspect,
                       float nearValue, float farValue)
    : CameraRig(camera, body, aspect, nearValue, farValue), mZones(zones), mZoneLocked(false), mZone(-1),
      mProgress(0.0f), mRailDistance(0.0f), mRailSpeed(0.0f), mCameraVelocity(Vector3f::ZERO), mZoneMask(0)
{
}

ZoneCamera::~ZoneCamera() = default;

ZoneCamera* ZoneCamera::Create(Camera* camera, PhysicsWorld& world, RigidBody* body,
                               const Array<Pointer<ReplayCamera>>& zones, float aspect, float nearValue,
                               float farValue)
{
    auto* rig = new ZoneCamera(camera, body, zones, aspect, nearValue, farValue);
    world.GetStepListeners().Insert(rig);
    return rig;
}

int ZoneCamera::SelectZone(const Vector3f& point) const
{
    return ReplayCameraRules::FindCamera(mZones, point, mZone, mZoneMask);
}

void ZoneCamera::EnterZone(int zone)
{
    // Staying in the same zone returns here, so the rail motion is not restarted on every step.
    // The value -1 passes, as it means no zone.
    if (zone == mZone || zone < -1 || zone >= mZones.GetQuantity())
        return;
    mZone = zone;
    // Leaving all zones keeps the last frame, so the camera stands still.
    if (zone == -1 || !mpBody)
        return;
    const ReplayCamera& active = *mZones[zone];
    const Vector3f skier = mpBody->position;
    mNewRoll = active.roll;
    mNewFov = active.startFieldOfView;
    mProgress = 0.0f;
    mRailDistance = 0.0f;
    mRailSpeed = active.startSpeed;
    // The placement position serves zones without a rail; a rail replaces it below.
    mNewPosition = active.GetPlacementPosition();

    const float fraction = ReplayCameraRules::EnterProgress(active, skier, mProgress);
    if (const SegmentedCurvef* rail = active.GetCameraCurve())
    {
        // The rail starts level with the skier: a fraction of 0.25 on a rail 80 long starts at 20.
        mRailDistance = fraction * rail->GetTotalLength();
        mNewPosition = rail->GetPosition(mRailDistance);
    }
    mNewTarget = ReplayCameraRules::LookPoint(active, skier, mNewPosition, mProgress);
    // Without this copy the controller would blend across the track from the previous zone's
    // frame.
    CopyNewToOld();
    mRailSpeed = active.startSpeed;
    mCameraVelocity = Vector3f::ZERO;
}

void ZoneCamera::Step(double, float dt)
{
    if (!mpBody)
        return;
    const Vector3f skier = mpBody->position;
    if (!mZoneLocked)
        EnterZone(SelectZone(skier));
    if (mZone == -1)
        return;
    // EnterZone admits only -1 and valid indices. Code that sets mZone directly or changes mZones
    // must keep the index in range.
    const ReplayCamera& active = *mZones[mZone];
    // Saves the last step's result as the blend's start, even where Step is called without Update.
    // The zoom below also continues from the old angle.
    CopyNewToOld();

    const float fraction = ReplayCameraRules::AdvanceProgress(active, skier, mProgress);
    // A second update at the same time has no step to move in.
    if (dt > 0.0f)
        ReplayCameraRules::MoveAlongRail(active, fraction, dt, mRailDistance, mRailSpeed, mNewPosition,
                                         mCameraVelocity);
    // Aim and zoom take the new position, so they must follow the rail motion. They run even when
    // dt is 0.
    mNewTarget = ReplayCameraRules::LookPoint(active, skier, mNewPosition, mProgress);
    mNewFov = ReplayCameraRules::ZoomFieldOfView(active, skier, mNewPosition, mOldFov, dt);
}

} // namespace Fm3
