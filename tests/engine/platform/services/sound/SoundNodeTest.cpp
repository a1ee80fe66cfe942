#include "engine/platform/services/sound/SoundDoubles.h"

#include "engine/foundation/math/Matrix3f.h"
#include "engine/platform/services/sound/Channel3d.h"
#include "engine/platform/services/sound/SoundNode.h"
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
    skier->UpdateTransformsAndBounds(0.0, true);

    sound->UpdateRenderStateStacks(nullptr, nullptr);
    EXPECT_EQ(channel->position, sound->world.GetTranslate());
    EXPECT_EQ(channel->orientation, sound->world.GetRotate());
    EXPECT_NE(channel->position, Vector3f(0.0f, 2.0f, 0.0f));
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
    empty->UpdateRenderStateStacks(nullptr, nullptr);
    EXPECT_EQ(sound->GetChannel(), plain.Get());
}
