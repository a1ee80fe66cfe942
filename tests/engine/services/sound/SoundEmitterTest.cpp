/*
 * Puts a sound emitter on a node, gives it a time and a camera, and checks which channel it asks
 * to play and when it means to start the next. No renderer runs here, so a request stays on its
 * channel until the test clears it. The tests lean on a new emitter being due at 1.0, and set the
 * next start back to 0.0 where they want it due again at once.
 */
#include "engine/services/sound/Channel2d.h"
#include "engine/services/sound/Channel3d.h"
#include "engine/services/sound/SoundEmitter.h"
#include "engine/services/sound/SoundNode.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/graph/Node.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Fm3;

namespace
{

// A node with sound nodes under it and an emitter on it, one second due.
class SoundEmitterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = new Node();
        emitter = new SoundEmitter();
        // A start at 1.5 therefore puts the next one between 3.5 and 5.5.
        emitter->minInterval = 2.0f;
        emitter->maxInterval = 4.0f;
        root->AttachController(emitter);
        camera = new PerspectiveCamera();
    }

    Pointer<Channel3d> AddSound(Node* parent)
    {
        Pointer<Channel3d> channel(new Channel3d());
        parent->AttachChild(new SoundNode(channel));
        return channel;
    }

    // The emitter's turn at this time: its update, then the camera's.
    void At(double time)
    {
        emitter->Update(time);
        emitter->UpdateForCamera(camera);
    }

    // Counts open requests and not starts: a channel asked twice counts once.
    static int Asked(const std::vector<Pointer<Channel3d>>& channels)
    {
        int n = 0;
        for (const Pointer<Channel3d>& channel : channels)
            n += channel->request == Channel::RequestPlay ? 1 : 0;
        return n;
    }

    Pointer<Node> root;
    Pointer<SoundEmitter> emitter;
    Pointer<Camera> camera;
};

} // namespace

TEST_F(SoundEmitterTest, WhenDueOneChannelIsAskedAndTheNextStartIsDrawn)
{
    std::vector<Pointer<Channel3d>> channels = {AddSound(root), AddSound(root), AddSound(root)};
    At(0.5);
    EXPECT_EQ(Asked(channels), 0);
    At(1.5);
    EXPECT_EQ(Asked(channels), 1);
    EXPECT_EQ(emitter->GetTime(), 1.5);
    EXPECT_GE(emitter->GetNextStart(), 1.5 + 2.0);
    EXPECT_LE(emitter->GetNextStart(), 1.5 + 4.0);
    // Still before the earliest possible next start of 3.5, so no second channel is asked.
    At(2.0);
    EXPECT_EQ(Asked(channels), 1);
}

TEST_F(SoundEmitterTest, ItPicksAChannelThatIsNotPlaying)
{
    std::vector<Pointer<Channel3d>> channels = {AddSound(root), AddSound(root), AddSound(root)};
    channels[0]->state = Channel::StatePlaying;
    channels[2]->state = Channel::StatePlaying;
    // Repeated because an emitter that ignored the playing state could hit the free channel by
    // chance in a single round.
    for (int i = 0; i < 20; ++i)
    {
        channels[1]->request = Channel::RequestNone;
        // The last start moved the next one at least two seconds on while a round advances by one,
        // so without this most rounds would ask nothing.
        emitter->SetNextStart(0.0);
        At(1.0 + i);
        EXPECT_EQ(channels[1]->request, Channel::RequestPlay) << i;
        EXPECT_EQ(channels[0]->request, Channel::RequestNone) << i;
        EXPECT_EQ(channels[2]->request, Channel::RequestNone) << i;
    }
}

TEST_F(SoundEmitterTest, WithoutOverlapNothingStartsWhileAChannelPlays)
{
    std::vector<Pointer<Channel3d>> channels = {AddSound(root), AddSound(root)};
    emitter->allowOverlap = false;
    channels[0]->state = Channel::StatePlaying;
    At(1.5);
    EXPECT_EQ(Asked(channels), 0);
    // A blocked turn does not draw a new start. The emitter stays due and asks as soon as the
    // playing channel has stopped, here at 1.6.
    EXPECT_EQ(emitter->GetNextStart(), 1.0);
    channels[0]->state = Channel::StateStopped;
    At(1.6);
    EXPECT_EQ(Asked(channels), 1);
    EXPECT_GT(emitter->GetNextStart(), 1.6);
}

TEST_F(SoundEmitterTest, NodesWithoutChannelsStartNothing)
{
    root->AttachChild(new SoundNode());
    root->AttachChild(new SoundNode());
    At(1.5);
    // Nothing to ask; the emitter still draws its next start.
    EXPECT_GT(emitter->GetNextStart(), 1.5);

    // With no sound node at all the next start stays at 1.0 although the time is 2.0, unlike
    // above, where nodes without channels still lead to a new draw.
    Pointer<Node> empty(new Node());
    Pointer<SoundEmitter> lonely(new SoundEmitter());
    empty->AttachController(lonely);
    lonely->Update(2.0);
    lonely->UpdateForCamera(camera);
    EXPECT_EQ(lonely->GetNextStart(), 1.0);
}

TEST_F(SoundEmitterTest, OnlySoundNodesReachedThroughPlainNodesCount)
{
    Pointer<Node> inner(new Node());
    root->AttachChild(inner);
    std::vector<Pointer<Channel3d>> reached = {AddSound(inner)};
    // A camera is a spatial object of another kind: nothing below or in it.
    Pointer<PerspectiveCamera> other(new PerspectiveCamera());
    root->AttachChild(other);
    // There is one channel to find, so every round has to ask it. If the camera counted as a
    // candidate, some rounds could come out empty.
    for (int i = 0; i < 10; ++i)
    {
        reached[0]->request = Channel::RequestNone;
        emitter->SetNextStart(0.0);
        At(1.0 + i);
        EXPECT_EQ(Asked(reached), 1) << i;
    }
}

TEST_F(SoundEmitterTest, TheDistanceCheckKeepsFarCamerasQuiet)
{
    std::vector<Pointer<Channel3d>> channels = {AddSound(root)};
    emitter->distanceCheck = true;
    emitter->maxDistance = 10.0f;
    // Exactly at the limit already counts as too far: 10 stays quiet and 9 is heard. The quiet
    // turn leaves the emitter due, which is why 1.6 is late enough.
    camera->local.SetTranslate(Vector3f(0.0f, 0.0f, 10.0f));
    At(1.5);
    EXPECT_EQ(Asked(channels), 0);
    camera->local.SetTranslate(Vector3f(0.0f, 0.0f, 9.0f));
    At(1.6);
    EXPECT_EQ(Asked(channels), 1);
}
