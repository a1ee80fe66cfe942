#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/AnimationTrack.h"
#include "engine/scene/graph/SceneObject.h"

namespace Fm3
{

class Mixer;

// A skeletal clip: a duration and one track per bone, each named after the
// bone it moves. Mixers find clips by the object name ("not initialized"
// until one is given). The first mixer that adds the clip, or that is read
// from a stream with it, binds its tracks to that mixer's controllers; the
// bindings then stay for the clip's life.
class Animation : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    // Track `track` drives the mixer's controller `controller`.
    struct Binding
    {
        int controller;
        int track;
    };

    Animation();
    ~Animation() override;

    int GetTrackCount() const { return trackCount; }
    double GetDuration() const { return duration; }
    const String& GetLabel() const { return label; }
    // Null at or beyond the number of tracks; a negative index reads as 0.
    Pointer<AnimationTrack> GetTrack(int i) const;
    // The index of the first track of that name; the track count when none.
    int FindTrack(const String& trackName) const;
    const String& GetTrackName(int i) const { return trackNames[i]; }

    bool IsBound() const { return bound; }
    const Array<Binding>& GetBindings() const { return bindings; }

    // Stream form after the SceneObject part: the label (String), int32
    // track count, double duration, one link per track, one String per
    // track name.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    bool Register(Stream& stream, Object* owner, const char* streamName) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    String label;
    double duration;
    int trackCount;
    Array<Pointer<AnimationTrack>> tracks;
    Array<String> trackNames;

private:
    friend class Mixer;

    // Not saved: made once by the first mixer that adds or links the clip.
    bool bound;
    Array<Binding> bindings;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Animation)
