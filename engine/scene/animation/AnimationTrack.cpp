/*
 * Brings the keys of a track from either stream form into one array. Inline keys are complete
 * after Load; for the older form Load only makes places and records the ids, and Link fills the
 * places from the KeyFrame objects. Each step that alters or drops keys raises a count shared by
 * all tracks, by which clips notice that their copies are out of date.
 */
#include "engine/scene/animation/AnimationTrack.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/animation/KeyFrame.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(AnimationTrack, "Fm3.AnimationTrack", SceneObject)
FM3_IMPLEMENT_FACTORY(AnimationTrack)

namespace
{

const StreamFormatVersion InlineKeysVersion(1, 5);

bool HasLegacyKeys(const StreamFormatVersion& version)
{
    return version.IsOlderThan(InlineKeysVersion);
}

} // namespace

AnimationTrack::AnimationTrack() : keyCount(0), keys(128, 1), legacyKeys(1, 1)
{
}

// A clip may still list this track as pending or hold copies of its keys. Raising the count makes
// it build its list again before the next use.
AnimationTrack::~AnimationTrack()
{
    KeysChanged();
}

const AnimationKey* AnimationTrack::GetKey(int i) const
{
    return keyCount > 0 ? &keys[i] : nullptr;
}

// The count is raised although the key values stay the same: clips that list the track as pending
// can now change over to copies.
void AnimationTrack::ReleaseLegacyKeys()
{
    KeysChanged();
    legacyKeys.RemoveAll();
}

void AnimationTrack::Load(Stream& stream, StreamLink* record)
{
    KeysChanged();
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    const bool legacy = HasLegacyKeys(stream.GetVersion());
    int count = 0;
    // An inline key takes 8 bytes of time, 16 of rotation and 12 of translation, 36 in all; an
    // older one is a 4-byte link.
    if (!stream.ReadCount(count, legacy ? 4 : 36))
        return;
    keys.SetQuantity(count);
    if (keys.GetQuantity() != count)
    {
        stream.Fail();
        return;
    }
    keyCount = count;
    AnimationKey* k = keys.GetArray();
    for (int i = 0; i < count; ++i)
    {
        if (legacy)
        {
            std::uint32_t id = 0;
            if (!stream.ReadValue4(id))
                return;
            if (record)
                record->AddId(id);
            // Only holds the place until Link writes the key object's values here.
            k[i] = AnimationKey{0.0, Quaternionf(), Vector3f()};
            continue;
        }
        float r[4] = {};
        float p[3] = {};
        if (!stream.ReadValue8(k[i].time) || !stream.ReadValues4(4, r) || !stream.ReadValues4(3, p))
            return;
        k[i].rotation = Quaternionf(r[0], r[1], r[2], r[3]);
        k[i].translation = Vector3f(p[0], p[1], p[2]);
    }
}

void AnimationTrack::Link(Stream& stream, StreamLink* record)
{
    KeysChanged();
    SceneObject::Link(stream, record);
    if (!record || !HasLegacyKeys(stream.GetVersion()))
        return;
    // A link that names no key frame drops its key; the others keep their order.
    int kept = 0;
    // An id is taken for every key, dropped or not, so that the ids stay in step. If the second of
    // three links is bad, the first and third frames land at 0 and 1 and the count falls from 3 to
    // 2.
    for (int i = 0; i < keyCount; ++i)
    {
        Object* target = stream.GetLinkedObject(record->GetNextId());
        if (!target || !target->IsKindOf(KeyFrame::ClassType()))
            continue;
        KeyFrame* frame = static_cast<KeyFrame*>(target);
        keys[kept++] = AnimationKey{frame->GetTime(), frame->GetRotation(), frame->GetTranslation()};
        legacyKeys.Append(Pointer<KeyFrame>(frame));
    }
    if (kept != keyCount)
    {
        Log::Error("AnimationTrack::Link %s: %d of %d keys name no key frame", GetName().GetText(),
                   keyCount - kept, keyCount);
        keyCount = kept;
        keys.SetQuantity(kept);
    }
}

void AnimationTrack::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(keyCount));
    const AnimationKey* k = keys.GetArray();
    for (int i = 0; i < keyCount; ++i)
    {
        // w comes first, the order in which Load passes the four values to the quaternion's
        // constructor.
        const float r[4] = {k[i].rotation.w, k[i].rotation.x, k[i].rotation.y, k[i].rotation.z};
        const float p[3] = {k[i].translation.x, k[i].translation.y, k[i].translation.z};
        stream.WriteValue8(k[i].time);
        stream.WriteValues4(4, r);
        stream.WriteValues4(3, p);
    }
}

int AnimationTrack::GetMemorySize() const
{
    return SceneObject::GetMemorySize() + static_cast<int>(sizeof(AnimationTrack) - sizeof(SceneObject)) +
           keys.GetMaxQuantity() * static_cast<int>(sizeof(AnimationKey)) +
           legacyKeys.GetMaxQuantity() * static_cast<int>(sizeof(Pointer<KeyFrame>));
}

int AnimationTrack::GetStreamSize(const StreamFormatVersion& version) const
{
    // The size depends on the version asked for: after the base part 10 keys take 4 + 360 bytes
    // inline, but 4 + 40 as links.
    return SceneObject::GetStreamSize(version) + 4 + keyCount * (HasLegacyKeys(version) ? 4 : 36);
}

} // namespace Fm3
