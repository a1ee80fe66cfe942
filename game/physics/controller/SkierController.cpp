/*
 * Drives a skier through push-off, free skiing, the finish run-out with its gesture, or a fall.
 * The controller is a joint without a constraint: ApplyForces does one step's work for the current
 * state, adding forces while skiing but overwriting the body's momentum during the run-out.
 * StartRun, Place, Finish and Fall switch the state and bring binding, ragdoll and equipment in
 * line with it. Each moving state ends in UpdatePose, which turns the motion into clip weights.
 * The grids and the gesture or push-off clips share the pose through poseWeight.
 */
#include "game/physics/controller/SkierController.h"

#include "engine/foundation/math/Maths.h"
#include "engine/scene/animation/Animation.h"
#include "engine/scene/animation/Mixer.h"
#include "game/physics/attachment/AttachmentListener.h"
#include "game/physics/attachment/BindingJoint.h"
#include "game/physics/attachment/BodyAttachment.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/controller/PoseGrid.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "game/physics/ragdoll/Ragdoll.h"
#include "game/physics/ragdoll/RagdollPart.h"
#include "game/physics/world/PhysicsWorld.h"

#include <cmath>

namespace Fm3
{

namespace
{

constexpr float G = 9.81f;
// The push-off lasts this long; its last BlendInTime fades the grid in.
constexpr float PushOffSeconds = 3.2f;
constexpr float PushOffAcceleration = 0.8f;
constexpr float PushOffSpinDamping = 20.0f;
// Below this height above the terrain the skier is on the ground.
constexpr float GroundClearance = 0.3f;
// Steering ramp: up while a key is held, down after.
constexpr float SteerRise = 0.2f;
constexpr float SteerFall = 0.5f;
// Posture change per second of "accel" or "break".
constexpr float PostureSpeed = 1.35f;
// The jump pre-load acts between these key-hold times.
constexpr float PreloadFrom = 0.7f;
constexpr float PreloadTo = 1.0f;
constexpr float PreloadAcceleration = 7.0f;
constexpr float SpinDamping = 2.0f;
// The locks after a placement hold this long.
constexpr float PlaceLockSeconds = 0.5f;
// The run-out rides this high above the terrain and starts this far below
// the body.
constexpr float RunOutHeight = 0.1f;
// The finish gesture starts this long before the run-out's end.
constexpr float GestureLead = 0.6f;
// The third start animation starts this far in.
constexpr float PushOffAnimationOffset = 8.0f;
constexpr float StartAnimationOffset = 0.8f;
// The second channel of the finish gesture starts at this time.
constexpr float FinishHoldStart = 1.0f;

Vector3f Horizontal(const Vector3f& v)
{
    return Vector3f(v.x, 0.0f, v.z);
}

float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

// Gives null unless the part has both a body and a node, so attachments are tested before use. The
// destructor deletes them.
BodyAttachment* MakeAttachment(RagdollPart* part)
{
    if (!part || !part->body || !part->node)
        return nullptr;
    return new BodyAttachment(part->body, part->node.Get());
}

} // namespace

SkierController::SkierController(Skier* owner, RigidBody* mainBodyIn, Ragdoll* ragdollIn,
                                 PhysicsWorld& physicsWorld, Bone* skeletonBone, TerrainQuadtree* terrainIn,
                                 BindingJoint* bindingIn, RagdollPart* firstSkiIn, RagdollPart* secondSkiIn,
                                 RagdollPart* firstPoleIn, RagdollPart* secondPoleIn, int poseFirst,
                                 int jumpFirst, int finishFirstIn, int startFirstIn, int missFlag,
                                 int lookBack, Node* freeNode, std::int32_t seedIn)
    : PhysicsJoint(nullptr, nullptr), steerLeft(0), steerRight(0), brake(0), accelerate(0), jump(0), carve(0),
      overlayState(3), overlayWeight(0.0f), overlayTime(0.0f), overlayDuration(0.0f), overlayFade(0.0f),
      firstSkiLost(false), secondSkiLost(false), polesLost(false), jumpPreload(false), onGround(true),
      lateralAcceleration(0.0f), lateralSmoothed(0.0f), demandSmoothed(0.0f), blendInTime(0.5f),
      glideFriction(0.01f), gripScale(1.0f), glideScale(1.0f), limitScale(1.0f), jumpHold(0.0f),
      groundDragBase(0.00075f), airDragBase(0.0015f), groundDrag(0.0f), airDrag(0.0f), currentTurnRate(0.0f),
      currentGlide(0.0f), currentGripRate(0.0f), currentGripLimit(0.0f), pushOffTime(0.0f), poseWeight(1.0f),
      postureIndex(1), posture(0.5f), stanceMax(0.85f), stanceNeutral(0.7f), lean(0.5f), stance(0.7f),
      steerAmount(0.0f), steerRate(0.0f), edge(0.5f), airBlend(0.0f), slopeAngle(Math::HALF_PI),
      locksReleased(false), lockTime(-1.0f), finishAnimationTime(0.0f), finishFade(false),
      state(ControllerState::Waiting), seed(seedIn), random(static_cast<std::uint32_t>(seedIn)),
      firstSki(firstSkiIn), secondSki(secondSkiIn), firstPole(firstPoleIn), secondPole(secondPoleIn),
      firstSkiAttachment(nullptr), secondSkiAttachment(nullptr), firstPoleAttachment(nullptr),
      secondPoleAttachment(nullptr), freeEquipmentNode(freeNode), skier(owner), binding(bindingIn),
      skeleton(skeletonBone), poseGridFirst(poseFirst), jumpGridFirst(jumpFirst), finishFirst(finishFirstIn),
      startFirst(startFirstIn), missFlagAnimation(missFlag), lookBackAnimation(lookBack),
      world(&physicsWorld), finishCurve(nullptr), finishAnimation(finishFirstIn), runOutStarted(false),
      runOutStartTime(0.0), ragdoll(ragdollIn), mainBody(mainBodyIn), terrain(terrainIn)
{
    solvesNothing = true;
    // Index 0 belongs to the posture reached with accelerate, 2 to the one reached with brake.
    // From 0 to 2 the turn rate rises from 30 to 150 degrees per second, the proportional grip
    // falls from 100 to 1, and the cap on the cancelling grip rises from 0.4 to 3 times G.
    const float turn[3] = {30.0f, 100.0f, 150.0f};
    const float grip[3] = {100.0f, 10.0f, 1.0f};
    const float limit[3] = {0.4f, 1.0f, 3.0f};
    for (int k = 0; k < 3; ++k)
    {
        turnRate[k] = turn[k];
        gripRate[k] = grip[k];
        gripLimit[k] = limit[k];
    }
    // The attachments are created here but not yet registered; SetEquipmentLost makes them step
    // listeners while their item is lost.
    firstSkiAttachment = MakeAttachment(firstSki);
    secondSkiAttachment = MakeAttachment(secondSki);
    if (firstPole && secondPole)
    {
        firstPoleAttachment = MakeAttachment(firstPole);
        secondPoleAttachment = MakeAttachment(secondPole);
    }
    // Both grids run from the start; blending only changes their weights.
    if (Mixer* mixer = GetMixer())
    {
        for (int i = 0; i < finishFirst && i < mixer->GetAnimationCount(); ++i)
            mixer->PlayAnimation(i, true, 0.0f, 0.0f, 1.0f, 0.0f, false);
    }
}

// The attachment of a lost item may still be in the world's listener list, so it is taken out
// before the delete. The world therefore has to outlive the controller.
SkierController::~SkierController()
{
    BodyAttachment* attachments[] = {firstSkiAttachment, secondSkiAttachment, firstPoleAttachment,
                                     secondPoleAttachment};
    for (BodyAttachment* attachment : attachments)
    {
        if (attachment && world->GetStepListeners().Contains(attachment))
            world->GetStepListeners().Erase(attachment);
        delete attachment;
    }
}

Mixer* SkierController::GetMixer() const
{
    return skeleton ? skeleton->GetMixer().Get() : nullptr;
}

void SkierController::SetClipWeight(int index, float weight)
{
    if (Mixer* mixer = GetMixer())
        mixer->SetAnimationWeight(index, weight);
}

Matrix3f SkierController::WorldInertia() const
{
    return mainBody->orientation * mainBody->bodyInertia * mainBody->inverseOrientation;
}

void SkierController::ApplyAcceleration(const Vector3f& a)
{
    mainBody->force += mainBody->mass * a;
    if (ragdoll)
        ragdoll->ApplyAcceleration(a);
}

// Does one step's work: first the push-off timer, then the posture parameters, then the part of
// the current state. A push-off that runs out here is therefore already handled as Skiing in the
// same step.
void SkierController::ApplyForces(PhysicsWorld& /*physicsWorld*/)
{
    if (!mainBody)
        return;
    const float dt = world->GetStepTime();
    if (state == ControllerState::PushingOff)
    {
        pushOffTime -= dt;
        if (pushOffTime < 0.0f)
        {
            if (Mixer* mixer = GetMixer())
                mixer->StopAnimation(startFirst + 2);
            EnterSkiing();
        }
    }

    // ApplySkiForces reads the rates chosen here. Posture changes made further down count from the
    // next step on.
    SelectPostureParameters();

    switch (state)
    {
        case ControllerState::PushingOff:
            ApplyPushOff();
            // With a blend-in time of 0.5 s the grids get 0 at 0.5 s left, 0.5 at 0.25 s and 1 at
            // the end; the push-off clip gets the rest.
            poseWeight = Clamp((blendInTime - pushOffTime) / blendInTime, 0.0f, 1.0f);
            SetClipWeight(startFirst + 2, 1.0f - poseWeight);
            UpdateAcceleration();
            UpdatePose();
            break;
        case ControllerState::Skiing:
            // The locks are released once per placement. Place sets the timer to 0.5 s, Skiing
            // steps count it down, and the first step that finds it negative enables the ragdoll
            // and frees its joints and the binding.
            if (lockTime < 0.0f && !locksReleased)
            {
                if (ragdoll)
                {
                    ragdoll->enabled = true;
                    ragdoll->SetJointLocks(false);
                }
                if (binding)
                    binding->locked = false;
                locksReleased = true;
            }
            else if (lockTime > 0.0f)
            {
                lockTime -= dt;
            }
            UpdateAcceleration();
            ApplySkiForces();
            UpdatePose();
            break;
        case ControllerState::RunningOut:
            UpdateAcceleration();
            UpdateRunOut();
            posture += dt;
            UpdatePose();
            break;
        case ControllerState::FinishGesture:
            UpdateRunOut();
            UpdateAcceleration();
            posture += dt;
            if (finishFade)
                FadeFinishAnimation();
            UpdatePose();
            break;
        case ControllerState::Waiting:
        case ControllerState::Fallen:
            break;
    }
}

void SkierController::PrepareSolve(PhysicsWorld& /*physicsWorld*/)
{
}

void SkierController::Solve(PhysicsWorld& /*physicsWorld*/, int /*iteration*/, int /*count*/)
{
}

bool SkierController::IsInactive() const
{
    return false;
}

bool SkierController::IsActive() const
{
    return false;
}

// Picks one of three parameter sets from the posture, with hysteresis. Twice the posture is split
// into a level f and a remainder r: below 0.4 takes the lower level, above 0.6 the upper, and in
// between the last choice stays. A posture of 0.6 gives 1.2, so index 1; 0.75 gives 1.5 and
// changes nothing; 0.85 gives 1.7, so index 2.
void SkierController::SelectPostureParameters()
{
    posture = Clamp(posture, 0.0f, 1.0f);
    const float x = 2.0f * posture;
    // A posture of exactly 1 gives 2. It is taken as level 1 with remainder 1, so the index stays
    // within the three-entry tables.
    int f = static_cast<int>(std::floor(x));
    if (f == 2)
        f = 1;
    const float r = x - static_cast<float>(f);
    if (r < 0.4f)
        postureIndex = f;
    else if (r > 0.6f)
        postureIndex = f + 1;

    const int k = postureIndex;
    currentTurnRate = turnRate[k];
    currentGripRate = gripRate[k] * gripScale;
    currentGripLimit = gripLimit[k] * limitScale;
    currentGlide = glideScale * glideFriction;
    // For the indices 0, 1 and 2, e is 0, 0.52 and 1.37, which makes the drag factor 1, 2.9 and
    // about 6.
    float e = 0.85f * static_cast<float>(k) - 0.33f;
    if (e < 0.0f)
        e = 0.0f;
    const float factor = e / 0.52f * 1.9f + 1.0f;
    groundDrag = groundDragBase * factor;
    airDrag = airDragBase * factor;
}

// Smooths the acceleration: 92 percent of the old value plus 8 percent of this step's velocity
// change over dt. It has to run once per step, because previousVelocity is taken to be one step
// old.
void SkierController::UpdateAcceleration()
{
    const float dt = world->GetStepTime();
    const Vector3f v = mainBody->momentum / mainBody->mass;
    acceleration = 0.92f * acceleration + 0.08f * ((v - previousVelocity) / dt);
    previousVelocity = v;
}

// Pushes along the body's z axis; 0.8 over 3.2 s adds about 2.6 to the speed if nothing else acts.
// The torque works against spin about the body's y axis, so the skier keeps his direction.
void SkierController::ApplyPushOff()
{
    const Matrix3f& r = mainBody->orientation;
    ApplyAcceleration(PushOffAcceleration * r.GetColumn(2));
    const Vector3f y = r.GetColumn(1);
    mainBody->torque += (-PushOffSpinDamping * y.Dot(mainBody->angularMomentum)) * y;
}

void SkierController::ApplySkiForces()
{
    const float dt = world->GetStepTime();
    const RigidBody& body = *mainBody;
    const Matrix3f& r = body.orientation;
    const Vector3f v = body.momentum / body.mass;

    // 1. The overlay gesture.
    UpdateOverlayAnimation();

    // 2. The ground under the body; none counts as height 0.
    Vector3f n = Vector3f::UNIT_Y;
    int id = 0;
    const float h = terrain ? terrain->HeightAt(body.position, n, id, true, groundLeaf) : 0.0f;
    // The height is measured straight down, not along the normal, and a body below the surface
    // counts as on the ground too.
    onGround = body.position.y - h < GroundClearance;

    // 3. The steering ramp.
    if (steerLeft || steerRight)
    {
        const int held = (steerLeft ? 1 : 0) + (steerRight ? 1 : 0);
        for (int i = 0; i < held; ++i)
        {
            // A rate left negative by a release starts again from 0. It grows with the hold time,
            // and steerAmount closes that share of its gap to 1: from 0.5 a rate of 0.1 leads to
            // 0.55. Two held keys do this twice per step.
            steerRate = (steerRate > 0.0f ? steerRate : 0.0f) + SteerRise * dt;
            steerAmount += steerRate * (1.0f - steerAmount);
        }
    }
    else
    {
        steerRate = (steerRate < 0.0f ? steerRate : 0.0f) - SteerFall * dt;
        steerAmount += steerRate * steerAmount;
        if (steerAmount < 0.0f)
            steerAmount = 0.0f;
    }
    steerRate = Clamp(steerRate, -1.0f, 1.0f);

    // 4. The posture.
    const float postureStep = PostureSpeed * dt;
    if (accelerate)
        posture -= postureStep;
    if (brake)
        posture += postureStep;
    // Without a key the posture returns to 0.5, and the last step lands on it exactly instead of
    // swinging around it.
    if (!accelerate && !brake)
    {
        if (posture > 0.5f)
            posture = posture - postureStep < 0.5f ? 0.5f : posture - postureStep;
        else if (posture < 0.5f)
            posture = posture + postureStep > 0.5f ? 0.5f : posture + postureStep;
    }
    posture = Clamp(posture, 0.0f, 1.0f);

    // 5. The jump key.
    if (jump)
        jumpHold += dt;
    else
        jumpHold = 0.0f;

    float k;
    if (onGround)
    {
        // 6.1 The skier presses into the snow before the take-off.
        if (jumpHold > PreloadFrom && jumpHold < PreloadTo)
        {
            // The push goes against the normal, into the ground. In the air jumpPreload keeps its
            // last value, as that branch does not write it.
            ApplyAcceleration(-PreloadAcceleration * n);
            jumpPreload = true;
        }
        else
        {
            jumpPreload = false;
        }

        // 6.2 The body's axes in the ground plane.
        const Vector3f x = r.GetColumn(0);
        const Vector3f z = r.GetColumn(2);
        Vector3f xp = x - x.Dot(n) * n;
        xp.Normalize();
        // xp has unit length, so grip keeps its strength however the body tilts. zp stays
        // shortened, so gliding friction fades as the z axis leaves the ground plane.
        const Vector3f zp = z - z.Dot(n) * n;

        // 6.3 Steering, with the run's noise.
        const float u = static_cast<float>(random.NextUnit());
        // The angle for one step, from degrees per second. u is drawn on each ground step even
        // with no key held, so the random sequence depends on the number of ground steps.
        const float theta = (currentTurnRate + u) * Math::PI / 180.0f * dt;
        float turn = 0.0f;
        if (steerRight)
            turn = -theta;
        else if (steerLeft)
            turn = theta;
        // turn / dt acts as an angular acceleration. Against the spin damping of 2 at the end,
        // these two torques alone settle at half of it: 100 gives about 50 degrees per second.
        // With both keys held, right wins.
        mainBody->torque += WorldInertia() * ((turn / dt) * n);

        // 6.4 Lateral grip: the stronger of the proportional and the
        // cancelling term.
        const float lateral = v.Dot(xp);
        const float proportional = -lateral * currentGripRate;
        const float limit = currentGripLimit * G;
        const float cancelling = Clamp(-lateral / dt, -limit, limit);
        // With index 1, scales of 1 and a dt of 0.01, a side speed of 0.5 gives -5 against -50
        // capped to -9.81, so the cancelling term wins. At a side speed of 2 the proportional term
        // wins with -20, as it has no cap.
        const float a = std::fabs(proportional) >= std::fabs(cancelling) ? proportional : cancelling;
        ApplyAcceleration(a * xp);

        // 6.5 Gliding friction.
        ApplyAcceleration((-currentGlide * zp.Dot(v)) * zp);

        // 6.6 The grip values the pose and the effects read.
        lateralAcceleration = std::fabs(a);
        // The averages keep the sign, so quick changes of side cancel out. None of the three grip
        // values is updated in the air.
        lateralSmoothed = 0.9f * lateralSmoothed + 0.1f * a;
        demandSmoothed = 0.9f * demandSmoothed + 0.1f * cancelling;
        k = groundDrag;
    }
    else
    {
        k = airDrag;
    }

    // 8. Quadratic drag; 9. angular damping.
    const float speed = v.Length();
    Vector3f direction = v;
    direction.Normalize();
    ApplyAcceleration((-k * speed * speed) * direction);
    const Vector3f omega = body.worldInverseInertia * body.angularMomentum;
    mainBody->torque += WorldInertia() * (-SpinDamping * omega);
}

// Leads the body along the run-out path by setting its momentum and spin outright. The first call
// after Finish captures the start; later calls follow the same path by the time passed since then.
void SkierController::UpdateRunOut()
{
    const float dt = world->GetStepTime();
    RigidBody& body = *mainBody;
    const double now = world->GetTimeOfStep(world->GetStepCount());
    if (!runOutStarted)
    {
        runOutStarted = true;
        // The height comes from the terrain query below, so contact and gravity would only pull
        // the body off the momentum set here.
        body.noTerrainCollision = true;
        body.noGravity = true;
        runOutStartTime = now;
        const Vector3f v = body.momentum / body.mass;
        const float v0 = Horizontal(v).Length();
        const Vector3f start = body.position - RunOutHeight * body.orientation.GetColumn(1);
        runOutSpin = body.worldInverseInertia * body.angularMomentum;
        runOut.Begin(start, body.orientation.GetColumn(2), v0, finishCurve);
    }

    const float duration = runOut.GetDuration();
    // This is the time at the end of the step, since the momentum set now carries the body there;
    // the first call thus asks for dt, not 0. Past the duration the target stays at the last
    // point.
    float t = static_cast<float>(now - runOutStartTime + static_cast<double>(dt));
    if (t > duration)
        t = duration;

    // The heading; a path without a horizontal direction keeps the body's.
    Vector3f heading = runOut.GetHeading(t);
    if (heading.SquaredLength() == 0.0f)
    {
        heading = Horizontal(body.orientation.GetColumn(2));
        heading.Normalize();
    }

    // The body closes on the point of this step and moves on along the path.
    Vector3f target = runOut.GetPoint(t);
    Vector3f n = Vector3f::UNIT_Y;
    int id = 0;
    target.y = (terrain ? terrain->HeightAt(target, n, id, true) : 0.0f) + RunOutHeight;
    // The first term alone would close the gap in exactly one step. The gap is measured afresh
    // each time, so errors do not add up.
    body.momentum = body.mass * ((target - body.position) / dt + runOut.GetFeedSpeed(t) * heading);

    // It turns to the heading, upright, within one step.
    if (heading.SquaredLength() > 0.0f)
    {
        const Matrix3f goal =
            Matrix3f::FromColumns(Vector3f::UNIT_Y.Cross(heading), Vector3f::UNIT_Y, heading);
        // The world-space rotation from the present orientation to the goal. Its trace is 1 + 2
        // cos(angle), so a trace of 1 means a quarter turn; the clamp keeps rounding from pushing
        // acos out of its range.
        const Matrix3f turn = goal * body.inverseOrientation;
        const float trace = turn(0, 0) + turn(1, 1) + turn(2, 2);
        const float angle = std::acos(Clamp((trace - 1.0f) / 2.0f, -1.0f, 1.0f));
        Vector3f axis(turn(2, 1) - turn(1, 2), turn(0, 2) - turn(2, 0), turn(1, 0) - turn(0, 1));
        // The off-diagonal differences have length 2 sin(angle) and vanish both for no turn and
        // for half a turn. The angle tells the two apart; with no turn a zero axis is right, as no
        // spin is needed.
        if (axis.Normalize() == 0.0f && angle > Math::HALF_PI)
        {
            // Half a turn: the axis from the diagonal.
            axis = Vector3f(std::sqrt(Clamp((turn(0, 0) + 1.0f) / 2.0f, 0.0f, 1.0f)),
                            std::sqrt(Clamp((turn(1, 1) + 1.0f) / 2.0f, 0.0f, 1.0f)),
                            std::sqrt(Clamp((turn(2, 2) + 1.0f) / 2.0f, 0.0f, 1.0f)));
            axis.Normalize();
        }
        body.angularMomentum = WorldInertia() * ((angle / dt) * axis);
    }

    // A path shorter than the lead, or one without duration, starts the gesture on its first call.
    // The state change keeps this block from running a second time.
    if (t >= duration - GestureLead && state != ControllerState::FinishGesture)
    {
        if (binding)
            binding->hold = false;
        state = ControllerState::FinishGesture;
        PlayExclusiveAnimation(finishAnimation, 0.0f);
        if (Mixer* mixer = GetMixer())
            mixer->PlayAnimation(finishAnimation, false, 0.0f, FinishHoldStart, 1.0f, 0.0f, false);
    }
}

void SkierController::StartRun()
{
    pushOffTime = PushOffSeconds;
    if (Mixer* mixer = GetMixer())
    {
        mixer->StopAnimation(startFirst);
        mixer->StopAnimation(startFirst + 1);
    }
    PlayExclusiveAnimation(startFirst + 2, PushOffAnimationOffset);
    SetPolesLost(false);
    SetFirstSkiLost(false);
    SetSecondSkiLost(false);
    if (ragdoll)
        ragdoll->SetCrashMode(false);
    // PlayExclusiveAnimation disabled the body above, so enabling it has to come after that call.
    mainBody->disabled = false;
    if (ragdoll)
        ragdoll->SetJointLocks(true);
    if (binding)
    {
        binding->ReleaseSkis();
        binding->locked = true;
    }
    poseWeight = 0.0f;
    state = ControllerState::PushingOff;
}

// Reached when the push-off runs out and from Place. It enables the binding again, which a fall
// may have disabled, and resets steering and pose values.
void SkierController::EnterSkiing()
{
    state = ControllerState::Skiing;
    mainBody->disabled = false;
    if (binding)
    {
        world->EnableJoint(binding->GetFirstSkiJoint());
        world->EnableJoint(binding->GetSecondSkiJoint());
        world->EnableJoint(binding);
    }
    if (ragdoll)
        ragdoll->SetCrashMode(false);
    SetPolesLost(false);
    SetFirstSkiLost(false);
    SetSecondSkiLost(false);
    steerAmount = 0.0f;
    steerRate = 0.0f;
    lean = 0.5f;
    stance = 0.7f;
    edge = 0.5f;
    BlendPoseGrid(lean, stance, edge, steerAmount, airBlend);
    if (binding)
    {
        binding->GetFirstSkiJoint()->locked = true;
        binding->GetSecondSkiJoint()->locked = true;
        binding->locked = false;
    }
    if (ragdoll)
        ragdoll->SetJointLocks(false);
    if (binding)
        binding->Snap();
    if (ragdoll)
        ragdoll->SnapChain(ragdoll->GetRoot());
    poseWeight = 1.0f;
}

void SkierController::Place(const Vector3f& position, const Matrix3f& rotation, const Vector3f& velocity)
{
    RigidBody& body = *mainBody;
    body.position = position;
    body.orientation = rotation;
    // These fields derive from the orientation and have to change with it. The transpose is the
    // inverse only for a pure rotation, so the caller must pass one.
    body.inverseOrientation = rotation.Transpose();
    body.worldInverseInertia = body.orientation * body.bodyInverseInertia * body.inverseOrientation;
    body.disabled = false;
    body.momentum = body.mass * velocity;
    body.angularMomentum = Vector3f::ZERO;
    body.UpdateBounds();
    if (binding)
    {
        binding->TakeSkeletonPose();
        binding->Snap();
    }
    if (ragdoll)
        ragdoll->SnapChain(ragdoll->GetRoot());
    EnterSkiing();
    // EnterSkiing unlocked the binding and the ragdoll, so the locks go on after it.
    if (binding)
        binding->locked = true;
    if (ragdoll)
        ragdoll->SetJointLocks(true);
    // The count-down runs already in the silent step, so that this step
    // cannot release the locks just set (before the first release of a run
    // it would: LockTime starts negative).
    lockTime = PlaceLockSeconds;
    locksReleased = false;
    world->Step(true);
    // The silent step used up part of the time, so the full 0.5 s is set again for the steps that
    // follow.
    lockTime = PlaceLockSeconds;
    locksReleased = false;
}

// Hands the skier over to the ragdoll: the main body is disabled, the skis are released and the
// poles detached. In Fallen, ApplyForces adds no forces.
void SkierController::Fall()
{
    if (overlayState != 3)
    {
        overlayFade = 10.0f;
        overlayState = 3;
        if (Mixer* mixer = GetMixer())
            mixer->StopAnimation(missFlagAnimation);
    }
    if (ragdoll)
        ragdoll->enabled = true;
    if (binding)
        binding->ReleaseSkis();
    mainBody->disabled = true;
    state = ControllerState::Fallen;
    if (binding)
    {
        binding->GetFirstSkiJoint()->locked = false;
        binding->GetSecondSkiJoint()->locked = false;
        binding->locked = false;
    }
    SetPolesLost(true);
    if (ragdoll)
        ragdoll->SetCrashMode(true);
    if (binding && binding->active)
        world->DisableJoint(binding);
}

// Starts the run-out. The curve may be null; it is not owned and has to live until the run-out is
// over. gesture counts from the first finish clip and is not range-checked here. Clearing
// runOutStarted makes the next run-out step capture a new start.
void SkierController::Finish(const SegmentedCurvef* curve, int gesture)
{
    finishAnimationTime = 0.0f;
    finishCurve = curve;
    runOutStarted = false;
    runOutStartTime = 0.0;
    state = ControllerState::RunningOut;
    finishAnimation = finishFirst + gesture;
    if (ragdoll)
        ragdoll->SetJointLocks(true);
    if (binding)
    {
        binding->ReleaseSkis();
        binding->locked = true;
        binding->hold = true;
    }
    if (ragdoll)
        ragdoll->SetSyncAllBones(false);
    finishFade = true;
}

// Moves one item between the ragdoll and the free node. When lost, it leaves the ragdoll, its node
// goes under the free node and its attachment starts listening to steps; the return undoes these
// in turn.
void SkierController::SetEquipmentLost(RagdollPart* part, BodyAttachment* attachment, bool lost)
{
    if (!part)
        return;
    Node* freeNode = freeEquipmentNode.Get();
    if (lost)
    {
        if (ragdoll)
            ragdoll->DetachPart(part);
        if (freeNode && part->node)
            freeNode->AttachChild(part->node.Get());
        if (attachment)
            world->GetStepListeners().Insert(attachment);
    }
    else
    {
        if (freeNode && part->node && part->node->GetParent() == freeNode)
            freeNode->DetachChild(part->node.Get());
        if (ragdoll)
            ragdoll->AttachPart(part);
        if (attachment)
            RemoveStepListener(*world, attachment);
    }
}

// The early return on an unchanged flag keeps a repeated call from inserting the listener twice.
void SkierController::SetFirstSkiLost(bool lost)
{
    if (firstSkiLost == lost)
        return;
    SetEquipmentLost(firstSki, firstSkiAttachment, lost);
    firstSkiLost = lost;
}

void SkierController::SetSecondSkiLost(bool lost)
{
    if (secondSkiLost == lost)
        return;
    SetEquipmentLost(secondSki, secondSkiAttachment, lost);
    secondSkiLost = lost;
}

void SkierController::SetPolesLost(bool lost)
{
    if (!firstPole || !secondPole || polesLost == lost)
        return;
    SetEquipmentLost(firstPole, firstPoleAttachment, lost);
    SetEquipmentLost(secondPole, secondPoleAttachment, lost);
    polesLost = lost;
}

// This also disables the main body, so a caller that needs it moving has to enable it afterwards.
void SkierController::PlayExclusiveAnimation(int index, float timeOffset)
{
    mainBody->disabled = true;
    if (Mixer* mixer = GetMixer())
        mixer->PlayAnimation(index, false, 1.0f, 0.0f, 1.0f, timeOffset, true);
}

void SkierController::StartStartAnimation(double time)
{
    if (Mixer* mixer = GetMixer())
        mixer->PlayAnimation(startFirst, false, 1.0f, static_cast<float>(time), 1.0f, StartAnimationOffset,
                             false);
}

void SkierController::StartGoAnimation(double time)
{
    if (Mixer* mixer = GetMixer())
        mixer->PlayAnimation(lookBackAnimation, false, 0.0f, static_cast<float>(time), 1.0f, 0.0f, false);
}

void SkierController::SetAnimationBlend(float x)
{
    SetClipWeight(lookBackAnimation, x);
    SetClipWeight(startFirst, 1.0f - x);
}

void SkierController::ApplyPose()
{
    if (binding)
    {
        binding->TakeSkeletonPose();
        binding->GetFirstSkiJoint()->LockRigidly();
        binding->GetSecondSkiJoint()->LockRigidly();
    }
    if (ragdoll)
    {
        ragdoll->TakeSkeletonPose();
        ragdoll->SnapChain(ragdoll->GetRoot());
        ragdoll->EndStep();
    }
}

void SkierController::StartMissFlagAnimation()
{
    Mixer* mixer = GetMixer();
    // A gesture still running gives way to the new one.
    if (overlayState != 3 && mixer)
        mixer->StopAnimation(missFlagAnimation);
    poseWeight = 1.0f;
    overlayWeight = 0.0f;
    overlayTime = 0.0f;
    overlayDuration = 0.0f;
    if (mixer)
    {
        if (Pointer<Animation> clip = mixer->GetAnimation(missFlagAnimation))
            overlayDuration = static_cast<float>(clip->GetDuration());
    }
    overlayState = 0;
    if (mixer)
        mixer->PlayAnimation(missFlagAnimation, false, 0.0f, 0.0f, 1.0f, 0.0f, false);
}

// Runs the gesture through its states: 0 fades in over 0.25 s, 1 holds until the clip's duration
// has passed since the start, 2 fades out over 0.5 s, and 3 is idle. The grids get the remaining
// weight. ApplySkiForces calls this before UpdatePose, so the new poseWeight reaches the grids in
// the same step.
void SkierController::UpdateOverlayAnimation()
{
    const float dt = world->GetStepTime();
    switch (overlayState)
    {
        case 0:
        {
            float w = 4.0f * overlayTime;
            overlayWeight = w;
            poseWeight = 1.0f - w;
            if (w >= 1.0f)
            {
                w = 1.0f;
                poseWeight = 0.0f;
                overlayState = 1;
            }
            SetClipWeight(missFlagAnimation, w);
            overlayTime += dt;
            break;
        }
        case 1:
            overlayTime += dt;
            if (overlayTime >= overlayDuration)
            {
                overlayState = 2;
                overlayFade = 0.0f;
            }
            break;
        case 2:
            if (overlayFade < 0.5f)
            {
                const float w = 1.0f - 2.0f * overlayFade;
                overlayWeight = w;
                poseWeight = 1.0f - w;
                SetClipWeight(missFlagAnimation, w);
                overlayFade += dt;
            }
            else
            {
                poseWeight = 1.0f;
                overlayWeight = 0.0f;
                if (Mixer* mixer = GetMixer())
                    mixer->StopAnimation(missFlagAnimation);
                overlayState = 3;
            }
            break;
        default:
            break;
    }
}

// Fades the finish clip in over 0.25 s, so 0.1 s gives it 0.4 and the grids 0.6. Once it stops
// playing, the grids get their full weight back.
void SkierController::FadeFinishAnimation()
{
    const float w = finishAnimationTime < 0.25f ? 4.0f * finishAnimationTime : 1.0f;
    Mixer* mixer = GetMixer();
    if (mixer && mixer->IsAnimationPlaying(finishAnimation))
    {
        finishAnimationTime += world->GetStepTime();
        poseWeight = 1.0f - w;
        mixer->SetAnimationWeight(finishAnimation, w);
    }
    else
    {
        poseWeight = 1.0f;
    }
}

// Maps the posture to a stance in two pieces that meet at stanceNeutral. With 0.7 and 0.85,
// postures of 0, 0.25, 0.5, 0.75 and 1 give 0, 0.525, 0.7, 0.775 and 0.85.
float SkierController::NeutralStance() const
{
    if (posture < 0.5f)
    {
        const float q = 1.0f - 2.0f * posture;
        return (1.0f - q * q) * stanceNeutral;
    }
    const float q = 2.0f * (posture - 0.5f);
    return (1.0f - q) * stanceNeutral + q * stanceMax;
}

// Estimates when the body meets the plane through the ground point below it, at constant velocity
// and without gravity. At 3 above flat ground and falling at 5, the time is 0.6 and the landing is
// not gentle, as 5 exceeds 3. When it returns false, neither output is written.
bool SkierController::PredictLanding(float& time, bool& gentle) const
{
    const RigidBody& body = *mainBody;
    const Vector3f v = body.momentum / body.mass;
    const Vector3f& p = body.position;
    Vector3f n = Vector3f::UNIT_Y;
    int id = 0;
    const float h = terrain ? terrain->HeightAt(p, n, id, false, groundLeaf) : 0.0f;
    const float d = v.Dot(n);
    if (std::fabs(d) < 0.0001f)
        return false;
    const float t = -(p - Vector3f(p.x, h, p.z)).Dot(n) / d;
    // The time is negative when the body moves away from the plane; the negated test also rejects
    // a non-number.
    if (!(t >= 0.0f))
        return false;
    time = t;
    gentle = std::fabs(d) < 3.0f;
    return true;
}

void SkierController::UpdatePose()
{
    const float dt = world->GetStepTime();
    const Matrix3f& r = mainBody->orientation;
    const Vector3f x = r.GetColumn(0);
    const Vector3f y = r.GetColumn(1);

    // 1.-4. Lean: the body's tilt against the apparent gravity, in the
    // vertical plane through the body's x axis.
    Vector3f g(acceleration.x, G, acceleration.z);
    g.Normalize();
    Vector3f xh(x.x, 0.0f, x.z);
    xh.Normalize();
    const float alpha = std::atan2(y.y, xh.Dot(y));
    const float beta = std::atan2(g.y, xh.Dot(g));
    // Takes 30 percent of the apparent gravity's tilt from upright: 60 degrees becomes 81. The
    // limits are 36 and 144 degrees.
    const float gamma =
        Clamp(Math::HALF_PI + 0.3f * (beta - Math::HALF_PI), 0.2f * Math::PI, 0.8f * Math::PI);
    slopeAngle = 0.94f * slopeAngle + 0.06f * gamma;
    // 0.5 is centred and a difference of 45 degrees reaches an end: a slope angle of 90 with the
    // body at 67.5 gives 0.75.
    lean = 0.5f + 0.5f * (slopeAngle - alpha) / (Math::PI / 4.0f);

    // 5. Edge from the lateral grip.
    edge = 0.97f * edge + 0.03f * std::fabs(lateralSmoothed);

    // 6. The jump crouch: up first, then down while the key stays held.
    if (jumpHold > 0.0f && jumpHold <= 0.33f)
        posture += 3.0f * dt;
    else if (jumpHold > 0.33f && jumpHold < 1.0f)
        posture -= dt;

    // 7., 8. Stance and air.
    if (onGround)
    {
        stance = NeutralStance();
        // On the ground the air share is gone within 0.25 s; building it up takes 0.5 s.
        airBlend -= 4.0f * dt;
    }
    else
    {
        float landing = 0.0f;
        bool gentle = true;
        const bool predicted = PredictLanding(landing, gentle);
        airBlend += 2.0f * dt;
        // A hard landing less than 1.2 s ahead raises the stance by 0.8 per second, from at least
        // 0.5 up to stanceMax. Otherwise the stance follows the posture as on the ground.
        if (predicted && landing < 1.2f && !gentle)
        {
            stance += 0.8f * dt;
            if (stance < 0.5f)
                stance = 0.5f;
        }
        else
        {
            stance = NeutralStance();
        }
    }

    // 9. Limits.
    if (stance > stanceMax)
        stance = stanceMax;
    if (stance < 0.0f)
        stance = 0.0f;
    if (stance < 0.1f)
        stance = 0.1f;
    lean = Clamp(lean, 0.0f, 1.0f);
    // The clamped value is what the next step's smoothing starts from, so a long hard turn cannot
    // build up an excess.
    edge = Clamp(edge, 0.5f, 1.0f);
    steerAmount = Clamp(steerAmount, 0.0f, 0.7f);
    airBlend = Clamp(airBlend, 0.0f, 1.0f);

    // 10.
    BlendPoseGrid(lean, stance, edge, steerAmount, airBlend);
}

// Sets the weights of the clips below finishFirst, scaled by poseWeight, which therefore has to be
// up to date before the call.
void SkierController::BlendPoseGrid(float leanValue, float stanceValue, float edgeValue, float steer,
                                    float air)
{
    Mixer* mixer = GetMixer();
    if (!mixer)
        return;
    float pose[PoseGrid::PoseCount];
    float jumpWeights[PoseGrid::JumpCount];
    PoseGrid::Weigh(leanValue, stanceValue, edgeValue, steer, air, poseWeight, pose, jumpWeights);
    // Every grid clip is set: those of neither grid to 0. A block of
    // weights at a time goes to the mixer.
    constexpr int Block = 64;
    float weights[Block];
    for (int first = 0; first < finishFirst; first += Block)
    {
        const int count = finishFirst - first < Block ? finishFirst - first : Block;
        for (int j = 0; j < count; ++j)
        {
            const int i = first + j;
            // Pose clips are taken from index 0 on and jump clips from jumpGridFirst on; where the
            // ranges met, the pose weight would win.
            float w = 0.0f;
            if (i < PoseGrid::PoseCount)
                w = pose[i];
            else if (i >= jumpGridFirst && i < jumpGridFirst + PoseGrid::JumpCount)
                w = jumpWeights[i - jumpGridFirst];
            weights[j] = w;
        }
        mixer->SetAnimationWeights(first, count, weights);
    }
}

} // namespace Fm3
