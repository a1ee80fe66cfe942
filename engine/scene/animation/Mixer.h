#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/math/Quaternionf.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Animation.h"
#include "engine/scene/graph/SceneObject.h"

#include <vector>

namespace Fm3
{

class MixerController;

// The clips of one skeleton and the channels that play or pose them. Each
// update evaluates every channel's clip at the channel's own clip time,
// blends the results per bone by weight and hands them to the bones'
// mixer controllers (and straight into the bones' local transformations).
// Clip indices are positions in the mixer's clip list.
class Mixer : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    Mixer();
    ~Mixer() override;

    // Binds the clip's tracks to the controllers of the same name unless
    // another mixer bound it before, then appends it. False only for null.
    bool AddAnimation(const Pointer<Animation>& clip);
    int GetAnimationCount() const { return animationCount; }
    // Null at or beyond the count; a negative index reads as 0.
    Pointer<Animation> GetAnimation(int i) const;

    // Appends a channel playing clip i from startTime (0: from the next
    // update) at speed clip seconds per second, beginning at timeOffset.
    bool PlayAnimation(int i, bool loop, float weight, float startTime, float speed, float timeOffset,
                       bool removeWhenFinished);
    bool PlayAnimationByName(const String& clipName, bool loop, float weight, float startTime, float speed,
                             float timeOffset, bool removeWhenFinished);
    // Appends a channel holding clip i at phase (clip time / duration).
    bool PoseAnimation(int i, float weight, float phase);
    // Removes the first channel of the clip.
    bool StopAnimation(int i);
    bool StopAnimationByName(const String& clipName);
    // Change the first channel of the clip; false when none plays it.
    // In line: a skier sets the weight of every clip each step.
    bool SetAnimationWeight(int i, float weight)
    {
        const int c = i < 0 ? -1 : FindChannelOf(i);
        if (c < 0)
            return false;
        channels[c].weight = weight;
        return true;
    }
    // SetAnimationWeight(first + j, weights[j]) for each j below count, in
    // order, with the state of the clips and channels checked once for all.
    void SetAnimationWeights(int first, int count, const float* weights);
    bool SetAnimationPhase(int i, float phase);
    bool IsAnimationPlaying(int i) const;

    // The blend; false (and nothing changes) unless the time advanced.
    virtual bool Update(double applicationTime);

    int GetControllerCount() const { return controllerCount; }
    MixerController* GetController(int i) const;

    // Stream form after the SceneObject part: int32 controller count, int32
    // clip count, a link per controller, a link per clip. Channels and
    // bindings are not saved: the linked clips are bound again.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    struct Channel
    {
        Pointer<Animation> animation;
        float weight = 0.0f;
        // Application time the channel started at; 0: at the next update.
        double startTime = 0.0;
        bool loop = false;
        float speed = 1.0f;
        float timeOffset = 0.0f;
        bool pose = false;
        float phase = 0.0f;
        bool removeWhenFinished = false;
    };

    // One bone's sums within an update.
    struct Accumulator
    {
        Quaternionf rotation;
        Vector3f translation;
        bool touched = false;
        float weightSum = 0.0f;
    };

    // One accumulator per controller, in the initial state.
    void ResetAccumulators();
    // The first channel of the clip, -1 when none.
    int FindChannel(const Animation* clip) const;
    // The first channel of clip i (as GetAnimation takes i), -1 when none.
    int FindChannelOf(int i) const
    {
        // The channel found before, while the clips and channels are as
        // they were then.
        if (i >= 0 && i < animationCount && static_cast<std::size_t>(i) < firstChannels.size() &&
            firstChannelsClips == animations.GetQuantity() && firstChannelsChannels == channels.GetQuantity())
        {
            const int first = firstChannels[static_cast<std::size_t>(i)];
            if (first != -2)
                return first;
        }
        return SearchChannelOf(i);
    }
    // Binds the clip's tracks to the controllers of the same name unless
    // it is bound already.
    void Bind(Animation& clip) const;
    // Forgets the first channels found per clip; a subclass that changes
    // the clips or the channels itself calls it.
    void ChannelsChanged();

    int controllerCount;
    // The bones' controllers, held without references (the bones own them).
    Array<MixerController*> controllers;
    int animationCount;
    Array<Pointer<Animation>> animations;
    Array<Channel> channels;
    double lastUpdateTime;
    Array<Accumulator> accumulators;

private:
    // FindChannelOf when the channel was not found before.
    int SearchChannelOf(int i) const;

    // The first channel of each clip index as FindChannelOf found it (-1:
    // none), -2 where not asked yet; kept while the clip and channel lists
    // stay as they were.
    mutable std::vector<int> firstChannels;
    mutable int firstChannelsClips = 0;
    mutable int firstChannelsChannels = 0;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Mixer)
