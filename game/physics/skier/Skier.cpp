/*
 * Runs one skier through a race: it builds the model, physics world, rig, cameras, spray and
 * sounds, feeds input to the controller and judges the run. StepPhysics applies the input due at
 * the current step count and then steps the world; UpdateRules follows each step and moves the
 * run's status along in ownRecord. Update works per frame instead, posing the start animation and
 * refreshing shadows, effects and cameras. A replay takes its input from recordedRecord and fills
 * its own ownRecord. StartPhysics must come before the first step of a run, and setUp being false
 * turns most methods into no-ops.
 */
#include "game/physics/skier/Skier.h"

#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/foundation/input/KeyEventStream.h"
#include "engine/foundation/log/Log.h"
#include "engine/runtime/event/KeyEvent.h"
#include "game/physics/attachment/AttachmentHolder.h"
#include "game/physics/attachment/BindingJoint.h"
#include "game/physics/avatar/AvatarSettings.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/controller/SkierController.h"
#include "game/physics/skier/SkierCameras.h"
#include "game/physics/debug/PhysicsDebugDraw.h"
#include "game/physics/race/RaceModeInterface.h"
#include "game/physics/race/RaceStoppedEvent.h"
#include "game/physics/record/RaceCheckpointEvent.h"
#include "game/physics/record/RaceJumpEvent.h"
#include "game/terrain/distribution/DistributionMap.h"
#include "engine/foundation/math/Maths.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/spray/SkiContacts.h"
#include "game/physics/spray/SkierSounds.h"
#include "game/physics/spray/SkierSpray.h"
#include "game/physics/world/PhysicsLogCategories.h"
#include "game/physics/world/PhysicsWorld.h"
#include "game/physics/ragdoll/RagdollPart.h"
#include "engine/runtime/system/System.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "engine/scene/render/Renderer.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace Fm3
{

namespace
{

// The skier's world: 0.01 s steps under the skier's gravity.
constexpr float StepTime = 0.01f;
constexpr float GravityY = -5.41f;

// A style index within 0 .. count - 1.
int ClampStyle(int style, int count)
{
    if (style >= count)
        style = count - 1;
    // The lower bound comes last so that a count of 0, which makes the style -1 above, still ends
    // at 0.
    return style < 0 ? 0 : style;
}

int ParticlesSetting()
{
    const AvatarSettings* settings = AvatarSettings::Get();
    return settings ? settings->GetParticles() : 0;
}

} // namespace

// A live run: recordedRecord stays empty, so nothing is replayed and no recorded state is
// compared.
Skier::Skier(RaceModeInterface* owner, PlayerData* playerData, int track, int weather, int raceType, int credit,
             int referenceTime)
    : Avatar(owner), goSignal(false), finished(false), physicsRunning(false), setUp(true), gender(0),
      finishCurves(0, 4), debugDrawing(false), crashTime(0.0), wasOnGround(true), startAnimationBegun(false),
      startAnimationTime(0.0), goAnimationBegun(false), goTime(0.0f), lastUpdateTime(0.0), missedGates(0),
      easterEggAnimation(false), stateBytes(RigidBody::StateRecordSize, RigidBody::StateRecordSize),
      stateText(RigidBody::StateRecordSize, RigidBody::StateRecordSize)
{
    // The record must exist before Init, which reads the player from it and, through SetUpRig, the
    // credit and the weather.
    ownRecord = new RaceData(playerData, track, weather, raceType, credit, referenceTime);
    Log::CategoryInfo(AvatarLogCategory, "credit %i", credit);
    Init();
}

// A replay: the recorded run supplies the input while a fresh record with the same player, track,
// weather, race type, credit and best time collects this run's own results. With withoutPhysics
// set, Init stops after resetting the state, so no model, world or rig is built.
Skier::Skier(RaceModeInterface* owner, RaceData* recorded, bool withoutPhysics)
    : Avatar(owner), goSignal(false), finished(false), physicsRunning(false), setUp(!withoutPhysics), gender(0),
      finishCurves(0, 4), debugDrawing(false), crashTime(0.0), wasOnGround(true), startAnimationBegun(false),
      startAnimationTime(0.0), goAnimationBegun(false), goTime(0.0f), lastUpdateTime(0.0), missedGates(0),
      easterEggAnimation(false), stateBytes(RigidBody::StateRecordSize, RigidBody::StateRecordSize),
      stateText(RigidBody::StateRecordSize, RigidBody::StateRecordSize)
{
    if (recorded)
    {
        // The replay reads from its own copy, and the type is checked before the cast; a copy of
        // another kind leaves recordedRecord empty.
        Pointer<Object> copy = recorded->Copy();
        if (copy && copy->IsKindOf(RaceData::ClassType()))
            recordedRecord = static_cast<RaceData*>(copy.Get());
    }
    // If the copy failed, the settings still come from the record passed in, so ownRecord
    // describes the right run although it cannot be replayed.
    const RaceData* source = recordedRecord ? recordedRecord.Get() : recorded;
    if (source)
        ownRecord = new RaceData(source->mpPlayerData, source->mTrackId, source->mWeatherId, source->mRaceType,
                                 source->mCredit, source->mBestTime);
    else
        ownRecord = new RaceData(nullptr, 0, 0, 0, 0, 0);
    // A record that could not be copied has no input to replay.
    if (!recordedRecord)
        setUp = false;
    Init();
}

Skier::~Skier()
{
    // Detaching comes first, so the scene no longer holds the node while the objects behind it are
    // taken down.
    if (skierNode)
    {
        if (Spatial* parent = skierNode->GetParent())
        {
            if (parent->IsKindOf(Node::ClassType()))
                static_cast<Node*>(parent)->DetachChild(skierNode);
        }
    }
    // The cameras and the debug drawing were handed raw pointers to the world, so they must go
    // before it.
    cameras.reset();
    spray.reset();
    sounds.reset();
    debugDraw.reset();
    // The world goes before the rig's shapes and the attachments.
    world.reset();
    attachments.reset();
    rig.reset();
}

// Resets the run's state and, if setUp allows, builds everything in order of dependence: node and
// skeleton, world, rig, then what needs the rig's bodies. A missing skeleton clears setUp and ends
// the work early, leaving world, rig and cameras empty.
void Skier::Init()
{
    distance = 0.0;
    trackDistance = 0.0;
    airDistance = 0.0;
    finished = false;
    physicsRunning = false;
    nextCheckpoint = 0;
    wasOnGround = true;
    debugDrawing = false;
    startAnimationBegun = false;
    goSignal = false;
    goAnimationBegun = false;
    goTime = 0.0f;
    if (!setUp)
        return;

    const PlayerData* player = ownRecord ? ownRecord->mpPlayerData.Get() : nullptr;
    if (player)
    {
        gender = player->mGender ? 1 : 0;
        Log::CategoryInfo(AvatarLogCategory,
                          "Skier: styleSuit=%d styleSki=%d hueSuit=%f hueDetail=%f ag=%d gr=%d gl=%d",
                          player->mSuitStyle, player->mSkiStyle, static_cast<double>(player->mSuitHue),
                          static_cast<double>(player->mDetailHue), player->mCarve, player->mGrip, player->mSpeed);
    }
    Log::CategoryDebug(AvatarLogCategory, "creating skier appearance");

    // The skier node: private copies of the skier scene's parts, dressed in
    // the player's appearance.
    skierNode = new SkierNode;
    skierNode->BuildModelNodes(gender != 0);
    const AvatarSettings* settings = AvatarSettings::Get();
    if (raceMode)
        skierNode->mShadowColor = raceMode->skierShadowColor;
    if (player)
    {
        // A dress name that is set counts as one more suit style: 4 dresses and a name give 5
        // styles, so indices 0 to 4 are kept and 7 becomes 4. Without settings there is one style,
        // index 0.
        const int dressStyles = settings ? settings->GetDressCount() + (settings->GetDressName().GetLength() > 0 ? 1 : 0) : 1;
        const int skiStyles = settings ? settings->GetSkiStyleCount() : 1;
        skierNode->mSuitStyle = ClampStyle(player->mSuitStyle, dressStyles);
        skierNode->mSkiStyle = ClampStyle(player->mSkiStyle, skiStyles);
        skierNode->mSuitHue = player->mSuitHue;
        skierNode->mDetailHue = player->mDetailHue;
        skierNode->mEquipAg = player->mCarve;
        skierNode->mEquipGr = player->mGrip;
        skierNode->mEquipGl = player->mSpeed;
    }
    // The appearance fields must be filled before this call, because it ends up in ApplyAppearance
    // on the same node.
    CreateNode(settings, raceMode, *skierNode);
    // Clearing setUp here is what keeps the guarded methods from reaching a rig that was never
    // built.
    if (!skierNode->mpSkeleton)
    {
        Log::CategoryError(AvatarLogCategory, "Skier: no skier skeleton, the skier has no physics");
        setUp = false;
        return;
    }
    // The skier poses its skeleton itself (the start animation, then the
    // ragdoll after every physics step); a world update running the mixer
    // at the frame's time would put the rest pose back over the ragdoll's
    // and move the animation's clock between steps. A replay starts its
    // physics before the first frame, so this cannot wait for the start
    // animation to switch it off.
    skierNode->mpSkeleton->SetUpdateMixer(false);

    if (raceMode)
    {
        char name[64];
        // Curves are numbered from 1 without gaps: the search ends at the first missing number, so
        // with 1, 2 and 4 in the scene just the first two are used.
        for (int i = 1; i <= 99; ++i)
        {
            std::snprintf(name, sizeof name, "finish_curveShape%d", i);
            SegmentedCurvef* curve = raceMode->FindSpline(String(name));
            if (!curve)
                break;
            finishCurves.Append(curve);
        }
    }

    Log::CategoryDebug(AvatarLogCategory, "setting up physics");
    world = std::make_unique<PhysicsWorld>(StepTime, 0.0f, GravityY, 0.0f);
    if (raceMode && raceMode->terrain)
        world->GetTerrains().Append(raceMode->terrain);
    attachments = std::make_unique<AttachmentHolder>(*world);

    // The rig needs the skeleton, the world and the attachments from above, and the start position
    // and the cameras below need its controller and bodies.
    SetUpRig();
    rig->resources.Prepare();
    if (raceMode && raceMode->sceneRoot)
    {
        debugDraw = std::make_unique<PhysicsDebugDraw>(world.get(), raceMode->sceneRoot.Get());
        debugDraw->drawFixed = true;
        debugDraw->drawSleeping = true;
    }
    world->GetStepListeners().Insert(this);

    SetUpSpray();
    SetUpSounds();

    Log::CategoryDebug(AvatarLogCategory, "setting to start position");
    SetStartPosition();

    Log::CategoryDebug(AvatarLogCategory, "Setting up cameras");
    SetUpCameras();

    if (raceMode && raceMode->sceneRoot)
    {
        // The skier and its cameras hang under the scene's "skier" node if there is one that can
        // take children, otherwise directly under the scene root.
        Node* holder = raceMode->sceneRoot.Get();
        Spatial* found = raceMode->sceneRoot->FindChild(String("skier")).Get();
        if (found && found->IsKindOf(Node::ClassType()))
            holder = static_cast<Node*>(found);
        holder->AttachChild(skierNode);
        cameras->AttachTo(holder);
    }
    Log::CategoryInfo(AvatarLogCategory, "created skier");
}

// Takes the shadow level from the settings, or 0, which means no shadow caster, when there are
// none.
void Skier::CreateNode(const AvatarSettings* settings, RaceModeInterface* owner, SkierNode& node)
{
    CreateNode(settings ? settings->GetPolyShadowLevel() : 0, owner, node);
}

// Applies a new shadow level to the existing node by choosing its shadow caster afresh; the model
// and the rig are not rebuilt.
void Skier::AttachModel(int polyShadowLevel)
{
    if (skierNode)
        CreateNode(polyShadowLevel, raceMode, *skierNode);
}

// The flag is kept even without a rig. While it is on, Update sets the blend to 1 again each
// frame, since AnimateStart may have changed it.
void Skier::SetEasterEggAnimation(bool on)
{
    easterEggAnimation = on;
    if (setUp && rig && rig->controller)
        rig->controller->SetAnimationBlend(on ? 1.0f : 0.0f);
}

// The place of the active camera, or the skier's own position when there is no camera.
Vector3f Skier::GetViewPosition()
{
    Camera* camera = cameras ? GetCamera() : nullptr;
    return camera ? camera->world.GetTranslate() : GetPosition();
}

void Skier::CreateNode(int polyShadowLevel, RaceModeInterface* owner, SkierNode& node)
{
    // Cleared first because AttachModel can call this again on a node in use: going from a level
    // above 0 to 0 has to drop the old caster.
    node.mpShadowCaster = nullptr;
    node.mpVisibleModel = node.mpModel;
    if (node.mpVisibleModel)
        node.mpVisibleModel->forceCull = false;
    if (polyShadowLevel > 0)
        node.mpShadowCaster = node.mpShadowModel;
    Log::Info("Skier::CreateNode: using model \"%s\"",
              node.mpVisibleModel ? node.mpVisibleModel->GetName().GetText() : "");
    if (node.mpShadowCaster)
        Log::Info("Skier::CreateNode: using shadow caster \"%s\"", node.mpShadowCaster->GetName().GetText());
    // Without an owner there is neither light nor terrain, and both are passed on empty.
    Pointer<Light> light = owner ? owner->skierLight : Pointer<Light>();
    CreatePolyShadow(node, light, owner ? owner->terrain : nullptr);
    node.ApplyAppearance();
    if (light)
        node.AttachLight(light);

    System* system = System::Current();
    if (Renderer* renderer = system ? system->GetRenderer() : nullptr)
    {
        // Each part may be missing, and without a running system or a renderer the effects are
        // left unselected.
        Spatial* parts[3] = {node.mpSkeleton.Get(), node.mpVisibleModel.Get(), node.mpShadowMeshes.Get()};
        for (Spatial* part : parts)
        {
            if (part)
                part->SelectEffect(renderer, system->GetSoundRenderer());
        }
    }
    node.UpdateTransformsAndBounds(0.0, true);
    node.UpdateRenderStateStacks(nullptr, nullptr);
}

// Moves the shadow holders to where the skier is now. Upright, they share one point under the main
// body; after a fall the first five follow the separate parts, since these may lie far apart.
// Needs the rig and the node, and runs before the node's transform pass in Update.
void Skier::PlaceShadowHolders()
{
    const Array<Pointer<Spatial>>& holders = skierNode->mShadowHolders;
    if (holders.GetQuantity() == 0)
        return;
    const RigidBody& main = *rig->mainBody;
    // Column 1 is the body's own up axis, so the point lies 0.1 below the body in its own frame,
    // not straight down in the world.
    const Vector3f under = main.position - 0.1f * main.orientation.GetColumn(1);
    // With fewer than five holders the groups cannot be matched to parts, so the holders stay
    // together under the main body even after a fall.
    const bool crashed = rig->controller->GetState() == ControllerState::Fallen && holders.GetQuantity() >= 5;
    // While crashed: pelvis, right ski, left ski, right pole, left pole, as
    // the shadow groups are numbered.
    const int parts[5] = {SkierRig::Pelvis, SkierRig::RightSki, SkierRig::LeftSki, SkierRig::RightPole,
                          SkierRig::LeftPole};
    for (int i = 0; i < holders.GetQuantity(); ++i)
    {
        Spatial* holder = holders[i];
        if (!holder)
            continue;
        Vector3f at = under;
        if (crashed && i < 5)
        {
            // Holders from the sixth on, and those whose part has no body, keep the point under
            // the main body.
            if (RagdollPart* part = rig->GetPart(parts[i]); part && part->body)
                at = part->body->position;
        }
        // Setting the world place as well makes it valid at once, without waiting for a transform
        // pass.
        holder->local.SetTranslate(at);
        holder->world.SetTranslate(at);
    }
}

// Gathers what the rig is built from. It relies on ownRecord and on the node, world and
// attachments that Init made before it.
void Skier::SetUpRig()
{
    rig = std::make_unique<SkierRig>();
    SkierRig::Input input;
    input.world = world.get();
    input.attachments = attachments.get();
    input.skeleton = skierNode->mpSkeleton.Get();
    input.visibleModel = skierNode->mpVisibleModel.Get();
    input.raceMode = raceMode;
    input.listener = this;
    input.owner = this;
    // A replay's record takes over the recorded credit, so its rig starts from the same seed as
    // the recorded run.
    input.seed = ownRecord->mCredit;
    if (const AvatarSettings* settings = AvatarSettings::Get())
        input.animations = settings->GetSkierAnimations();
    const PlayerData* player = ownRecord->mpPlayerData.Get();
    // Without a player the three values are 0, for which Compute returns its fixed defaults in
    // every weather.
    input.ski = SkiParameters::Compute(player ? player->mCarve : 0, player ? player->mGrip : 0,
                                       player ? player->mSpeed : 0, ownRecord->mWeatherId);
    rig->SetUp(input);
}

void Skier::SetUpCameras()
{
    SkierCameras::Input input;
    input.world = world.get();
    input.mainBody = rig->mainBody;
    input.pelvisBody = rig->pelvisBody;
    input.headNode = rig->headNode.Get();
    input.raceMode = raceMode;
    input.skier = this;
    cameras = std::make_unique<SkierCameras>(input);
}

// Picks the camera by the phase of the run. It reads the controller without testing the rig, which
// holds because Init makes the cameras after the rig.
Camera* Skier::GetCamera()
{
    if (!cameras)
        return nullptr;
    // Physics is off both before the start and after a run has stopped; the status tells the two
    // apart, since a stopped run is no longer Running.
    const bool beforeStart = !physicsRunning && ownRecord && ownRecord->mStatus == RaceData::Running;
    return cameras->GetCamera(beforeStart, rig->controller->GetState() == ControllerState::Fallen);
}

Camera* Skier::GetSecondaryCamera()
{
    return cameras ? cameras->GetSecondaryCamera() : nullptr;
}

Camera* Skier::GetFreeCamera()
{
    return cameras ? cameras->GetFreeCamera() : nullptr;
}

int Skier::SetCameraMode(int mode)
{
    return cameras ? cameras->SetCameraMode(mode) : 0;
}

int Skier::GetCameraMode()
{
    return cameras ? cameras->GetCameraMode() : 0;
}

void Skier::SetViewDistance(float distance)
{
    if (cameras)
        cameras->SetViewDistance(distance);
}

// Finds the two ski nodes, "ski1" as the right and "ski2" as the left, and connects the spray to
// the race's snow system. A ski that is not found, or is of another kind, stays empty and
// GetSkiContacts reports it as absent.
void Skier::SetUpSpray()
{
    Bone* skeleton = skierNode->mpSkeleton.Get();
    for (int side = 0; side < 2; ++side)
    {
        Object* found = skeleton->FindObjectNamed(String(side == 0 ? "ski1" : "ski2"));
        if (found && found->IsKindOf(Spatial::ClassType()))
            (side == 0 ? rightSkiNode : leftSkiNode) = static_cast<Spatial*>(found);
    }
    spray = std::make_unique<SkierSpray>();
    if (raceMode && raceMode->snowSpraySystem)
        spray->Attach(raceMode->snowSpraySystem);
}

void Skier::SetUpSounds()
{
    sounds = std::make_unique<SkierSounds>();
    sounds->SetUp(skierNode->mpSkeleton.Get());
}

// Null until Init has built the rig, and for good in a run without physics; callers have to test
// the result.
SkierController* Skier::GetController() const
{
    return rig ? rig->controller : nullptr;
}

RigidBody* Skier::GetMainBody() const
{
    return rig ? rig->mainBody : nullptr;
}

Node* Skier::GetModelNode() const
{
    return skierNode ? skierNode->mpVisibleModel.Get() : nullptr;
}

// Sets one control of the controller and records nothing, which is why replayed keys go straight
// through here. Types other than 0 to 5 are ignored.
void Skier::ApplyInput(SkierController& controller, int type, std::uint8_t value)
{
    switch (type)
    {
    case 0:
        controller.steerLeft = value;
        break;
    case 1:
        controller.steerRight = value;
        break;
    case 2:
        controller.accelerate = value;
        break;
    case 3:
        controller.brake = value;
        break;
    case 4:
        controller.jump = value;
        break;
    case 5:
        controller.carve = value;
        break;
    default:
        break;
    }
}

// Applies an input now and writes it to this run's record, so that it can be replayed later.
void Skier::SetInput(int type, std::uint8_t value)
{
    if (!setUp)
        return;
    ApplyInput(*rig->controller, type, value);
    // The event carries the current step count, the same number StepPhysics looks up before
    // stepping: a key set at count 120 is applied again at count 120, ahead of that step. The
    // record keeps pressed or released, with any value other than 0 stored as pressed.
    if (ownRecord && ownRecord->mpKeyEvents)
        ownRecord->mpKeyEvents->AddKeyEvent(static_cast<int>(world->GetStepCount()),
                                            static_cast<unsigned char>(type), value != 0);
}

// Two debug keys, acting on event state 1: p switches the physics drawing and k puts the skier at
// rest at (0, 0, -5).
void Skier::OnKeyEvent(const KeyEvent& event)
{
    if (event.state != 1 || !setUp)
        return;
    if (event.character == u'p')
    {
        // When the drawing is switched off, Update no longer refreshes it, so what is already
        // drawn has to be removed here.
        if (debugDrawing && debugDraw)
            debugDraw->Clear();
        debugDrawing = !debugDrawing;
    }
    else if (event.character == u'k')
        rig->controller->Place(Vector3f(0.0f, 0.0f, -5.0f), Matrix3f::IDENTITY, Vector3f::ZERO);
}

// Starts the run proper. From here on Update no longer plays the start animation, and step numbers
// and run times count from zero.
void Skier::StartPhysics()
{
    if (!setUp)
        return;
    physicsRunning = true;
    // UpdateRules measures the run time from this moment, so time spent waiting at the start is
    // not part of it.
    world->SetStartTime(raceMode ? raceMode->raceClock : 0.0);
    // Recorded keys and states are found by step number, so each run must begin counting at 0 for
    // a replay to line up.
    world->SetStepCount(0);
    // The run's state records and checkpoint times get their room now, not
    // in the frames that add them.
    if (ownRecord && ownRecord->mpKeyEvents)
        ownRecord->mpKeyEvents->ReserveTextRecords(ReservedStateRecords, RigidBody::StateRecordSize);
    const int checkpoints = raceMode ? raceMode->checkpointDistances.GetQuantity() : 0;
    // Room is made when the present capacity is too small; a larger array is left as it is.
    if (ownRecord && ownRecord->mCheckpointTimes.GetMaxQuantity() < checkpoints)
        ownRecord->mCheckpointTimes.SetCapacity(checkpoints, true);
    rig->controller->StartRun();
    cameras->SetZoneMask(1);
}

// The world's step count for time t, or 0 as long as the run has not started.
int Skier::GetStepForTime(double t)
{
    if (!setUp || !physicsRunning)
        return 0;
    return static_cast<int>(world->GetStepsUntil(t));
}

// Advances the run by one step. Input comes first, as it is filed under the count before the step;
// applied after it, each key would act one step late.
void Skier::StepPhysics()
{
    if (!setUp)
        return;
    if (recordedRecord && recordedRecord->mpKeyEvents)
    {
        const int step = static_cast<int>(world->GetStepCount());
        unsigned char key = 0;
        bool pressed = false;
        // Several keys can share one step, so the loop goes on until the record has no more for
        // this count.
        while (recordedRecord->mpKeyEvents->GetKeyEvent(step, key, pressed))
            ApplyInput(*rig->controller, key, pressed ? 1 : 0);
    }
    if (pilotInput)
    {
        const int step = static_cast<int>(world->GetStepCount());
        unsigned char key = 0;
        bool pressed = false;
        // Pilot keys go through SetInput and so enter this run's record, unlike the replayed ones
        // above. They come second, so for the same control in the same step the pilot's value
        // stands.
        while (pilotInput->GetKeyEvent(step, key, pressed))
            SetInput(key, pressed ? 1 : 0);
    }
    world->Step(false);
}

// Poses the skier before physics runs. The first call begins the start animation, and the first
// call after the go signal begins the go animation, whose blend then rises over half a second.
// Both beginnings are remembered in flags, so each animation is started once.
void Skier::AnimateStart(double t)
{
    SkierController& controller = *rig->controller;
    if (!startAnimationBegun)
    {
        startAnimationBegun = true;
        startAnimationTime = t;
        controller.StartStartAnimation(t);
    }
    if (goSignal)
    {
        if (!goAnimationBegun)
        {
            goAnimationBegun = true;
            goTime = static_cast<float>(t);
            controller.StartGoAnimation(t);
        }
        else
        {
            // The blend grows by 2 per second and is held at 1: with the go at 10.0 it is 0.5 at
            // 10.25 and 1 from 10.5 on.
            const double blend = 2.0 * (t - static_cast<double>(goTime));
            controller.SetAnimationBlend(static_cast<float>(blend < 1.0 ? blend : 1.0));
        }
    }
    // The skeleton is posed for 5.44 s after the go or, before any go, for 6.36 s after the start;
    // later it keeps its last pose.
    const bool animated = goAnimationBegun ? t < static_cast<double>(goTime) + static_cast<double>(5.44f)
                                           : t < startAnimationTime + static_cast<double>(6.36f);
    Bone* skeleton = rig->skeleton.Get();
    if (!animated || !skeleton)
        return;
    // The mixer is on for a single pass, which lays down the animation's pose. ApplyPose follows,
    // and the second pass runs with the mixer off so that it cannot replace what ApplyPose set.
    skeleton->SetUpdateMixer(true);
    skeleton->UpdateTransformsAndBounds(t, true);
    controller.ApplyPose();
    skeleton->SetUpdateMixer(false);
    skeleton->UpdateTransformsAndBounds(t, true);
}

// Work per drawn frame, separate from the fixed physics steps. The order matters: pose,
// attachments and shadow places first, then the node's transforms, then spray, sounds and cameras.
void Skier::Update(double t)
{
    // Kept even without a rig; the sounds and the flag hits in OnContact use it as their clock.
    lastUpdateTime = t;
    if (!setUp)
        return;
    if (raceMode && raceMode->worldShadowMap)
    {
        const Vector3f& at = rig->mainBody->position;
        // The shadow map value is scaled by 255: 255 gives full brightness 1, and 51 gives 0.2.
        skierNode->SetBrightness(static_cast<float>(raceMode->worldShadowMap->GetValue(at.x, at.z, true)) / 255.0f);
    }
    if (!physicsRunning)
        AnimateStart(t);
    // Comes after AnimateStart so that this value replaces the blend set there.
    if (easterEggAnimation)
        rig->controller->SetAnimationBlend(1.0f);
    attachments->Update(t);
    PlaceShadowHolders();
    skierNode->UpdateTransformsAndBounds(t, true);
    skierNode->UpdateRenderStateStacks(nullptr, nullptr);
    // Spray and sounds take the skis' world places from their nodes, so they have to follow the
    // transform pass.
    UpdateSpray();
    UpdateSounds();
    const SkierController& controller = *rig->controller;
    // No camera shake in the air or once the finish line has been crossed.
    cameras->SetShakeAllowed(!finished && controller.onGround);
    cameras->Update(t, StepTime, physicsRunning, controller.GetState() == ControllerState::Fallen);
    if (debugDrawing && debugDraw)
    {
        // The bodies near what the race camera sees.
        Camera* camera = GetCamera();
        debugDraw->focus = camera ? camera->world.GetTranslate() : GetPosition();
        debugDraw->Update();
    }
}

// Describes both skis for the spray and the sounds. Positions come from the drawn ski nodes and
// directions from the physics bodies, so a ski counts as present when it has both. For an absent
// ski the tip and tail are not written, and the flag must be tested first.
void Skier::GetSkiContacts(SkiContacts& out) const
{
    const SkierController& controller = *rig->controller;
    out.onGround = controller.onGround;
    out.lateral = controller.lateralSmoothed / 2.0f;
    out.demand = controller.demandSmoothed / 2.0f;
    // The ski is the second body of each binding joint; the first joint belongs to the right ski
    // and the second to the left.
    const RigidBody* skis[2] = {rig->binding->GetFirstSkiJoint() ? rig->binding->GetFirstSkiJoint()->bodyB : nullptr,
                                rig->binding->GetSecondSkiJoint() ? rig->binding->GetSecondSkiJoint()->bodyB
                                                                  : nullptr};
    const Spatial* nodes[2] = {rightSkiNode.Get(), leftSkiNode.Get()};
    const Vector3f down(0.0f, -0.1f, 0.0f);
    for (int side = 0; side < 2; ++side)
    {
        const bool present = nodes[side] && skis[side];
        (side == 0 ? out.rightSki : out.leftSki) = present;
        if (!present)
            continue;
        const Vector3f axis = skis[side]->orientation.GetColumn(2);
        // Points are taken 0.1 below the node. The tip lies 1 ahead along the body's third axis
        // and the tail 0.3 behind, so the two are 1.3 apart.
        const Vector3f base = nodes[side]->world.GetTranslate() + down;
        (side == 0 ? out.rightTip : out.leftTip) = base + axis;
        (side == 0 ? out.rightTail : out.leftTail) = base - 0.3f * axis;
    }
}

// Does nothing when the race has snow spray switched off. The velocity passed on is zero while the
// skier waits or lies fallen.
void Skier::UpdateSpray()
{
    if (!spray || !raceMode || !raceMode->snowSpray)
        return;
    SkiContacts contacts;
    GetSkiContacts(contacts);
    spray->Update(contacts, GetVelocity(), ParticlesSetting(), raceMode->weather);
}

void Skier::UpdateSounds()
{
    if (!sounds)
        return;
    SkiContacts contacts;
    GetSkiContacts(contacts);
    sounds->Update(contacts, GetVelocity(), lastUpdateTime);
}

// Places the skier at rest; ResetOnTrack calls Place itself because it needs a starting speed.
void Skier::Reset(const Matrix3f& rotation, const Vector3f& at)
{
    if (!setUp)
        return;
    rig->controller->Place(at, rotation, Vector3f::ZERO);
}

int Skier::GetSpeed()
{
    return SoftLimitedSpeed(GetVelocity().Length());
}

// Zero while waiting or fallen, although the velocity field still holds the last step's value.
// UpdateRules reads the field directly for its backward check.
Vector3f Skier::GetVelocity()
{
    if (!setUp)
        return Vector3f::ZERO;
    const ControllerState state = rig->controller->GetState();
    if (state == ControllerState::Waiting || state == ControllerState::Fallen)
        return Vector3f::ZERO;
    return velocity;
}

void Skier::SetOpacity(float opacity)
{
    if (!setUp)
        return;
    skierNode->SetAlpha(opacity);
    spray->SetOpacity(opacity);
}

// Refreshes the sounds right away instead of leaving that to the next frame.
void Skier::SetSoundVolume(float volume)
{
    if (!setUp)
        return;
    sounds->SetSoundVolume(volume);
    UpdateSounds();
}

void Skier::PauseSounds(bool paused)
{
    if (sounds)
        sounds->Pause(paused);
}

bool Skier::HasPhysics()
{
    return physicsRunning;
}

Vector3f Skier::GetPosition()
{
    return setUp ? rig->mainBody->position : Vector3f::ZERO;
}

// The race rules after every step, in this order: the replay check and
// the state records, path length and velocity, the end of an abandoned
// replay, the run time by status, the gates, the falls by race type, the
// disqualifying checks, and, moving forward, top speed, jumps and
// checkpoints.
void Skier::UpdateRules(const Vector3f& oldPosition, const Vector3f& newPosition, double t, double dt)
{
    // Once a run is stopped, its record and its distances no longer change.
    if (!ownRecord || ownRecord->mStatus == RaceData::Stopped)
        return;
    const int stepCount = world ? static_cast<int>(world->GetStepCount()) : 0;
    RigidBody* mainBody = GetMainBody();
    if (mainBody)
    {
        CheckRecordedState(stepCount);
        // States are stored at regular counts: with an interval of 100 that would be 99, 199 and
        // so on. They are filed under stepCount, the key CheckRecordedState uses to find them in a
        // replay.
        if ((stepCount + 1) % StateRecordInterval == 0 && ownRecord->mpKeyEvents)
        {
            // Both buffers are members emptied and refilled for each record; the bytes are copied
            // into characters because the event stream takes text.
            stateBytes.SetQuantity(0);
            mainBody->RecordState(stateBytes);
            stateText.SetQuantity(0);
            for (int i = 0; i < stateBytes.GetQuantity(); ++i)
                stateText.Append(static_cast<char>(stateBytes[i]));
            ownRecord->mpKeyEvents->AddTextEvent(stepCount, stateText);
        }
    }

    const Vector3f moved = newPosition - oldPosition;
    const float length = moved.Length();
    distance += static_cast<double>(length);
    const float step = static_cast<float>(dt);
    // Velocity comes from the distance actually covered: 0.2 in a step of 0.01 s is 20. A step of
    // no length would divide by zero and gets the largest float instead.
    velocity = step == 0.0f ? Vector3f(FLT_MAX, FLT_MAX, FLT_MAX) : moved / step;
    ownRecord->mDistance = static_cast<std::int32_t>(distance);

    // A recorded run still marked Running was broken off before a result. Its replay ends when
    // this run's time, as set by the previous step, has reached the recorded one.
    if (recordedRecord && recordedRecord->mStatus == RaceData::Running &&
        recordedRecord->mFinalTime <= ownRecord->mFinalTime)
    {
        ownRecord->mStatus = RaceData::Stopped;
        physicsRunning = false;
        Log::CategoryDebug(AvatarLogCategory, "replay stopped");
        PostStopped();
        if (raceMode)
        {
            for (int g = 0; g < raceMode->gates.GetQuantity(); ++g)
            {
                raceMode->ReleaseGateFlag(g, false);
                raceMode->ReleaseGateFlag(g, true);
            }
        }
        return;
    }

    const double oldTrack = NearestTrackDistance(oldPosition, false);
    const double newTrack = NearestTrackDistance(newPosition, false);
    // Holds the place along the track at the beginning of the step, not at its end.
    trackDistance = oldTrack;

    const double elapsed = t - (world ? world->GetStartTime() : 0.0);
    // Milliseconds since StartPhysics, cut to a whole number: a start at 12.5 and t at 15.75 give
    // 3250.
    const std::int32_t ms = static_cast<std::int32_t>(elapsed * 1000.0);
    switch (ownRecord->mStatus)
    {
    // After a disqualification the final time stands still, because the line that sets it is not
    // reached. The skier slides on until more than 4000 ms have passed since then; the stopped
    // event was already posted by Disqualify.
    case RaceData::Out:
        if (ms - ownRecord->mFinalTime > 4000)
        {
            ownRecord->mStatus = RaceData::Stopped;
            physicsRunning = false;
            Log::CategoryDebug(AvatarLogCategory, "stopped after DISQUALIFIED");
        }
        return;
    case RaceData::Running:
        break;
    // A finished run has its result, so no rule below may change it.
    default:
        return;
    }
    ownRecord->mFinalTime = ms;
    if (!setUp)
        return;
    SkierController& controller = *rig->controller;

    CheckGate(oldPosition, newPosition);

    // A fall ends by race type: type 0 puts the skier back on the track after 5 s with speed 5,
    // type 3 after 1.5 s with speed 8, and other types disqualify at once. The return keeps a
    // fallen skier from gaining top speed, jumps or checkpoints.
    if (controller.GetState() == ControllerState::Fallen)
    {
        switch (ownRecord->mRaceType)
        {
        case 0:
            if (t >= crashTime + 5.0)
                ResetOnTrack(5.0);
            break;
        case 3:
            if (t >= crashTime + 1.5)
                ResetOnTrack(8.0);
            break;
        default:
            Disqualify();
            break;
        }
        return;
    }

    // A map value below 128 at the skier's place makes him fall. Crash just begins the fall; the
    // race type decides its outcome from the next step on, in the block above.
    if (raceMode && raceMode->featureMap &&
        raceMode->featureMap->GetValue(newPosition.x, newPosition.z, false) < 128)
    {
        Log::CategoryDebug(AvatarLogCategory, "disqualified by featuremap");
        Crash();
        return;
    }
    const Matrix3f& rotation = mainBody->orientation;
    // The transposed rotation turns the world velocity into the body's own axes, where a negative
    // z means moving backward. Up to a speed of 10 this is tolerated.
    const Vector3f bodyVelocity = rotation.Transpose() * velocity;
    if (bodyVelocity.z < 0.0f && velocity.Length() > 10.0f)
    {
        Log::CategoryDebug(AvatarLogCategory, "disqualified, driving backward");
        Crash();
    }
    // Element (1, 1) is the height of the body's up axis: 1 when upright, 0 when lying on its
    // side. Below 0.1 the body leans more than about 84 degrees.
    if (rotation(1, 1) < 0.1f)
    {
        Log::CategoryDebug(AvatarLogCategory, "disqualified, upside down");
        Crash();
    }

    const int speed = GetSpeed();
    // Losing ground along the track earns nothing below. Standing still counts as forward and goes
    // on.
    if (newTrack < oldTrack)
        return;
    if (speed > ownRecord->mTopSpeed)
        ownRecord->mTopSpeed = speed;

    // Jumps are found by comparing with the previous step: the landing posts the length flown and
    // the take-off posts 0. The length is cleared after the landing event, which carries it.
    if (controller.onGround)
    {
        if (!wasOnGround && raceMode)
            raceMode->PostEvent(new RaceJumpEvent(this, true, airDistance));
        wasOnGround = true;
        airDistance = 0.0;
    }
    else
    {
        if (wasOnGround)
        {
            if (raceMode)
                raceMode->PostEvent(new RaceJumpEvent(this, false, 0.0));
            wasOnGround = false;
        }
        // Adds the path covered in each airborne step, the one of the take-off included.
        airDistance += static_cast<double>(length);
    }

    if (raceMode && raceMode->checkpointDistances.GetQuantity() > 0)
        CheckCheckpoint(oldTrack, newTrack, elapsed, dt);
}

// Compares the main body with the state stored for this step in a replayed run. Steps without a
// stored state, and live runs, pass without a check.
void Skier::CheckRecordedState(int stepCount)
{
    if (!recordedRecord || !recordedRecord->mpKeyEvents)
        return;
    Array<char> text(0, 1);
    if (!recordedRecord->mpKeyEvents->GetTextEvent(stepCount, text))
        return;
    // A record of another length, as a damaged or foreign run may hold,
    // cannot be the body's state.
    if (text.GetQuantity() != RigidBody::StateRecordSize)
    {
        Log::Error("!!!!!!PHYSICS ASYNCHRONOUS!!!!!!");
        return;
    }
    std::uint8_t record[RigidBody::StateRecordSize];
    for (int i = 0; i < RigidBody::StateRecordSize; ++i)
        record[i] = static_cast<std::uint8_t>(text[i]);
    GetMainBody()->CompareState(record);
}

// Tests whether this step crossed the line through the next gate's flags, and whether it did so
// between them. Heights are ignored; the work is done in the x-z plane.
void Skier::CheckGate(const Vector3f& oldPosition, const Vector3f& newPosition)
{
    if (!raceMode)
        return;
    const int gateCount = raceMode->gates.GetQuantity();
    // No gate is left to test once the index has reached the end.
    if (ownRecord->mNextGate < 0 || ownRecord->mNextGate >= gateCount)
        return;
    const FlagGate& gate = raceMode->gates[ownRecord->mNextGate];
    if (!gate.firstFlag || !gate.secondFlag)
        return;
    const Vector3f a = gate.firstFlag->world.GetTranslate();
    const Vector3f b = gate.secondFlag->world.GetTranslate();
    // The sign tells on which side of the flag line a point lies. With flags at x = 0 and x = 10
    // on z = 0, the value is -10 z, so going from z = -1 to z = 1 turns it from positive to
    // negative, which is a crossing.
    const float gx = b.x - a.x;
    const float gz = b.z - a.z;
    const float c = gz * a.x - gx * a.z;
    const float sideOld = Sign(gz * oldPosition.x - gx * oldPosition.z - c);
    const float sideNew = Sign(gz * newPosition.x - gx * newPosition.z - c);
    if (sideOld == sideNew)
        return;
    const Vector3f d = newPosition - oldPosition;
    // Where the path meets the line, as a fraction of the way from the first flag to the second.
    // In the same example, crossing at x = 4 with d = (0, 2) gives -(8 / -20) = 0.4, between the
    // flags; x = 12 would give 1.2, a miss.
    const float u = -((d.z * (oldPosition.x - a.x) - d.x * (oldPosition.z - a.z)) / (d.x * gz - d.z * gx));
    SkierController& controller = *rig->controller;
    // Written as a negated range so that a result that is not a number also counts as a miss.
    if (!(u >= 0.0f && u <= 1.0f))
    {
        ++ownRecord->mFaultCount;
        // A missed gate costs a fault in each race type. Type 0 goes on, type 3 makes the skier
        // fall and the others disqualify.
        switch (ownRecord->mRaceType)
        {
        case 0:
            break;
        case 3:
            Log::CategoryDebug(AvatarLogCategory, "flag missed in cash mode");
            Crash();
            break;
        default:
            Log::CategoryDebug(AvatarLogCategory, "flag missed");
            Disqualify();
            break;
        }
        ++missedGates;
        if (controller.overlayState == 3 && controller.GetState() != ControllerState::Fallen)
            controller.StartMissFlagAnimation();
    }
    // A gate is done with once its line is crossed, hit or missed. If the skier is down it remains
    // the next one.
    if (controller.GetState() != ControllerState::Fallen)
        ++ownRecord->mNextGate;
}

// Handles the next checkpoint if the step has reached it, one per step at most, and ends the run
// at the last one. The caller makes sure there is at least one checkpoint and that the skier did
// not move backward.
void Skier::CheckCheckpoint(double oldTrack, double newTrack, double elapsed, double dt)
{
    const int count = raceMode->checkpointDistances.GetQuantity();
    const int index = nextCheckpoint < 0 ? 0 : (nextCheckpoint >= count ? count - 1 : nextCheckpoint);
    const double cp = static_cast<double>(raceMode->checkpointDistances[index]);
    if (newTrack < cp)
        return;
    // At rest on the line the crossing is at the start of the step.
    const double span = newTrack - oldTrack;
    // The crossing is placed within the step in proportion to the distance: from 99.5 to 100.5
    // with the line at 100 it is half of dt. With 0.01 s steps and 30 s elapsed, that gives about
    // 30005 ms.
    const double fraction = span == 0.0 ? 0.0 : (cp - oldTrack) * dt / span;
    const std::int32_t time = static_cast<std::int32_t>((fraction + elapsed) * 1000.0);
    ownRecord->mCheckpointTimes.Append(time);
    raceMode->PostEvent(new RaceCheckpointEvent(nextCheckpoint, this));
    Log::CategoryDebug(AvatarLogCategory, "new checkpoint %i", nextCheckpoint + 1);
    if (nextCheckpoint == count - 1)
    {
        Log::CategoryDebug(AvatarLogCategory, "finish line reached");
        // The status and the exact time must be set before PostStopped, since the event is built
        // from the record. The interpolated time replaces the one UpdateRules set at the start of
        // this step.
        const SegmentedCurvef* curve = FindNearestFinishCurve(GetPosition());
        ownRecord->mStatus = RaceData::Finished;
        ownRecord->mFinalTime = time;
        rig->controller->Finish(curve, FinishGesture(ownRecord->mBestTime, time));
        PostStopped();
        finished = true;
    }
    ++nextCheckpoint;
}

// Takes effect once: a run already out posts no second event.
void Skier::Disqualify()
{
    if (ownRecord->mStatus == RaceData::Out)
        return;
    ownRecord->mStatus = RaceData::Out;
    PostStopped();
}

// The event is built from the record as it stands, so callers set the status first.
void Skier::PostStopped()
{
    if (raceMode)
        raceMode->PostEvent(new RaceStoppedEvent(this, *ownRecord));
}

// Picks the gesture from the gap to the best time. For a best time of 60000, finishing at 60800
// gives 1, at 60500 or 59900 gives 0, and at 59800 gives 2. A best time of 0 skips the first test,
// and the negative difference then gives 0.
int Skier::FinishGesture(int bestTime, int finishTime)
{
    const int diff = bestTime - finishTime;
    if (bestTime != 0 && diff <= 0)
        return diff < -700 ? 1 : 0;
    return diff > 150 ? 2 : 0;
}

// Compares the distances from the point to each curve's beginning; squares are enough for that. On
// a tie the earlier curve is kept, and without curves the result is null.
SegmentedCurvef* Skier::FindNearestFinishCurve(const Vector3f& at) const
{
    SegmentedCurvef* nearest = nullptr;
    float best = 0.0f;
    for (int i = 0; i < finishCurves.GetQuantity(); ++i)
    {
        const float d = (finishCurves[i]->GetPosition(0.0f) - at).SquaredLength();
        if (!nearest || d < best)
        {
            nearest = finishCurves[i];
            best = d;
        }
    }
    return nearest;
}

void Skier::BeamTo()
{
    if (!setUp)
        return;
    float target = 0.0f;
    int checkpoint = 0;
    if (!BeamTarget(1004.0f, target, checkpoint))
        return;
    const SegmentedCurvef& curve = *raceMode->trackCurve;
    // A target behind the skier would take him back, so he is set 0.1 short of the checkpoint
    // instead.
    if (target < NearestTrackDistance(GetPosition(), false))
        target = static_cast<float>(raceMode->checkpointDistances[checkpoint]) - 0.1f;
    Log::CategoryInfo(AvatarLogCategory, "Beamed to: %f", static_cast<double>(target));
    const Vector3f p = curve.GetPosition(target);
    Vector3f dir = Vector3f::UNIT_Z;
    curve.GetTangent(dir, curve.GetParameter(target));
    Reset(OrientationFromDirection(dir), p);
}

void Skier::ResetBehind()
{
    if (!setUp)
        return;
    Avatar::ResetBehind();
}

// Puts the skier at rest on the track curve at the race's start distance, facing along the curve.
void Skier::SetStartPosition()
{
    if (!setUp || !raceMode || !raceMode->trackCurve)
        return;
    const SegmentedCurvef& curve = *raceMode->trackCurve;
    // The start distance is kept in thousandths of the curve's unit: 12500 means 12.5.
    const float d = static_cast<float>(raceMode->startDistance) / 1000.0f;
    Vector3f p = curve.GetPosition(d);
    Vector3f dir = Vector3f::UNIT_Z;
    curve.GetTangent(dir, curve.GetParameter(d));
    if (raceMode->sceneName == String("scene/tra/tra"))
    {
        // In this scene the skier starts level. Dropping the y part shortens the vector, so it is
        // brought back to length 1 before an orientation is made from it.
        dir.y = 0.0f;
        dir.Normalize();
    }
    // The height comes from the terrain, not the curve, with 0.1 to spare above the ground.
    p.y = TerrainHeight(p) + 0.1f;
    Reset(OrientationFromDirection(dir), p);
    velocity = Vector3f::ZERO;
}

// Makes the skier fall and notes where and when, which UpdateRules and ResetOnTrack need to bring
// him back. A call during a fall adds no fault but renews the place and the time, so the wait
// begins again.
void Skier::Crash()
{
    if (!setUp)
        return;
    // A skier already down falls no further: one fall is one fault.
    if (rig->controller->GetState() != ControllerState::Fallen)
        ++ownRecord->mFaultCount;
    rig->controller->Fall();
    cameras->SetZoneMask(2);
    crashPosition = GetPosition();
    // Taken from the step count rather than a frame clock, so the wait after a fall does not
    // depend on the frame rate.
    crashTime = world->GetTimeOfStep(world->GetStepCount());
}

// Sets the skier back on the track after a fall, already moving along it at the given speed.
// Without a track curve he stays where he is.
void Skier::ResetOnTrack(double speed)
{
    if (!setUp || !raceMode || !raceMode->trackCurve)
        return;
    const SegmentedCurvef& curve = *raceMode->trackCurve;
    // The new place is 5 before the point of the crash along the track: a fall at 250 resumes at
    // 245.
    const float u = curve.GetParameter(static_cast<float>(NearestTrackDistance(crashPosition, false) - 5.0));
    Vector3f p = curve.GetPosition(curve.GetDistance(u));
    Vector3f dir = Vector3f::UNIT_Z;
    curve.GetTangent(dir, u);
    p.y = TerrainHeight(p) + 0.5f;
    rig->controller->Place(p, OrientationFromDirection(dir), static_cast<float>(speed) * dir);
}

// Sorts contacts by what touched what. On his feet, the skier's parts just make sounds while hits
// on the main body can make him fall; once fallen, hard hits can cost him a ski.
void Skier::OnContact(RigidBody& self, RigidBody* other, const Vector3f& /*offset*/, const Vector3f& impulse,
                      int /*id*/)
{
    if (!setUp)
        return;
    // A contact without a second body counts as tag 0.
    const int otherTag = other ? other->tag : 0;
    if (rig->controller->GetState() != ControllerState::Fallen)
    {
        if (self.tag == SkierRig::PartTag && otherTag == SkierRig::TrackBoxTag)
        {
            sounds->AddObstacleImpulse(impulse);
        }
        else if (self.tag == SkierRig::PartTag && otherTag == 5)
        {
            sounds->AddFlagHit(impulse, lastUpdateTime);
        }
        else if (self.tag == SkierRig::MainBodyTag && otherTag == SkierRig::TrackBoxTag)
        {
            // Worth more than 1 m/s of the main body's velocity.
            const float m = self.mass;
            // An impulse divided by the mass is a change of velocity, so it is compared with the
            // mass; squaring both sides saves the root.
            if (impulse.SquaredLength() > m * m)
                Crash();
        }
        else if (self.tag == SkierRig::MainBodyTag && otherTag == SkierRig::FlagFootTag)
        {
            // The foot of a flag brings the skier down however light the touch.
            Crash();
        }
        return;
    }
    if (self.tag != SkierRig::PartTag)
        return;
    if (otherTag == SkierRig::TrackBoxTag)
        sounds->AddObstacleImpulse(impulse);
    // A ski comes off from a velocity change of 0.8 on: for a ski of mass 2 the limit is an
    // impulse of 1.6. The right ski's mass serves for both sides.
    const float limit = 0.8f * rig->rightSkiBody->mass;
    if (impulse.SquaredLength() >= limit * limit)
    {
        if (&self == rig->rightSkiBody)
            rig->controller->SetFirstSkiLost(true);
        else if (&self == rig->leftSkiBody)
            rig->controller->SetSecondSkiLost(true);
    }
}

// Passes a contact's impulse on to the body. Until a fall, the parts' contacts with other bodies
// are cut to a ten-thousandth, so an impulse of 5 acts as 0.0005 and hardly disturbs the skier.
// Contacts without a second body, those of the main body and those after a fall act in full.
void Skier::ApplyContactForce(RigidBody& self, RigidBody* other, int /*id*/, const Vector3f& impulse,
                              const Vector3f& offset)
{
    float scale = 1.0f;
    const bool crashed = setUp && rig->controller->GetState() == ControllerState::Fallen;
    if (!crashed && other && self.tag == SkierRig::PartTag)
        scale = 0.0001f;
    self.ApplyImpulse(offset, scale * impulse);
}

} // namespace Fm3
