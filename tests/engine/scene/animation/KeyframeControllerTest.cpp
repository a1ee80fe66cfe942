/*
 * Checks how keyframe channels for translation, rotation and scale are searched, blended and
 * written to a node's local transform. A small subclass fills the channels and exposes the index
 * where each search ended. The first tests call the key search directly with chosen start
 * positions; the later ones attach a controller to a node, call Update with a new time and read
 * the node back. The search keeps its position between calls, so results on a key can depend on
 * the direction it came from.
 */
#include "engine/scene/AnimationTestSupport.h"
#include "engine/scene/SceneStreamSupport.h"

#include "engine/scene/graph/Node.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Fm3;
using namespace AnimationTesting;
using SceneTesting::LoadRoots;
using SceneTesting::SaveRoots;

namespace
{

class KeyframeControllerTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallAnimationFactories(); }
};

// Fills the channels the way the controller's subclasses do, and shows the
// search positions.
class Keyframes : public KeyframeController
{
public:
    Keyframes()
    {
        // A new controller clamps to a range from 0 to 0, so without this call the control time
        // would stay 0 and only the first keys would show.
        SetMaxTime(100.0); // control time = application time from 0 to 100
    }
    void Translation(FloatArray* times, Vector3fArray* data)
    {
        translationTimes = times;
        translationData = data;
    }
    void Rotation(FloatArray* times, QuaternionfArray* data)
    {
        rotationTimes = times;
        rotationData = data;
    }
    void Scale(FloatArray* times, FloatArray* data)
    {
        scaleTimes = times;
        scaleData = data;
    }
    // The three positions let a test see which channels ran a search of their own.
    int LastTranslation() const { return lastTranslationIndex; }
    int LastRotation() const { return lastRotationIndex; }
    int LastScale() const { return lastScaleIndex; }
};

TEST_F(KeyframeControllerTest, FindKeyPairScansFromTheLastPosition)
{
    // With keys one apart, u is simply the distance from key i0: 2.5 lies between keys 2 and 3
    // with u = 0.5.
    const float times[] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f};
    struct Case
    {
        float t;
        int lastIn;
        float u;
        int i0, i1, lastOut;
    } cases[] = {
        {-1.0f, 3, 0.0f, 0, 0, 0},  // before the first key
        {0.0f, 3, 0.0f, 0, 0, 0},   // on the first key
        {4.0f, 1, 0.0f, 4, 4, 4},   // on the last key
        {9.0f, 1, 0.0f, 4, 4, 4},   // after it
        {2.5f, 0, 0.5f, 2, 3, 2},   // forward: rests on i0
        {0.25f, 4, 0.25f, 0, 1, 1}, // backward: rests on i1
        {2.0f, 2, 0.0f, 2, 2, 2},   // on the key where the last search ended
        {1.0f, 4, 0.0f, 1, 1, 1},   // on an interior key, reached backwards
        {2.0f, 0, 0.0f, 2, 3, 2},   // on an interior key, reached forwards
        {3.5f, 99, 0.5f, 3, 4, 4},  // a position beyond the array starts at its end
        {1.5f, -7, 0.5f, 1, 2, 1},  // and one before it at its start
    };
    for (const Case& c : cases)
    {
        int last = c.lastIn;
        // No row expects -1 in u or the indices, so an output the search forgot to set fails the
        // checks. The position is passed in and updated in place.
        float u = -1.0f;
        int i0 = -1, i1 = -1;
        KeyframeController::FindKeyPair(c.t, 5, times, last, u, i0, i1);
        EXPECT_FLOAT_EQ(u, c.u) << c.t << " from " << c.lastIn;
        EXPECT_EQ(i0, c.i0) << c.t << " from " << c.lastIn;
        EXPECT_EQ(i1, c.i1) << c.t << " from " << c.lastIn;
        EXPECT_EQ(last, c.lastOut) << c.t << " from " << c.lastIn;
    }
}

// One search starts at the first key and the other at the last, and both must agree for the same
// time. The range runs from before the first key to after the last, and the uneven spacing keeps
// an index from being mistaken for a time.
TEST_F(KeyframeControllerTest, BackwardSearchFromFarAheadFindsTheFreshPair)
{
    const float times[] = {0.0f, 0.1f, 0.35f, 0.4f, 1.0f, 1.5f, 2.25f, 3.0f, 3.1f, 5.0f};
    // The steps add up with rounding, so a time may just miss a key such as 0.35. The branch below
    // therefore goes by u and not by t.
    for (float t = -0.5f; t < 5.5f; t += 0.05f)
    {
        int fresh = 0, ahead = 9;
        float uFresh = 0, uAhead = 0;
        int a0 = 0, a1 = 0, b0 = 0, b1 = 0;
        KeyframeController::FindKeyPair(t, 10, times, fresh, uFresh, a0, a1);
        KeyframeController::FindKeyPair(t, 10, times, ahead, uAhead, b0, b1);
        // A time on a key may come as (k, k) or (k, k + 1), both with u = 0.
        if (uFresh == 0.0f)
        {
            EXPECT_EQ(uAhead, 0.0f) << t;
            // Arriving forwards may give (k, k + 1) and arriving backwards (k, k), so the key
            // times are compared instead of the indices.
            EXPECT_TRUE(times[a0] == times[b0] || times[a0] == times[b1]) << t;
            continue;
        }
        EXPECT_EQ(a0, b0) << t;
        EXPECT_EQ(a1, b1) << t;
        // The same pair goes through the same arithmetic, so exact equality is expected here.
        EXPECT_EQ(uFresh, uAhead) << t;
    }
}

TEST_F(KeyframeControllerTest, SharedTimesAreSearchedOnceAndDriveAllChannels)
{
    Pointer<FloatArray> times(Floats({0.0f, 1.0f, 2.0f}));
    Pointer<Keyframes> c(new Keyframes);
    c->Translation(times, Vectors({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}));
    c->Rotation(times, Quaternions({RotationZ(0.0f), RotationZ(1.0f), RotationZ(2.0f)}));
    c->Scale(times, Floats({1.0f, 2.0f, 3.0f}));
    Pointer<Node> node(new Node);
    node->AttachController(c);

    // Time 1.5 falls between keys 1 and 2 with u = 0.5: translation goes halfway from (10, 0, 0)
    // to (10, 10, 0), and scale from 2 to 3 gives 2.5.
    ASSERT_TRUE(c->Update(1.5));
    EXPECT_EQ(c->LastTranslation(), 1);
    // Only the translation search moved its position to 1. Rotation reused its keys and u, so its
    // own position keeps the initial 0.
    EXPECT_EQ(c->LastRotation(), 0) << "the shared array is searched once";
    EXPECT_EQ(c->LastScale(), 0);
    const Transformation& local = node->local;
    EXPECT_NEAR(local.GetTranslate().x, 10.0f, 1e-6f);
    EXPECT_NEAR(local.GetTranslate().y, 5.0f, 1e-6f);
    EXPECT_FLOAT_EQ(local.GetScale().x, 2.5f);
    EXPECT_TRUE(local.IsUniformScale());
    const Matrix3f expected = MatrixOf(RotationZ(1.5f));
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(local.GetRotate().entry[i], expected.entry[i], 1e-5f) << i;

    // On an interior key every channel takes that key as it is.
    ASSERT_TRUE(c->Update(1.0));
    EXPECT_TRUE(local.GetTranslate() == Vector3f(10, 0, 0));
    EXPECT_EQ(local.GetScale().x, 2.0f);
    EXPECT_TRUE(local.GetRotate() == MatrixOf(RotationZ(1.0f)));

    EXPECT_FALSE(c->Update(1.0)) << "an unchanged time";
}

TEST_F(KeyframeControllerTest, ChannelsWithTheirOwnTimesAndMissingChannels)
{
    Pointer<Keyframes> c(new Keyframes);
    c->Translation(Floats({0.0f, 4.0f}), Vectors({{0, 0, 0}, {4, 0, 0}}));
    c->Scale(Floats({0.0f, 1.0f, 2.0f}), Floats({1.0f, 3.0f, 5.0f}));
    Pointer<Node> node(new Node);
    const Matrix3f turned = MatrixOf(RotationZ(0.3f));
    node->local.SetRotate(turned);
    node->AttachController(c);

    // Each channel finds its own pair for time 1.5: translation uses keys 0 and 1 with u = 0.375,
    // giving 1.5, and scale uses keys 1 and 2 with u = 0.5, giving 4.
    ASSERT_TRUE(c->Update(1.5));
    EXPECT_FLOAT_EQ(node->local.GetTranslate().x, 1.5f);
    EXPECT_FLOAT_EQ(node->local.GetScale().x, 4.0f);
    EXPECT_EQ(c->LastTranslation(), 0);
    EXPECT_EQ(c->LastScale(), 1);
    EXPECT_TRUE(node->local.GetRotate() == turned) << "no rotation channel: the rotation stays";

    // A channel with times and no data does not run.
    Pointer<Keyframes> partial(new Keyframes);
    partial->Rotation(Floats({0.0f, 1.0f}), nullptr);
    Pointer<Node> other(new Node);
    other->AttachController(partial);
    // The time is still accepted and Update returns true, though no channel writes to the node.
    ASSERT_TRUE(partial->Update(0.5));
    EXPECT_TRUE(other->local.IsIdentity());
}

TEST_F(KeyframeControllerTest, StreamKeepsSharedArraysAndChannelsOfUnequalLengthDoNotRun)
{
    Pointer<FloatArray> times(Floats({0.0f, 1.0f}));
    // The name is what FindObjectNamed looks for after loading.
    times->SetName("times");
    Pointer<Keyframes> c(new Keyframes);
    c->SetName("keys");
    c->Translation(times, Vectors({{0, 0, 0}, {1, 0, 0}}));
    c->Rotation(times, Quaternions({RotationZ(0.0f), RotationZ(1.0f)}));
    c->Scale(Floats({0.0f, 1.0f, 2.0f}), Floats({1.0f, 2.0f})); // one time too many
    Pointer<Node> node(new Node);
    node->SetName("node");
    node->AttachController(c);

    auto roots = LoadRoots(SaveRoots({node}));
    ASSERT_EQ(roots.size(), 1u);
    auto* loadedNode = static_cast<Node*>(roots[0].Get());
    ASSERT_EQ(loadedNode->GetControllerCount(), 1);
    // The cast goes to the base class because what comes back from the stream is a plain
    // KeyframeController, without the accessors of Keyframes.
    auto* loaded = static_cast<KeyframeController*>(loadedNode->GetController(0));
    ASSERT_TRUE(loaded->IsKindOf(KeyframeController::ClassType()));
    ASSERT_TRUE(loaded->GetTranslationTimes());
    EXPECT_EQ(loaded->GetTranslationTimes(), loaded->GetRotationTimes()) << "one shared array";
    EXPECT_EQ(loaded->FindObjectNamed("times"), loaded->GetTranslationTimes());

    ASSERT_TRUE(loaded->Update(0.5));
    // This also needs the maximum time to survive the stream: with a range of 0 to 0 the time
    // would clamp to 0 and x would be 0.
    EXPECT_FLOAT_EQ(loadedNode->local.GetTranslate().x, 0.5f);
    EXPECT_EQ(loadedNode->local.GetScale().x, 1.0f) << "three times for two scales: no scale";

    // Empty arrays of equal length do not run either.
    Pointer<Keyframes> empty(new Keyframes);
    // Both lengths are 0, so comparing lengths alone would let the channel through, with no key to
    // read.
    empty->Translation(Floats({}), Vectors({}));
    Pointer<Node> emptyNode(new Node);
    emptyNode->AttachController(empty);
    // Assigning to roots lets go of the first loaded graph, so loadedNode and loaded must not be
    // used from here on.
    roots = LoadRoots(SaveRoots({emptyNode}));
    ASSERT_EQ(roots.size(), 1u);
    auto* emptyLoaded =
        static_cast<KeyframeController*>(static_cast<Node*>(roots[0].Get())->GetController(0));
    ASSERT_TRUE(emptyLoaded->Update(0.5));
    EXPECT_TRUE(static_cast<Node*>(roots[0].Get())->local.IsIdentity());
}

} // namespace
