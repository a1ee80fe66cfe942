#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/scene/animation/Controller.h"

namespace Fm3
{

class SoundNode;

// Plays the channels of the sound nodes under its object at random moments:
// when the time has come, one node is picked at random and its channel asked
// to play, and the next start is drawn between the two intervals.
class SoundEmitter : public Controller
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    SoundEmitter();
    ~SoundEmitter() override;

    // The controller's update; the time is kept when it goes through.
    bool Update(double applicationTime) override;
    // Starts a channel when it is time (and the camera near enough, with the
    // distance check). Answers whether the controller is active.
    bool UpdateForCamera(Camera* camera) override;

    // Stream form after the controller part: floats minimum and maximum
    // interval, bytes allow overlap and distance check, float maximum
    // distance (14 bytes).
    void Load(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

    double GetTime() const { return time; }
    double GetNextStart() const { return nextStart; }
    void SetNextStart(double value) { nextStart = value; }

    // Seconds between two starts.
    float minInterval;
    float maxInterval;
    // False: no start while any of the nodes' channels plays.
    bool allowOverlap;
    // Only play while the camera is within the maximum distance.
    bool distanceCheck;
    float maxDistance;
    // Pick the next node whose channel is not playing. Not streamed.
    bool skipPlaying;

private:
    void CollectNodes(SceneObject* object);

    double time;
    double nextStart;
    Array<SoundNode*> nodes;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::SoundEmitter)
