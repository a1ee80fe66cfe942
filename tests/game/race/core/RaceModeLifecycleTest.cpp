// The race mode's sounds over its life: the finish sound and the listener
// of the constructor, the looping music of Init, played on activation at
// half the profile's music volume and stopped on deactivation.

#include "game/race/RaceTestSupport.h"

#include "engine/runtime/mode/ModeStack.h"
#include "engine/services/sound/Channel2d.h"
#include "engine/services/sound/Listener.h"
#include "game/race/states/StateRaceLoading.h"

#include <gtest/gtest.h>

using namespace RaceTesting;

namespace
{

class RaceModeLifecycleTest : public ::testing::Test, public RaceFixtureBase
{
protected:
    // A fatal assertion in SetUp makes GoogleTest skip the test body, so nothing below runs on a
    // fixture that has not started.
    void SetUp() override { ASSERT_TRUE(started); }
};

} // namespace

TEST_F(RaceModeLifecycleTest, TheMusicPlaysWhileTheModeIsActive)
{
    {
        // Built while the host names no finish sound, so the constructor leaves the channel null.
        // The block ends this mode before the names are set and the second one is built.
        TestRaceMode silent(&journal);
        EXPECT_EQ(silent.GetFinishChannel(), nullptr) << "the edition names no finish sound";
        EXPECT_EQ(silent.cameraMode, 1);
        EXPECT_EQ(silent.subFrames, 1);
        EXPECT_EQ(silent.nearPlane, 0.3f);
    }
    host.soundFile = "finish.wav";
    host.musicFile = "race.ogg";
    TestRaceMode mode(&journal);
    EXPECT_NE(mode.GetFinishChannel(), nullptr);
    ASSERT_NE(mode.GetListener(), nullptr);
    EXPECT_EQ(mode.GetListener()->GetName(), Fm3::String("RacemodeListener"));
    EXPECT_EQ(mode.GetMusicChannel(), nullptr);
    ASSERT_TRUE(mode.Init(7, 0, 1));
    Fm3::Channel2d* music = mode.GetMusicChannel();
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(music->loop);

    // What is checked is what activation asks of the channel: a play request and pending slides to
    // volume 0.4 and pan 0, both still unapplied.
    mode.Activate();
    EXPECT_TRUE(mode.IsTopState(&StateRaceLoading::ClassType()));
    EXPECT_EQ(music->request, Fm3::Channel::RequestPlay);
    EXPECT_TRUE(music->volumeSlide.pending);
    EXPECT_FLOAT_EQ(static_cast<float>(music->volumeSlide.to), 0.4f);
    EXPECT_EQ(music->volumeSlide.seconds, 0.0);
    EXPECT_TRUE(music->panSlide.pending);
    EXPECT_EQ(music->panSlide.to, 0.0);
    EXPECT_EQ(music->timeout, -1.0);

    // The raw music pointer is read again after this call, so the mode must still hold its
    // channel. The loading state has left the stack too.
    mode.Deactivate();
    EXPECT_EQ(music->request, Fm3::Channel::RequestStop);
    EXPECT_EQ(mode.GetStack()->GetDepth(), 0);
}
