/*
 * Checks how channels, groups and sound nodes work together, using a small recording renderer in
 * place of the real one. Groups and callers write requests and slides into a channel; an update of
 * the renderer carries them out, changes the state and writes a line to its journal. Ownership
 * runs one way: a channel keeps its group alive, while the group's slots are emptied when their
 * channel is destroyed.
 */
#include "engine/services/sound/SoundDoubles.h"

#include "engine/services/sound/Channel.h"
#include "engine/services/sound/Channel3d.h"
#include "engine/services/sound/Group.h"
#include "engine/services/sound/SoundNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Fm3;
using SoundTesting::MakeChannel;
using SoundTesting::RecordingSoundRenderer;

TEST(SoundSeamTest, TypesCarryTheirNames)
{
    EXPECT_STREQ(Group::ClassType().GetName(), "Sound.Group");
    EXPECT_STREQ(SoundNode::ClassType().GetName(), "Sound.SoundNode");
    EXPECT_STREQ(Channel::ClassType().GetName(), "Sound.Channel");
    EXPECT_TRUE(Channel3d::ClassType().InheritsFrom(&Channel::ClassType()));

    Pointer<Channel> channel = MakeChannel("wind");
    Pointer<SoundNode> node(new SoundNode(channel));
    EXPECT_TRUE(node->IsKindOf(Spatial::ClassType()));
    EXPECT_EQ(node->GetChannel(), channel.Get());
    // A new channel is stopped, with no request and its timeout switched off by -1.
    EXPECT_EQ(channel->state, Channel::StateStopped);
    EXPECT_EQ(channel->request, Channel::RequestNone);
    EXPECT_EQ(channel->timeout, -1.0);
}

// The slots fill as first, gone, third. When "gone" is destroyed, slot 1 becomes empty but the
// count stays 3, so the others keep their indices. "second" then goes into slot 1 instead of a new
// slot 3.
TEST(SoundSeamTest, AddChannelTakesTheFirstFreeSlotAndSetsTheGroup)
{
    Pointer<Group> group(new Group());
    Pointer<Channel> first = MakeChannel("first");
    Pointer<Channel> third = MakeChannel("third");
    Pointer<Channel> second = MakeChannel("second");
    group->AddChannel(first);
    {
        // The inner scope holds the only reference, so the channel is destroyed at the closing
        // brace while still in the group.
        Pointer<Channel> gone = MakeChannel("gone");
        group->AddChannel(gone);
        group->AddChannel(third);
        EXPECT_EQ(gone->GetGroup(), group.Get());
    }
    ASSERT_EQ(group->GetSlotCount(), 3);
    // The destroyed channel left its slot empty; the next one fills it.
    EXPECT_EQ(group->GetChannel(1), nullptr);
    group->AddChannel(second);
    // Adding a channel again to its own group must not take another slot, and null is ignored.
    // Either one would otherwise raise the count to 4.
    group->AddChannel(second);
    group->AddChannel(nullptr);
    EXPECT_EQ(group->GetSlotCount(), 3);
    EXPECT_EQ(group->GetChannel(0), first.Get());
    EXPECT_EQ(group->GetChannel(1), second.Get());
    EXPECT_EQ(group->GetChannel(2), third.Get());
    EXPECT_EQ(second->GetGroup(), group.Get());

    // A channel moved to another group leaves the first one.
    Pointer<Group> other(new Group());
    other->AddChannel(second);
    EXPECT_EQ(group->GetChannel(1), nullptr);
    EXPECT_EQ(other->GetChannel(0), second.Get());
    EXPECT_EQ(second->GetGroup(), other.Get());
}

// The local pointer to the group goes at the end of the block, and the channel's reference is what
// remains. If the group held its channels the same way, the two would keep each other alive for
// ever.
TEST(SoundSeamTest, ChannelsKeepTheirGroupAlive)
{
    Pointer<Channel> channel = MakeChannel("wind");
    {
        Pointer<Group> group(new Group());
        group->AddChannel(channel);
    }
    ASSERT_NE(channel->GetGroup(), nullptr);
    EXPECT_EQ(channel->GetGroup()->GetChannel(0), channel.Get());
}

// A resume is an ordinary play request on a paused channel; there is no request of its own for it.
// A stopped channel gets none, so resuming a group does not start sounds that were silent before.
TEST(SoundSeamTest, PauseAndResumeTouchOnlyTheMatchingStates)
{
    struct Case
    {
        int state;
        int afterPause;
        int afterResume;
    };
    const Case cases[] = {
        {Channel::StatePlaying, Channel::RequestPause, Channel::RequestNone},
        {Channel::StatePaused, Channel::RequestNone, Channel::RequestPlay},
        {Channel::StateStopped, Channel::RequestNone, Channel::RequestNone},
    };
    Pointer<Group> group(new Group());
    std::vector<Pointer<Channel>> channels;
    for (const Case& c : cases)
    {
        channels.push_back(MakeChannel("c"));
        // The state is set by hand because no renderer runs here. It therefore stays the same
        // through Pause and Resume, and each row tests both.
        channels.back()->state = c.state;
        group->AddChannel(channels.back());
    }
    group->Pause();
    for (std::size_t i = 0; i < channels.size(); ++i)
    {
        EXPECT_EQ(channels[i]->request, cases[i].afterPause) << "state " << cases[i].state;
        // Clears what Pause set, so that the next check sees the requests of Resume alone.
        channels[i]->request = Channel::RequestNone;
    }
    group->Resume();
    for (std::size_t i = 0; i < channels.size(); ++i)
        EXPECT_EQ(channels[i]->request, cases[i].afterResume) << "state " << cases[i].state;
}

// "knock" is in the group but was never played, so it must not appear in the journal. The update
// between Pause and Resume is what turns "wind" into a paused channel that Resume can find.
TEST(SoundSeamTest, PausedChannelsResumeThroughTheSoundUpdate)
{
    RecordingSoundRenderer renderer;
    Pointer<Group> group(new Group());
    Pointer<Channel> wind = MakeChannel("wind");
    Pointer<Channel> knock = MakeChannel("knock");
    group->AddChannel(wind);
    group->AddChannel(knock);
    renderer.Add(wind);
    renderer.Add(knock);
    wind->request = Channel::RequestPlay;
    renderer.Update(0.0);
    group->Pause();
    renderer.Update(0.1);
    group->Resume();
    renderer.Update(0.2);
    EXPECT_EQ(renderer.journal, (std::vector<std::string>{"play wind", "pause wind", "resume wind"}));
    EXPECT_TRUE(wind->IsPlaying());
    EXPECT_EQ(knock->state, Channel::StateStopped);
}

// Channels are handled in the order they were added, and within one the request comes first, then
// the volume, the frequency and the velocity. A slide sent before the start would find nothing
// playing. "wind" is no Channel3d and has no velocity line.
TEST(SoundSeamTest, RequestsAndSlidesWaitForTheSoundUpdateAndApplyInOrder)
{
    RecordingSoundRenderer renderer;
    Pointer<Channel> wind = MakeChannel("wind");
    Pointer<Channel3d> ground = MakeChannel<Channel3d>("ground0");
    renderer.Add(wind);
    renderer.Add(ground);

    wind->request = Channel::RequestPlay;
    wind->SlideVolume(0.2, 0.2);
    wind->SlideFrequency(26000, 0.2);
    ground->request = Channel::RequestPlayRandom;
    ground->SlideVolume(0.5, 0.2);
    ground->velocity = Vector3f(1.0f, 0.0f, -2.0f);
    // Nothing is applied before the update.
    EXPECT_TRUE(renderer.journal.empty());
    EXPECT_EQ(wind->state, Channel::StateStopped);
    EXPECT_EQ(wind->currentVolume, 1.0f);

    renderer.Update(1.0);
    EXPECT_EQ(renderer.journal, (std::vector<std::string>{
                                    "play wind",
                                    "volume wind from -1 to 0.2 over 0.2",
                                    "frequency wind from -1 to 26000 over 0.2",
                                    "restart ground0",
                                    "volume ground0 from -1 to 0.5 over 0.2",
                                    "velocity ground0 1 0 -2",
                                }));
    EXPECT_EQ(wind->request, Channel::RequestNone);
    EXPECT_FALSE(wind->volumeSlide.pending);
    // The field jumps to the target when the slide is handed over, and does not follow the fade.
    EXPECT_EQ(wind->currentVolume, 0.2f);
    EXPECT_EQ(wind->currentFrequency, 26000);

    // A fade with a stop-after time: the slide at once, the stop once the
    // time has run out.
    renderer.journal.clear();
    ground->SlideVolume(0.0, 0.1);
    // The timeout counts from the update at 1.0. At 1.1 just 0.1 s has passed and the channel goes
    // on; at 1.25 it is 0.25 s, more than 0.2, and it stops. No velocity line follows the stop.
    ground->timeout = 0.2;
    renderer.Update(1.1);
    renderer.Update(1.25);
    EXPECT_EQ(renderer.journal, (std::vector<std::string>{
                                    "volume ground0 from -1 to 0 over 0.1",
                                    "velocity ground0 1 0 -2",
                                    "stop (timeout) ground0",
                                }));
    EXPECT_EQ(ground->state, Channel::StateStopped);
}
