#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/input/KeyEventStream.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/Spatial.h"
#include "game/physics/body/ContactListener.h"
#include "game/physics/skier/Avatar.h"
#include "game/physics/skier/SkierNode.h"
#include "game/physics/skier/SkierRig.h"

#include <cstdint>
#include <memory>

class AvatarSettings;
class PlayerData;
class RaceData;

namespace Fm3
{

class AttachmentHolder;
class PhysicsWorld;
class SegmentedCurvef;
class SkierCameras;
class PhysicsDebugDraw;
class SkierController;
class SkierSounds;
class SkierSpray;
struct SkiContacts;

// The racer: a world of its own with the rig built from the skier model's
// skeleton, the model's nodes, sounds and snow spray, and its run records.
//
// A new run records the live input into its own record; a skier made from a
// recorded run replays that run's input step by step; one made from a
// record without physics only answers the record queries and does nothing
// else. The world calls SetTime and Advance around every step and reports
// the rig's contacts through the ContactListener side.
class Skier : public Avatar, public ContactListener
{
public:
    // A new run of the player in the race mode's track and weather.
    Skier(RaceModeInterface* raceMode, PlayerData* playerData, int track, int weather, int raceType, int credit,
          int referenceTime);
    // A re-simulation of a copy of the recorded run; without physics only
    // the records are kept.
    Skier(RaceModeInterface* raceMode, RaceData* recorded, bool withoutPhysics);
    ~Skier() override;

    void SetInput(int type, std::uint8_t value) override;
    // A new run's input given ahead, as a recorded run's key events: before
    // each step the events of that step are given as by SetInput (and so
    // recorded at the same steps). The stream is read through once.
    void SetPilotInput(const Pointer<KeyEventStream>& input) { pilotInput = input; }
    bool IsPiloted() const { return pilotInput.Get() != nullptr; }
    // Key down: 'p' toggles debug drawing, 'k' places the skier at (0, 0, -5).
    void OnKeyEvent(const KeyEvent& event) override;
    void StartPhysics() override;
    int GetStepForTime(double t) override;
    void StepPhysics() override;
    void Update(double t) override;
    void Reset(const Matrix3f& rotation, const Vector3f& position) override;
    int GetSpeed() override;
    Vector3f GetVelocity() override;
    void SetOpacity(float opacity) override;
    void SetSoundVolume(float volume) override;
    void PauseSounds(bool paused) override;
    bool HasPhysics() override;
    void UpdateRules(const Vector3f& oldPosition, const Vector3f& newPosition, double t, double dt) override;
    void BeamTo() override;
    void ResetBehind() override;
    Vector3f GetPosition() override;
    // The main race camera's world position; the skier's position without
    // cameras.
    Vector3f GetViewPosition() override;
    Camera* GetCamera() override;
    Camera* GetSecondaryCamera() override;
    Camera* GetFreeCamera() override;
    int SetCameraMode(int mode) override;
    int GetCameraMode() override;
    void SetViewDistance(float distance) override;
    // Null for a skier without set-up.
    SkierCameras* GetCameras() const { return cameras.get(); }

    // The model that is drawn, not counted; null without one.
    Node* GetModelNode() const;

    void OnContact(RigidBody& self, RigidBody* other, const Vector3f& offset, const Vector3f& impulse,
                   int id) override;
    void ApplyContactForce(RigidBody& self, RigidBody* other, int id, const Vector3f& impulse,
                           const Vector3f& offset) override;

    // A fall: the ragdoll takes over; one fault more unless the skier is
    // already down.
    void Crash();
    // Of the finish curves, the one whose start lies nearest to the point;
    // null without any.
    SegmentedCurvef* FindNearestFinishCurve(const Vector3f& at) const;
    // The gesture at the finish against the reference time (0 for none):
    // 2 more than 0.15 s faster, 1 more than 0.7 s slower, else 0.
    static int FinishGesture(int bestTime, int finishTime);

    // The main body's state is recorded after every this many steps.
    static constexpr int StateRecordInterval = 500;
    // The state records a run has room for from its start: ten minutes'.
    static constexpr int ReservedStateRecords = 60000 / StateRecordInterval;
    // Back on the track 5 m behind the crash, moving along it at speed.
    void ResetOnTrack(double speed);
    // At the race mode's start distance, standing.
    void SetStartPosition();
    // What the spray and the sounds read of the skis.
    void GetSkiContacts(SkiContacts& out) const;

    // Applies an input event to the controller's input bytes; types outside
    // 0 to 5 change nothing.
    static void ApplyInput(SkierController& controller, int type, std::uint8_t value);

    // Builds the node's model: the drawn model, the shadow caster when the
    // settings' poly-shadow level is above 0 and its shadow meshes (cast by
    // the race mode's skier light onto its terrain), the appearance and the
    // skier light; then the node's first update. Run again when the
    // poly-shadow level changes.
    static void CreateNode(const AvatarSettings* settings, RaceModeInterface* raceMode, SkierNode& node);
    // The same for a poly-shadow level.
    static void CreateNode(int polyShadowLevel, RaceModeInterface* raceMode, SkierNode& node);
    // Builds the skier node's model anew for a poly-shadow level (nothing
    // without a skier node).
    void AttachModel(int polyShadowLevel) override;

    // While set, every frame blends the special animation fully in over the
    // start animation; clearing it blends it out again.
    void SetEasterEggAnimation(bool on);
    bool GetEasterEggAnimation() const { return easterEggAnimation; }

    bool IsSetUp() const { return setUp; }
    bool IsFinished() const { return finished; }
    PhysicsWorld* GetWorld() const { return world.get(); }
    const SkierRig* GetRig() const { return rig.get(); }
    SkierController* GetController() const;
    RigidBody* GetMainBody() const;
    AttachmentHolder* GetAttachments() const { return attachments.get(); }
    SkierSpray* GetSpray() const { return spray.get(); }
    SkierSounds* GetSounds() const { return sounds.get(); }
    // The node that draws the skier; null for a skier without set-up.
    SkierNode* GetSkierNode() const { return skierNode.Get(); }
    const Array<SegmentedCurvef*>& GetFinishCurves() const { return finishCurves; }
    double GetCrashTime() const { return crashTime; }
    const Vector3f& GetCrashPosition() const { return crashPosition; }
    bool IsDebugDrawing() const { return debugDrawing; }
    // The lines of the physics debug view under the race scene (null without a scene).
    PhysicsDebugDraw* GetDebugDraw() const { return debugDraw.get(); }
    int GetGender() const { return gender; }
    int GetMissedGates() const { return missedGates; }

    // Set by the race's start state when the start is given, and cleared.
    bool goSignal;

private:
    void Init();
    void SetUpRig();
    void SetUpSpray();
    void SetUpSounds();
    void SetUpCameras();
    void UpdateSpray();
    void UpdateSounds();
    // The shadow meshes' reference points: under the main body, or at five
    // rig bodies while crashed.
    void PlaceShadowHolders();
    void AnimateStart(double t);
    // Compares the main body with the state the recorded run holds for the
    // step, when it holds one.
    void CheckRecordedState(int stepCount);
    // Tests the next gate against the step's line.
    void CheckGate(const Vector3f& oldPosition, const Vector3f& newPosition);
    // Counts the next checkpoint when the step reaches it; the last one
    // finishes the run.
    void CheckCheckpoint(double oldTrack, double newTrack, double elapsed, double dt);
    // Out, with one stop event on the change.
    void Disqualify();
    void PostStopped();

    bool finished;
    bool physicsRunning;
    bool setUp;
    int gender;
    Pointer<SkierNode> skierNode;
    std::unique_ptr<SkierRig> rig;
    std::unique_ptr<AttachmentHolder> attachments;
    // Deleted first: it owns the bodies, joints, controller and ragdoll,
    // whose shapes are the rig's.
    std::unique_ptr<PhysicsWorld> world;
    std::unique_ptr<SkierSpray> spray;
    std::unique_ptr<SkierSounds> sounds;
    // After the world: the rigs leave its step listeners first.
    std::unique_ptr<SkierCameras> cameras;
    // Goes before the world whose bodies it draws.
    std::unique_ptr<PhysicsDebugDraw> debugDraw;
    Pointer<Spatial> rightSkiNode;
    Pointer<Spatial> leftSkiNode;
    Array<SegmentedCurvef*> finishCurves;
    bool debugDrawing;
    double crashTime;
    Vector3f crashPosition;
    bool wasOnGround;
    bool startAnimationBegun;
    double startAnimationTime;
    bool goAnimationBegun;
    float goTime;
    double lastUpdateTime;
    int missedGates;
    bool easterEggAnimation;
    Pointer<KeyEventStream> pilotInput;
    // The main body's state record and its text, reused at every record.
    Array<std::uint8_t> stateBytes;
    Array<char> stateText;
};

} // namespace Fm3
