/*
 * Checks key-frame tracks and the clips that hold them: evaluation over time, saving and loading,
 * the older stream form, and streams with altered bytes. Tracks and clips are built in memory,
 * saved with SaveRoots, sometimes patched as raw bytes, and read back with LoadRoots. For the
 * older form LegacyTrackWriter writes the links and AsVersion104 then changes the header, and both
 * are needed for the loader to take the old path. The byte offsets in the patching tests follow
 * from the record layout, so a change of that layout has to be carried over to them.
 */
#include "engine/scene/AnimationTestSupport.h"
#include "engine/scene/SceneStreamSupport.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamLink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Fm3;
using namespace AnimationTesting;
using SceneTesting::LoadRoots;
using SceneTesting::ReadAt;
using SceneTesting::RecordOf;
using SceneTesting::SaveRoots;

namespace
{

class AnimationTrackTest : public ::testing::Test
{
protected:
    // Runs before each test, so the install is repeated many times in one process. Loading needs
    // it, because a stream names its objects by type.
    void SetUp() override { InstallAnimationFactories(); }
};

// Compares bits, not values: 0 and -0 count as different. That is stricter than a tolerance and
// shows that a key was copied and not recomputed.
bool SameBytes(const Vector3f& a, const Vector3f& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Also tells q from -q, although both describe the same rotation.
bool SameBytes(const Quaternionf& a, const Quaternionf& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

TEST_F(AnimationTrackTest, EvaluatesBetweenAndOutsideTheKeys)
{
    const Quaternionf q0 = RotationZ(0.0f);
    const Quaternionf q1 = RotationZ(1.0f);
    const Quaternionf q2 = RotationZ(2.0f);
    Pointer<TrackBuilder> track(new TrackBuilder);
    // The intervals have different lengths, 1 and 2, so a wrong divisor shows. At 2.5 the fraction
    // is (2.5 - 1) / (3 - 1) = 0.75, which gives y = 4 * 0.75 = 3 and the angle 1 + 0.75 = 1.75.
    track->Key(0.0, Vector3f(0, 0, 0), q0).Key(1.0, Vector3f(2, 0, 0), q1).Key(3.0, Vector3f(2, 4, 0), q2);

    struct Case
    {
        double t;
        Vector3f translation;
        float angle;
    } cases[] = {
        {-5.0, {0, 0, 0}, 0.0f}, // before the first key: the first key
        {0.0, {0, 0, 0}, 0.0f},  //
        {0.5, {1, 0, 0}, 0.5f},  // halfway, slerp halfway
        {1.0, {2, 0, 0}, 1.0f},  // an interior key itself
        {2.5, {2, 3, 0}, 1.75f}, // u = 0.75 in the second interval
        {3.0, {2, 4, 0}, 2.0f},  // the last key
        {1e9, {2, 4, 0}, 2.0f},  // no extrapolation
    };
    for (const Case& c : cases)
    {
        // Starts from values no case expects, so an output that Evaluate leaves unset fails the
        // checks below.
        Vector3f p(9, 9, 9);
        Quaternionf q(9, 9, 9, 9);
        ASSERT_TRUE(track->Evaluate(c.t, p, q)) << c.t;
        EXPECT_NEAR(p.x, c.translation.x, 1e-5f) << c.t;
        EXPECT_NEAR(p.y, c.translation.y, 1e-5f) << c.t;
        EXPECT_NEAR(p.z, c.translation.z, 1e-5f) << c.t;
        const Quaternionf expected = RotationZ(c.angle);
        // The absolute value accepts q and -q alike, as they are the same rotation. For unit
        // quaternions a product near 1 means that the rotations agree.
        EXPECT_NEAR(std::fabs(q.Dot(expected)), 1.0f, 1e-5f) << c.t;
    }

    // On a key the key's values come out bit for bit.
    Vector3f p;
    Quaternionf q;
    track->Evaluate(1.0, p, q);
    EXPECT_TRUE(SameBytes(p, Vector3f(2, 0, 0)));
    EXPECT_TRUE(SameBytes(q, q1));
}

TEST_F(AnimationTrackTest, OneKeyGivesThatKeyAndNoKeysGiveNothing)
{
    const Quaternionf q = RotationZ(0.7f);
    Pointer<TrackBuilder> one(new TrackBuilder);
    one->Key(2.0, Vector3f(1, 2, 3), q);
    // Times before, on and after the single key; with no second key there is no interval to
    // interpolate in.
    for (double t : {-100.0, 0.0, 2.0, 3.5})
    {
        Vector3f p;
        Quaternionf r;
        ASSERT_TRUE(one->Evaluate(t, p, r)) << t;
        EXPECT_TRUE(SameBytes(p, Vector3f(1, 2, 3))) << t;
        EXPECT_TRUE(SameBytes(r, q)) << t;
    }

    // A track without keys reports false and leaves both outputs as the caller set them, which the
    // sevens make visible.
    Pointer<TrackBuilder> none(new TrackBuilder);
    Vector3f p(7, 7, 7);
    Quaternionf r(7, 7, 7, 7);
    EXPECT_FALSE(none->Evaluate(1.0, p, r));
    EXPECT_TRUE(SameBytes(p, Vector3f(7, 7, 7)));
    EXPECT_TRUE(SameBytes(r, Quaternionf(7, 7, 7, 7)));
}

// Writes the form of streams before 1.05: one link to a KeyFrame per key.
// Without a type of its own it saves under "Fm3.AnimationTrack".
class LegacyTrackWriter : public AnimationTrack
{
public:
    void Add(Object* keyObject) { keyObjects.push_back(Pointer<Object>(keyObject)); }

    bool Register(Stream& stream, Object* owner, const char* streamName) override
    {
        // When the base declines the registration, the key objects are not registered either.
        if (!SceneObject::Register(stream, owner, streamName))
            return false;
        // The key objects have to be in the stream themselves, or the links written by Save would
        // have no target.
        for (Pointer<Object>& k : keyObjects)
            k->Register(stream, this, streamName);
        return true;
    }
    void Save(Stream& stream) override
    {
        // Calls SceneObject::Save directly and passes over AnimationTrack::Save, which would write
        // the keys in the current form.
        SceneObject::Save(stream);
        stream.WriteValue4(static_cast<std::int32_t>(keyObjects.size()));
        for (Pointer<Object>& k : keyObjects)
            stream.WriteLink(k.Get());
    }
    int GetStreamSize(const StreamFormatVersion& version) const override
    {
        // Must match what Save writes, or the stream refuses to save: 4 bytes for the count and 4
        // for each link. Three keys add 4 + 12 = 16 bytes to the base size.
        return SceneObject::GetStreamSize(version) + 4 + 4 * static_cast<int>(keyObjects.size());
    }

private:
    std::vector<Pointer<Object>> keyObjects;
};

// Fills the fields of a key frame at construction. Like the track writer it declares no type of
// its own, so it streams as a plain KeyFrame.
class KeyFrameBuilder : public KeyFrame
{
public:
    KeyFrameBuilder(double keyTime, const Vector3f& p, const Quaternionf& q)
    {
        time = keyTime;
        translation = p;
        rotation = q;
    }
};

// The stream of the roots with its header changed to version 1.04.
std::string AsVersion104(const std::string& bytes)
{
    // Index 27 holds the last digit of the version in the header text. A string too short for it,
    // such as the empty result of a failed save, comes back unchanged, so callers can still test
    // for failure after the patch.
    std::string old = bytes;
    if (old.size() > 27)
        old[27] = '4';
    return old;
}

TEST_F(AnimationTrackTest, OldStreamWithKeyFrameObjectsLoadsTheSameKeysAndSavesTheNewForm)
{
    struct Key
    {
        double time;
        Vector3f p;
        Quaternionf q;
    } keys[] = {{0.0, {1, 2, 3}, RotationZ(0.1f)},
                {0.5, {4, 5, 6}, RotationZ(0.2f)},
                {2.0, {7, 8, 9}, RotationZ(0.3f)}};

    Pointer<TrackBuilder> current(new TrackBuilder);
    Pointer<LegacyTrackWriter> legacy(new LegacyTrackWriter);
    for (const Key& k : keys)
    {
        current->Key(k.time, k.p, k.q);
        legacy->Add(new KeyFrameBuilder(k.time, k.p, k.q));
    }
    // The name is part of the record, so both tracks need the same one for the record comparison
    // below.
    current->SetName("track");
    legacy->SetName("track");

    const std::string currentBytes = SaveRoots({current});
    ASSERT_FALSE(currentBytes.empty());
    const std::string legacyBytes = AsVersion104(SaveRoots({legacy}));
    ASSERT_FALSE(legacyBytes.empty());

    // Taken after the saves, while the source objects are alive, so that the later differences
    // count just the loaded objects.
    const int liveBefore = Object::GetLiveObjectCount();
    auto fromCurrent = LoadRoots(currentBytes);
    auto fromLegacy = LoadRoots(legacyBytes);
    ASSERT_EQ(fromCurrent.size(), 1u);
    ASSERT_EQ(fromLegacy.size(), 1u);
    auto* a = static_cast<AnimationTrack*>(fromCurrent[0].Get());
    auto* b = static_cast<AnimationTrack*>(fromLegacy[0].Get());
    ASSERT_TRUE(b->IsKindOf(AnimationTrack::ClassType()));
    ASSERT_EQ(a->GetKeyCount(), 3);
    ASSERT_EQ(b->GetKeyCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(a->GetKey(i)->time, keys[i].time);
        EXPECT_EQ(b->GetKey(i)->time, keys[i].time);
        EXPECT_TRUE(SameBytes(b->GetKey(i)->translation, keys[i].p)) << i;
        EXPECT_TRUE(SameBytes(b->GetKey(i)->rotation, keys[i].q)) << i;
        EXPECT_TRUE(SameBytes(a->GetKey(i)->translation, b->GetKey(i)->translation)) << i;
        EXPECT_TRUE(SameBytes(a->GetKey(i)->rotation, b->GetKey(i)->rotation)) << i;
    }
    // Two tracks and the three key objects the old track holds until it runs.
    EXPECT_EQ(b->GetLegacyKeyCount(), 3);
    EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore + 5);

    // The old track saves the 1.05 form: 36 bytes per key, the same record.
    EXPECT_EQ(b->GetStreamSize(StreamFormatVersion::Current()) -
                  a->GetStreamSize(StreamFormatVersion::Current()),
              0);
    // Three keys take 3 * 36 = 108 bytes in the current form and 3 * 4 = 12 as links, a difference
    // of 96.
    EXPECT_EQ(b->GetStreamSize(StreamFormatVersion(1, 4)),
              a->GetStreamSize(StreamFormatVersion::Current()) - 96);
    EXPECT_EQ(RecordOf(b), RecordOf(a));
    EXPECT_EQ(RecordOf(a), RecordOf(current));

    Vector3f p;
    Quaternionf q;
    // The first evaluation drops the old key objects, so the live count falls from five above the
    // baseline to the two tracks.
    ASSERT_TRUE(b->Evaluate(0.5, p, q));
    EXPECT_EQ(b->GetLegacyKeyCount(), 0);
    EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore + 2) << "the key objects go with the first evaluation";
}

TEST_F(AnimationTrackTest, AMixerPlayingAnOldTrackReleasesItsKeyObjectsAndGoesOnWithItsKeys)
{
    Pointer<LegacyTrackWriter> legacy(new LegacyTrackWriter);
    // From x = 0 to x = 4 in one second, so x is four times the clip time. The times used below
    // are exact in binary, which allows comparison without a tolerance.
    legacy->Add(new KeyFrameBuilder(0.0, Vector3f(0, 0, 0), Quaternionf()));
    legacy->Add(new KeyFrameBuilder(1.0, Vector3f(4, 0, 0), Quaternionf()));
    auto roots = LoadRoots(AsVersion104(SaveRoots({legacy})));
    ASSERT_EQ(roots.size(), 1u);
    Pointer<AnimationTrack> track(static_cast<AnimationTrack*>(roots[0].Get()));
    ASSERT_EQ(track->GetLegacyKeyCount(), 2);
    Pointer<ClipBuilder> clip(new ClipBuilder("old", 1.0));
    clip->Track("b0", track);
    Skeleton skeleton(1);
    skeleton.mixer->AddAnimation(Pointer<Animation>(clip));
    ASSERT_TRUE(skeleton.mixer->PlayAnimation(0, false, 1.0f, 0.0f, 1.0f, 0.0f, false));

    ASSERT_TRUE(skeleton.mixer->Update(1.0)); // starts the clip
    EXPECT_EQ(track->GetLegacyKeyCount(), 0) << "released by the mixer's first evaluation";
    // The clip started at 1.0, so the clip time is now 0.25 and x is 1; at 1.5 it is 0.5 and x is
    // 2.
    ASSERT_TRUE(skeleton.mixer->Update(1.25));
    EXPECT_EQ(skeleton.Controller(0)->GetTranslation().x, 1.0f);
    ASSERT_TRUE(skeleton.mixer->Update(1.5));
    EXPECT_EQ(skeleton.Controller(0)->GetTranslation().x, 2.0f);
}

TEST_F(AnimationTrackTest, OldKeyLinkThatNamesNoKeyFrameDropsThatKey)
{
    Pointer<LegacyTrackWriter> legacy(new LegacyTrackWriter);
    legacy->Add(new KeyFrameBuilder(0.0, Vector3f(1, 0, 0), Quaternionf()));
    // Placed between two valid keys, so the test also shows that the later key moves down to index
    // 1 and keeps its time.
    legacy->Add(Floats({1.0f})); // not a key frame
    legacy->Add(new KeyFrameBuilder(1.0, Vector3f(3, 0, 0), Quaternionf()));
    auto roots = LoadRoots(AsVersion104(SaveRoots({legacy})));
    ASSERT_EQ(roots.size(), 1u);
    auto* track = static_cast<AnimationTrack*>(roots[0].Get());
    ASSERT_EQ(track->GetKeyCount(), 2);
    EXPECT_EQ(track->GetKey(0)->translation.x, 1.0f);
    EXPECT_EQ(track->GetKey(1)->translation.x, 3.0f);
    EXPECT_EQ(track->GetKey(1)->time, 1.0);
}

TEST_F(AnimationTrackTest, KeyCountBeyondTheBytesFailsTheLoad)
{
    Pointer<TrackBuilder> track(new TrackBuilder);
    track->Key(0.0, Vector3f(1, 2, 3));
    std::string bytes = SaveRoots({track});
    const std::string record = RecordOf(track);
    // The record comes from a separate save, so finding it here also shows that both saves wrote
    // the same bytes for the track.
    const std::size_t at = bytes.find(record);
    ASSERT_NE(at, std::string::npos);
    // The key count sits right before the one key's 36 bytes.
    const std::size_t countAt = at + record.size() - 40;
    ASSERT_EQ(ReadAt<std::int32_t>(bytes, countAt), 1);
    // A million keys would need 36,000,000 bytes, far beyond the end of this stream.
    SceneTesting::WriteAt<std::int32_t>(bytes, countAt, 1000000);
    EXPECT_TRUE(LoadRoots(bytes).empty());
}

// Adds nothing to the fixture; it gives the clip tests a group name of their own with the same
// set-up.
class AnimationTest : public AnimationTrackTest
{
};

TEST_F(AnimationTest, FindsTracksByNameAndClampsIndices)
{
    Pointer<TrackBuilder> hip(new TrackBuilder);
    Pointer<TrackBuilder> knee(new TrackBuilder);
    Pointer<ClipBuilder> clip(new ClipBuilder("walk", 2.0));
    // The second "hip" refers to the other track, so a search that returned the last match would
    // give 2 instead of 0.
    clip->Track("hip", hip).Track("knee", knee).Track("hip", knee);

    EXPECT_EQ(clip->FindTrack("hip"), 0) << "the first of a name";
    EXPECT_EQ(clip->FindTrack("knee"), 1);
    EXPECT_EQ(clip->FindTrack("ankle"), 3) << "a missing name gives the track count";
    EXPECT_EQ(clip->GetTrack(1), knee.Get());
    EXPECT_EQ(clip->GetTrack(-4), hip.Get());
    // An index past the end gives null, while a negative one is raised to 0. The result of a
    // failed FindTrack can thus go straight into GetTrack and yields null.
    EXPECT_EQ(clip->GetTrack(3), nullptr);
    EXPECT_STREQ(Pointer<Animation>(new Animation)->GetName().GetText(), "not initialized");
}

TEST_F(AnimationTest, StreamKeepsLabelDurationNamesAndTracks)
{
    Pointer<TrackBuilder> hip(new TrackBuilder);
    // The tracks differ in key count, two against one, so swapped links would be noticed after
    // loading.
    hip->Key(0.0, Vector3f(1, 0, 0)).Key(1.0, Vector3f(2, 0, 0));
    Pointer<TrackBuilder> knee(new TrackBuilder);
    knee->Key(0.5, Vector3f(0, 1, 0));
    Pointer<ClipBuilder> clip(new ClipBuilder("walk", 1.25));
    clip->Track("hip", hip).Track("knee", knee).Label("a label");

    // A save fails when a record's size and its bytes disagree.
    auto roots = LoadRoots(SaveRoots({clip}));
    ASSERT_EQ(roots.size(), 1u);
    ASSERT_TRUE(roots[0]->IsKindOf(Animation::ClassType()));
    auto* loaded = static_cast<Animation*>(roots[0].Get());
    EXPECT_STREQ(loaded->GetName().GetText(), "walk");
    EXPECT_STREQ(loaded->GetLabel().GetText(), "a label");
    EXPECT_EQ(loaded->GetDuration(), 1.25);
    ASSERT_EQ(loaded->GetTrackCount(), 2);
    EXPECT_EQ(loaded->FindTrack("knee"), 1);
    ASSERT_TRUE(loaded->GetTrack(0));
    ASSERT_TRUE(loaded->GetTrack(1));
    EXPECT_EQ(loaded->GetTrack(0)->GetKeyCount(), 2);
    EXPECT_EQ(loaded->GetTrack(1)->GetKey(0)->time, 0.5);
    EXPECT_FALSE(loaded->IsBound()) << "bindings are not saved";
}

TEST_F(AnimationTest, TrackLinkThatNamesNoTrackStaysEmpty)
{
    Pointer<TrackBuilder> hip(new TrackBuilder);
    hip->Key(0.0, Vector3f(1, 0, 0));
    hip->SetName("hip track");
    Pointer<ClipBuilder> clip(new ClipBuilder("walk", 1.0));
    clip->Track("hip", hip);
    std::string bytes = SaveRoots({clip});
    // Point the track link at the clip itself: its own id follows its type name.
    const std::string record = RecordOf(clip);
    const std::size_t at = bytes.find(record);
    ASSERT_NE(at, std::string::npos);
    // A record begins with the 4-byte length of the type name, then the 13 characters of the name,
    // then the id, which puts the id at offset 17.
    const std::uint32_t clipId = ReadAt<std::uint32_t>(record, 4 + std::strlen("Fm3.Animation"));
    // Counted from the end of the record: 7 bytes for the name with its length, then 4 for the
    // link, 11 in all.
    const std::size_t linkAt = at + record.size() - (4 + 3) - 4; // before the name "hip"
    // Confirms that the link was set before the patch, so the empty track below is the result of
    // the wrong target.
    ASSERT_NE(ReadAt<std::uint32_t>(bytes, linkAt), 0u);
    // The new target exists in the stream but is a clip, so the link can be resolved and fails on
    // the type. The load succeeds and the entry stays in the clip with a null track.
    SceneTesting::WriteAt<std::uint32_t>(bytes, linkAt, clipId);
    auto roots = LoadRoots(bytes);
    ASSERT_EQ(roots.size(), 1u);
    auto* loaded = static_cast<Animation*>(roots[0].Get());
    EXPECT_EQ(loaded->GetTrackCount(), 1);
    EXPECT_EQ(loaded->GetTrack(0), nullptr);
}

} // namespace
