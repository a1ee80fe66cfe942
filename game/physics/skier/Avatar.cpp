/*
 * Holds the state and default answers that racers share: the step hooks, questions to the track
 * curve and terrain, and read access to the run records. SetTime keeps the start of a step, and
 * Advance passes start and end to UpdateRules, which a subclass supplies. BeamTo and ResetBehind
 * each work out an arc length on the curve, turn it into a place and a heading, and leave the move
 * itself to the subclass's Reset.
 */
#include "game/physics/skier/Avatar.h"

#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/math/Maths.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "game/physics/race/RaceModeInterface.h"
#include "game/physics/world/PhysicsLogCategories.h"

#include <cmath>
#include <cstring>

namespace Fm3
{

const Rtti& Avatar::ClassType()
{
    static const Rtti type("Avatar", nullptr);
    return type;
}

const Rtti& Avatar::GetType() const
{
    return ClassType();
}

Avatar::Avatar(RaceModeInterface* owner)
    : time(0.0), raceMode(owner), nextCheckpoint(0), distance(0.0), trackDistance(0.0), airDistance(0.0)
{
}

Avatar::~Avatar() = default;

void Avatar::SetTime(double t)
{
    // GetPosition is virtual and here returns this same field, so the stored position moves only
    // when a subclass answers with its own.
    position = GetPosition();
    time = t;
}

// Needs SetTime first, as time still holds the start of the step and is not moved on here.
// SetTime(1.0) and then Advance(1.25) give the rules t = 1.0 and dt = 0.25.
void Avatar::Advance(double t)
{
    const Vector3f old = position;
    position = GetPosition();
    UpdateRules(old, position, time, t - time);
}

void Avatar::OnKeyEvent(const KeyEvent& /*event*/)
{
}

double Avatar::NearestTrackDistance(const Vector3f& point, bool horizontal) const
{
    if (!raceMode || !raceMode->trackCurve)
        return 0.0;
    // The same bits of the same table give the same answer.
    const SegmentedCurvef& curve = *raceMode->trackCurve;
    // The cache is written from a const method, so calls on one avatar must not overlap between
    // threads. The compare is by bits: 0.0 and -0.0 count as different, which costs only a new
    // search.
    TrackDistanceAnswer& last = lastTrackDistance;
    if (last.curve == curve.GetSerial() && last.horizontal == horizontal &&
        std::memcmp(&last.point, &point, sizeof point) == 0)
        return last.distance;
    last.distance = curve.GetNearestDistance(point, horizontal);
    last.curve = curve.GetSerial();
    last.point = point;
    last.horizontal = horizontal;
    return last.distance;
}

float Avatar::TerrainHeight(const Vector3f& point) const
{
    if (!raceMode || !raceMode->terrain)
        return point.y;
    // HeightAt also fills in a normal and an id, which are not needed here.
    Vector3f normal;
    int id = 0;
    return raceMode->terrain->HeightAt(point, normal, id, true);
}

bool Avatar::BeamTarget(float margin, float& target, int& checkpoint) const
{
    // Without checkpoints or with a track of no length there is nowhere to go.
    if (!raceMode || !raceMode->trackCurve)
        return false;
    const int count = raceMode->checkpointDistances.GetQuantity();
    const float length = raceMode->trackCurve->GetTotalLength();
    // Written as a negated test so that a NaN length is refused as well.
    if (count == 0 || !(length > 0.0f))
        return false;
    // The second modulo brings a negative index into range: with 5 checkpoints, -1 becomes 4 and 7
    // becomes 2.
    checkpoint = ((nextCheckpoint % count) + count) % count;
    target = static_cast<float>(raceMode->checkpointDistances[checkpoint]) - margin;
    // Whole laps are taken off in one go: 2500 on a track of 1000 becomes 500. The loop below
    // removes what float rounding may leave over.
    if (target > length)
        target -= std::floor(target / length) * length;
    while (target > length)
        target -= length;
    return true;
}

void Avatar::BeamTo()
{
    float target = 0.0f;
    int checkpoint = 0;
    if (!BeamTarget(0.4f, target, checkpoint))
        return;
    const SegmentedCurvef& curve = *raceMode->trackCurve;
    // A target behind the racer means the checkpoint index has wrapped round, so the racer goes to
    // just before the track's end. At 900 of 1000 with a target of 99.6, it becomes 999.6.
    if (target < NearestTrackDistance(position, false))
        target = curve.GetTotalLength() - 0.4f;
    Log::CategoryInfo(AvatarLogCategory, "Beamed to: %f", static_cast<double>(target));
    const Vector3f p = curve.GetPosition(target);
    Vector3f dir = Vector3f::UNIT_Z;
    curve.GetTangent(dir, curve.GetParameter(target));
    // Up cross forward gives the right-hand axis: a track running along z yields x, and the
    // rotation is then the identity.
    const Vector3f right = Vector3f::UNIT_Y.Cross(dir);
    Matrix3f rotation;
    rotation.SetColumn(0, right);
    rotation.SetColumn(1, Vector3f::UNIT_Y);
    rotation.SetColumn(2, dir);
    Reset(rotation, p);
}

void Avatar::ResetBehind()
{
    if (!raceMode || !raceMode->trackCurve)
        return;
    const SegmentedCurvef& curve = *raceMode->trackCurve;
    // Measured in x/z so that a racer high above the track still finds the spot below. At 12 m the
    // result would be -18, which is raised to the track's start.
    double d = NearestTrackDistance(GetPosition(), true) - 30.0;
    if (d < 0.0)
        d = 0.0;
    const float at = static_cast<float>(d);
    Vector3f p = curve.GetPosition(at);
    // The curve gives only x and z here; the height comes from the terrain, if there is one.
    p.y = TerrainHeight(p);
    Vector3f dir = Vector3f::UNIT_Z;
    curve.GetTangent(dir, curve.GetParameter(at));
    Reset(OrientationFromDirection(dir), p);
}

int Avatar::GetDistance()
{
    return static_cast<int>(distance);
}

int Avatar::GetFinalTime()
{
    return ownRecord ? ownRecord->mFinalTime : 0;
}

namespace
{

int CountOf(const RaceData* record)
{
    return record ? record->mCheckpointTimes.GetQuantity() : 0;
}

// A missing record and an index out of range both answer 0, so callers need the quantity to tell
// them from a stored time.
int TimeOf(const RaceData* record, int i)
{
    if (!record || i < 0 || i >= record->mCheckpointTimes.GetQuantity())
        return 0;
    return record->mCheckpointTimes[i];
}

} // namespace

int Avatar::GetCheckpointQuantity()
{
    return CountOf(ownRecord);
}

int Avatar::GetCheckpointTime(int i)
{
    return TimeOf(ownRecord, i);
}

int Avatar::GetRecordedCheckpointQuantity()
{
    return CountOf(recordedRecord);
}

int Avatar::GetRecordedCheckpointTime(int i)
{
    return TimeOf(recordedRecord, i);
}

double Avatar::GetAirDistance()
{
    return airDistance;
}

std::u16string Avatar::GetPlayerName()
{
    if (!ownRecord || !ownRecord->mpPlayerData)
        return std::u16string();
    return ownRecord->mpPlayerData->mName;
}

Vector3f Avatar::GetPosition()
{
    return position;
}

Vector3f Avatar::GetViewPosition()
{
    return GetPosition();
}

int Avatar::GetTrackPositionInt()
{
    return static_cast<int>(trackDistance);
}

double Avatar::GetTrackPosition()
{
    return trackDistance;
}

int Avatar::SoftLimitedSpeed(float metresPerSecond)
{
    // km/h, each product rounded to float; near 200 km/h the value falls off.
    const float b = metresPerSecond * 1000.0f * 360.0f / 100000.0f;
    const float c = b / 200.0f;
    // The result peaks at about 144 km/h for a true speed near 159 km/h and then drops: at 200
    // km/h, c is 1 and d is 200 / e, about 73.6 km/h. A higher true speed can therefore give a
    // lower value. At 36 km/h the factor is practically 1.
    const float d = b * std::exp(-Power(c, 10.0f));
    return static_cast<int>(d * 100000.0f / 360.0f);
}

Camera* Avatar::GetCamera()
{
    return nullptr;
}

Camera* Avatar::GetSecondaryCamera()
{
    return nullptr;
}

Camera* Avatar::GetFreeCamera()
{
    return nullptr;
}

void Avatar::AttachModel(int)
{
}

int Avatar::SetCameraMode(int)
{
    return 0;
}

int Avatar::GetCameraMode()
{
    return 0;
}

void Avatar::SetViewDistance(float)
{
}

} // namespace Fm3
