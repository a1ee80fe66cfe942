#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/Quaternionf.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/SceneObject.h"

#include <atomic>
#include <cstdint>

namespace Fm3
{

class KeyFrame;

// One key of a track: a time in seconds with a rotation and a translation.
struct AnimationKey
{
    double time;
    Quaternionf rotation;
    Vector3f translation;
};

// The keys that move one bone, in ascending order of time (nothing sorts
// them). Streams before 1.05 stored each key as a KeyFrame object; linking
// such a stream copies them into the keys and keeps the objects until the
// first evaluation.
class AnimationTrack : public SceneObject
{
    FM3_DECLARE_TYPE
    FM3_DECLARE_FACTORY

public:
    AnimationTrack();
    ~AnimationTrack() override;

    // The pose at time t: the first key before the first time (and for a
    // single key), the last key from the last time on, otherwise the two
    // keys around t interpolated (translation linearly, rotation by slerp).
    // False without keys; the outputs are then untouched.
    // In line: a mixer evaluates a track per bone and clip every update.
    bool Evaluate(double t, Vector3f& translation, Quaternionf& rotation)
    {
        if (legacyKeys.GetQuantity() > 0)
            ReleaseLegacyKeys();
        return EvaluateKeys(keys.GetArray(), keyCount, t, translation, rotation);
    }
    // Evaluate over count keys in ascending order of time (the track's own
    // keys as Evaluate takes them); false when count <= 0. A nonzero
    // holdsFirst[i] (when given) says what Quaternionf::SlerpHoldsFirst said of keys i - 1 and
    // i: their rotation is then taken without the slerp.
    static bool EvaluateKeys(const AnimationKey* k, int count, double t, Vector3f& translation,
                             Quaternionf& rotation, const std::uint8_t* holdsFirst = nullptr)
    {
        if (count <= 0)
            return false;
        const int last = count - 1;
        if (count == 1 || t < k[0].time)
        {
            translation = k[0].translation;
            rotation = k[0].rotation;
            return true;
        }
        if (t >= k[last].time)
        {
            translation = k[last].translation;
            rotation = k[last].rotation;
            return true;
        }
        int i1 = 1;
        while (i1 < last && !(k[i1].time > t))
            ++i1;
        const AnimationKey& a = k[i1 - 1];
        const AnimationKey& b = k[i1];
        if (!(t > a.time))
        {
            // On a key (or a time no key compares with): that key as it is.
            translation = a.translation;
            rotation = a.rotation;
            return true;
        }
        const float u = static_cast<float>((t - a.time) / (b.time - a.time));
        translation = a.translation + u * (b.translation - a.translation);
        if (holdsFirst && holdsFirst[i1])
            rotation = a.rotation;
        else
            rotation.Slerp(u, a.rotation, b.rotation);
        return true;
    }

    int GetKeyCount() const { return keyCount; }
    // The key at i, clamped to the keys; null without keys.
    const AnimationKey* GetKey(int i) const;
    // KeyFrame objects of an old stream not yet released.
    int GetLegacyKeyCount() const { return legacyKeys.GetQuantity(); }
    const AnimationKey* GetKeys() const { return keys.GetArray(); }

    // Counts every change of any track's keys and of any clip's tracks (a
    // track loaded, linked, released or destroyed, a clip loaded or linked,
    // or a subclass calling KeysChanged): what a clip keeps of the keys for
    // its mixers is good while the count stays as it was. Loads may run on
    // a worker thread, hence the atomic.
    static std::uint64_t GetKeyChanges() { return keyChanges.load(std::memory_order_relaxed); }
    // A subclass that changes the keys or the key count after the track was
    // evaluated by a mixer calls it.
    static void KeysChanged() { keyChanges.fetch_add(1, std::memory_order_relaxed); }

    // Stream form after the SceneObject part: int32 key count, then per key
    // the time (double), rotation w, x, y, z and translation x, y, z; before
    // 1.05 one link to a KeyFrame per key instead. Save always writes the
    // 1.05 form.
    void Load(Stream& stream, StreamLink* record) override;
    void Link(Stream& stream, StreamLink* record) override;
    void Save(Stream& stream) override;
    int GetMemorySize() const override;
    int GetStreamSize(const StreamFormatVersion& version) const override;

protected:
    // Drops the KeyFrame objects of an old stream.
    void ReleaseLegacyKeys();

    int keyCount;
    Array<AnimationKey> keys;
    // Held until the next evaluation. A reference is taken so that a key
    // object that something else still refers to is not destroyed under it.
    Array<Pointer<KeyFrame>> legacyKeys;

private:
    static inline std::atomic<std::uint64_t> keyChanges{0};
};

} // namespace Fm3

FM3_REGISTER_FACTORY(::Fm3::AnimationTrack)
