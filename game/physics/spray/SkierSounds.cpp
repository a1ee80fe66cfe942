/*
 * Turns a skier's motion and contacts into play requests, volumes and pitches on sound channels.
 * SetUp must come first, since it finds the channels, resets the state and builds the group that
 * Pause acts on. Between frames the contact side adds up impulses, which Update then tests against
 * thresholds and delays. Update also compares this frame's ground state with the last one to tell
 * landing, steady skiing and take-off apart. A missing channel silences only its own sound.
 */
#include "game/physics/spray/SkierSounds.h"

#include "engine/foundation/core/String.h"
#include "engine/foundation/math/Maths.h"
#include "engine/services/sound/Channel.h"
#include "engine/services/sound/Channel3d.h"
#include "engine/services/sound/Group.h"
#include "engine/services/sound/SoundNode.h"
#include "game/physics/spray/SkiContacts.h"

#include <cmath>

namespace Fm3
{

namespace
{

// Indexed by Slot, so the order here must follow the enum.
const char* const NodeNames[SkierSounds::SlotCount] = {"windNode",    "jumpNode",    "collision0Node",
                                                       "collision1Node", "ground0Node", "ground1Node",
                                                       "ground2Node"};

float Smaller(float a, float b)
{
    return a < b ? a : b;
}

} // namespace

SkierSounds::SkierSounds()
    : soundVolume(1.0f), groundState(-1), previousGroundState(-1), flagHitPending(false), flagHitPlaying(false),
      flagHitTime(0.0)
{
}

SkierSounds::~SkierSounds() = default;

void SkierSounds::SetUp(Object* skeleton)
{
    for (int slot = 0; slot < SlotCount; ++slot)
    {
        // A null skeleton, a missing name and an object that is not a SoundNode all end in a null
        // channel, which is why every use below tests for null.
        Object* found = skeleton ? skeleton->FindObjectNamed(String(NodeNames[slot])) : nullptr;
        channels[slot] =
            found && found->IsKindOf(SoundNode::ClassType()) ? static_cast<SoundNode*>(found)->GetChannel() : nullptr;
    }
    soundVolume = 1.0f;
    groundState = -1;
    previousGroundState = -1;
    if (channels[Wind])
        channels[Wind]->SlideVolume(0.0, 0.0);
    flagHitPending = false;
    flagHitPlaying = false;
    flagHitTime = 0.0;

    group = new Group;
    const int order[] = {Wind, Landing, Landing, Knock, FlagHit, Ground0, Ground1, Ground2};
    for (int slot : order)
    {
        if (channels[slot])
            group->AddChannel(channels[slot]);
    }
}

Channel* SkierSounds::GetChannel(int slot) const
{
    return slot >= 0 && slot < SlotCount ? channels[slot].Get() : nullptr;
}

void SkierSounds::Pause(bool paused)
{
    if (!group)
        return;
    if (paused)
        group->Pause();
    else
        group->Resume();
}

void SkierSounds::AddObstacleImpulse(const Vector3f& impulse)
{
    obstacleImpulse += impulse;
}

// The first hit opens a window and clears the old sum; hits that follow before the sound starts
// add to it and make it louder. Impulses that arrive while it sounds are added too, but are
// dropped when the next window opens.
void SkierSounds::AddFlagHit(const Vector3f& impulse, double lastUpdateTime)
{
    if (!flagHitPending && !flagHitPlaying)
    {
        flagHitTime = lastUpdateTime;
        flagHitImpulse = Vector3f();
        flagHitPending = true;
    }
    flagHitImpulse += impulse;
}

void SkierSounds::Update(const SkiContacts& contacts, const Vector3f& velocity, double time)
{
    const float volume = soundVolume;
    const float speed = velocity.Length();

    if (Channel* wind = channels[Wind])
    {
        if (!wind->IsPlaying())
            wind->request = Channel::RequestPlay;
        // The cap of 0.2 is reached at speed 6; at speed 3 the wind gets a tenth of the skier's
        // volume.
        wind->SlideVolume(volume * Smaller(speed / 30.0f, 0.2f), 0.2);
        // Pitch keeps rising after the volume has levelled off: 25500 at rest, 31500 at speed 20.
        const int frequency = static_cast<int>(speed * 300.0f + 25500.0f);
        if (frequency != wind->currentFrequency)
            wind->SlideFrequency(frequency, 0.2);
    }

    const float lateral = contacts.lateral;
    const float demand = contacts.demand;
    // The three weights add up to one. With lateral 4 and demand 1, carve is 0.6, brake 0.2 and
    // glide 0.2.
    const float carve = std::fabs(demand) < std::fabs(lateral) ? Smaller(std::fabs(lateral - demand) / 5.0f, 1.0f)
                                                               : 0.0f;
    const float brake = Smaller(std::fabs(demand) / 5.0f, 1.0f);
    const float glide = 1.0f - (carve + brake);
    const float pace = Smaller(speed / 15.0f, 1.0f);
    // Update sets only 0 or -2, so a previous state of -1 marks the first frame after SetUp and
    // keeps the landing thud from playing at the start.
    groundState = contacts.onGround ? 0 : -2;

    Channel* ground[3] = {channels[Ground0], channels[Ground1], channels[Ground2]};
    if (groundState == 0 && previousGroundState == 0)
    {
        const float mix[3] = {glide, carve, brake};
        for (int i = 0; i < 3; ++i)
        {
            if (ground[i])
                ground[i]->SlideVolume(pace * mix[i] * volume, 0.1);
        }
    }
    else if (groundState == 0)
    {
        // Landing, or the first frame of the run.
        if (previousGroundState < 0 && previousGroundState != -1 && speed > 1.0f && channels[Landing])
            channels[Landing]->request = Channel::RequestPlay;
        // All layers start together at the glide level; the mix by weights begins with the next
        // frame on the ground. The timeout of -1 replaces the 0.2 left by a take-off.
        for (Channel* channel : ground)
        {
            if (!channel)
                continue;
            channel->request = Channel::RequestPlayRandom;
            channel->timeout = -1.0;
            channel->SlideVolume(pace * glide * volume, 0.2);
        }
    }
    else if (previousGroundState == 0)
    {
        // Take-off: fade out, then stop once faded.
        for (Channel* channel : ground)
        {
            if (!channel)
                continue;
            channel->SlideVolume(0.0, 0.1);
            // Longer than the 0.1 fade, so the layer is silent before it stops.
            channel->timeout = 0.2;
        }
    }
    for (Channel* channel : ground)
    {
        if (channel && channel->IsKindOf(Channel3d::ClassType()))
            static_cast<Channel3d*>(channel)->velocity = velocity;
    }

    if (Channel* hit = channels[FlagHit])
    {
        // The wait of 0.1 lets the impulses of one contact add up before their sum sets the
        // volume.
        if (flagHitPending && time > flagHitTime + 0.1 && !flagHitPlaying)
        {
            hit->request = Channel::RequestPlay;
            hit->SlideVolume((RatioClamp(0.0f, flagHitImpulse.Length(), 100.0f) * 0.5f + 0.5f) * volume, 0.0);
            flagHitPlaying = true;
            flagHitPending = false;
            flagHitTime = time;
        }
        // flagHitTime now holds the start of the sound, so a new hit can open a window only once
        // more than 0.5 has passed since then.
        if (flagHitPlaying && time > flagHitTime + 0.5)
        {
            flagHitPlaying = false;
            flagHitPending = false;
        }
    }

    // The length is taken of the vector sum, so opposing impulses cancel out. A knock still
    // playing is not restarted.
    if (obstacleImpulse.Length() > 50.0f && channels[Knock] && !channels[Knock]->IsPlaying())
    {
        channels[Knock]->request = Channel::RequestPlay;
        channels[Knock]->SlideVolume(volume, 0.0);
    }
    // Cleared even when no knock was played, so light touches over many frames cannot build up to
    // the threshold.
    obstacleImpulse = Vector3f();

    previousGroundState = groundState;
}

} // namespace Fm3
