/*
 * Checks how a morph controller writes blended vertex shapes into the point set it is attached to.
 * Target 0 is the base shape, and each further target holds offsets that are scaled by a keyed
 * weight and added to it. The tests build a morph through a small subclass with chained setters,
 * attach it, call Update and read the vertices of the set. They cover times between and outside
 * the keys, arrays whose lengths disagree, and a morph that has been saved and loaded.
 */
#include "engine/scene/AnimationTestSupport.h"
#include "engine/scene/SceneStreamSupport.h"

#include "engine/scene/animation/MorphController.h"
#include "engine/scene/geometry/Polypoint.h"

#include <gtest/gtest.h>

using namespace Fm3;
using namespace AnimationTesting;
using SceneTesting::LoadRoots;
using SceneTesting::SaveRoots;

namespace
{

class MorphControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallAnimationFactories();
        MorphController::InitializeFactory();
        Polypoint::InitializeFactory();
    }
};

// Fills the protected fields of the controller directly. The setters return the object so that
// calls can be chained, and nothing checks that the counts fit together, which the test with
// disagreeing counts relies on.
class Morph : public MorphController
{
public:
    Morph()
    {
        // The range is wide enough for the times used below, which run from -3 to 7.
        SetMinTime(-100.0);
        SetMaxTime(100.0);
    }
    Morph& Vertices(int n)
    {
        vertexQuantity = n;
        return *this;
    }
    Morph& Target(Vector3fArray* shape)
    {
        targets.Append(Pointer<Vector3fArray>(shape));
        targetQuantity = targets.GetQuantity();
        return *this;
    }
    Morph& Times(FloatArray* keyTimes)
    {
        times = keyTimes;
        return *this;
    }
    Morph& Weights(FloatArray* keyWeights)
    {
        weights.Append(Pointer<FloatArray>(keyWeights));
        // The key count follows the weight arrays, not the times, so a morph can have more keys
        // than key times.
        keyQuantity = weights.GetQuantity();
        return *this;
    }
};

// A point set of three vertices with a morph of a base and two targets
// keyed at 0 (weights 0, 0) and 1 (weights 1, 0.5).
struct Fixture
{
    Fixture()
    {
        set = new Polypoint;
        // These values differ from every blended result, so a vertex the morph does not write
        // would show.
        set->SetVertices(Vectors({{9, 9, 9}, {9, 9, 9}, {9, 9, 9}}));
        morph = new Morph;
        morph->Vertices(3)
            .Target(Vectors({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}))
            .Target(Vectors({{0, 1, 0}, {0, 1, 0}, {0, 1, 0}}))
            .Target(Vectors({{0, 0, 4}, {0, 0, 4}, {0, 0, 4}}))
            .Times(Floats({0.0f, 1.0f}))
            .Weights(Floats({0.0f, 0.0f}))
            .Weights(Floats({1.0f, 0.5f}));
        set->AttachController(morph);
    }
    const Vector3f& Vertex(int j) const { return set->GetVertices()->GetData()[j]; }

    Pointer<Polypoint> set;
    Pointer<Morph> morph;
};

void ExpectNear(const Vector3f& a, const Vector3f& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// Expected is base + w1 * (0, 1, 0) + w2 * (0, 0, 4). At 0.5, vertex 0 is (1, 0.5, 1), since w2 is
// 0.25 there.
TEST_F(MorphControllerTest, BlendsTargetsByKeyedWeights)
{
    Fixture f;
    struct Case
    {
        double t;
        float w1, w2;
    } cases[] = {
        {0.5, 0.5f, 0.25f}, // halfway between the keys
        {-3.0, 0.0f, 0.0f}, // before the first key: its weights
        {1.0, 1.0f, 0.5f},  // on the last key
        {7.0, 1.0f, 0.5f},  // after it: the last key's weights
        {0.25, 0.25f, 0.125f},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(f.morph->Update(c.t)) << c.t;
        for (int j = 0; j < 3; ++j)
            ExpectNear(f.Vertex(j), Vector3f(1.0f + j, c.w1, 4.0f * c.w2), "vertex");
    }
    // The last case already updated the morph to 0.25, and a second update with the same time
    // reports that nothing was done. Going back in time, as from 0.5 to -3, is accepted.
    EXPECT_FALSE(f.morph->Update(0.25));
}

// With the base alone there are no weights and no key times, and the morph must work without them.
TEST_F(MorphControllerTest, OneTargetCopiesTheBaseShapeEveryTime)
{
    Pointer<Polypoint> set(new Polypoint);
    set->SetVertices(Vectors({{0, 0, 0}, {0, 0, 0}}));
    Pointer<Morph> morph(new Morph);
    morph->Vertices(2).Target(Vectors({{1, 2, 3}, {4, 5, 6}}));
    set->AttachController(morph);
    for (double t : {1.0, 2.0})
    {
        // Spoils a vertex before each update, so the second pass fails if the base is copied only
        // once.
        set->GetVertices()->GetData()[1] = Vector3f(8, 8, 8);
        ASSERT_TRUE(morph->Update(t));
        ExpectNear(set->GetVertices()->GetData()[0], Vector3f(1, 2, 3), "base");
        ExpectNear(set->GetVertices()->GetData()[1], Vector3f(4, 5, 6), "base again");
    }
}

// The work has to stop at the shortest array involved: three vertices in the set, one in target 1,
// and one weight in the first key.
TEST_F(MorphControllerTest, CountsThatDisagreeStayWithinEveryArray)
{
    Pointer<Polypoint> set(new Polypoint);
    set->SetVertices(Vectors({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
    Pointer<Morph> morph(new Morph);
    morph
        ->Vertices(5) // more than the geometry has
        .Target(Vectors({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}))
        .Target(Vectors({{0, 1, 0}})) // one vertex only
        .Target(Vectors({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}))
        .Times(Floats({0.0f}))   // one time for two keys
        .Weights(Floats({1.0f})) // no weight for target 2
        .Weights(Floats({5.0f, 5.0f}));
    set->AttachController(morph);
    ASSERT_TRUE(morph->Update(1.0));
    ExpectNear(set->GetVertices()->GetData()[0], Vector3f(1, 1, 0), "target 1 reaches vertex 0 only");
    ExpectNear(set->GetVertices()->GetData()[2], Vector3f(1, 0, 0), "target 2 has no weight");
}

// The loaded morph is used as a plain MorphController, so the checks go through its public
// getters. The named target shows that a search by name reaches the linked arrays.
TEST_F(MorphControllerTest, StreamLinksTargetsTimesAndWeights)
{
    Fixture f;
    f.morph->GetTarget(2)->SetName("smile");
    auto roots = LoadRoots(SaveRoots({f.set}));
    ASSERT_EQ(roots.size(), 1u);
    auto* set = static_cast<Polypoint*>(roots[0].Get());
    auto* morph = static_cast<MorphController*>(set->GetController(0));
    ASSERT_TRUE(morph && morph->IsKindOf(MorphController::ClassType()));
    EXPECT_EQ(morph->GetVertexQuantity(), 3);
    ASSERT_EQ(morph->GetTargetQuantity(), 3);
    ASSERT_EQ(morph->GetKeyQuantity(), 2);
    EXPECT_EQ(morph->FindObjectNamed("smile"), morph->GetTarget(2));
    ASSERT_TRUE(morph->GetWeights(1));
    EXPECT_EQ(morph->GetWeights(1)->GetData()[1], 0.5f);

    // Setting the range here keeps the blend check independent of the range the loaded object has.
    morph->SetMinTime(-100.0);
    morph->SetMaxTime(100.0);
    ASSERT_TRUE(morph->Update(0.5));
    // Vertex 2 starts at (3, 0, 0). Halfway between the keys the weights are 0.5 and 0.25, which
    // add 0.5 to y and 4 * 0.25 = 1 to z.
    ExpectNear(set->GetVertices()->GetData()[2], Vector3f(3, 0.5f, 1), "the loaded morph blends");
}

} // namespace
