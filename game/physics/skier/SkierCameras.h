#pragma once

#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/camera/Camera.h"

#include <memory>

class RaceModeInterface;

namespace Fm3
{

class Avatar;
class ChaseCamera;
class FreeCamera;
class Node;
class PhysicsWorld;
class RigidBody;
class StartCamera;
class String;
class ZoneCamera;

// The cameras through which the race shows one skier: the chase camera
// (with its head view), the crash camera filming from the track's zones,
// the start camera flying in along the "start" zone's rail, the fixed view
// of the start gate and the free orbit camera. The chase and zone rigs are
// step listeners of the skier's world while these cameras live.
class SkierCameras
{
public:
    struct Input
    {
        PhysicsWorld* world = nullptr;
        RigidBody* mainBody = nullptr;
        RigidBody* pelvisBody = nullptr;
        Node* headNode = nullptr;
        RaceModeInterface* raceMode = nullptr;
        Avatar* skier = nullptr;
    };

    explicit SkierCameras(const Input& input);
    ~SkierCameras();
    SkierCameras(const SkierCameras&) = delete;
    SkierCameras& operator=(const SkierCameras&) = delete;

    // The client height over the client width of the running system's
    // window; 0.75 while the width is 0 (minimised, or no window at all).
    static float WindowAspect();
    // The start gate view of a track scene: its angle in degrees, height
    // and back distance in metres; all 0 for a scene not in the table.
    static void StartViewConstants(const String& sceneName, float& angle, float& height, float& back);

    // Hangs the chase camera, the free camera's camera and the start gate
    // camera under the node; they are taken off again with these cameras.
    void AttachTo(Node* holder);

    // The frame's camera work after the skier's own update.
    void Update(double t, float stepTime, bool physicsRunning, bool fallen);
    // The head view shakes only while the skier skis on the ground.
    void SetShakeAllowed(bool allowed);
    // Unlocks the zone choice and allows the zone kinds of the mask.
    void SetZoneMask(int mask);

    // The camera before the start (start flight, then the gate view) or
    // during the run (the crash camera while fallen, else the chase camera).
    Camera* GetCamera(bool beforeStart, bool fallen) const;
    Camera* GetSecondaryCamera() const { return crashCamera; }
    Camera* GetFreeCamera() const;
    Camera* GetStartPositionCamera() const { return startPositionCamera; }
    Camera* GetChaseCamera() const { return chaseCamera; }
    int SetCameraMode(int mode);
    int GetCameraMode() const;
    void SetViewDistance(float distance);

    ChaseCamera* GetChaseRig() const { return chaseRig.get(); }
    ZoneCamera* GetZoneRig() const { return zoneRig.get(); }
    StartCamera* GetStartRig() const { return startRig.get(); }
    FreeCamera* GetFreeRig() const { return freeCamera.get(); }

private:
    void SetUpStartRig(RaceModeInterface* raceMode);
    void SetUpStartPositionCamera(RaceModeInterface* raceMode);

    PhysicsWorld* world;
    Pointer<Camera> chaseCamera;
    Pointer<Camera> startPositionCamera;
    Pointer<Camera> crashCamera;
    std::unique_ptr<ChaseCamera> chaseRig;
    std::unique_ptr<ZoneCamera> zoneRig;
    std::unique_ptr<StartCamera> startRig;
    std::unique_ptr<FreeCamera> freeCamera;
};

} // namespace Fm3
