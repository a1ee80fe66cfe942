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
#include "game/physics/race/RaceModeInterface.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/spray/SkiContacts.h"
#include "game/physics/spray/SkierSounds.h"
#include "game/physics/spray/SkierSpray.h"
#include "game/physics/world/PhysicsLogCategories.h"
#include "game/physics/world/PhysicsWorld.h"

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

int ParticlesSetting()
{
    const AvatarSettings* settings = AvatarSettings::Get();
    return settings ? settings->GetParticles() : 0;
}

} // namespace

Skier::Skier(RaceModeInterface* owner, PlayerData* playerData, int track, int weather, int raceType, int credit,
             int referenceTime)
    : Avatar(owner), goSignal(false), finished(false), physicsRunning(false), setUp(true), gender(0),
      finishCurves(0, 4), debugDrawing(false), crashTime(0.0), wasOnGround(true), startAnimationBegun(false),
      startAnimationTime(0.0), goAnimationBegun(false), goTime(0.0f), lastUpdateTime(0.0), missedGates(0)
{
    ownRecord = new RaceData(playerData, track, weather, raceType, credit, referenceTime);
    Log::CategoryInfo(AvatarLogCategory, "credit %i", credit);
    Init();
}

Skier::Skier(RaceModeInterface* owner, RaceData* recorded, bool withoutPhysics)
    : Avatar(owner), goSignal(false), finished(false), physicsRunning(false), setUp(!withoutPhysics), gender(0),
      finishCurves(0, 4), debugDrawing(false), crashTime(0.0), wasOnGround(true), startAnimationBegun(false),
      startAnimationTime(0.0), goAnimationBegun(false), goTime(0.0f), lastUpdateTime(0.0), missedGates(0)
{
    if (recorded)
    {
        Pointer<Object> copy = recorded->Copy();
        if (copy && copy->IsKindOf(RaceData::ClassType()))
            recordedRecord = static_cast<RaceData*>(copy.Get());
    }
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
    if (modelNodes && modelNodes->node)
    {
        if (Spatial* parent = modelNodes->node->GetParent())
        {
            if (parent->IsKindOf(Node::ClassType()))
                static_cast<Node*>(parent)->DetachChild(modelNodes->node);
        }
    }
    cameras.reset();
    spray.reset();
    sounds.reset();
    // The world goes before the rig's shapes and the attachments.
    world.reset();
    attachments.reset();
    rig.reset();
}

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

    // The skeleton and the drawn model, from a private copy of the game's
    // skier scene.
    modelNodes = std::make_unique<SkierModelNodes>();
    const AvatarSettings* settings = AvatarSettings::Get();
    Pointer<Node> scene = settings ? settings->CopySkierScene() : Pointer<Node>();
    if (!modelNodes->BuildModelNodes(scene.Get(), gender != 0))
    {
        Log::CategoryError(AvatarLogCategory, "Skier: no skier skeleton, the skier has no physics");
        setUp = false;
        return;
    }

    if (raceMode)
    {
        char name[64];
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

    SetUpRig();
    rig->resources.Prepare();
    world->GetStepListeners().Insert(this);

    SetUpSpray();
    SetUpSounds();

    Log::CategoryDebug(AvatarLogCategory, "setting to start position");
    SetStartPosition();

    Log::CategoryDebug(AvatarLogCategory, "Setting up cameras");
    SetUpCameras();

    if (raceMode && raceMode->sceneRoot)
    {
        Node* holder = raceMode->sceneRoot.Get();
        Spatial* found = raceMode->sceneRoot->FindChild(String("skier")).Get();
        if (found && found->IsKindOf(Node::ClassType()))
            holder = static_cast<Node*>(found);
        holder->AttachChild(modelNodes->node);
        cameras->AttachTo(holder);
    }
    Log::CategoryInfo(AvatarLogCategory, "created skier");
}

void Skier::SetUpRig()
{
    rig = std::make_unique<SkierRig>();
    SkierRig::Input input;
    input.world = world.get();
    input.attachments = attachments.get();
    input.skeleton = modelNodes->mpSkeleton.Get();
    input.visibleModel = modelNodes->mpVisibleModel.Get();
    input.raceMode = raceMode;
    input.listener = this;
    input.owner = this;
    input.seed = ownRecord->mCredit;
    if (const AvatarSettings* settings = AvatarSettings::Get())
        input.animations = settings->GetSkierAnimations();
    const PlayerData* player = ownRecord->mpPlayerData.Get();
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

Camera* Skier::GetCamera()
{
    if (!cameras)
        return nullptr;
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

void Skier::SetUpSpray()
{
    Bone* skeleton = modelNodes->mpSkeleton.Get();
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
    sounds->SetUp(modelNodes->mpSkeleton.Get());
}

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
    return modelNodes ? modelNodes->mpVisibleModel.Get() : nullptr;
}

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

void Skier::SetInput(int type, std::uint8_t value)
{
    if (!setUp)
        return;
    ApplyInput(*rig->controller, type, value);
    if (ownRecord && ownRecord->mpKeyEvents)
        ownRecord->mpKeyEvents->AddKeyEvent(static_cast<int>(world->GetStepCount()),
                                            static_cast<unsigned char>(type), value != 0);
}

void Skier::OnKeyEvent(const KeyEvent& event)
{
    if (event.state != 1 || !setUp)
        return;
    if (event.character == u'p')
        debugDrawing = !debugDrawing;
    else if (event.character == u'k')
        rig->controller->Place(Vector3f(0.0f, 0.0f, -5.0f), Matrix3f::IDENTITY, Vector3f::ZERO);
}

void Skier::StartPhysics()
{
    if (!setUp)
        return;
    physicsRunning = true;
    world->SetStartTime(raceMode ? raceMode->raceClock : 0.0);
    world->SetStepCount(0);
    rig->controller->StartRun();
    cameras->SetZoneMask(1);
}

int Skier::GetStepForTime(double t)
{
    if (!setUp || !physicsRunning)
        return 0;
    return static_cast<int>(world->GetStepsUntil(t));
}

void Skier::StepPhysics()
{
    if (!setUp)
        return;
    if (recordedRecord && recordedRecord->mpKeyEvents)
    {
        const int step = static_cast<int>(world->GetStepCount());
        unsigned char key = 0;
        bool pressed = false;
        while (recordedRecord->mpKeyEvents->GetKeyEvent(step, key, pressed))
            ApplyInput(*rig->controller, key, pressed ? 1 : 0);
    }
    world->Step(false);
}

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
            const double blend = 2.0 * (t - static_cast<double>(goTime));
            controller.SetAnimationBlend(static_cast<float>(blend < 1.0 ? blend : 1.0));
        }
    }
    const bool animated = goAnimationBegun ? t < static_cast<double>(goTime) + static_cast<double>(5.44f)
                                           : t < startAnimationTime + static_cast<double>(6.36f);
    Bone* skeleton = rig->skeleton.Get();
    if (!animated || !skeleton)
        return;
    skeleton->SetUpdateMixer(true);
    skeleton->UpdateTransformsAndBounds(t, true);
    controller.ApplyPose();
    skeleton->SetUpdateMixer(false);
    skeleton->UpdateTransformsAndBounds(t, true);
}

void Skier::Update(double t)
{
    lastUpdateTime = t;
    if (!setUp)
        return;
    if (!physicsRunning)
        AnimateStart(t);
    attachments->Update(t);
    modelNodes->Update(t);
    UpdateSpray();
    UpdateSounds();
    const SkierController& controller = *rig->controller;
    cameras->SetShakeAllowed(!finished && controller.onGround);
    cameras->Update(t, StepTime, physicsRunning, controller.GetState() == ControllerState::Fallen);
}

void Skier::GetSkiContacts(SkiContacts& out) const
{
    const SkierController& controller = *rig->controller;
    out.onGround = controller.onGround;
    out.lateral = controller.lateralSmoothed / 2.0f;
    out.demand = controller.demandSmoothed / 2.0f;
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
        const Vector3f base = nodes[side]->world.GetTranslate() + down;
        (side == 0 ? out.rightTip : out.leftTip) = base + axis;
        (side == 0 ? out.rightTail : out.leftTail) = base - 0.3f * axis;
    }
}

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
    spray->SetOpacity(opacity);
}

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

// The bookkeeping of every step until the race rules take over: path
// length, velocity, track position and run time.
void Skier::UpdateRules(const Vector3f& oldPosition, const Vector3f& newPosition, double t, double dt)
{
    if (!ownRecord || ownRecord->mStatus == RaceData::Stopped)
        return;
    const Vector3f moved = newPosition - oldPosition;
    const float length = moved.Length();
    distance += static_cast<double>(length);
    const float step = static_cast<float>(dt);
    velocity = step == 0.0f ? Vector3f(FLT_MAX, FLT_MAX, FLT_MAX) : moved / step;
    ownRecord->mDistance = static_cast<std::int32_t>(distance);
    trackDistance = NearestTrackDistance(oldPosition, false);
    if (ownRecord->mStatus == RaceData::Running)
        ownRecord->mFinalTime = static_cast<std::int32_t>((t - world->GetStartTime()) * 1000.0);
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

void Skier::SetStartPosition()
{
    if (!setUp || !raceMode || !raceMode->trackCurve)
        return;
    const SegmentedCurvef& curve = *raceMode->trackCurve;
    const float d = static_cast<float>(raceMode->startDistance) / 1000.0f;
    Vector3f p = curve.GetPosition(d);
    Vector3f dir = Vector3f::UNIT_Z;
    curve.GetTangent(dir, curve.GetParameter(d));
    if (raceMode->sceneName == String("scene/tra/tra"))
    {
        dir.y = 0.0f;
        dir.Normalize();
    }
    p.y = TerrainHeight(p) + 0.1f;
    Reset(OrientationFromDirection(dir), p);
    velocity = Vector3f::ZERO;
}

void Skier::Crash()
{
    if (!setUp)
        return;
    ++ownRecord->mFaultCount;
    rig->controller->Fall();
    cameras->SetZoneMask(2);
    crashPosition = GetPosition();
    crashTime = world->GetTimeOfStep(world->GetStepCount());
}

void Skier::ResetOnTrack(double speed)
{
    if (!setUp || !raceMode || !raceMode->trackCurve)
        return;
    const SegmentedCurvef& curve = *raceMode->trackCurve;
    const float u = curve.GetParameter(static_cast<float>(NearestTrackDistance(crashPosition, false) - 5.0));
    Vector3f p = curve.GetPosition(curve.GetDistance(u));
    Vector3f dir = Vector3f::UNIT_Z;
    curve.GetTangent(dir, u);
    p.y = TerrainHeight(p) + 0.5f;
    rig->controller->Place(p, OrientationFromDirection(dir), static_cast<float>(speed) * dir);
}

void Skier::OnContact(RigidBody& self, RigidBody* other, const Vector3f& /*offset*/, const Vector3f& impulse,
                      int /*id*/)
{
    if (!setUp)
        return;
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
            if (impulse.SquaredLength() > m * m)
                Crash();
        }
        else if (self.tag == SkierRig::MainBodyTag && otherTag == SkierRig::FlagFootTag)
        {
            Crash();
        }
        return;
    }
    if (self.tag != SkierRig::PartTag)
        return;
    if (otherTag == SkierRig::TrackBoxTag)
        sounds->AddObstacleImpulse(impulse);
    const float limit = 0.8f * rig->rightSkiBody->mass;
    if (impulse.SquaredLength() >= limit * limit)
    {
        if (&self == rig->rightSkiBody)
            rig->controller->SetFirstSkiLost(true);
        else if (&self == rig->leftSkiBody)
            rig->controller->SetSecondSkiLost(true);
    }
}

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
