#pragma once

#include "engine/foundation/codec/RandomGenerator.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Bone.h"
#include "engine/scene/graph/Node.h"
#include "game/physics/controller/RunOutPath.h"
#include "game/physics/joint/PhysicsJoint.h"
#include "game/physics/quadtree/TerrainQuadtree.h"

#include <cstdint>

namespace Fm3
{

class BindingJoint;
class BodyAttachment;
class Mixer;
class PhysicsWorld;
class Ragdoll;
class RagdollPart;
class RigidBody;
class SegmentedCurvef;
class Skier;
class TerrainQuadtree;

// The phases of a skier's run.
enum class ControllerState : std::int32_t
{
    Waiting = 0,
    PushingOff = 1,
    Skiing = 2,
    RunningOut = 3,
    Fallen = 4,
    FinishGesture = 5
};

// Turns the skier's input bytes into forces on the main body and the
// ragdoll, once per world step before integration, and carries the run
// through its phases: waiting, pushing off, skiing, fallen (the ragdoll
// takes over) and the run-out along the finish curve with the finish
// gesture. It also weights the skier's animations from the pose values it
// derives every step: the joints of the ragdoll take the animated pose as
// their target, so the blending is part of the replayed physics.
//
// A run re-simulated from its input gives the same bits: the only noise is
// the generator seeded with the run's credit, drawn once on every on-ground
// step of the skiing state, and every value is single precision, worked out
// in a fixed order. Nothing is allocated per step.
//
// The world owns the controller once it is added as a joint; the controller
// owns its equipment attachments; bodies, ragdoll, binding and terrain are
// the world's or the skier's.
class SkierController : public PhysicsJoint
{
public:
    // The animation indices of the skier's mixer: the pose grid starts at
    // 0, then the jump grid, the finish gestures, the start sequence and the
    // two overlays. Every clip below finishFirst starts looping at weight 0.
    // The poles may be null (both or none are used).
    SkierController(Skier* owner, RigidBody* mainBody, Ragdoll* ragdoll, PhysicsWorld& world, Bone* skeleton,
                    TerrainQuadtree* terrain, BindingJoint* binding, RagdollPart* firstSki,
                    RagdollPart* secondSki, RagdollPart* firstPole, RagdollPart* secondPole,
                    int poseGridFirst, int jumpGridFirst, int finishFirst, int startFirst,
                    int missFlagAnimation, int lookBackAnimation, Node* freeEquipmentNode, std::int32_t seed);
    // Deletes the attachments (taking those still listening out of the
    // world's listeners first).
    ~SkierController() override;

    // The whole per-step update.
    void ApplyForces(PhysicsWorld& world) override;
    void PrepareSolve(PhysicsWorld& world) override;
    // Nothing: the world's solver passes leave it out.
    void Solve(PhysicsWorld& world, int iteration, int count) final;
    bool IsInactive() const override;
    bool IsActive() const override;

    // The race starts the skier's physics: the push-off begins.
    void StartRun();
    // Puts the skier at a pose with a velocity, skiing, the binding and
    // ragdoll locked for 0.5 s; the world runs one silent step.
    void Place(const Vector3f& position, const Matrix3f& rotation, const Vector3f& velocity);
    // The ragdoll takes over.
    void Fall();
    // The run-out along the curve (null: a straight line) and the finish
    // gesture 0, 1 or 2.
    void Finish(const SegmentedCurvef* curve, int gesture);
    void SetFirstSkiLost(bool lost);
    void SetSecondSkiLost(bool lost);
    // Only when both poles exist; both at once.
    void SetPolesLost(bool lost);

    // The animations.
    // The first start animation from time on, weight 1, offset 0.8.
    void StartStartAnimation(double time);
    // The look-back animation from time on, weight 0.
    void StartGoAnimation(double time);
    // Look-back weight x, first start animation 1 - x.
    void SetAnimationBlend(float x);
    // Before the start: the rig stands exactly as the animated model.
    void ApplyPose();
    // The missed-flag gesture fades in over the grid.
    void StartMissFlagAnimation();
    // Sets the weights of both grids from the pose values and PoseWeight.
    void BlendPoseGrid(float lean, float stance, float edge, float steer, float air);

    // Parts of the step, public for the owner's diagnostics and the tests.
    void SelectPostureParameters();
    void UpdateAcceleration();
    void UpdatePose();
    float NeutralStance() const;
    // Whether a landing is predicted; its time and the approach then.
    bool PredictLanding(float& time, bool& gentle) const;

    ControllerState GetState() const { return state; }
    std::int32_t GetSeed() const { return seed; }
    Skier* GetSkier() const { return skier; }
    int GetPoseGridFirst() const { return poseGridFirst; }
    const RandomGenerator& GetRandom() const { return random; }
    const RunOutPath& GetRunOut() const { return runOut; }
    double GetRunOutStartTime() const { return runOutStartTime; }
    const SegmentedCurvef* GetFinishCurve() const { return finishCurve; }
    int GetFinishAnimation() const { return finishAnimation; }
    Mixer* GetMixer() const;
    BodyAttachment* GetFirstSkiAttachment() const { return firstSkiAttachment; }
    BodyAttachment* GetFirstPoleAttachment() const { return firstPoleAttachment; }
    RigidBody* GetMainBody() const { return mainBody; }

    // Input bytes of the step (event types 0, 1, 3, 2, 4 and 5).
    std::uint8_t steerLeft;
    std::uint8_t steerRight;
    std::uint8_t brake;
    std::uint8_t accelerate;
    std::uint8_t jump;
    std::uint8_t carve; // kept, not read by the forces

    // The missed-flag gesture: 0 fading in, 1 holding, 2 fading out, 3 idle.
    std::int32_t overlayState;
    float overlayWeight;
    float overlayTime;
    float overlayDuration;
    float overlayFade;

    bool firstSkiLost;
    bool secondSkiLost;
    bool polesLost;
    // The jump pre-load acted this step.
    bool jumpPreload;

    // The ground test of the last skiing step and the grip values.
    bool onGround;
    float lateralAcceleration;
    float lateralSmoothed;
    float demandSmoothed;

    // Seconds over which the pose grid fades in at the end of the push-off.
    float blendInTime;
    // By posture index: steering in degrees per second squared, the
    // proportional grip and the grip limit in g.
    float turnRate[3];
    float gripRate[3];
    float gripLimit[3];
    float glideFriction;
    float gripScale;
    float glideScale;
    float limitScale;

    // The main body's smoothed acceleration and its last velocity.
    Vector3f acceleration;
    Vector3f previousVelocity;
    // Seconds the jump key has been held.
    float jumpHold;
    float groundDragBase;
    float airDragBase;
    // The parameters of the current posture index.
    float groundDrag;
    float airDrag;
    float currentTurnRate;
    float currentGlide;
    float currentGripRate;
    float currentGripLimit;

    float pushOffTime;
    // The master weight of both grids.
    float poseWeight;

    // 0, 1 or 2, from the posture with hysteresis.
    std::int32_t postureIndex;
    // 0 lowest tuck, 1 upright.
    float posture;
    float stanceMax;
    float stanceNeutral;
    float lean;
    float stance;
    float steerAmount;
    float steerRate;
    float edge;
    float airBlend;
    float slopeAngle;

    // The rigid locks after a placement are released once lockTime tests
    // negative.
    bool locksReleased;
    float lockTime;
    float finishAnimationTime;
    bool finishFade;

private:
    void ApplyAcceleration(const Vector3f& a);
    void ApplyPushOff();
    void ApplySkiForces();
    void UpdateRunOut();
    void UpdateOverlayAnimation();
    void FadeFinishAnimation();
    void EnterSkiing();
    void PlayExclusiveAnimation(int index, float timeOffset);
    void SetEquipmentLost(RagdollPart* part, BodyAttachment* attachment, bool lost);
    void SetClipWeight(int index, float weight);
    // R I R^T of the main body.
    Matrix3f WorldInertia() const;

    ControllerState state;
    std::int32_t seed;
    RandomGenerator random;
    RagdollPart* firstSki;
    RagdollPart* secondSki;
    RagdollPart* firstPole;
    RagdollPart* secondPole;
    BodyAttachment* firstSkiAttachment;
    BodyAttachment* secondSkiAttachment;
    BodyAttachment* firstPoleAttachment;
    BodyAttachment* secondPoleAttachment;
    Pointer<Node> freeEquipmentNode;
    Skier* skier;
    BindingJoint* binding;
    Pointer<Bone> skeleton;
    std::int32_t poseGridFirst;
    std::int32_t jumpGridFirst;
    std::int32_t finishFirst;
    std::int32_t startFirst;
    std::int32_t missFlagAnimation;
    std::int32_t lookBackAnimation;
    PhysicsWorld* world;
    const SegmentedCurvef* finishCurve;
    std::int32_t finishAnimation;
    bool runOutStarted;
    double runOutStartTime;
    Vector3f runOutSpin; // kept, not used further
    RunOutPath runOut;
    Ragdoll* ragdoll;
    RigidBody* mainBody;
    TerrainQuadtree* terrain;
    // The leaves of the ground under the body, from step to step.
    mutable TerrainQuadtree::LeafRange groundLeaf;
};

} // namespace Fm3
