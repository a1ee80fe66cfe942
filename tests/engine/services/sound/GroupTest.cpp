#include "engine/services/sound/SoundDoubles.h"

#include "engine/services/sound/Channel.h"
#include "engine/services/sound/Group.h"
#include "engine/services/sound/SoundNode.h"
#include "engine/scene/animation/Bone.h"
#include "engine/scene/graph/Node.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Fm3;
using SoundTesting::MakeChannel;

TEST(GroupTest, StopAsksEveryChannelWhateverItsState)
{
    Pointer<Group> group(new Group());
    std::vector<Pointer<Channel>> channels;
    for (int state : {Channel::StatePlaying, Channel::StatePaused, Channel::StateStopped})
    {
        channels.push_back(MakeChannel("c"));
        channels.back()->state = state;
        group->AddChannel(channels.back());
    }
    group->Stop();
    for (const Pointer<Channel>& channel : channels)
        EXPECT_EQ(channel->request, Channel::RequestStop) << "state " << channel->state;
}

// The group holds plain pointers: a destroyed channel must leave an empty
// slot, not a dangling one (the sanitizers catch a write into it).
TEST(GroupTest, ADestroyedChannelLeavesTheOthersSafelySteerable)
{
    Pointer<Group> group(new Group());
    Pointer<Channel> first = MakeChannel("first");
    Pointer<Channel> doomed = MakeChannel("doomed");
    Pointer<Channel> last = MakeChannel("last");
    for (Channel* channel : {first.Get(), doomed.Get(), last.Get()})
    {
        channel->state = Channel::StatePlaying;
        group->AddChannel(channel);
    }
    doomed = nullptr;
    EXPECT_EQ(group->GetSlotCount(), 3);
    EXPECT_EQ(group->GetChannel(1), nullptr);

    group->Pause();
    EXPECT_EQ(first->request, Channel::RequestPause);
    EXPECT_EQ(last->request, Channel::RequestPause);
    first->state = last->state = Channel::StatePaused;
    group->Resume();
    EXPECT_EQ(first->request, Channel::RequestPlay);
    EXPECT_EQ(last->request, Channel::RequestPlay);
    group->Stop();
    EXPECT_EQ(first->request, Channel::RequestStop);
    EXPECT_EQ(last->request, Channel::RequestStop);

    // The empty slot is taken again.
    Pointer<Channel> next = MakeChannel("next");
    group->AddChannel(next);
    EXPECT_EQ(group->GetChannel(1), next.Get());
}

// Only plain nodes are entered and only sound nodes give channels: a sound
// node below a node of a derived kind is not collected.
TEST(GroupTest, CreateSoundGroupCollectsSoundNodesFoundThroughPlainNodes)
{
    Pointer<Channel> top = MakeChannel("top");
    Pointer<Channel> deep = MakeChannel("deep");
    Pointer<Channel> hidden = MakeChannel("hidden");
    Pointer<Node> root(new Node());
    Pointer<Node> inner(new Node());
    Pointer<Bone> bone(new Bone());
    root->AttachChild(new SoundNode(top));
    root->AttachChild(new SoundNode());
    root->AttachChild(inner);
    root->AttachChild(bone);
    inner->AttachChild(new SoundNode(deep));
    inner->AttachChild(new SoundNode(top));
    bone->AttachChild(new SoundNode(hidden));

    Pointer<Group> group(Group::CreateSoundGroup(root));
    ASSERT_EQ(group->GetSlotCount(), 2);
    EXPECT_EQ(group->GetChannel(0), top.Get());
    EXPECT_EQ(group->GetChannel(1), deep.Get());
    EXPECT_EQ(hidden->GetGroup(), nullptr);

    // A sound node alone is a scene of one channel; null gives an empty group.
    Pointer<SoundNode> lone(new SoundNode(hidden));
    EXPECT_EQ(Pointer<Group>(Group::CreateSoundGroup(lone))->GetChannel(0), hidden.Get());
    EXPECT_EQ(Pointer<Group>(Group::CreateSoundGroup(nullptr))->GetSlotCount(), 0);
}
