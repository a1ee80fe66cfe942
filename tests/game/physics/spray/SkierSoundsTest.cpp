/*
 * Checks how SkierSounds turns ski contacts, velocity, impulses and time into requests on sound
 * channels, with no sound renderer running. SoundedSkier builds a skeleton of named sound nodes,
 * gives it to SetUp and keeps pointers to the same channels. A test calls Frame, reads the
 * requests and slides from the channels, then calls Settle, which plays the renderer's part and
 * clears them. Skipping Settle leaves an old request standing, where it looks like a new one. The
 * times given to Frame rise within a test, because fades and hits are measured from one frame to a
 * later one.
 */
#include "game/physics/spray/SkiContacts.h"
#include "game/physics/spray/SkierSounds.h"

#include "engine/foundation/core/String.h"
#include "engine/services/sound/Channel.h"
#include "engine/services/sound/Channel3d.h"
#include "engine/services/sound/Group.h"
#include "engine/services/sound/SoundNode.h"
#include "engine/scene/graph/Node.h"

#include <gtest/gtest.h>

using namespace Fm3;

namespace
{

// A skeleton with every sound node; the ground channels are placed ones.
struct SoundedSkier
{
    SoundedSkier() : skeleton(new Node)
    {
        // Listed in slot order: the channel made for slot i hangs in the node names[i], and SetUp
        // has to find it there by name.
        const char* names[] = {"windNode",    "jumpNode",    "collision0Node", "collision1Node",
                               "ground0Node", "ground1Node", "ground2Node"};
        for (int i = 0; i < SkierSounds::SlotCount; ++i)
        {
            // Relies on the ground slots being the last ones. The jump test casts them to
            // Channel3d, so each slot from Ground0 on has to be made as one.
            channels[i] = i >= SkierSounds::Ground0 ? new Channel3d : new Channel;
            Pointer<SoundNode> node(new SoundNode(channels[i]));
            node->SetName(String(names[i]));
            skeleton->AttachChild(node);
        }
        sounds.SetUp(skeleton);
        // Clears what SetUp itself requested, so that a test's first Frame starts with no request
        // open.
        Settle();
    }

    // What the sound renderer does at its update: carry out the requests.
    void Settle()
    {
        for (Pointer<Channel>& channel : channels)
        {
            // The state has to be set before the request is cleared below. Other requests are
            // dropped without a change of state, and a slide loses only its pending flag: its
            // target and seconds stay readable.
            if (channel->request == Channel::RequestPlay || channel->request == Channel::RequestPlayRandom)
                channel->state = Channel::StatePlaying;
            channel->request = Channel::RequestNone;
            channel->volumeSlide.pending = false;
            channel->frequencySlide.pending = false;
        }
    }

    // The velocity lies along x alone, so the speed given is also its length. The ski tips and
    // tails are not set here.
    void Frame(bool onGround, float speed, double time, float lateral = 0.0f, float demand = 0.0f)
    {
        SkiContacts skis;
        skis.onGround = onGround;
        skis.lateral = lateral;
        skis.demand = demand;
        sounds.Update(skis, Vector3f(speed, 0.0f, 0.0f), time);
    }

    Channel& operator[](int slot) { return *channels[slot]; }

    Pointer<Node> skeleton;
    Pointer<Channel> channels[SkierSounds::SlotCount];
    SkierSounds sounds;
};

TEST(SkierSoundsTest, SetUpTakesTheNodesChannelsIntoAGroup)
{
    SoundedSkier skier;
    for (int i = 0; i < SkierSounds::SlotCount; ++i)
        EXPECT_EQ(skier.sounds.GetChannel(i), skier.channels[i].Get()) << i;
    ASSERT_NE(skier.sounds.GetGroup(), nullptr);
    EXPECT_EQ(skier[SkierSounds::Wind].GetGroup(), skier.sounds.GetGroup());
    // Still readable after Settle, which leaves the slide's target alone: SetUp turns the wind
    // down to 0 in no time.
    EXPECT_EQ(skier[SkierSounds::Wind].volumeSlide.to, 0.0);
    EXPECT_EQ(skier[SkierSounds::Wind].volumeSlide.seconds, 0.0);

    // A model without the nodes leaves the channels out and updates fine.
    SkierSounds bare;
    Pointer<Node> empty(new Node);
    bare.SetUp(empty);
    EXPECT_EQ(bare.GetChannel(SkierSounds::Ground1), nullptr);
    SkiContacts skis;
    skis.onGround = true;
    // An impulse of 100 is above the 50 a knock needs, so the knock is due although there is no
    // channel to play it. Nothing is checked afterwards; getting through the calls is the test.
    bare.AddObstacleImpulse(Vector3f(100.0f, 0.0f, 0.0f));
    bare.Update(skis, Vector3f(20.0f, 0.0f, 0.0f), 1.0);
    bare.Pause(true);
}

TEST(SkierSoundsTest, WindRisesWithSpeed)
{
    SoundedSkier skier;
    skier.Frame(true, 3.0f, 1.0);
    Channel& wind = skier[SkierSounds::Wind];
    EXPECT_EQ(wind.request, Channel::RequestPlay);
    EXPECT_NEAR(wind.volumeSlide.to, 0.1, 1e-6);
    EXPECT_EQ(wind.volumeSlide.seconds, 0.2);
    // 3 x 300 + 25500 = 26400. The expected value repeats the float calculation and the cut to
    // int, so that both sides round alike.
    EXPECT_EQ(wind.frequencySlide.to, static_cast<int>(3.0f * 300.0f + 25500.0f));
    skier.Settle();
    // Settle does not carry out slides, so the frequency the wind would have reached is set by
    // hand.
    wind.currentFrequency = 26400;
    skier.Frame(true, 33.3f, 1.1);
    // Settle has marked the wind as playing, so a faster frame only moves volume and frequency and
    // does not start it again.
    EXPECT_EQ(wind.request, Channel::RequestNone);
    EXPECT_NEAR(wind.volumeSlide.to, 0.2, 1e-6);
    EXPECT_EQ(wind.frequencySlide.to, static_cast<int>(33.3f * 300.0f + 25500.0f));
    EXPECT_TRUE(wind.frequencySlide.pending);
}

TEST(SkierSoundsTest, AJumpFadesTheGroundOutAndALandingBringsItBack)
{
    SoundedSkier skier;
    // The first frame on the ground restarts the ground, without a landing.
    skier.Frame(true, 15.0f, 1.0);
    EXPECT_EQ(skier[SkierSounds::Landing].request, Channel::RequestNone);
    for (int g = SkierSounds::Ground0; g <= SkierSounds::Ground2; ++g)
    {
        EXPECT_EQ(skier[g].request, Channel::RequestPlayRandom) << g;
        // Every layer restarts at the glide's level: F = 1, G = 1.
        EXPECT_EQ(skier[g].volumeSlide.to, 1.0) << g;
        EXPECT_EQ(skier[g].volumeSlide.seconds, 0.2) << g;
        EXPECT_EQ(static_cast<Channel3d&>(skier[g]).velocity.x, 15.0f) << g;
    }
    skier.Settle();

    // Carving on the ground mixes the layers: B = 0.5, C = 0.2, G = 0.3.
    skier.Frame(true, 7.5f, 1.1, 3.5f, 1.0f);
    // The common factor is 0.5 at 7.5 m/s, half the speed that gave full level above. Ground0 gets
    // G, Ground1 B and Ground2 C: 0.15, 0.25 and 0.1. The weights add up to 1, so the layers share
    // the 0.5.
    EXPECT_NEAR(skier[SkierSounds::Ground0].volumeSlide.to, 0.5 * 0.3, 1e-6);
    EXPECT_NEAR(skier[SkierSounds::Ground1].volumeSlide.to, 0.5 * 0.5, 1e-6);
    EXPECT_NEAR(skier[SkierSounds::Ground2].volumeSlide.to, 0.5 * 0.2, 1e-6);
    EXPECT_EQ(skier[SkierSounds::Ground2].volumeSlide.seconds, 0.1);
    skier.Settle();

    // Take-off: fade over 0.1 s, stopped 0.1 s after the fade.
    skier.Frame(false, 15.0f, 1.2);
    for (int g = SkierSounds::Ground0; g <= SkierSounds::Ground2; ++g)
    {
        EXPECT_EQ(skier[g].volumeSlide.to, 0.0) << g;
        EXPECT_EQ(skier[g].volumeSlide.seconds, 0.1) << g;
        // Counted from the request, not on the clock given to Frame, which stands at 1.2 here.
        EXPECT_NEAR(skier[g].timeout, 0.2, 1e-12) << g;
    }
    skier.Settle();
    skier.Frame(false, 15.0f, 1.3);
    // Staying in the air must not start the fade again; Settle cleared the flag, so a second
    // request would show here.
    EXPECT_FALSE(skier[SkierSounds::Ground0].volumeSlide.pending);

    // Landing faster than 1 m/s.
    skier.Frame(true, 15.0f, 1.4);
    EXPECT_EQ(skier[SkierSounds::Landing].request, Channel::RequestPlay);
    EXPECT_EQ(skier[SkierSounds::Ground1].request, Channel::RequestPlayRandom);
    skier.Settle();

    // A slow landing makes no thud.
    skier.Frame(false, 0.5f, 1.5);
    // No Settle comes between the two frames, so a thud asked for in either would still be seen.
    skier.Frame(true, 0.5f, 1.6);
    EXPECT_EQ(skier[SkierSounds::Landing].request, Channel::RequestNone);
}

TEST(SkierSoundsTest, KnocksNeedMoreThanFiftyAndFlagHitsSoundOnce)
{
    SoundedSkier skier;
    // The length is exactly 50, since 900 + 1600 = 2500, and 50 itself is not enough. The 0.1
    // added further down lifts it just above.
    skier.sounds.AddObstacleImpulse(Vector3f(30.0f, 40.0f, 0.0f));
    skier.Frame(true, 15.0f, 1.0);
    EXPECT_EQ(skier[SkierSounds::Knock].request, Channel::RequestNone);
    // Each frame uses up the impulse, even when no knock follows. Otherwise two light touches in
    // separate frames would add up to one knock.
    EXPECT_EQ(skier.sounds.GetObstacleImpulse().Length(), 0.0f);
    skier.sounds.AddObstacleImpulse(Vector3f(30.0f, 40.0f, 0.1f));
    skier.Frame(true, 15.0f, 1.05);
    EXPECT_EQ(skier[SkierSounds::Knock].request, Channel::RequestPlay);
    EXPECT_EQ(skier[SkierSounds::Knock].volumeSlide.to, 1.0);
    skier.Settle();

    // Hit at 2.0; more impulse within its first 0.1 s; a second hit at 2.3.
    Channel& hit = skier[SkierSounds::FlagHit];
    skier.sounds.AddFlagHit(Vector3f(20.0f, 0.0f, 0.0f), 2.0);
    skier.Frame(true, 15.0f, 2.05);
    EXPECT_EQ(hit.request, Channel::RequestNone);
    skier.sounds.AddFlagHit(Vector3f(20.0f, 0.0f, 0.0f), 2.05);
    skier.Frame(true, 15.0f, 2.15);
    EXPECT_EQ(hit.request, Channel::RequestPlay);
    // Gives 0.7. The 0.4 fits both impulses of 20 taken together, which is why the sound waits
    // until 0.1 s after the first hit.
    EXPECT_NEAR(hit.volumeSlide.to, 0.4 * 0.5 + 0.5, 1e-6);
    skier.Settle();
    skier.sounds.AddFlagHit(Vector3f(100.0f, 0.0f, 0.0f), 2.3);
    // The second hit is much stronger, yet stays silent from 0.05 s to 0.3 s after it. With no
    // Settle in the loop, a request made at one time would also show at the later ones.
    for (double t : {2.35, 2.45, 2.55, 2.6})
    {
        skier.Frame(true, 15.0f, t);
        EXPECT_EQ(hit.request, Channel::RequestNone) << t;
    }
}

TEST(SkierSoundsTest, VolumeZeroSilencesWindGroundAndKnock)
{
    SoundedSkier skier;
    // Starts wind and ground at full volume first, so that the next frame has to bring running
    // sounds down to 0.
    skier.Frame(true, 20.0f, 1.0);
    skier.Settle();
    skier.sounds.SetSoundVolume(0.0f);
    skier.sounds.AddObstacleImpulse(Vector3f(0.0f, 80.0f, 0.0f));
    skier.Frame(true, 20.0f, 1.1);
    EXPECT_EQ(skier[SkierSounds::Wind].volumeSlide.to, 0.0);
    for (int g = SkierSounds::Ground0; g <= SkierSounds::Ground2; ++g)
        EXPECT_EQ(skier[g].volumeSlide.to, 0.0) << g;
    // The knock is still requested for an impulse of 80; the zero setting acts on its volume, not
    // on the decision to play.
    EXPECT_EQ(skier[SkierSounds::Knock].request, Channel::RequestPlay);
    EXPECT_EQ(skier[SkierSounds::Knock].volumeSlide.to, 0.0);
}

} // namespace
