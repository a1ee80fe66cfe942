#pragma once

#include "engine/foundation/object/Pointer.h"
#include "game/physics/camera/CameraRig.h"

namespace Fm3
{

class Node;
class PhysicsWorld;

// Follows the skier from behind and above, or in head view from the head
// looking along the body; shakes with speed while allowed.
class ChaseCamera : public CameraRig
{
public:
    ChaseCamera(Camera* camera, RigidBody* mainBody, RigidBody* pelvisBody, Node* headNode, float aspect,
                float nearValue, float farValue);
    ~ChaseCamera() override;

    // A chase camera with head view off, registered in the world's step
    // listeners.
    static ChaseCamera* Create(Camera* camera, PhysicsWorld& world, RigidBody* mainBody, RigidBody* pelvisBody,
                               Node* headNode, float aspect, float nearValue, float farValue);

    void Step(double lastTime, float dt) override;
    // x scaled by how far the body's speed lies within the shake's speed
    // range (0 below, 1 above, a sine between).
    float SpeedFactor(float x) const;

    bool mHeadView;
    RigidBody* mpPelvisBody;
    Pointer<Node> mpHeadNode;
    bool mShakeEnabled;
    float mSpeedMin;
    float mSpeedMax;
    float mShakeScale;
    float mShakeIntervalMax;
    float mShakeIntervalDrop;

private:
    void StepBehind();
    void StepHead();
    void SetShake(float amplitudeScale);
};

} // namespace Fm3
