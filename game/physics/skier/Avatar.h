#pragma once

#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/foundation/object/Rtti.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/world/StepListener.h"

#include <cstdint>
#include <string>

class RaceModeInterface;

namespace Fm3
{

class Camera;
class KeyEvent;

// One racer as the race modes drive it: created, started, stepped with the
// fixed physics step, updated once per rendered frame, asked for its time,
// speed, position and checkpoint times, and deleted. It holds its own run
// record, which it fills while it races, and, when it re-simulates a
// recorded run, the recorded record whose input it replays. The world it
// skis in calls SetTime before and Advance after every step.
class Avatar : public StepListener
{
public:
    // The type "Avatar", which has no base.
    static const Rtti& ClassType();
    virtual const Rtti& GetType() const;

    ~Avatar() override;

    Avatar(const Avatar&) = delete;
    Avatar& operator=(const Avatar&) = delete;

    // The position and time at the start of a step.
    void SetTime(double t) override;
    // After the step: the rules from the old to the new position.
    void Advance(double t) override;

    // Live input: event types 0 steer left, 1 steer right, 2 accelerate,
    // 3 brake, 4 jump, 5 carve; value 1 pressed, 0 released.
    virtual void SetInput(int type, std::uint8_t value) = 0;
    virtual void OnKeyEvent(const KeyEvent& event);
    virtual void StartPhysics() = 0;
    // How many fixed steps bring the racer up to race time t.
    virtual int GetStepForTime(double t) = 0;
    virtual void StepPhysics() = 0;
    // Once per rendered frame.
    virtual void Update(double t) = 0;
    virtual void Reset(const Matrix3f& rotation, const Vector3f& position) = 0;
    // The soft-limited speed in millimetres per second.
    virtual int GetSpeed() = 0;
    virtual Vector3f GetVelocity() = 0;
    virtual void SetOpacity(float opacity) = 0;
    virtual void SetSoundVolume(float volume) = 0;
    virtual void PauseSounds(bool paused) = 0;
    virtual bool HasPhysics() = 0;
    virtual void UpdateRules(const Vector3f& oldPosition, const Vector3f& newPosition, double t, double dt) = 0;
    // Moves the racer just before its next checkpoint (a test aid).
    virtual void BeamTo();
    // Puts the racer back on the track 30 m behind.
    virtual void ResetBehind();
    virtual int GetDistance();
    virtual int GetFinalTime();
    virtual int GetCheckpointQuantity();
    virtual int GetCheckpointTime(int i);
    virtual int GetRecordedCheckpointQuantity();
    virtual int GetRecordedCheckpointTime(int i);
    virtual double GetAirDistance();
    virtual std::u16string GetPlayerName();
    virtual Vector3f GetPosition();
    // Where the main camera looks from; the racer's position here.
    virtual Vector3f GetViewPosition();
    virtual int GetTrackPositionInt();
    virtual double GetTrackPosition();
    // The race cameras; a racer without cameras answers null or 0 and
    // changes nothing.
    virtual Camera* GetCamera();
    virtual Camera* GetSecondaryCamera();
    virtual Camera* GetFreeCamera();
    virtual int SetCameraMode(int mode);
    virtual int GetCameraMode();
    virtual void SetViewDistance(float distance);
    // Builds the drawn model anew for a poly-shadow level (with its shadow
    // above 0); a racer without a model changes nothing.
    virtual void AttachModel(int polyShadowLevel);

    RaceModeInterface* GetRaceMode() const { return raceMode; }
    RaceData* GetRecord() const { return ownRecord; }
    RaceData* GetRecordedRecord() const { return recordedRecord; }
    int GetNextCheckpoint() const { return nextCheckpoint; }
    double GetTime() const { return time; }

    // The soft limit of GetSpeed for a speed in metres per second.
    static int SoftLimitedSpeed(float metresPerSecond);

protected:
    explicit Avatar(RaceModeInterface* raceMode);

    // The arc length of the track curve nearest to the point (3-D, or in
    // x/z with horizontal); 0 without a track curve.
    double NearestTrackDistance(const Vector3f& point, bool horizontal) const;
    // The terrain height under the point; the point's own height without a
    // terrain.
    float TerrainHeight(const Vector3f& point) const;
    // The beam target: checkpoint distance (next checkpoint modulo their
    // count) less margin, brought within the track's length; false when
    // there is no checkpoint or the track has no length.
    bool BeamTarget(float margin, float& target, int& checkpoint) const;

    double time;
    RaceModeInterface* raceMode;
    Pointer<RaceData> recordedRecord;
    Pointer<RaceData> ownRecord;
    int nextCheckpoint;
    double distance;
    Vector3f position;
    Vector3f velocity;
    double trackDistance;
    double airDistance;

private:
    // The last answer of NearestTrackDistance and what it was asked: each
    // step asks again for the point the step before ended at.
    struct TrackDistanceAnswer
    {
        std::uint64_t curve = 0;
        Vector3f point;
        bool horizontal = false;
        double distance = 0.0;
    };
    mutable TrackDistanceAnswer lastTrackDistance;
};

} // namespace Fm3
