/*
 * Turns the bindings of a clip into runs of copied keys that a mixer can read without going
 * through the tracks, and carries the clip to and from streams. Reading takes two steps: Load
 * reads label, duration and names and hands the track ids to the record, then Link takes the ids
 * back in the same order and fills the tracks. The key list is a cache that MakeBoundKeys builds
 * when GetBoundKeys finds the shared key change count, the track array or the number of tracks or
 * bindings different from what it noted.
 */
#include "engine/scene/animation/Animation.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Fm3
{

namespace
{

// Compares bits, not values: 0 and -0 count as different, a NaN equals a NaN of the same bits. The
// times are left out.
bool SameBits(const AnimationKey& a, const AnimationKey& b)
{
    return std::memcmp(&a.rotation, &b.rotation, sizeof a.rotation) == 0 &&
           std::memcmp(&a.translation, &b.translation, sizeof a.translation) == 0;
}

// Whether x + 0 (the step u (b - a) between two keys of the same x) is x
// itself.
bool KeepsBitsPlusZero(float x)
{
    // -0 + 0 gives +0, so -0 fails the comparison while 1.5 passes. Infinity would pass it, but
    // the difference of two infinite keys is NaN, hence the separate test for finite values.
    const float sum = x + 0.0f;
    return std::isfinite(x) && std::memcmp(&sum, &x, sizeof x) == 0;
}

// Whether AnimationTrack::EvaluateKeys gives keys[0] at every time: see
// Animation::BoundKeys. Between two keys it takes a + u (b - a) with
// u = (t - a.time) / (b.time - a.time); with key times of moderate size u is
// finite and not negative, and u (b - a) is +0.
bool GivesFirstKeyAlways(const AnimationKey* keys, int count, const std::uint8_t* holds)
{
    // The difference of two such times is at most 2e300, well below the largest double (about
    // 1.8e308), so b.time - a.time cannot overflow.
    constexpr double ModerateTime = 1e300;
    if (count <= 0)
        return false;
    const Vector3f& t = keys[0].translation;
    if (!KeepsBitsPlusZero(t.x) || !KeepsBitsPlusZero(t.y) || !KeepsBitsPlusZero(t.z))
        return false;
    for (int k = 0; k < count; ++k)
    {
        // Written as a negation so that a NaN time is refused too: every ordered comparison with
        // NaN is false.
        if (!(std::fabs(keys[k].time) <= ModerateTime))
            return false;
        // The first key has no key before it, so its hold flag is not looked at, and a single key
        // needs only the tests of its time and translation.
        if (k > 0 && (!holds[k] || !SameBits(keys[k], keys[0])))
            return false;
    }
    return true;
}

} // namespace

FM3_IMPLEMENT_TYPE(Animation, "Fm3.Animation", SceneObject)
FM3_IMPLEMENT_FACTORY(Animation)

Animation::Animation()
    : duration(0.0), trackCount(0), tracks(1, 1), trackNames(1, 1), bound(false), bindings(1, 1)
{
    SetName("not initialized");
}

Animation::~Animation() = default;

// The array can be shorter than trackCount, for instance between Load, which sets the count, and
// Link, which fills the array. Both limits are therefore checked, and they also catch index 0 of
// an empty clip.
Pointer<AnimationTrack> Animation::GetTrack(int i) const
{
    if (i < 0)
        i = 0;
    if (i >= trackCount || i >= tracks.GetQuantity())
        return Pointer<AnimationTrack>();
    return tracks[i];
}

// Goes over the bindings twice, first to count the keys and then to copy them, because the entries
// keep pointers into the two vectors. Tracks of 3 and 5 keys reserve 8 places; the first entry
// then points at element 0 and the second at element 3. Bindings that evaluate to nothing get no
// entry, so an index into the list is not an index into the bindings.
void Animation::MakeBoundKeys()
{
    boundKeys.clear();
    boundKeyCopies.clear();
    const int count = tracks.GetQuantity();
    // The track a binding evaluates, null when it evaluates to nothing.
    auto trackOf = [&](const Binding& binding) -> AnimationTrack*
    {
        if (binding.controller < 0 || binding.track < 0 || binding.track >= count)
            return nullptr;
        AnimationTrack* track = tracks.GetArray()[binding.track].Get();
        // A track that still holds key objects stays in the list even without keys.
        if (!track || (track->GetLegacyKeyCount() == 0 && track->GetKeyCount() <= 0))
            return nullptr;
        return track;
    };
    // The keys are copied one track after another into room made first, so
    // that an update reads them in one run.
    std::size_t copies = 0;
    for (int b = 0; b < bindings.GetQuantity(); ++b)
    {
        if (const AnimationTrack* track = trackOf(bindings.GetArray()[b]))
            copies += track->GetLegacyKeyCount() > 0 ? 0 : static_cast<std::size_t>(track->GetKeyCount());
    }
    // This room must cover every insert below. If the vector had to grow during the second pass,
    // the pointers already stored in earlier entries would dangle.
    boundKeyCopies.reserve(copies);
    boundKeyHolds.clear();
    // One flag per copied key, at the same index as the key, so the same total is enough.
    boundKeyHolds.reserve(copies);
    for (int b = 0; b < bindings.GetQuantity(); ++b)
    {
        const Binding& binding = bindings.GetArray()[b];
        AnimationTrack* track = trackOf(binding);
        if (!track)
            continue;
        const int keyCount = track->GetKeyCount();
        // Such an entry carries no key pointer. Evaluating the track releases its key objects and
        // raises the change count, so the next GetBoundKeys builds the list again, this time with
        // copies.
        if (track->GetLegacyKeyCount() > 0)
        {
            BoundKeys& bound = boundKeys.emplace_back();
            bound.controller = binding.controller;
            bound.keyCount = keyCount;
            bound.pending = track;
            continue;
        }
        // Taken before the insert: the current end of the vector is where this track's first key
        // will land.
        const AnimationKey* copy = boundKeyCopies.data() + boundKeyCopies.size();
        const std::uint8_t* holds = boundKeyHolds.data() + boundKeyHolds.size();
        const AnimationKey* keys = track->GetKeys();
        boundKeyCopies.insert(boundKeyCopies.end(), keys, keys + keyCount);
        // Flag k speaks of the pair k - 1 and k. Three keys give a 0 and then the results for
        // pairs (0, 1) and (1, 2); the test k > 0 keeps the key before the first from being read.
        for (int k = 0; k < keyCount; ++k)
            boundKeyHolds.push_back(k > 0 &&
                                    Quaternionf::SlerpHoldsFirst(keys[k - 1].rotation, keys[k].rotation));
        BoundKeys& bound = boundKeys.emplace_back();
        bound.controller = binding.controller;
        bound.keyCount = keyCount;
        bound.keys = copy;
        bound.holdsFirst = holds;
        if (GivesFirstKeyAlways(keys, keyCount, holds))
        {
            bound.rotation = keys[0].rotation;
            bound.translation = keys[0].translation;
            bound.constant = true;
        }
    }
    // These are the values GetBoundKeys compares. A difference in one of them is enough to build
    // the list again.
    boundKeysChanges = AnimationTrack::GetKeyChanges();
    boundKeysTracks = tracks.GetArray();
    boundKeysTrackCount = count;
    boundKeysBindingCount = bindings.GetQuantity();
}

// With 12 tracks a name that is not found gives 12, an index for which GetTrack returns null.
int Animation::FindTrack(const String& trackName) const
{
    for (int i = 0; i < trackCount && i < trackNames.GetQuantity(); ++i)
    {
        if (trackNames[i] == trackName)
            return i;
    }
    return trackCount;
}

void Animation::Load(Stream& stream, StreamLink* record)
{
    AnimationTrack::KeysChanged();
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    int count = 0;
    // Each track takes at least a link and a name length.
    if (!stream.ReadString(label) || !stream.ReadCount(count, 8) || !stream.ReadValue8(duration))
        return;
    // The ids are read even without a record, since the names follow them in the stream.
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t id = 0;
        if (!stream.ReadValue4(id))
            return;
        if (record)
            record->AddId(id);
    }
    trackNames.SetQuantity(count);
    if (trackNames.GetQuantity() != count)
    {
        stream.Fail();
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        if (!stream.ReadString(trackNames[i]))
            return;
    }
    // Set last, so a read that fails on the way leaves the former count in place.
    trackCount = count;
}

void Animation::Link(Stream& stream, StreamLink* record)
{
    AnimationTrack::KeysChanged();
    // The base class goes first here as in Load, which keeps its ids ahead of the track ids.
    SceneObject::Link(stream, record);
    if (!record)
        return;
    tracks.RemoveAll();
    tracks.SetQuantity(trackCount);
    for (int i = 0; i < tracks.GetQuantity(); ++i)
    {
        // An id is taken for every track, even if its target turns out unusable. A refused link
        // leaves its place in the array, so tracks and names still match by index.
        Object* target = stream.GetLinkedObject(record->GetNextId());
        if (target && target->IsKindOf(AnimationTrack::ClassType()))
            tracks[i] = static_cast<AnimationTrack*>(target);
        else if (target)
            Log::Error("Animation::Link %s: track %d is a %s, no animation track", GetName().GetText(), i,
                       target->GetType()->GetName());
    }
}

bool Animation::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!SceneObject::Register(stream, owner, streamName))
        return false;
    for (int i = 0; i < tracks.GetQuantity(); ++i)
    {
        if (tracks[i])
            tracks[i]->Register(stream, this, streamName);
    }
    return true;
}

// trackCount governs both loops, so the number of entries agrees with the count written even where
// an array is shorter: a missing track goes out as a null link, a missing name as an empty string.
// The order must stay that of Load.
void Animation::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteString(label);
    stream.WriteValue4(static_cast<std::int32_t>(trackCount));
    stream.WriteValue8(duration);
    for (int i = 0; i < trackCount; ++i)
        stream.WriteLink(GetTrack(i).Get());
    for (int i = 0; i < trackCount; ++i)
        stream.WriteString(i < trackNames.GetQuantity() ? trackNames[i] : String());
}

// Counts the room the arrays and vectors hold, not just the part in use. The tracks enter as
// pointers only; their keys are not included.
int Animation::GetMemorySize() const
{
    int size = SceneObject::GetMemorySize() + static_cast<int>(sizeof(Animation) - sizeof(SceneObject)) +
               label.GetLength() +
               tracks.GetMaxQuantity() * static_cast<int>(sizeof(Pointer<AnimationTrack>)) +
               trackNames.GetMaxQuantity() * static_cast<int>(sizeof(String)) +
               bindings.GetMaxQuantity() * static_cast<int>(sizeof(Binding)) +
               static_cast<int>(boundKeys.capacity() * sizeof(BoundKeys) +
                                boundKeyCopies.capacity() * sizeof(AnimationKey) + boundKeyHolds.capacity());
    for (int i = 0; i < trackNames.GetQuantity(); ++i)
        size += trackNames[i].GetLength();
    return size;
}

int Animation::GetStreamSize(const StreamFormatVersion& version) const
{
    // The 16 bytes are the label's length (4), the track count (4) and the duration (8). Each
    // track adds a link (4) and a name length (4). A label of 4 characters and two names of 5 make
    // 16 + 4 + 2 * 13 = 46 bytes after the base part.
    int size = SceneObject::GetStreamSize(version) + 16 + label.GetLength();
    for (int i = 0; i < trackCount; ++i)
        size += 8 + (i < trackNames.GetQuantity() ? trackNames[i].GetLength() : 0);
    return size;
}

} // namespace Fm3
