#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/camera/ReplayCamera.h"
#include "game/physics/camera/CameraRig.h"

namespace Fm3
{

class PhysicsWorld;

// Films the skier from the track's camera zones like the replay director:
// picks the zone of the allowed kinds whose box holds the skier, moves the
// camera along the zone's rail with the skier's progress, aims and zooms.
class ZoneCamera : public CameraRig
{
public:
    ZoneCamera(Camera* camera, RigidBody* body, const Array<Pointer<ReplayCamera>>& zones, float aspect,
               float nearValue, float farValue);
    ~ZoneCamera() override;

    // A rig with no zone, unlocked and mask 0, registered in the world's
    // step listeners.
    static ZoneCamera* Create(Camera* camera, PhysicsWorld& world, RigidBody* body,
                              const Array<Pointer<ReplayCamera>>& zones, float aspect, float nearValue,
                              float farValue);

    int SelectZone(const Vector3f& point) const;
    // Cuts to a zone: the old frame equals the new one afterwards.
    void EnterZone(int zone);
    void Step(double lastTime, float dt) override;

    Array<Pointer<ReplayCamera>> mZones;
    bool mZoneLocked;
    int mZone;
    float mProgress;
    float mRailDistance;
    float mRailSpeed;
    Vector3f mCameraVelocity;
    int mZoneMask;
};

} // namespace Fm3
