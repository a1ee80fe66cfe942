/*
 * Checks how a mixer blends animation clips into the bones of a skeleton, and how its channels
 * start, loop, finish, hold a pose and go away. A test adds clips, plays or poses them as
 * channels, calls Update with rising times and reads the pose back from a bone's controller or
 * from the bone. A clip's tracks are bound to controllers by name, as "b1" to bone 1, when the
 * clip is first added to a mixer. PlayAnimation takes clip index, loop, weight, start time, speed,
 * offset and removeWhenFinished, and a start time of 0 means the first update. The stream tests
 * save, load and copy whole skeletons, and others compare the mixer bit for bit with direct track
 * evaluation.
 */
#include "engine/scene/AnimationTestSupport.h"
#include "engine/scene/SceneStreamSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Fm3;
using namespace AnimationTesting;
using SceneTesting::LoadRoots;
using SceneTesting::ReadAt;
using SceneTesting::RecordOf;
using SceneTesting::SaveRoots;
using SceneTesting::WriteAt;

namespace
{

// GoogleTest builds a new object of this class for each test, so no channel, clip or mixer time
// carries over from one test to the next.
class MixerTest : public ::testing::Test
{
protected:
    // The skeleton member is already built when this runs, because members are constructed before
    // SetUp is called.
    void SetUp() override { InstallAnimationFactories(); }

    // The translation the mixer last gave bone i.
    Vector3f Pose(int i) const { return skeleton.Controller(i)->GetTranslation(); }

    // Two bones that the clips address as "b0" and "b1"; bone 0 is the root and bone 1 its child.
    Skeleton skeleton{2};
};

// Compares by component with an absolute tolerance of 1e-5, which is enough for the small
// coordinates used here. Tests that need exact equality use == or memcmp instead.
void ExpectNear(const Vector3f& a, const Vector3f& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// The two clips hold one key each, so their poses do not depend on time and the expected values
// follow from the weights alone.
TEST_F(MixerTest, BlendsByWeightAndTakesOppositeQuaternionsAsOneRotation)
{
    // q and -q stand for the same rotation, but a plain weighted sum would cancel them: 0.5 * q +
    // 0.5 * -q is zero. The blend has to bring both to the same sign before it adds them, and then
    // gives q back.
    const Quaternionf q = RotationZ(0.8f);
    const Quaternionf minusQ = -q;
    Pointer<TrackBuilder> a(new TrackBuilder);
    a->Key(0.0, Vector3f(2, 0, 0), q);
    Pointer<TrackBuilder> b(new TrackBuilder);
    b->Key(0.0, Vector3f(0, 4, 0), minusQ);
    Pointer<ClipBuilder> clipA(new ClipBuilder("a", 1.0));
    clipA->Track("b0", a);
    Pointer<ClipBuilder> clipB(new ClipBuilder("b", 1.0));
    clipB->Track("b0", b);
    Mixer& mixer = *skeleton.mixer;
    mixer.AddAnimation(Pointer<Animation>(clipA));
    mixer.AddAnimation(Pointer<Animation>(clipB));

    ASSERT_TRUE(mixer.PlayAnimation(0, true, 0.5f, 0.0f, 1.0f, 0.0f, false));
    ASSERT_TRUE(mixer.PlayAnimation(1, true, 0.5f, 0.0f, 1.0f, 0.0f, false));
    ASSERT_TRUE(mixer.Update(1.0));
    // (0.5 * (2, 0, 0) + 0.5 * (0, 4, 0)) / 1 = (1, 2, 0).
    ExpectNear(Pose(0), Vector3f(1, 2, 0), "weighted mean");
    const Matrix3f expected = MatrixOf(q);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(skeleton.Controller(0)->GetRotation().entry[i], expected.entry[i], 1e-5f) << i;
    EXPECT_TRUE(skeleton.Controller(0)->IsActive());
    // The bone itself takes the pose too.
    EXPECT_TRUE(skeleton.bones[0]->local.GetTranslate() == Pose(0));
    // Exact equality holds here because the bone must carry the very pose its controller has, not
    // one worked out a second time.
    EXPECT_TRUE(skeleton.bones[0]->local.GetRotate() == skeleton.Controller(0)->GetRotation());

    // The weights now add up to 2, so the sum has to be divided by the total: (0.5 * 2, 1.5 * 4,
    // 0) / 2 = (0.5, 3, 0).
    ASSERT_TRUE(mixer.SetAnimationWeight(1, 1.5f));
    ASSERT_TRUE(mixer.Update(2.0));
    ExpectNear(Pose(0), Vector3f(0.5f, 3, 0), "0.5 and 1.5");
}

// A channel whose weight is below the threshold of 0.02 is skipped as a whole. It adds nothing to
// the blend, and it is not removed either, although its clip is over and removeWhenFinished is
// set.
TEST_F(MixerTest, LightChannelsHaveNoEffectAndAreNeverRemoved)
{
    Mixer& mixer = *skeleton.mixer;
    // Each clip has the same value at both keys, so a difference in the pose can only come from
    // the weights. The base clip lasts 10 seconds and is still running at the last update.
    mixer.AddAnimation(Slide("base", "b0", 10.0, Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
    mixer.AddAnimation(Slide("light", "b0", 1.0, Vector3f(9, 9, 9), Vector3f(9, 9, 9)));
    mixer.PlayAnimation(0, false, 1.0f, 0.0f, 1.0f, 0.0f, true);
    mixer.PlayAnimation(1, false, 0.01f, 0.0f, 1.0f, 0.0f, true);
    for (double t : {1.0, 2.5, 4.0}) // the light clip ends after 1 s
    {
        // If the light channel counted, x would be (1 + 0.01 * 9) / 1.01, about 1.079, which is
        // far outside the tolerance.
        ASSERT_TRUE(mixer.Update(t));
        ExpectNear(Pose(0), Vector3f(1, 0, 0), "light channel ignored");
    }
    EXPECT_TRUE(mixer.IsAnimationPlaying(1));

    // At exactly the threshold a channel counts.
    mixer.SetAnimationWeight(1, 0.02f);
    // With weight 0.02 the y value is 0.02 * 9 / 1.02, about 0.18. Without the channel it would be
    // 0.
    ASSERT_TRUE(mixer.Update(5.0));
    EXPECT_GT(Pose(0).y, 0.1f);
}

// A start time of 0 is replaced by the time of the first update, while any other start time is
// taken as it is and leaves the bone alone until it is reached.
TEST_F(MixerTest, StartTimesZeroAndFuture)
{
    Mixer& mixer = *skeleton.mixer;
    mixer.AddAnimation(Slide("now", "b0", 1.0, Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
    mixer.AddAnimation(Slide("later", "b1", 1.0, Vector3f(0, 0, 0), Vector3f(0, 1, 0)));
    // A value that no key of the clip has, so that a write before the start time would show.
    skeleton.Controller(1)->SetTranslation(Vector3f(7, 7, 7));
    mixer.PlayAnimation(0, false, 1.0f, 0.0f, 1.0f, 0.0f, false);
    mixer.PlayAnimation(1, false, 1.0f, 10.0f, 2.0f, 0.0f, false);

    ASSERT_TRUE(mixer.Update(5.0));
    ExpectNear(Pose(0), Vector3f(0, 0, 0), "starts at the first update");
    ExpectNear(Pose(1), Vector3f(7, 7, 7), "not started: untouched");
    ASSERT_TRUE(mixer.Update(5.5));
    ExpectNear(Pose(0), Vector3f(0.5f, 0, 0), "half a second in");
    // Clip "later" is 0.25 s past its start of 10 and runs at speed 2, so it is evaluated at 0.5
    // s. Clip "now" started at 5, is long over and keeps giving its last key.
    ASSERT_TRUE(mixer.Update(10.25));
    ExpectNear(Pose(1), Vector3f(0, 0.5f, 0), "double speed from its start");
    ExpectNear(Pose(0), Vector3f(1, 0, 0), "ended, not removed: the last key");
    EXPECT_TRUE(mixer.IsAnimationPlaying(0));
}

// The update that finds the clip past its end still gives the last key. The restart counts from
// the update after that one, so the time by which the end was overshot is lost.
TEST_F(MixerTest, LoopingChannelGivesTheLastKeyThenRestartsFromItsOffset)
{
    Mixer& mixer = *skeleton.mixer;
    mixer.AddAnimation(Slide("loop", "b0", 1.0, Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
    // The channel loops, so removeWhenFinished has no effect and it is still playing at the end of
    // the test.
    mixer.PlayAnimation(0, true, 1.0f, 0.0f, 1.0f, 0.25f, true);
    ASSERT_TRUE(mixer.Update(100.0));
    ExpectNear(Pose(0), Vector3f(0.25f, 0, 0), "from the offset");
    // The clip time is 0.25 + 1.5 = 1.75, past the length of 1.
    ASSERT_TRUE(mixer.Update(101.5));
    ExpectNear(Pose(0), Vector3f(1, 0, 0), "past the end: the last key");
    // This update is the new start, with clip time 0.25. Had the clip restarted at 101.5, the
    // value would be 0.5 already. The next update, 0.25 s later, gives 0.5.
    ASSERT_TRUE(mixer.Update(101.75));
    ExpectNear(Pose(0), Vector3f(0.25f, 0, 0), "again from the offset");
    ASSERT_TRUE(mixer.Update(102.0));
    ExpectNear(Pose(0), Vector3f(0.5f, 0, 0), "and on");
    EXPECT_TRUE(mixer.IsAnimationPlaying(0));
}

// Two channels with a third between them are removed in the same update. Removing the first shifts
// the others down, so a removal that loses track of the indices would drop the wrong channel or
// skip one.
TEST_F(MixerTest, ChannelsFinishingTogetherGoAndTheOneBetweenStays)
{
    Skeleton three(3);
    Mixer& mixer = *three.mixer;
    mixer.AddAnimation(Slide("first", "b0", 1.0, Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
    mixer.AddAnimation(Slide("middle", "b1", 5.0, Vector3f(0, 0, 0), Vector3f(5, 0, 0)));
    mixer.AddAnimation(Slide("last", "b2", 1.0, Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
    mixer.AddAnimation(Slide("kept", "b2", 1.0, Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
    for (int i = 0; i < 3; ++i)
        mixer.PlayAnimation(i, false, 1.0f, 0.0f, 1.0f, 0.0f, true);
    // Channel 3 has the same length and the same bone as channel 2 but no removeWhenFinished, so
    // that flag alone decides which of the two stays.
    mixer.PlayAnimation(3, false, 1.0f, 0.0f, 1.0f, 0.0f, false);
    // The first update starts the four channels at 10; the second is 1.5 s in, past the clips of 1
    // s but not past the middle one of 5 s.
    ASSERT_TRUE(mixer.Update(10.0));
    ASSERT_TRUE(mixer.Update(11.5));
    // Evaluated once more at the end, then removed.
    ExpectNear(three.Controller(0)->GetTranslation(), Vector3f(1, 0, 0), "first at its end");
    EXPECT_FALSE(mixer.IsAnimationPlaying(0));
    EXPECT_TRUE(mixer.IsAnimationPlaying(1));
    EXPECT_FALSE(mixer.IsAnimationPlaying(2));
    EXPECT_TRUE(mixer.IsAnimationPlaying(3)) << "no removeWhenFinished: stays";
    // The middle clip moves 5 units in 5 s, so 2 s after its start it stands at 2. Bone 0 has no
    // channel left and keeps what the last evaluation gave it.
    ASSERT_TRUE(mixer.Update(12.0));
    ExpectNear(three.Controller(1)->GetTranslation(), Vector3f(2, 0, 0), "middle plays on");
    ExpectNear(three.Controller(0)->GetTranslation(), Vector3f(1, 0, 0), "untouched bones keep their pose");
}

// Update returns false unless the time is greater than that of the last accepted update. The time
// before the first update counts as -1, so 0 is accepted once. No channel has to be playing for it
// to return true.
TEST_F(MixerTest, UpdateNeedsAnAdvancingTime)
{
    Mixer& mixer = *skeleton.mixer;
    mixer.AddAnimation(Slide("a", "b0", 1.0, Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
    EXPECT_TRUE(mixer.Update(0.0)) << "the first time only has to exceed -1";
    EXPECT_FALSE(mixer.Update(0.0));
    EXPECT_FALSE(mixer.Update(-0.5));
    EXPECT_TRUE(mixer.Update(0.5));
}

// Calls that find no clip or no channel return false and do not fail in another way.
TEST_F(MixerTest, IndicesAndNamesThatNameNoClipOrChannel)
{
    Mixer& mixer = *skeleton.mixer;
    mixer.AddAnimation(Slide("walk", "b0", 1.0, Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
    mixer.AddAnimation(Slide("run", "b0", 1.0, Vector3f(0, 0, 0), Vector3f(2, 0, 0)));
    EXPECT_EQ(mixer.GetAnimationCount(), 2);
    // Reading a clip by a negative index gives the first clip, while an index past the end gives
    // null. Playing by a negative index is refused instead, as the checks below show.
    EXPECT_EQ(mixer.GetAnimation(-3)->GetName(), String("walk"));
    EXPECT_EQ(mixer.GetAnimation(2), nullptr);

    EXPECT_FALSE(mixer.PlayAnimation(2, false, 1, 0, 1, 0, false));
    EXPECT_FALSE(mixer.PlayAnimation(-1, false, 1, 0, 1, 0, false));
    EXPECT_FALSE(mixer.PoseAnimation(2, 1, 0));
    EXPECT_FALSE(mixer.IsAnimationPlaying(2));
    EXPECT_FALSE(mixer.IsAnimationPlaying(-1));
    // Clip 0 exists, but it has no channel yet. Stopping it or setting its weight or phase needs a
    // channel, not just a clip.
    EXPECT_FALSE(mixer.StopAnimation(0)) << "nothing plays";
    EXPECT_FALSE(mixer.SetAnimationWeight(0, 1));
    EXPECT_FALSE(mixer.SetAnimationPhase(0, 1));
    EXPECT_FALSE(mixer.PlayAnimationByName("swim", false, 1, 0, 1, 0, false));
    EXPECT_FALSE(mixer.StopAnimationByName("walk"));

    // Playing a clip twice makes two channels, and each stop takes away one of them. The clip
    // therefore still plays after the first stop and is silent after the second.
    ASSERT_TRUE(mixer.PlayAnimationByName("run", false, 1, 0, 1, 0, false));
    ASSERT_TRUE(mixer.PlayAnimationByName("run", false, 1, 0, 1, 0, false));
    EXPECT_TRUE(mixer.IsAnimationPlaying(1));
    EXPECT_FALSE(mixer.IsAnimationPlaying(0));
    EXPECT_TRUE(mixer.StopAnimation(1)) << "the first of two channels";
    EXPECT_TRUE(mixer.IsAnimationPlaying(1));
    EXPECT_TRUE(mixer.StopAnimationByName("run"));
    EXPECT_FALSE(mixer.IsAnimationPlaying(1));
}

// A weight set by clip index must land on the first channel that plays the clip, wherever that
// channel has moved to. The test changes the channel list in several ways and sets a weight after
// each change.
TEST_F(MixerTest, WeightsReachTheFirstChannelOfTheClipAsChannelsComeAndGo)
{
    // Typed as MixerBuilder because WeightOf and ChannelsOf are needed to look at the channels.
    MixerBuilder& mixer = *skeleton.mixer;
    mixer.AddAnimation(Slide("a", "b0", 1.0, Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
    mixer.AddAnimation(Slide("b", "b1", 1.0, Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
    mixer.AddAnimation(Slide("c", "b1", 1.0, Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
    // The channels are now b, a, a, so the first channel of clip a is not channel 0. The weights
    // used below are binary fractions, which compare exactly.
    ASSERT_TRUE(mixer.PlayAnimation(1, false, 0.5f, 0.0f, 1.0f, 0.0f, true));
    ASSERT_TRUE(mixer.PlayAnimation(0, true, 0.5f, 0.0f, 1.0f, 0.0f, false));
    ASSERT_TRUE(mixer.PlayAnimation(0, true, 0.5f, 0.0f, 1.0f, 0.0f, false));
    ASSERT_TRUE(mixer.SetAnimationWeight(0, 0.25f));
    EXPECT_EQ(mixer.WeightOf(0), 0.25f);

    // The finished clip b leaves: a's first channel moves up.
    ASSERT_TRUE(mixer.Update(10.0));
    // Clip b started at 10 and lasts 1 s, so this update ends and removes it. The channels of clip
    // a loop and stay, now at positions 0 and 1.
    ASSERT_TRUE(mixer.Update(12.0));
    EXPECT_FALSE(mixer.IsAnimationPlaying(1));
    ASSERT_TRUE(mixer.SetAnimationWeight(0, 0.75f));
    EXPECT_EQ(mixer.WeightOf(0), 0.75f);
    EXPECT_EQ(mixer.ChannelsOf(0), 2);

    // Stopped, then played again behind its second channel.
    ASSERT_TRUE(mixer.StopAnimation(0));
    ASSERT_TRUE(mixer.SetAnimationWeight(0, 0.125f));
    EXPECT_EQ(mixer.WeightOf(0), 0.125f) << "the second channel is the first now";
    // Clip c was added but never played, so there is no channel to take the weight. Once it plays,
    // even with weight 0, the same call succeeds.
    EXPECT_FALSE(mixer.SetAnimationWeight(2, 1.0f));
    ASSERT_TRUE(mixer.PlayAnimation(2, true, 0.0f, 0.0f, 1.0f, 0.0f, false));
    ASSERT_TRUE(mixer.SetAnimationWeight(2, 1.0f));
    EXPECT_EQ(mixer.WeightOf(2), 1.0f);
    ASSERT_TRUE(mixer.StopAnimationByName("a"));
    EXPECT_FALSE(mixer.SetAnimationWeight(0, 1.0f));

    // A clip list changed under the mixer.
    mixer.ClearAnimations();
    // Clip d takes index 0, which belonged to clip a before. No channel plays it, so a weight for
    // index 0 is refused until PoseAnimation makes a channel.
    mixer.AddAnimation(Slide("d", "b0", 1.0, Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
    EXPECT_FALSE(mixer.SetAnimationWeight(0, 1.0f));
    ASSERT_TRUE(mixer.PoseAnimation(0, 0.5f, 0.0f));
    ASSERT_TRUE(mixer.SetAnimationWeight(0, 1.0f));
    EXPECT_EQ(mixer.WeightOf(0), 1.0f);
}

// A posed channel has a phase from 0 to 1 over the clip's length in place of a running time, and
// only SetAnimationPhase moves it.
TEST_F(MixerTest, PosedChannelHoldsItsPhase)
{
    Mixer& mixer = *skeleton.mixer;
    mixer.AddAnimation(Slide("pose", "b0", 2.0, Vector3f(0, 0, 0), Vector3f(4, 0, 0)));
    // Phase 0.25 of a clip of 2 s is 0.5 s, and the slide from 0 to 4 stands at 1 there. Phase
    // 0.75 gives 3 in the same way.
    ASSERT_TRUE(mixer.PoseAnimation(0, 1.0f, 0.25f));
    ASSERT_TRUE(mixer.Update(1.0));
    ExpectNear(Pose(0), Vector3f(1, 0, 0), "a quarter of the clip");
    ASSERT_TRUE(mixer.Update(50.0));
    ExpectNear(Pose(0), Vector3f(1, 0, 0), "time does not move a pose");
    ASSERT_TRUE(mixer.SetAnimationPhase(0, 0.75f));
    ASSERT_TRUE(mixer.Update(51.0));
    ExpectNear(Pose(0), Vector3f(3, 0, 0), "the new phase");
    EXPECT_TRUE(mixer.IsAnimationPlaying(0)) << "a pose does not finish";
}

// A clip is bound once, to the first mixer it is added to. The bindings store controller and track
// indices, not names, so a second mixer reads the same indices against its own controllers.
TEST_F(MixerTest, ClipKeepsTheBindingsOfTheFirstMixer)
{
    Pointer<TrackBuilder> track0(new TrackBuilder);
    track0->Key(0.0, Vector3f(1, 0, 0));
    Pointer<TrackBuilder> track1(new TrackBuilder);
    track1->Key(0.0, Vector3f(2, 0, 0));
    Pointer<ClipBuilder> clip(new ClipBuilder("clip", 1.0));
    // Track 0 is "b1", track 1 is "nobody" and track 2 is "b0". The order differs from that of the
    // bones, so controller and track indices cannot be confused.
    clip->Track("b1", track1).Track("nobody", track0).Track("b0", track0);

    skeleton.mixer->AddAnimation(Pointer<Animation>(clip));
    ASSERT_TRUE(clip->IsBound());
    const Array<Animation::Binding>& bindings = clip->GetBindings();
    // The track "nobody" matches no controller and gets no binding. The bindings come in
    // controller order, not in track order.
    ASSERT_EQ(bindings.GetQuantity(), 2);
    EXPECT_EQ(bindings[0].controller, 0);
    EXPECT_EQ(bindings[0].track, 2);
    EXPECT_EQ(bindings[1].controller, 1);
    EXPECT_EQ(bindings[1].track, 0);

    // A second mixer whose only bone is named "b1" keeps controller 0 -> "b0".
    Pointer<MixerBuilder> other(new MixerBuilder);
    Pointer<MixerController> c(new MixerController);
    c->SetName("b1");
    other->Drive({c});
    // The clip is already bound, so its bindings stay as they are, although by name the bone "b1"
    // would match track 0.
    other->AddAnimation(Pointer<Animation>(clip));
    EXPECT_EQ(clip->GetBindings().GetQuantity(), 2);
    other->PlayAnimation(0, false, 1.0f, 0.0f, 1.0f, 0.0f, false);
    ASSERT_TRUE(other->Update(1.0)); // the binding of controller 1 names no bone here
    // Binding 0 pairs controller 0 with track 2, whose key is (1, 0, 0). A binding by name would
    // have given (2, 0, 0) from track 0.
    ExpectNear(c->GetTranslation(), Vector3f(1, 0, 0), "track 'b0' drives its controller 0");
}

// UpdateTransformsAndBounds on the root bone also updates the mixer, unless SetUpdateMixer(false)
// has turned that off. The children take their poses within the same call.
TEST_F(MixerTest, BoneZeroRunsTheMixerInTheWorldUpdate)
{
    Skeleton s(2);
    s.mixer->AddAnimation(Slide("a", "b1", 1.0, Vector3f(0, 0, 0), Vector3f(0, 2, 0)));
    s.mixer->PlayAnimation(0, false, 1.0f, 0.0f, 1.0f, 0.0f, false);
    s.bones[0]->SetUpdateMixer(false);
    s.bones[0]->UpdateTransformsAndBounds(3.0, true); // would start the clip at 3
    ExpectNear(s.Controller(1)->GetTranslation(), Vector3f(0, 0, 0), "the mixer did not run");

    s.bones[0]->SetUpdateMixer(true);
    // An undriven bone takes what its controller holds.
    s.Controller(0)->SetTranslation(Vector3f(10, 0, 0));
    // With no rotation in bone 0, the world position of bone 1 is just the sum of the two
    // translations.
    s.Controller(0)->SetRotation(Matrix3f::IDENTITY);
    // The clip must start here, at 4. Had the call at 3 run the mixer, the clip would be over at
    // 4.5 and bone 1 would stand at (0, 2, 0) instead of (0, 1, 0).
    s.bones[0]->UpdateTransformsAndBounds(4.0, true); // starts the clip
    s.bones[0]->UpdateTransformsAndBounds(4.5, true);
    EXPECT_TRUE(s.bones[1]->IsAnimated());
    ExpectNear(s.bones[1]->local.GetTranslate(), Vector3f(0, 1, 0), "half a second since 4");
    ExpectNear(s.bones[1]->world.GetTranslate(), Vector3f(10, 1, 0), "under its parent");
}

// The mixer may not hold on to keys or bones it has seen in an earlier update. Both are changed
// here between updates, and the next update must follow.
TEST_F(MixerTest, AnUpdateTakesTheKeysAndTheBonesAsTheyAreThen)
{
    Pointer<TrackBuilder> track(new TrackBuilder);
    track->Key(0.0, Vector3f(0, 0, 0)).Key(1.0, Vector3f(2, 0, 0));
    Pointer<TrackBuilder> other(new TrackBuilder);
    other->Key(0.0, Vector3f(0, 5, 0));
    Pointer<ClipBuilder> clip(new ClipBuilder("clip", 4.0));
    clip->Track("b0", track).Track("b1", other);
    Mixer& mixer = *skeleton.mixer;
    mixer.AddAnimation(Pointer<Animation>(clip));
    ASSERT_TRUE(mixer.PlayAnimation(0, false, 1.0f, 10.0f, 1.0f, 0.0f, false));
    // The clip starts at 10, so its time is 0.5, halfway between the keys at 0 and 1.
    ASSERT_TRUE(mixer.Update(10.5));
    ExpectNear(Pose(0), Vector3f(1, 0, 0), "between the first two keys");

    // A key added after the first update is evaluated by the next one.
    track->Key(3.0, Vector3f(2, 6, 0));
    // The clip time is 2, halfway between the key at 1 and the new one at 3: (2, 3, 0). With the
    // old keys alone it would still be (2, 0, 0).
    ASSERT_TRUE(mixer.Update(12.0));
    ExpectNear(Pose(0), Vector3f(2, 3, 0), "between the second key and the added one");

    // Bone 1's controller moves to a new bone: the mixer writes that bone's
    // transformation and leaves the old bone with what it had.
    const Vector3f before = skeleton.bones[1]->local.GetTranslate();
    // This pointer keeps hold of the controller while it belongs to no bone, between the detach
    // and the next attach.
    Pointer<MixerController> controller(skeleton.Controller(1));
    skeleton.bones[1]->DetachController(controller);
    Pointer<Bone> bone(new BoneBuilder("b1", 1, skeleton.mixer));
    bone->AttachController(controller);
    ASSERT_TRUE(mixer.Update(12.5));
    ExpectNear(bone->local.GetTranslate(), Vector3f(0, 5, 0), "the new bone");
    EXPECT_TRUE(skeleton.bones[1]->local.GetTranslate() == before);
    // Away from any node, only the controller takes the pose.
    bone->DetachController(controller);
    Pointer<MixerController> holder(new MixerController);
    // The controller now hangs on another controller, an object that has no transformation to
    // write to. The mixer still drives it by its index.
    holder->AttachController(controller);
    // Clears the pose of the former bone, so that a stray write of (0, 5, 0) would show.
    bone->local.SetTranslate(Vector3f::ZERO);
    ASSERT_TRUE(mixer.Update(13.0));
    ExpectNear(controller->GetTranslation(), Vector3f(0, 5, 0), "the controller");
    EXPECT_TRUE(bone->local.GetTranslate() == Vector3f::ZERO);
}

// With a single channel of weight 1 the blend must not change the track's result by even one bit.
// The expected value is built from Evaluate with the same steps the blend takes.
TEST_F(MixerTest, ABoneAloneInItsClipTakesItsTracksPoseBitForBit)
{
    // Key pairs whose slerp holds the first key (the same rotation, the
    // opposite quaternion) and pairs that turn (a little, a lot).
    const Quaternionf r = RotationZ(0.7f);
    const Quaternionf pairs[][2] = {{r, r}, {r, -r}, {r, RotationZ(0.7f + 1e-3f)}, {r, RotationZ(-1.3f)}};
    constexpr int count = 4;
    Skeleton bones(count);
    std::vector<Pointer<TrackBuilder>> tracks;
    Pointer<ClipBuilder> clip(new ClipBuilder("clip", 10.0));
    for (int i = 0; i < count; ++i)
    {
        tracks.emplace_back(new TrackBuilder);
        // The components of -0 matter because == takes -0 and +0 as equal, while the memcmp below
        // tells them apart.
        tracks[i]->Key(0.0, Vector3f(-0.0f, 1, 2), pairs[i][0]).Key(1.0, Vector3f(3, -0.0f, 2), pairs[i][1]);
        clip->Track(("b" + std::to_string(i)).c_str(), tracks[i]);
    }
    Mixer& mixer = *bones.mixer;
    mixer.AddAnimation(Pointer<Animation>(clip));
    ASSERT_TRUE(mixer.PlayAnimation(0, false, 1.0f, 20.0f, 1.0f, 0.0f, false));
    for (const double t : {0.0, 0.1, 0.37, 0.5, 0.999})
    {
        ASSERT_TRUE(mixer.Update(20.0 + t));
        for (int i = 0; i < count; ++i)
        {
            Vector3f p;
            Quaternionf q;
            ASSERT_TRUE(tracks[i]->Evaluate(t, p, q));
            // The product with the weight and the normalizing are kept although they look idle:
            // normalizing can change the last bits, and the comparison below allows no difference.
            Quaternionf blended = q * 1.0f;
            blended.Normalize();
            Matrix3f expected;
            blended.ToRotationMatrix(expected);
            EXPECT_EQ(std::memcmp(&bones.Controller(i)->GetTranslation(), &p, sizeof p), 0)
                << i << " at " << t;
            EXPECT_EQ(std::memcmp(bones.Controller(i)->GetRotation().GetEntries(), expected.GetEntries(),
                                  9 * sizeof(float)),
                      0)
                << i << " at " << t;
        }
    }
}

// Adds a saved skeleton to the fixture. The skeleton member stays alive after saving, so a test
// can still ask its objects for their stream sizes.
class MixerStreamTest : public MixerTest
{
protected:
    // The bytes of a skeleton of two bones with one clip, root first.
    std::string SavedSkeleton()
    {
        skeleton.mixer->SetName("mixer");
        skeleton.mixer->AddAnimation(Slide("slide", "b1", 1.0, Vector3f(0, 0, 0), Vector3f(0, 2, 0)));
        return SaveRoots({skeleton.bones[0]});
    }
};

// Saving the root bone alone must bring along the child, the mixer, the controllers and the clip,
// since they are reached from it by links.
TEST_F(MixerStreamTest, SkeletonLoadsWithItsControllersAndClips)
{
    auto roots = LoadRoots(SavedSkeleton());
    ASSERT_EQ(roots.size(), 1u);
    ASSERT_TRUE(roots[0]->IsKindOf(Bone::ClassType()));
    Bone* root = static_cast<Bone*>(roots[0].Get());
    Pointer<Mixer> mixer = root->GetMixer();
    ASSERT_TRUE(mixer);
    ASSERT_EQ(mixer->GetControllerCount(), 2);
    ASSERT_EQ(mixer->GetAnimationCount(), 1);
    Bone* child = static_cast<Bone*>(root->GetChild(0).Get());
    ASSERT_TRUE(child && child->IsKindOf(Bone::ClassType()));
    // The links must lead to shared objects: both bones refer to one mixer, and the mixer's
    // controller 1 is the same object as the one attached to the child.
    EXPECT_EQ(child->GetMixer(), mixer.Get());
    EXPECT_EQ(child->GetBoneIndex(), 1);
    EXPECT_EQ(mixer->GetController(1), child->GetController(0));

    // The loaded clip comes bound to the loaded skeleton and plays as it is.
    Pointer<Animation> clip = mixer->GetAnimation(0);
    ASSERT_TRUE(clip->IsBound());
    ASSERT_EQ(clip->GetBindings().GetQuantity(), 1);
    EXPECT_EQ(clip->GetBindings()[0].controller, 1);
    EXPECT_EQ(clip->GetBindings()[0].track, 0);
    // The clip is played without being added again, so it works only if the bindings came with the
    // stream or were made on loading.
    mixer->PlayAnimation(0, false, 1.0f, 0.0f, 1.0f, 0.0f, false);
    root->UpdateTransformsAndBounds(1.0, true);
    root->UpdateTransformsAndBounds(1.5, true);
    ExpectNear(child->local.GetTranslate(), Vector3f(0, 1, 0), "loaded skeleton plays");

    // Added again, it keeps those bindings.
    EXPECT_TRUE(mixer->AddAnimation(clip));
    EXPECT_EQ(clip->GetBindings().GetQuantity(), 1);
}

// Race skiers animate copies of one loaded skeleton: each copy's clips drive
// the copy's bones, and the original's stay where they were.
TEST_F(MixerStreamTest, CopiedSkeletonPlaysItsCopiedClips)
{
    // The clips drive bones 2 and 0, in the opposite order to their indices, so a copy that mixed
    // up controllers or bindings would move the wrong bone.
    Skeleton three(3);
    three.mixer->AddAnimation(Slide("raise", "b2", 1.0, Vector3f(0, 0, 0), Vector3f(0, 4, 0)));
    three.mixer->AddAnimation(Slide("push", "b0", 1.0, Vector3f(0, 0, 0), Vector3f(2, 0, 0)));
    Pointer<Object> copied = three.bones[0]->Copy();
    ASSERT_TRUE(copied && copied->IsKindOf(Bone::ClassType()));
    Bone* root = static_cast<Bone*>(copied.Get());
    Pointer<Mixer> mixer = root->GetMixer();
    ASSERT_TRUE(mixer);
    // The copy must have a mixer and clips of its own. With a shared mixer, playing the copy would
    // also move the original.
    ASSERT_NE(mixer.Get(), static_cast<Mixer*>(three.mixer.Get()));
    ASSERT_EQ(mixer->GetAnimationCount(), 2);
    ASSERT_NE(mixer->GetAnimation(0).Get(), three.mixer->GetAnimation(0).Get());

    mixer->PlayAnimation(0, false, 1.0f, 0.0f, 1.0f, 0.0f, false);
    mixer->PlayAnimation(1, false, 1.0f, 0.0f, 1.0f, 0.0f, false);
    // The first call starts both clips at 1, and the second evaluates them half a second in, at
    // half of 4 and half of 2.
    root->UpdateTransformsAndBounds(1.0, true);
    root->UpdateTransformsAndBounds(1.5, true);
    ExpectNear(mixer->GetController(2)->GetTranslation(), Vector3f(0, 2, 0), "the copy's third bone");
    ExpectNear(mixer->GetController(0)->GetTranslation(), Vector3f(1, 0, 0), "the copy's root");
    ExpectNear(three.Controller(2)->GetTranslation(), Vector3f(0, 0, 0), "the original is untouched");
}

// Overwrites two links in the saved bytes with the id of a bone. Loading must go on, leave those
// two links null and keep the rest of the skeleton usable.
TEST_F(MixerStreamTest, LinksOfTheWrongClassAreRefused)
{
    std::string bytes = SavedSkeleton();
    const StreamFormatVersion version = StreamFormatVersion::Current();
    // The root bone's record ends with its mixer link; the mixer's record
    // with its two controller links and its clip link.
    const std::size_t boneAt = FindRecord(bytes, "Fm3.Bone");
    const std::size_t mixerAt = FindRecord(bytes, "Fm3.Mixer");
    ASSERT_NE(boneAt, std::string::npos);
    ASSERT_NE(mixerAt, std::string::npos);
    // A record starts with a 4-byte length, the class name and then the object's 4-byte id, so the
    // id lies at 4 plus the length of the name.
    const std::uint32_t boneId = ReadAt<std::uint32_t>(bytes, boneAt + 4 + std::strlen("Fm3.Bone"));
    const std::size_t boneEnd = boneAt + skeleton.bones[0]->GetStreamSize(version);
    const std::size_t mixerEnd = mixerAt + skeleton.mixer->GetStreamSize(version);
    // Confirms the layout before anything is overwritten: the last 4 bytes of the bone's record
    // must equal the mixer's id, which follows the 4-byte length and the 9 characters of
    // "Fm3.Mixer".
    ASSERT_EQ(ReadAt<std::uint32_t>(bytes, boneEnd - 4), ReadAt<std::uint32_t>(bytes, mixerAt + 4 + 9));
    WriteAt<std::uint32_t>(bytes, boneEnd - 4, boneId);
    // The mixer's last three links take 4 bytes each: controller 0 at -12, controller 1 at -8 and
    // the clip at -4. This one replaces controller 0.
    WriteAt<std::uint32_t>(bytes, mixerEnd - 12, boneId);

    auto roots = LoadRoots(bytes);
    ASSERT_EQ(roots.size(), 1u);
    Bone* root = static_cast<Bone*>(roots[0].Get());
    EXPECT_EQ(root->GetMixer(), nullptr) << "a bone is no mixer";
    root->UpdateTransformsAndBounds(1.0, true); // runs no mixer
    // The root has lost its link to the mixer, so the mixer is reached through the child, whose
    // own link was left alone.
    Bone* child = static_cast<Bone*>(root->GetChild(0).Get());
    Pointer<Mixer> mixer = child->GetMixer();
    ASSERT_TRUE(mixer);
    EXPECT_EQ(mixer->GetController(0), nullptr) << "a bone is no mixer controller";
    ASSERT_EQ(mixer->GetController(1), child->GetController(0));
    // Adding the same clip again gives it a second place in the list, which is why index 1 is
    // played next.
    EXPECT_TRUE(mixer->AddAnimation(mixer->GetAnimation(0)));
    mixer->PlayAnimation(1, false, 1.0f, 0.0f, 1.0f, 0.0f, false);
    EXPECT_TRUE(mixer->Update(2.0));
    EXPECT_TRUE(mixer->Update(2.5));
    ExpectNear(mixer->GetController(1)->GetTranslation(), Vector3f(0, 1, 0), "the rest still plays");
}

// Covers tracks whose keys are equal, and near misses where a shortcut for equal keys would give
// other bits than a full evaluation.
TEST_F(MixerTest, TracksOfOneRepeatedKeyGiveWhatTheirKeysGiveToTheBit)
{
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    const Vector3f at(1.5f, -2.0f, 0.25f);
    const Quaternionf turn = RotationZ(0.4f);
    struct Case
    {
        const char* what;
        std::vector<double> times;
        std::vector<Vector3f> translations;
        std::vector<Quaternionf> rotations;
    };
    // Each case becomes the track of one bone. Some differ from a repeated key by very little:
    // std::nextafter moves z by the smallest step a float can take, and the quaternion of length
    // 0.5 is equal at both keys but not a unit rotation. Infinite and NaN values, in the keys or
    // in their times, must come out of the mixer just as Evaluate gives them.
    const std::vector<Case> cases = {
        {"one key twice", {1.0, 3.0}, {at, at}, {turn, turn}},
        {"one key three times", {1.0, 2.0, 3.0}, {at, at, at}, {turn, turn, turn}},
        {"a single key", {1.0}, {at}, {turn}},
        {"a -0 becomes +0 between the keys",
         {1.0, 3.0},
         {Vector3f(-0.0f, 1, 2), Vector3f(-0.0f, 1, 2)},
         {turn, turn}},
        {"infinity", {1.0, 3.0}, {Vector3f(Infinity, 1, 2), Vector3f(Infinity, 1, 2)}, {turn, turn}},
        {"NaN", {1.0, 3.0}, {Vector3f(NaN, 1, 2), Vector3f(NaN, 1, 2)}, {turn, turn}},
        {"translations a bit apart",
         {1.0, 3.0},
         {at, Vector3f(at.x, at.y, std::nextafter(at.z, 1.0f))},
         {turn, turn}},
        {"rotations apart", {1.0, 3.0}, {at, at}, {RotationZ(0.1f), RotationZ(0.9f)}},
        {"a rotation of no unit length slerps",
         {1.0, 3.0},
         {at, at},
         {Quaternionf(0.5f, 0, 0, 0), Quaternionf(0.5f, 0, 0, 0)}},
        {"a first key at -infinity", {-std::numeric_limits<double>::infinity(), 3.0}, {at, at}, {turn, turn}},
        {"a last key at NaN", {1.0, std::numeric_limits<double>::quiet_NaN()}, {at, at}, {turn, turn}},
    };
    const int count = static_cast<int>(cases.size());
    Skeleton bones(count);
    Pointer<ClipBuilder> clip(new ClipBuilder("pose", 10.0));
    std::vector<Pointer<TrackBuilder>> tracks;
    for (int i = 0; i < count; ++i)
    {
        Pointer<TrackBuilder> track(new TrackBuilder);
        for (std::size_t k = 0; k < cases[i].times.size(); ++k)
            track->Key(cases[i].times[k], cases[i].translations[k], cases[i].rotations[k]);
        clip->Track(("b" + std::to_string(i)).c_str(), track);
        tracks.push_back(track);
    }
    Mixer& mixer = *bones.mixer;
    mixer.AddAnimation(Pointer<Animation>(clip));
    // The start time is not 0, since the clip would then start at the first update and the time
    // before the first keys, 0.5, would not be evaluated.
    ASSERT_TRUE(mixer.PlayAnimation(0, false, 1.0f, 100.0f, 1.0f, 0.0f, false));
    // Before, on and between the keys, and after them.
    for (double t : {0.5, 1.0, 2.0, 3.0, 4.0})
    {
        // These values of t are exact in binary, so 100 + t is too, and the clip time equals the t
        // given to Evaluate below.
        ASSERT_TRUE(mixer.Update(100.0 + t));
        for (int i = 0; i < count; ++i)
        {
            Vector3f p;
            Quaternionf q;
            ASSERT_TRUE(tracks[i]->Evaluate(t, p, q));
            // As the mixer takes a channel of weight 1.
            const Vector3f translation = (1.0f * p) / 1.0f;
            Quaternionf r = q * 1.0f;
            r.Normalize();
            Matrix3f rotation;
            r.ToRotationMatrix(rotation);
            const MixerController& bone = *bones.Controller(i);
            // memcmp is needed for the NaN case, as NaN compares unequal to itself, and for -0,
            // which would compare equal to +0.
            EXPECT_EQ(std::memcmp(&bone.GetTranslation(), &translation, sizeof translation), 0)
                << cases[i].what << " at " << t;
            EXPECT_EQ(std::memcmp(&bone.GetRotation(), &rotation, sizeof rotation), 0)
                << cases[i].what << " at " << t;
        }
    }
}

// Two equal skeletons get the same weights, one through a call for each clip and the other through
// SetAnimationWeights. After each case their channels must agree one by one.
TEST_F(MixerTest, WeightsSetAsARangeAreThoseSetOneByOne)
{
    // Clip 0 plays on two channels (only the first takes a weight), clip 2
    // on none; the channels change between the ranges.
    Skeleton one(1);
    Skeleton range(1);
    for (Skeleton* s : {&one, &range})
    {
        for (const char* name : {"c0", "c1", "c2", "c3", "c4"})
            s->mixer->AddAnimation(Slide(name, "b0", 1.0, Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
        for (int clip : {0, 0, 1, 3, 4})
            ASSERT_TRUE(s->mixer->PlayAnimation(clip, true, 0.5f, 0.0f, 1.0f, 0.0f, false));
    }
    struct Case
    {
        int first;
        int count;
        std::function<void(Mixer&)> before;
    };
    // The ranges reach below 0, past the last clip and up to the largest int. In {-2, 4} the first
    // two weights belong to no clip, so the third goes to clip 0 and the fourth to clip 1.
    // Channels stopped or started by the step before carry over to the later cases.
    const std::vector<Case> cases = {
        {0, 5, nullptr},
        {-2, 4, nullptr},
        {3, 10, [](Mixer& m) { m.StopAnimation(1); }},
        {0, 0, nullptr},
        {4, 1, [](Mixer& m) { m.PlayAnimation(2, true, 0.5f, 0.0f, 1.0f, 0.0f, false); }},
        {1, 4, [](Mixer& m) { m.StopAnimation(0); }},
        {5, 3, nullptr},
        {std::numeric_limits<int>::max() - 1, 5, nullptr},
    };
    // Grows by 0.25 for each weight, so no two are equal and a weight that lands on the wrong
    // channel shows up.
    float next = 1.0f;
    for (const Case& c : cases)
    {
        if (c.before)
        {
            c.before(*one.mixer);
            c.before(*range.mixer);
        }
        std::vector<float> weights;
        for (int j = 0; j < c.count; ++j)
            weights.push_back(next += 0.25f);
        // The sum is taken in 64 bits because first + j would overflow an int in the last case.
        // Only the first two of its five indices can be given to SetAnimationWeight.
        for (int j = 0;
             j < c.count && static_cast<std::int64_t>(c.first) + j <= std::numeric_limits<int>::max(); ++j)
            one.mixer->SetAnimationWeight(c.first + j, weights[static_cast<std::size_t>(j)]);
        range.mixer->SetAnimationWeights(c.first, c.count, weights.data());
        // An assertion rather than an expectation, since the loop below uses one count to index
        // the channels of both mixers.
        ASSERT_EQ(range.mixer->ChannelCount(), one.mixer->ChannelCount());
        for (int ch = 0; ch < one.mixer->ChannelCount(); ++ch)
            EXPECT_EQ(range.mixer->ChannelWeight(ch), one.mixer->ChannelWeight(ch))
                << "channel " << ch << " after " << c.first << " + " << c.count;
    }
}

} // namespace
