#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Controller.h"
#include "engine/scene/buffers/IntArray.h"

namespace Fm3
{

// Plays a geometry whose vertex array holds frameCount + 1 copies of one
// mesh: each frame is an index array into its own copy, and a vertex-
// blending shader on the geometry blends towards the next copy by the time
// within the frame. Its users call Setup and Play themselves.
class VertexAnimationController : public Controller
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    VertexAnimationController();
    ~VertexAnimationController() override;

    // Builds one index array per frame from the geometry's index array,
    // named after it with "_0", "_1", ... Nothing without a geometry with
    // indices, without frames, with a cycle of no length, or when an index
    // of the last frame would lie beyond the vertices.
    void Setup();
    // Stores the values and makes the controller active. A start time of 0
    // starts at the next update.
    void Play(bool playing, double startTime, float speed, float timeOffset);
    bool HasFrames() const { return hasFrames; }
    double GetDuration() const { return duration; }
    bool IsPlaying() const { return playing; }
    int GetFrameCount() const { return frameCount; }
    float GetFrameDuration() const { return frameDuration; }
    IntArray* GetFrame(int i) const;

    // Shows the frame of the time within the cycle; false while inactive, at
    // an unchanged time, without frames or with a cycle of no length.
    bool Update(double applicationTime) override;

    // Stream form after the Controller part: int32 frame count, float
    // duration, one byte hasFrames and, when set, a link per frame.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    int frameCount;
    // One cycle in seconds.
    float duration;
    double startTime;
    float speed;
    float timeOffset;
    bool playing;
    Array<Pointer<IntArray>> frames;
    bool hasFrames;
    float frameDuration;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::VertexAnimationController)
