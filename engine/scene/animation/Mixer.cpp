/*
 * Blends any number of weighted clips into one translation and rotation per bone. Adding or
 * linking a clip binds its tracks to controller indices, and the same index selects the bone's
 * accumulator during an update. An update first adds up the weighted keys of the channels, then
 * turns each sum into a transformation for the controller and its node, and removes finished
 * channels last. The first channel of each clip is cached, so whatever alters the clip or channel
 * list must call ChannelsChanged. Linking fills the controllers before the clips, since binding
 * looks up the controllers' names.
 */
#include "engine/scene/animation/Mixer.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"
#include "engine/scene/animation/MixerController.h"
#include "engine/scene/graph/Node.h"

#include <cstdint>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Mixer, "Fm3.Mixer", SceneObject)
FM3_IMPLEMENT_FACTORY(Mixer)

namespace
{

// Channels a running update found finished; shared by all mixers (the
// update runs on the main thread only) and emptied after each update.
Array<int>& FinishedChannels()
{
    static Array<int> finished(8, 8);
    return finished;
}

// Lighter channels are skipped before their clip is evaluated.
constexpr float MinimumWeight = 0.02f;

} // namespace

// A last update time of -1 lets a first update at time 0 through.
Mixer::Mixer()
    : controllerCount(0), controllers(1, 1), animationCount(0), animations(1, 1), channels(1, 1),
      lastUpdateTime(-1.0), accumulators(1, 1)
{
}

Mixer::~Mixer() = default;

MixerController* Mixer::GetController(int i) const
{
    return i >= 0 && i < controllers.GetQuantity() ? controllers[i] : nullptr;
}

// Takes its size from controllerCount, which Link therefore settles before the call.
void Mixer::ResetAccumulators()
{
    accumulators.RemoveAll();
    accumulators.SetQuantity(controllerCount);
}

// Stores pairs of controller index and track index: if controllers[3] has the name of track 0, the
// clip gets {3, 0}. The bound flag belongs to the clip, so a clip used by several mixers keeps the
// indices of the first that bound it. It is set even when no name matched.
void Mixer::Bind(Animation& clip) const
{
    if (clip.bound)
        return;
    for (int i = 0; i < controllers.GetQuantity(); ++i)
    {
        if (!controllers[i])
            continue;
        const int t = clip.FindTrack(controllers[i]->GetName());
        if (t >= 0 && t < clip.GetTrackCount())
            clip.bindings.Append(Animation::Binding{i, t});
    }
    clip.bound = true;
}

void Mixer::ChannelsChanged()
{
    // An empty cache makes the next lookup start afresh. Comparing list sizes alone would miss a
    // channel removed and another appended in between.
    firstChannels.clear();
}

bool Mixer::AddAnimation(const Pointer<Animation>& clip)
{
    if (!clip)
        return false;
    Bind(*clip);
    ChannelsChanged();
    animations.Append(clip);
    animationCount = animations.GetQuantity();
    return true;
}

Pointer<Animation> Mixer::GetAnimation(int i) const
{
    if (i < 0)
        i = 0;
    // Both limits are needed: between Load and Link, animationCount already holds the count read
    // from the stream while the array still has its former size.
    if (i >= animationCount || i >= animations.GetQuantity())
        return Pointer<Animation>();
    return animations[i];
}

bool Mixer::PlayAnimation(int i, bool loop, float weight, float startTime, float speed, float timeOffset,
                          bool removeWhenFinished)
{
    Pointer<Animation> clip = GetAnimation(i);
    // The index is tested here as well because GetAnimation would turn a negative one into clip 0.
    // Each call appends a channel, so a clip played twice is blended twice.
    if (i < 0 || !clip)
        return false;
    Channel c;
    c.animation = clip;
    c.weight = weight;
    c.startTime = startTime;
    c.loop = loop;
    c.speed = speed;
    c.timeOffset = timeOffset;
    c.removeWhenFinished = removeWhenFinished;
    ChannelsChanged();
    channels.Append(c);
    return true;
}

bool Mixer::PlayAnimationByName(const String& clipName, bool loop, float weight, float startTime, float speed,
                                float timeOffset, bool removeWhenFinished)
{
    for (int i = 0; i < animations.GetQuantity(); ++i)
    {
        // The first clip of that name is used, and its result is returned without trying later
        // ones.
        if (animations[i] && animations[i]->GetName() == clipName)
            return PlayAnimation(i, loop, weight, startTime, speed, timeOffset, removeWhenFinished);
    }
    return false;
}

bool Mixer::PoseAnimation(int i, float weight, float phase)
{
    Pointer<Animation> clip = GetAnimation(i);
    if (i < 0 || !clip)
        return false;
    Channel c;
    c.animation = clip;
    c.weight = weight;
    c.startTime = 0.0;
    c.loop = false;
    c.speed = 1.0f;
    c.timeOffset = static_cast<float>(clip->GetDuration() * phase);
    // Update takes the clip time of a pose from duration * phase each time, so a 2 second clip at
    // phase 0.25 is held at 0.5 seconds. Its test for finished channels covers only playing ones;
    // a pose remains until it is stopped.
    c.pose = true;
    c.phase = phase;
    c.removeWhenFinished = true;
    ChannelsChanged();
    channels.Append(c);
    return true;
}

void Mixer::SetAnimationWeights(int first, int count, const float* weights)
{
    // No channel is found for a negative index or one beyond the clips;
    // setting weights changes neither the clips nor the channels, so the
    // first channels found stay good.
    const int clipCount = animations.GetQuantity();
    const int channelCount = channels.GetQuantity();
    if (count <= 0)
        return;
    // The range is cut to the known clips while weights keep their positions: first = -1 and count
    // = 4 with three clips give from = 0 and to = 3, and clips 0 to 2 receive weights[1] to
    // weights[3].
    const int from = first < 0 ? 0 : first;
    // Summed in 64 bits, as first + count could overflow an int.
    const std::int64_t end = static_cast<std::int64_t>(first) + count;
    const int known = animationCount < clipCount ? animationCount : clipCount;
    const int to = end < known ? static_cast<int>(end) : known;
    if (from >= to)
        return;
    if (firstChannels.empty() || firstChannelsClips != clipCount || firstChannelsChannels != channelCount)
    {
        firstChannels.assign(static_cast<std::size_t>(clipCount), -2);
        firstChannelsClips = clipCount;
        firstChannelsChannels = channelCount;
    }
    // The raw pointers hold through the loop because nothing in it adds or removes a clip, a
    // channel or a cache entry.
    int* found = firstChannels.data();
    Channel* channelArray = channels.GetArray();
    const Pointer<Animation>* clips = animations.GetArray();
    for (int i = from; i < to; ++i)
    {
        // Only -2 starts a search. A stored -1 is an answer too, so a clip without a channel is
        // not searched for again.
        if (found[i] == -2)
            found[i] = FindChannel(clips[i].Get());
        if (found[i] >= 0)
            channelArray[found[i]].weight = weights[i - first];
    }
}

int Mixer::SearchChannelOf(int i) const
{
    // As FindChannel(GetAnimation(i)), without taking a reference to the clip.
    if (i < 0)
        i = 0;
    if (i >= animationCount || i >= animations.GetQuantity())
        return -1;
    // The SkierController sets the weight of every clip each step: a search
    // per clip would go over the channels of all clips before it.
    const int clipCount = animations.GetQuantity();
    const int channelCount = channels.GetQuantity();
    if (firstChannels.empty() || firstChannelsClips != clipCount || firstChannelsChannels != channelCount)
    {
        firstChannels.assign(static_cast<std::size_t>(clipCount), -2);
        firstChannelsClips = clipCount;
        firstChannelsChannels = channelCount;
    }
    // A reference, so that the result of the search lands in the cache for the next call.
    int& first = firstChannels[static_cast<std::size_t>(i)];
    if (first == -2)
        first = FindChannel(animations[i].Get());
    return first;
}

int Mixer::FindChannel(const Animation* clip) const
{
    // Without this test a null clip would match a channel that has no animation. Clips are
    // compared by identity, not by name.
    if (!clip)
        return -1;
    for (int c = 0; c < channels.GetQuantity(); ++c)
    {
        if (channels[c].animation == clip)
            return c;
    }
    return -1;
}

bool Mixer::StopAnimation(int i)
{
    if (i < 0)
        return false;
    const int c = FindChannel(GetAnimation(i));
    if (c < 0)
        return false;
    // Removing a channel shifts those behind it, so cached indices would point at the wrong
    // channels.
    ChannelsChanged();
    channels.Remove(c);
    return true;
}

bool Mixer::StopAnimationByName(const String& clipName)
{
    // Goes through the channels rather than the clips, and removes only the first that matches.
    for (int c = 0; c < channels.GetQuantity(); ++c)
    {
        if (channels[c].animation && channels[c].animation->GetName() == clipName)
        {
            ChannelsChanged();
            channels.Remove(c);
            return true;
        }
    }
    return false;
}

bool Mixer::SetAnimationPhase(int i, float phase)
{
    const int c = i < 0 ? -1 : FindChannelOf(i);
    if (c < 0)
        return false;
    // Update overwrites the phase of a playing channel whenever it evaluates it; a pose keeps the
    // value set here.
    channels[c].phase = phase;
    return true;
}

bool Mixer::IsAnimationPlaying(int i) const
{
    // True for any channel of the clip, including a pose, one too light to be blended and one
    // whose start time is still ahead.
    return i >= 0 && FindChannelOf(i) >= 0;
}

bool Mixer::Update(double applicationTime)
{
    // Written as a negated comparison so that a NaN time is turned away too. A second call with
    // the same time does nothing.
    if (!(applicationTime > lastUpdateTime))
        return false;
    lastUpdateTime = applicationTime;

    Array<int>& finished = FinishedChannels();
    const int accumulatorCount = accumulators.GetQuantity();
    Accumulator* sums = accumulators.GetArray();
    // Count and pointer stay valid during the loop because finished channels are only noted there
    // and removed at the end.
    const int channelCount = channels.GetQuantity();
    Channel* const channelArray = channels.GetArray();
    for (int ci = 0; ci < channelCount; ++ci)
    {
        Channel& c = channelArray[ci];
        // A channel skipped here does not get its start time either: one waiting with 0 starts at
        // the first update that finds it heavy enough. One already started keeps its start time,
        // so its clip time runs on while it is skipped.
        if (c.weight < MinimumWeight || !c.animation)
            continue;
        Animation* clip = c.animation;
        const double duration = clip->GetDuration();
        double clipTime;
        if (c.pose)
        {
            clipTime = duration * c.phase;
        }
        else
        {
            if (c.startTime == 0.0)
                c.startTime = applicationTime;
            else if (applicationTime < c.startTime)
                continue;
            // Example: started at 10, time now 12, speed 0.5 and offset 1 give a clip time of 2 *
            // 0.5 + 1 = 2, which in a clip of 4 seconds is phase 0.5.
            clipTime = (applicationTime - c.startTime) * c.speed + c.timeOffset;
            c.phase = duration != 0.0 ? static_cast<float>(clipTime / duration) : 0.0f;
            if (clipTime > duration)
            {
                // A loop begins again at timeOffset with the next update that evaluates it. In
                // this update the channel is still blended, at the clip time past the end.
                if (c.loop)
                    c.startTime = 0.0;
                else if (c.removeWhenFinished)
                    finished.Append(ci);
            }
        }

        // The keys of the clip's bindings in one list: no trip through the
        // tracks for each.
        int boundCount = 0;
        const Animation::BoundKeys* bound = clip->GetBoundKeys(boundCount);
        for (int b = 0; b < boundCount; ++b)
        {
            const Animation::BoundKeys& keys = bound[b];
            const int k = keys.controller;
            // A clip bound by a larger skeleton may name bones beyond this one.
            if (k >= accumulatorCount)
                continue;
            Vector3f p;
            Quaternionf q;
            // The key comes from a constant, from a track still pending or from the plain key
            // list. If the evaluation fails, the bone gets neither key nor weight from this
            // channel, so its average is not thinned.
            if (keys.constant)
            {
                p = keys.translation;
                q = keys.rotation;
            }
            else if (keys.pending ? !keys.pending->Evaluate(clipTime, p, q)
                                  : !AnimationTrack::EvaluateKeys(keys.keys, keys.keyCount, clipTime, p, q,
                                                                  keys.holdsFirst))
                continue;
            Accumulator& sum = sums[k];
            // The first contribution assigns instead of adding, which is why sums left from the
            // previous update need no clearing.
            if (!sum.touched)
            {
                sum.translation = c.weight * p;
                sum.rotation = q * c.weight;
                sum.weightSum = c.weight;
                sum.touched = true;
                continue;
            }
            sum.translation += c.weight * p;
            // q and -q are the same rotation: add the one on the side of the sum.
            if (sum.rotation.Dot(q) > 0.0f)
                sum.rotation = sum.rotation + q * c.weight;
            else
                sum.rotation = sum.rotation + q * -c.weight;
            sum.weightSum += c.weight;
        }
    }

    MixerController* const* bones = controllers.GetArray();
    const int boneCount = controllers.GetQuantity();
    for (int k = 0; k < accumulatorCount; ++k)
    {
        Accumulator& sum = sums[k];
        // A bone that no channel reached is not written and keeps its last transformation.
        if (!sum.touched)
            continue;
        // Reset before the controller is looked at, so that a bone without one also starts afresh
        // in the next update.
        sum.touched = false;
        // Weights need not add up to 1: x = 2 at weight 1 and x = 6 at weight 3 sum to 20, and 20
        // / 4 = 5. The divisor is not zero, since each contributor passed the minimum weight. The
        // rotation needs no division, as normalizing removes the scale.
        const Vector3f translation = sum.translation / sum.weightSum;
        sum.rotation.Normalize();
        Matrix3f rotation;
        sum.rotation.ToRotationMatrix(rotation);
        MixerController* controller = k < boneCount ? bones[k] : nullptr;
        if (!controller)
            continue;
        controller->SetActive(true);
        controller->SetTranslation(translation);
        controller->SetRotation(rotation);
        if (Node* node = controller->GetNode())
        {
            node->local.SetRotate(rotation);
            node->local.SetTranslate(translation);
        }
    }

    // Ascending indices: removing from the back keeps the others in place.
    if (finished.GetQuantity() > 0)
        ChannelsChanged();
    for (int f = finished.GetQuantity() - 1; f >= 0; --f)
        channels.Remove(finished[f]);
    // The list is shared, so entries left in it would remove channels of the next mixer that
    // updates.
    finished.RemoveAll();
    return true;
}

void Mixer::Load(Stream& stream, StreamLink* record)
{
    lastUpdateTime = -1.0;
    SceneObject::Load(stream, record);
    if (stream.HasError())
        return;
    int controllerLinks = 0;
    int clipLinks = 0;
    if (!stream.ReadCount(controllerLinks, 4) || !stream.ReadCount(clipLinks, 4))
        return;
    // Each link takes 4 bytes, so 100 bytes left allow at most 25 links. Added in 64 bits, two
    // large counts cannot wrap around and pass the test.
    if (std::int64_t(controllerLinks) + clipLinks > stream.GetBytesLeft() / 4)
    {
        stream.Fail();
        return;
    }
    for (int i = 0; i < controllerLinks + clipLinks; ++i)
    {
        std::uint32_t id = 0;
        if (!stream.ReadValue4(id))
            return;
        if (record)
            record->AddId(id);
    }
    // Set only once every id was read; a read that stops early leaves the former counts. Link
    // sizes the arrays from them.
    controllerCount = controllerLinks;
    animationCount = clipLinks;
}

void Mixer::Link(Stream& stream, StreamLink* record)
{
    SceneObject::Link(stream, record);
    if (!record)
        return;
    controllers.RemoveAll();
    controllers.SetQuantity(controllerCount);
    controllerCount = controllers.GetQuantity();
    ResetAccumulators();
    for (int i = 0; i < controllerCount; ++i)
    {
        // A missing or wrong target leaves the slot null instead of closing the gap, because
        // bindings and accumulators refer to controllers by index.
        controllers[i] = nullptr;
        Object* target = stream.GetLinkedObject(record->GetNextId());
        if (target && target->IsKindOf(MixerController::ClassType()))
            controllers[i] = static_cast<MixerController*>(target);
        else if (target)
            Log::Error("Mixer::Link %s: controller %d is a %s, no mixer controller", GetName().GetText(), i,
                       target->GetType()->GetName());
    }
    ChannelsChanged();
    animations.RemoveAll();
    animations.SetQuantity(animationCount);
    animationCount = animations.GetQuantity();
    for (int i = 0; i < animationCount; ++i)
    {
        Object* target = stream.GetLinkedObject(record->GetNextId());
        if (target && target->IsKindOf(Animation::ClassType()))
        {
            // A clip read with its skeleton (a copy of the skeleton
            // included) binds to it as an added one would.
            animations[i] = static_cast<Animation*>(target);
            Bind(*animations[i]);
        }
        else if (target)
            Log::Error("Mixer::Link %s: clip %d is a %s, no animation", GetName().GetText(), i,
                       target->GetType()->GetName());
    }
}

bool Mixer::Register(Stream& stream, Object* owner, const char* streamName)
{
    if (!SceneObject::Register(stream, owner, streamName))
        return false;
    for (int i = 0; i < animations.GetQuantity(); ++i)
    {
        // Only the clips are registered from here; the controllers belong to the bones.
        if (animations[i])
            animations[i]->Register(stream, this, streamName);
    }
    return true;
}

void Mixer::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteValue4(static_cast<std::int32_t>(controllerCount));
    stream.WriteValue4(static_cast<std::int32_t>(animationCount));
    // Both getters return null outside their arrays, so the number of links written always matches
    // the two counts before them.
    for (int i = 0; i < controllerCount; ++i)
        stream.WriteLink(GetController(i));
    for (int i = 0; i < animationCount; ++i)
        stream.WriteLink(GetAnimation(i).Get());
}

int Mixer::GetMemorySize() const
{
    // Uses the reserved sizes of the arrays, not the number of elements in use.
    return SceneObject::GetMemorySize() + static_cast<int>(sizeof(Mixer) - sizeof(SceneObject)) +
           controllers.GetMaxQuantity() * static_cast<int>(sizeof(MixerController*)) +
           animations.GetMaxQuantity() * static_cast<int>(sizeof(Pointer<Animation>)) +
           channels.GetMaxQuantity() * static_cast<int>(sizeof(Channel)) +
           accumulators.GetMaxQuantity() * static_cast<int>(sizeof(Accumulator));
}

int Mixer::GetStreamSize(const StreamFormatVersion& version) const
{
    // 8 bytes for the two counts and 4 for each link: 20 controllers and 3 clips add 8 + 92 = 100
    // bytes.
    return SceneObject::GetStreamSize(version) + 8 + 4 * (controllerCount + animationCount);
}

} // namespace Fm3
