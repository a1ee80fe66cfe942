/*
 * Checks what a sound node does with its channel: passing on its place in the world, leaving alone
 * a channel that has none, and taking the channel along when streamed. A frame reaches the channel
 * in two steps, first the transform update that works out the world frame, then the render-state
 * update that copies it. The stream tests register and size the node, or save a small scene to
 * memory and load it back.
 */
#include "engine/services/sound/SoundDoubles.h"

#include "engine/foundation/math/Matrix3f.h"
#include "engine/services/sound/Channel3d.h"
#include "engine/services/sound/SoundNode.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/graph/Node.h"

#include <gtest/gtest.h>

using namespace Fm3;
using SoundTesting::MakeChannel;

TEST(SoundNodeTest, ThePlacedChannelStartsAtTheOriginFacingAhead)
{
    Pointer<Channel3d> channel = MakeChannel<Channel3d>("wind");
    EXPECT_EQ(channel->position, Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(channel->orientation, Matrix3f::IDENTITY);
}

// The render-state update of a sound node copies its world frame, built from
// its parents', into its channel.
TEST(SoundNodeTest, TheRenderStateUpdateCopiesTheWorldFrameIntoItsChannel)
{
    Pointer<Channel3d> channel = MakeChannel<Channel3d>("wind");
    Pointer<Node> skier(new Node());
    Pointer<SoundNode> sound(new SoundNode(channel));
    skier->AttachChild(sound);
    Matrix3f turn;
    turn.FromAxisAngle(Vector3f(0.0f, 0.0f, 1.0f), 0.5f);
    skier->local.SetRotate(turn);
    skier->local.SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    sound->local.SetTranslate(Vector3f(0.0f, 2.0f, 0.0f));
    // Has to come before the render-state update, which copies the world frame and does not work
    // it out. The turn of 0.5 radians brings the sound's offset of 2 along y to about 1.76, and
    // the parent adds 10 along x.
    skier->UpdateTransformsAndBounds(0.0, true);

    sound->UpdateRenderStateStacks(nullptr, nullptr);
    EXPECT_EQ(channel->position, sound->world.GetTranslate());
    EXPECT_EQ(channel->orientation, sound->world.GetRotate());
    // Fails if the node's local place were copied in place of its world one.
    EXPECT_NE(channel->position, Vector3f(0.0f, 2.0f, 0.0f));
    // The sound node has no turn of its own, so its world rotation is exactly its parent's.
    EXPECT_EQ(channel->orientation, turn);
}

// A channel that is not placed in the world has no frame to take; a node
// without a channel does nothing.
TEST(SoundNodeTest, APlainChannelOrNoChannelIsLeftAlone)
{
    Pointer<Channel> plain = MakeChannel("music");
    Pointer<SoundNode> sound(new SoundNode(plain));
    sound->local.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    sound->UpdateTransformsAndBounds(0.0, true);
    sound->UpdateRenderStateStacks(nullptr, nullptr);
    Pointer<SoundNode> empty(new SoundNode());
    // Has no expectation of its own: the point is that the call returns with no channel to write
    // to.
    empty->UpdateRenderStateStacks(nullptr, nullptr);
    EXPECT_EQ(sound->GetChannel(), plain.Get());
}

TEST(SoundNodeTest, TheStreamPartIsTheChannelLinkAndTheChannelIsRegisteredWithTheNode)
{
    Pointer<Channel> channel = MakeChannel("wind");
    Pointer<SoundNode> sound(new SoundNode(channel));
    const StreamFormatVersion version = Stream().GetVersion();
    // Taking off the base class's share leaves only what the sound node adds, four bytes for the
    // link, whatever the base itself needs.
    EXPECT_EQ(sound->GetStreamSize(version) - sound->Spatial::GetStreamSize(version), 4);

    Stream stream;
    EXPECT_TRUE(sound->Register(stream, nullptr, nullptr));
    // False means already registered: the node's own call took the channel along. In the reverse
    // order the channel would be new to the stream.
    EXPECT_FALSE(channel->Register(stream, nullptr, nullptr));
}

TEST(SoundNodeTest, ASoundNodeWithoutAChannelRoundTripsInAScene)
{
    // The factories have to be in place before loading, so that the stream can create the objects
    // again.
    SphereBV::InitializeFactory();
    Node::InitializeFactory();
    SoundNode::InitializeFactory();
    Pointer<Node> root(new Node());
    Pointer<SoundNode> sound(new SoundNode());
    sound->SetName(String("knock"));
    sound->local.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    root->AttachChild(sound);

    Stream out;
    // Only the root is inserted; registering reaches the sound node through it. That has to happen
    // before saving.
    out.Insert(root);
    out.RegisterObjects();
    char* buffer = nullptr;
    int length = 0;
    ASSERT_TRUE(out.Save(buffer, length));
    Stream in;
    // Linking is tried only after a good load. The result is kept so that the buffer is released
    // before an assertion can leave the test.
    const bool loaded = in.Load(buffer, length) && in.Link();
    SystemCalls::Deallocate(buffer);
    ASSERT_TRUE(loaded);
    // One top-level object, since the sound node is a child of the root and not counted by itself.
    ASSERT_EQ(in.GetObjectCount(), 1);
    Node* copy = static_cast<Node*>(in.GetObjectAt(0));
    Pointer<Spatial> child = copy->GetChild(0);
    // Makes sure there is a child of the right kind before it is cast below.
    ASSERT_TRUE(child && child->IsKindOf(SoundNode::ClassType()));
    EXPECT_STREQ(child->GetName().GetText(), "knock");
    EXPECT_EQ(child->local.GetTranslate(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(static_cast<SoundNode*>(child.Get())->GetChannel(), nullptr);
}
