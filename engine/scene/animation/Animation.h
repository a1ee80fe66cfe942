#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/AnimationTrack.h"
#include "engine/scene/graph/SceneObject.h"

#include <cstdint>
#include <vector>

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

    // A binding as the keys it evaluates (a copy of the track's keys).
    struct BoundKeys
    {
        int controller = -1;
        int keyCount = 0;
        const AnimationKey* keys = nullptr;
        // Per key, whether the slerp from the key before holds that key
        // (Quaternionf::SlerpHoldsFirst).
        const std::uint8_t* holdsFirst = nullptr;
        // The track while it still holds the key objects of an old stream:
        // evaluated through the track, which releases them.
        AnimationTrack* pending = nullptr;
        // When constant, the keys give this rotation and translation at
        // every time: every key holds the same bits, each slerp between them
        // holds its first key, and no component of the translation changes
        // its bits when zero is added (as between two keys): no -0, infinity
        // or NaN. A mixer then reads these and no key.
        Quaternionf rotation;
        Vector3f translation;
        bool constant = false;
    };
    // The bindings in their order as the keys they evaluate, without those
    // that evaluate to nothing (a negative controller, no track or one
    // beyond the tracks, no keys). A mixer reads them every update instead
    // of going through each track; they are made again once the tracks, the
    // bindings or any track's keys changed.
    const BoundKeys* GetBoundKeys(int& count)
    {
        if (boundKeysChanges != AnimationTrack::GetKeyChanges() || boundKeysTracks != tracks.GetArray() ||
            boundKeysTrackCount != tracks.GetQuantity() || boundKeysBindingCount != bindings.GetQuantity())
            MakeBoundKeys();
        count = static_cast<int>(boundKeys.size());
        return boundKeys.data();
    }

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

    void MakeBoundKeys();

    // Not saved: made once by the first mixer that adds or links the clip.
    bool bound;
    Array<Binding> bindings;
    // GetBoundKeys's list and what it was made from (a binding count of -1:
    // not made yet).
    std::vector<BoundKeys> boundKeys;
    std::vector<AnimationKey> boundKeyCopies;
    std::vector<std::uint8_t> boundKeyHolds;
    std::uint64_t boundKeysChanges = 0;
    const Pointer<AnimationTrack>* boundKeysTracks = nullptr;
    int boundKeysTrackCount = 0;
    int boundKeysBindingCount = -1;
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::Animation)
