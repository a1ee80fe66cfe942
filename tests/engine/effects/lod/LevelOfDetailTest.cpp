/*
 * Checks nodes that choose one child by camera distance, the switch node below them that draws and
 * picks a single child, and the budget node above them that steps to coarser levels until the
 * triangles fit. Distances, world ranges and view tests are worked out during an update, so most
 * tests place a node, update it and then read the active child. Leaves that log their updates,
 * draws and picks show which children were reached and in what order. The last tests cover the
 * stream and the factories.
 */
#include "engine/effects/lod/LodTestSupport.h"
#include "engine/scene/RecordingRenderer.h"

#include "engine/foundation/geometry/Ray.h"
#include "engine/scene/graph/PickRecord.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

using namespace Fm3;
using namespace LodTesting;

namespace
{

class LevelOfDetailTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallLodFactories(); }
};

// The range includes its minimum and excludes its maximum, so neighbouring ranges can share a
// limit without both holding the same distance.
struct Range
{
    float minimum;
    float maximum;
};

TEST_F(LevelOfDetailTest, TheCameraDistanceSelectsTheFirstLevelWhoseRangeHoldsIt)
{
    struct Case
    {
        const char* name;
        std::vector<Range> ranges;
        float distance;
        float scale;
        float offset;
        int expected;
    };
    // The scale widens the ranges: with scale 2 the distance 39 lies in [20, 40) but 40 does not.
    // The offset is added to the distance, 5 + 10 = 15, and a negative sum is raised to 0, so 5 -
    // 50 falls in [0, 10), here the second range. When ranges overlap the lower index wins, so 10
    // picks level 0 from [0, 20) and [5, 30).
    const std::vector<Case> cases = {
        {"inside the first range", {{0, 10}, {10, 20}, {20, 30}}, 5, 1, 0, 0},
        {"on a maximum: the next level", {{0, 10}, {10, 20}, {20, 30}}, 10, 1, 0, 1},
        {"beyond every range", {{0, 10}, {10, 20}, {20, 30}}, 30, 1, 0, -1},
        {"in a gap between ranges", {{0, 5}, {10, 20}}, 7, 1, 0, -1},
        {"scale 2 doubles the first range", {{0, 10}, {10, 20}}, 15, 2, 0, 0},
        {"scale 2 doubles the second range", {{0, 10}, {10, 20}}, 39, 2, 0, 1},
        {"scale 2: beyond the doubled ranges", {{0, 10}, {10, 20}}, 40, 2, 0, -1},
        {"an offset moves the distance", {{0, 10}, {10, 20}}, 5, 1, 10, 1},
        {"a large negative offset gives 0", {{10, 20}, {0, 10}}, 5, 1, -50, 1},
        {"overlapping ranges: the first in index order", {{0, 20}, {5, 30}}, 10, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The camera stays at the origin, so the node's z translation is the distance itself.
        Pointer<BoxCamera> camera(new BoxCamera(1000.0f));
        Pointer<DlodNode> node(new DlodNode);
        for (std::size_t i = 0; i < c.ranges.size(); ++i)
        {
            node->AttachChild(new TestLeaf("level"));
            node->SetModelDistance(static_cast<int>(i), c.ranges[i].minimum, c.ranges[i].maximum);
        }
        // The scale does not alter the node's own translation. The distance stays as given in the
        // case and just the ranges grow.
        node->local.SetUniformScale(c.scale);
        node->local.SetTranslate(Vector3f(0.0f, 0.0f, c.distance));
        node->SetOffset(c.offset);
        node->SetCamera(camera);
        node->UpdateTransformsAndBounds(0.0, true);
        EXPECT_EQ(node->GetActiveChild(), c.expected) << c.name;
        // The world ranges are filled in even when no level is selected, as in the case beyond
        // each range. The expected value is the same float product, so an exact comparison works.
        for (std::size_t i = 0; i < c.ranges.size(); ++i)
        {
            EXPECT_EQ(node->GetWorldMinimum(static_cast<int>(i)), c.scale * c.ranges[i].minimum) << c.name;
            EXPECT_EQ(node->GetWorldMaximum(static_cast<int>(i)), c.scale * c.ranges[i].maximum) << c.name;
        }
    }
}

TEST_F(LevelOfDetailTest, TheCentreIsMovedByTheWorldAndTheCameraIsMeasuredFromItsWorldLocation)
{
    Pointer<BoxCamera> camera(new BoxCamera(1000.0f));
    // The camera is not updated in this test, so its world transform is set directly.
    camera->world.SetTranslate(Vector3f(0.0f, 0.0f, 100.0f));
    Pointer<DlodNode> node(MakeLevels(new DlodNode, "level", {1, 1}));
    node->SetModelDistance(0, 0.0f, 10.0f);
    node->SetModelDistance(1, 10.0f, 20.0f);
    // The centre is 80 + 5 = 85 in world z, which is 15 from the camera and selects [10, 20).
    // Measured from the node's own origin the distance would be 20 and no level would be found.
    node->SetModelCenter(Vector3f(0.0f, 0.0f, 5.0f));
    node->local.SetTranslate(Vector3f(0.0f, 0.0f, 80.0f));
    node->SetCamera(camera);
    node->UpdateTransformsAndBounds(0.0, true);
    EXPECT_EQ(node->GetWorldCenter(), Vector3f(0.0f, 0.0f, 85.0f));
    EXPECT_EQ(node->GetActiveChild(), 1);
}

TEST_F(LevelOfDetailTest, RangesBeyondTheArraysTakeTheirLastEntryAndEmptyArraysSelectNothing)
{
    Pointer<BoxCamera> camera(new BoxCamera(1000.0f));
    // Three children but only two distances are set, so the third child has to borrow the last
    // entry.
    Pointer<DlodNode> node(MakeLevels(new DlodNode, "level", {1, 1, 1}));
    node->SetModelDistance(0, 0.0f, 10.0f);
    node->SetModelDistance(1, 10.0f, 20.0f);
    node->local.SetTranslate(Vector3f(0.0f, 0.0f, 15.0f));
    node->SetCamera(camera);
    node->UpdateTransformsAndBounds(0.0, true);
    EXPECT_EQ(node->GetActiveChild(), 1);
    // The world arrays grow to the number of children. Child 2 also gets [10, 20), but at distance
    // 15 child 1 comes first and is chosen.
    ASSERT_EQ(node->GetWorldMaximumCount(), 3);
    EXPECT_EQ(node->GetWorldMinimum(2), 10.0f);
    EXPECT_EQ(node->GetWorldMaximum(2), 20.0f);

    // A node loaded without distances has no range at all.
    Pointer<DlodNode> bare(MakeLevels(new DlodNode, "level", {1, 1}));
    bare->SetCamera(camera);
    // Starting from an active child proves that the -1 below comes from the selection and is not
    // just the initial value.
    bare->SetActiveChild(0);
    bare->UpdateTransformsAndBounds(0.0, true);
    EXPECT_EQ(bare->GetActiveChild(), -1);

    // Without children no level is active, whatever the ranges.
    Pointer<DlodNode> empty(new DlodNode);
    // The distance is 0 and this range would hold it, so the missing child alone has to prevent a
    // selection.
    empty->SetModelDistance(0, 0.0f, 100.0f);
    empty->SetCamera(camera);
    empty->SetActiveChild(0);
    empty->UpdateTransformsAndBounds(0.0, true);
    EXPECT_EQ(empty->GetActiveChild(), -1);
}

TEST_F(LevelOfDetailTest, APlainNodeWithoutCameraUpdatesItsChildrenAndKeepsItsLevel)
{
    std::vector<std::string> updates;
    Pointer<DlodNode> node(MakeLevels(new DlodNode, "level", {1, 1}, &updates));
    node->SetModelDistance(0, 0.0f, 10.0f);
    node->SetModelDistance(1, 10.0f, 20.0f);
    // Level 1 is set by hand. Without a camera there is no distance to select by, so the update
    // must leave it, and a plain node still updates both children and not just the active one.
    node->SetActiveChild(1);
    node->UpdateTransformsAndBounds(0.0, true);
    EXPECT_EQ(node->GetActiveChild(), 1);
    EXPECT_EQ(updates, (std::vector<std::string>{"level0", "level1"}));
}

TEST_F(LevelOfDetailTest, ASwitchDrawsAndPicksOnlyItsActiveChild)
{
    std::vector<TestLeaf::Drawn> drawn;
    Pointer<BoxCamera> camera(new BoxCamera(1000.0f));
    RecordingRenderer renderer;
    renderer.SetCamera(camera);
    Pointer<SwitchNode> node(MakeLevels(new SwitchNode, "child", {1, 1, 1}, nullptr, &drawn));
    node->UpdateTransformsAndBounds(0.0, true);
    // The ray runs along +z through the origin, where all three leaves sit, so the active child
    // alone decides which of them is picked.
    const Ray ray(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f));
    auto picks = [&](int i) { return static_cast<LoggingLeaf*>(node->GetChild(i).Get())->picks; };

    struct Case
    {
        int active;
        std::vector<std::string> drawn;
        int picked;
    };
    // Both -1 and 7 select nothing: an index past the three children is treated like no active
    // child.
    const Case cases[] = {{-1, {}, -1}, {1, {"child1"}, 1}, {2, {"child2"}, 2}, {7, {}, -1}};
    for (const Case& c : cases)
    {
        // The leaves append to one shared list, so it is emptied before each draw.
        drawn.clear();
        node->SetActiveChild(c.active);
        node->Draw(&renderer, false);
        std::vector<std::string> names;
        for (const TestLeaf::Drawn& d : drawn)
            names.push_back(d.name);
        EXPECT_EQ(names, c.drawn) << c.active;

        // The pick counters keep growing from case to case, so each case compares the difference
        // and not the total.
        const int before[3] = {picks(0), picks(1), picks(2)};
        Array<PickRecord*> results;
        node->DoPick(ray, results);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(picks(i) - before[i], i == c.picked ? 1 : 0) << c.active << " child " << i;
    }

    // A ray that misses the node's bound reaches no child.
    node->SetActiveChild(0);
    Array<PickRecord*> results;
    node->DoPick(Ray(Vector3f(50.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f)), results);
    // Child 0 was not active in the cases above, so its total is still 0 and can be checked
    // directly.
    EXPECT_EQ(picks(0), 0);
}

TEST_F(LevelOfDetailTest, NoLevelInRangeDrawsNothing)
{
    std::vector<TestLeaf::Drawn> drawn;
    Pointer<BoxCamera> camera(new BoxCamera(1000.0f));
    RecordingRenderer renderer;
    renderer.SetCamera(camera);
    Pointer<DlodNode> node(MakeLevels(new DlodNode, "level", {1, 1}, nullptr, &drawn));
    // The ranges leave a gap from 5 to 10. At distance 7 nothing may be drawn; at 12 level 1 is
    // drawn, and as the list was still empty its size is exactly 1.
    node->SetModelDistance(0, 0.0f, 5.0f);
    node->SetModelDistance(1, 10.0f, 20.0f);
    node->SetCamera(camera);
    node->local.SetTranslate(Vector3f(7.0f, 0.0f, 0.0f));
    node->UpdateTransformsAndBounds(0.0, true);
    node->Draw(&renderer, false);
    EXPECT_TRUE(drawn.empty());
    node->local.SetTranslate(Vector3f(12.0f, 0.0f, 0.0f));
    node->UpdateTransformsAndBounds(0.0, true);
    node->Draw(&renderer, false);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].name, "level1");
}

// --- Selective updates -------------------------------------------------------

class SelectiveUpdateTest : public LevelOfDetailTest
{
protected:
    // Three levels [0, 10), [10, 20), [20, 30) of leaves at the origin.
    template <typename T>
    Pointer<T> MakeNode(std::initializer_list<int> triangles)
    {
        Pointer<T> node(MakeLevels(new T, "level", triangles, &updates));
        // Child i gets the range from 10i to 10(i + 1), so child 1 is active from 10 up to but not
        // including 20.
        for (int i = 0; i < node->GetQuantity(); ++i)
            node->SetModelDistance(i, 10.0f * static_cast<float>(i), 10.0f * static_cast<float>(i + 1));
        // The bound is joined from the children, so they have to be attached first. Without it the
        // node would count as visible wherever it stands.
        node->ComputeModelBound();
        return node;
    }

    // The leaves write their names here in the order they are updated. Tests that build with
    // MakeNode clear it before the update they check, so that names logged during setup do not
    // count.
    std::vector<std::string> updates;
};

TEST_F(SelectiveUpdateTest, WithoutCameraTheNodeIsInert)
{
    Pointer<SelectiveUpdateDlodNode> node = MakeNode<SelectiveUpdateDlodNode>({1, 1, 1});
    updates.clear();
    node->SetActiveChild(2);
    // The update must not even apply this translation: the world position stays at the origin, and
    // so does the bound with its radius of 0.5.
    node->local.SetTranslate(Vector3f(5.0f, 0.0f, 0.0f));
    node->UpdateTransformsAndBounds(0.0, true);
    EXPECT_EQ(node->GetActiveChild(), 2);
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(node->world.GetTranslate(), Vector3f::ZERO);
    // The bound comes from the model bound in the node's world.
    EXPECT_EQ(node->GetWorldBound()->GetCenter(), Vector3f::ZERO);
    EXPECT_FLOAT_EQ(node->GetWorldBound()->GetRadius(), 0.5f);
}

TEST_F(SelectiveUpdateTest, OnlyTheActiveLevelIsUpdatedWhileTheNodeIsInView)
{
    Pointer<BoxCamera> camera(new BoxCamera(100.0f));
    Pointer<SelectiveUpdateDlodNode> node = MakeNode<SelectiveUpdateDlodNode>({1, 1, 1});
    node->SetCamera(camera);
    updates.clear();
    // The node is inside the camera's box of 100, and 15 lies in [10, 20). Levels 0 and 2 must be
    // missing from the log, and the world bound has to follow the node to x = 15.
    node->local.SetTranslate(Vector3f(15.0f, 0.0f, 0.0f));
    node->UpdateTransformsAndBounds(0.0, true);
    EXPECT_EQ(node->GetActiveChild(), 1);
    EXPECT_EQ(updates, (std::vector<std::string>{"level1"}));
    EXPECT_EQ(node->GetWorldBound()->GetCenter(), Vector3f(15.0f, 0.0f, 0.0f));
}

TEST_F(SelectiveUpdateTest, ANodeOutOfViewHasNoLevelAndUpdatesNothingWithEveryPlaneTested)
{
    Pointer<BoxCamera> camera(new BoxCamera(10.0f));
    Pointer<SelectiveUpdateDlodNode> node = MakeNode<SelectiveUpdateDlodNode>({1, 1, 1});
    node->SetCamera(camera);
    updates.clear();
    // At 25 the third range would hold the distance, but the camera sees just 10 units. The -1
    // below therefore comes from the view test and not from the ranges.
    node->local.SetTranslate(Vector3f(25.0f, 0.0f, 0.0f));
    // A mask that marks every plane as passed would let anything through.
    camera->SetActivePlanes(0u);
    node->UpdateTransformsAndBounds(0.0, true);
    EXPECT_EQ(node->GetActiveChild(), -1);
    EXPECT_TRUE(updates.empty());
    // The node tests every plane whatever mask the camera holds, then puts the mask back.
    // Otherwise later tests with the same camera would start from the wrong planes.
    EXPECT_EQ(camera->GetActivePlanes(), 0u);

    // In view again the level comes back.
    camera->SetActivePlanes(0x5u);
    node->local.SetTranslate(Vector3f(5.0f, 0.0f, 0.0f));
    node->UpdateTransformsAndBounds(0.0, true);
    EXPECT_EQ(node->GetActiveChild(), 0);
    // The log was still empty after the update out of view, so this one entry comes from the
    // update back in view.
    EXPECT_EQ(updates, (std::vector<std::string>{"level0"}));
    EXPECT_EQ(camera->GetActivePlanes(), 0x5u);
}

TEST_F(SelectiveUpdateTest, ANodeWithoutModelBoundCountsAsVisible)
{
    Pointer<BoxCamera> camera(new BoxCamera(10.0f));
    Pointer<SelectiveUpdateDlodNode> node(MakeLevels(new SelectiveUpdateDlodNode, "level", {1, 1}, &updates));
    node->SetModelDistance(0, 0.0f, 100.0f);
    node->SetModelDistance(1, 100.0f, 200.0f);
    node->SetCamera(camera);
    // The node stands far outside the camera's box of 10. As ComputeModelBound was not called
    // there is nothing to test against the planes, so the level is chosen by distance alone: 50
    // lies in [0, 100).
    node->local.SetTranslate(Vector3f(50.0f, 0.0f, 0.0f));
    node->UpdateTransformsAndBounds(0.0, true);
    EXPECT_EQ(node->GetModelBound(), nullptr);
    EXPECT_EQ(node->GetActiveChild(), 0);
    EXPECT_EQ(updates, (std::vector<std::string>{"level0"}));
}

TEST_F(SelectiveUpdateTest, TheModelBoundJoinsTheChildrenInModelSpace)
{
    Pointer<SelectiveUpdateDlodNode> node(new SelectiveUpdateDlodNode);
    node->AttachChild(new TestLeaf("a", 1.0f));
    node->AttachChild(new TestLeaf("b", 3.0f));
    node->GetChild(0)->local.SetTranslate(Vector3f(100.0f, 0.0f, 0.0f));
    // Both the local and the world translation are set, so the bound would be wrong if it used the
    // child's placement. The joined sphere would then reach from -3 to 101, with centre 49 and
    // radius 52.
    node->GetChild(0)->world.SetTranslate(Vector3f(100.0f, 0.0f, 0.0f));
    node->ComputeModelBound();
    ASSERT_NE(node->GetModelBound(), nullptr);
    EXPECT_TRUE(node->GetChild(0)->world.IsIdentity());
    EXPECT_EQ(node->GetModelBound()->GetCenter(), Vector3f::ZERO);
    // With both leaves at the model origin the larger sphere holds the smaller, so the radius is
    // 3. The model centre is taken from the same bound.
    EXPECT_FLOAT_EQ(node->GetModelBound()->GetRadius(), 3.0f);
    EXPECT_EQ(node->GetModelCenter(), Vector3f::ZERO);
}

TEST_F(SelectiveUpdateTest, ASkinningNodeUpdatesItsLastChildFirstWheneverItIsVisible)
{
    Pointer<BoxCamera> camera(new BoxCamera(100.0f));
    Pointer<SkinningDlodNode> node = MakeNode<SkinningDlodNode>({1, 1, 1});
    // MakeNode asked for [20, 30) for this child, yet both ends read FLT_MAX. A range with equal
    // ends holds no distance, so the last child cannot be selected as a level.
    EXPECT_EQ(node->GetModelMinimum(2), FLT_MAX);
    EXPECT_EQ(node->GetModelMaximum(2), FLT_MAX);
    node->SetCamera(camera);

    struct Case
    {
        float x;
        int active;
        std::vector<std::string> updates;
    };
    // The last child is updated before the chosen level, so the log starts with level2 in both
    // visible cases. At 150 the node is outside the camera's box of 100 and even the shared child
    // is left alone.
    const Case cases[] = {
        {5.0f, 0, {"level2", "level0"}},
        {15.0f, 1, {"level2", "level1"}},
        {150.0f, -1, {}}, // out of view
        {1e30f, -1, {}},  // no range holds it; the last child is never chosen
    };
    for (const Case& c : cases)
    {
        updates.clear();
        node->local.SetTranslate(Vector3f(c.x, 0.0f, 0.0f));
        node->UpdateTransformsAndBounds(0.0, true);
        EXPECT_EQ(node->GetActiveChild(), c.active) << c.x;
        EXPECT_EQ(updates, c.updates) << c.x;
    }
}

// --- Budgets -----------------------------------------------------------------

TEST_F(SelectiveUpdateTest, CountPolygonsCountsEveryGeometryOfASubtree)
{
    Pointer<Node> root(new Node);
    root->AttachChild(new LoggingLeaf("a", nullptr, 2));
    Node* inner = new Node;
    inner->AttachChild(new LoggingLeaf("b", nullptr, 3));
    root->AttachChild(inner);
    // Levels count whether they are active or not.
    root->AttachChild(MakeLevels(new DlodNode, "level", {10, 20}));
    // A camera in the graph has no triangles and must add 0 without stopping the count.
    root->AttachChild(new BoxCamera(1.0f));
    // An index count that is no multiple of 3 drops the rest.
    LoggingLeaf* odd = new LoggingLeaf("odd", nullptr, 1);
    // Five indices make 5 / 3 = 1 whole triangle.
    odd->GetIndices()->SetQuantity(5);
    root->AttachChild(odd);
    // The sum is 36. The two calls after it cover the ends of the recursion: a null root counts 0,
    // and a single geometry can be the root itself.
    EXPECT_EQ(PolyBudgetNode::CountPolygons(root), 2 + 3 + 10 + 20 + 1);
    EXPECT_EQ(PolyBudgetNode::CountPolygons(nullptr), 0);
    EXPECT_EQ(PolyBudgetNode::CountPolygons(odd), 1);
}

TEST_F(SelectiveUpdateTest, ABudgetCoarsensLevelsChildByChildUntilTheTrianglesFit)
{
    struct Case
    {
        const char* name;
        std::int32_t budget;
        std::vector<int> first;
        std::vector<int> second;
        int expectedFirst;
        int expectedSecond;
    };
    // Both nodes start at level 0 with 30 + 30 = 60 triangles, and a count equal to the budget
    // already fits. For 45 the first child steps to 50, then the second to 40, which fits. For 55
    // the first step is enough. For 0 the total stops at 10 + 10 = 20, because no coarser level is
    // left.
    const std::vector<Case> cases = {
        {"the default budget never steps", PolyBudgetNode::NoBudget, {30, 20, 10}, {30, 20, 10}, 0, 0},
        {"a budget met at once", 60, {30, 20, 10}, {30, 20, 10}, 0, 0},
        {"one pass, stopping at the second child", 45, {30, 20, 10}, {30, 20, 10}, 1, 1},
        {"one step of the first child", 55, {30, 20, 10}, {30, 20, 10}, 1, 0},
        {"budget 0: every child to its coarsest", 0, {30, 20, 10}, {30, 20, 10}, 2, 2},
        {"budget 0 stops once the count is 0", 0, {10, 0, 0}, {10, 0, 0}, 1, 1},
        {"children of different depth", 0, {30, 20}, {30, 20, 10, 5}, 1, 3},
    };
    for (const Case& c : cases)
    {
        Pointer<BoxCamera> camera(new BoxCamera(1000.0f));
        Pointer<PolyBudgetNode> budget(new PolyBudgetNode);
        budget->SetBudget(c.budget);
        // The two nodes are attached in this order, and the budget steps them in the same order,
        // one level at a time. That is why the first child is coarser when a single step is
        // enough.
        for (const std::vector<int>* levels : {&c.first, &c.second})
        {
            DlodNode* node = new DlodNode;
            for (std::size_t i = 0; i < levels->size(); ++i)
            {
                node->AttachChild(new LoggingLeaf("level", nullptr, (*levels)[i]));
                // The first range holds the distance 0.
                node->SetModelDistance(static_cast<int>(i), 100.0f * static_cast<float>(i),
                                       100.0f * static_cast<float>(i + 1));
            }
            // Camera and nodes all sit at the origin, so the distance is 0 and selection starts
            // each node at its finest level.
            node->SetCamera(camera);
            budget->AttachChild(node);
        }
        budget->UpdateTransformsAndBounds(0.0, true);
        auto active = [&](int i)
        { return static_cast<DlodNode*>(budget->GetChild(i).Get())->GetActiveChild(); };
        EXPECT_EQ(active(0), c.expectedFirst) << c.name;
        EXPECT_EQ(active(1), c.expectedSecond) << c.name;
    }
}

TEST_F(SelectiveUpdateTest, UnderABudgetTheSteppedLevelIsUpdatedOnceAndASkinningNodeKeepsItsLastChild)
{
    Pointer<BoxCamera> camera(new BoxCamera(1000.0f));
    Pointer<PolyBudgetNode> budget(new PolyBudgetNode);
    // With a budget of 0 the nodes are stepped until neither can go further, so their final levels
    // show the limits of each type.
    budget->SetBudget(0);
    Pointer<SelectiveUpdateDlodNode> selective = MakeNode<SelectiveUpdateDlodNode>({30, 20, 10});
    selective->SetName("selective");
    Pointer<SkinningDlodNode> skinning(new SkinningDlodNode);
    MakeLevels(skinning.Get(), "skin", {30, 20, 5}, &updates);
    // Two ranges are set for three children. The third is the skinning node's shared child, which
    // is not one of its levels.
    skinning->SetModelDistance(0, 0.0f, 10.0f);
    skinning->SetModelDistance(1, 10.0f, 20.0f);
    // The bound is made after the children and the distances are in place, and before the update
    // that tests it against the camera.
    skinning->ComputeModelBound();
    selective->SetCamera(camera);
    skinning->SetCamera(camera);
    budget->AttachChild(selective);
    budget->AttachChild(skinning);
    updates.clear();
    budget->UpdateTransformsAndBounds(0.0, true);

    EXPECT_EQ(selective->GetActiveChild(), 2);
    // The selective node steps from 0 to 2, but the skinning node stops at 1, since its last child
    // cannot be a level. Level 0 of either node must not be logged, although selection began
    // there.
    EXPECT_EQ(skinning->GetActiveChild(), 1);
    // The levels chosen by distance are left to the budget node, which
    // updates the levels it settled on; the shared child is updated by its
    // node.
    EXPECT_EQ(updates, (std::vector<std::string>{"skin2", "level2", "skin1"}));
}

// --- Streams -----------------------------------------------------------------

TEST_F(SelectiveUpdateTest, NodesComeBackFromTheStreamWithTheirPartsAndLinks)
{
    Pointer<PolyBudgetNode> root(new PolyBudgetNode);
    root->SetBudget(1234);
    Pointer<PerspectiveCamera> camera(new PerspectiveCamera);
    camera->SetName("viewer");
    // Levels the stream can make again: plain nodes.
    Pointer<SelectiveUpdateDlodNode> node(new SelectiveUpdateDlodNode);
    node->AttachChild(new Node);
    node->AttachChild(new Node);
    node->SetModelDistance(0, 0.0f, 10.0f);
    node->SetModelDistance(1, 10.0f, 20.0f);
    SphereBV* bound = new SphereBV;
    bound->SetRadius(0.5f);
    node->SetModelBound(bound);
    node->SetModelCenter(Vector3f(1.0f, 2.0f, 3.0f));
    node->SetOffset(-4.5f);
    // The link to the camera is stored with the node. The camera is also attached to the root
    // below, so after the load the link can be compared with the root's second child.
    node->SetCamera(camera);
    node->SetActiveChild(1);
    root->AttachChild(node);
    root->AttachChild(camera);
    // The world arrays run one longer than the model arrays after a
    // selection over three children.
    node->AttachChild(new Node);
    // Selection fills the world arrays to one entry per child, here 3, while the model arrays keep
    // the two that were set.
    node->SelectLevelOfDetail(camera);
    ASSERT_EQ(node->GetWorldMinimumCount(), 3);
    // The selection also chooses a level: the centre is about 3.7 from the camera, and with the
    // offset of -4.5 the distance becomes 0, which is level 0. Setting 1 again gives the stream a
    // value that differs from it.
    node->SetActiveChild(1);

    Pointer<PolyBudgetNode> loaded = SceneTesting::RoundTrip(root.Get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetBudget(), 1234);
    Pointer<Spatial> child = loaded->GetChild(0);
    ASSERT_TRUE(child && child->IsKindOf(SelectiveUpdateDlodNode::ClassType()));
    auto* back = static_cast<SelectiveUpdateDlodNode*>(child.Get());
    EXPECT_EQ(back->GetActiveChild(), 1);
    EXPECT_EQ(back->GetModelCenter(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(back->GetOffset(), -4.5f);
    // The model ranges come back in full, with their own count of 2, which must not be mixed up
    // with the 3 world entries.
    ASSERT_EQ(back->GetModelMinimumCount(), 2);
    ASSERT_EQ(back->GetModelMaximumCount(), 2);
    EXPECT_EQ(back->GetModelMinimum(1), 10.0f);
    EXPECT_EQ(back->GetModelMaximum(1), 20.0f);
    ASSERT_EQ(back->GetWorldMinimumCount(), 3);
    ASSERT_EQ(back->GetWorldMaximumCount(), 3);
    // The world arrays keep their length but come back as zeros, although [10, 20) was there
    // before the save. A selection has to run before they can be used again.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(back->GetWorldMinimum(i), 0.0f) << i;
        EXPECT_EQ(back->GetWorldMaximum(i), 0.0f) << i;
    }
    ASSERT_NE(back->GetCamera(), nullptr);
    // The link must lead to the loaded camera in the new graph, the very object that is the root's
    // second child, and not to a separate copy.
    EXPECT_EQ(back->GetCamera(), loaded->GetChild(1).Get());
    ASSERT_NE(back->GetModelBound(), nullptr);
    EXPECT_FLOAT_EQ(back->GetModelBound()->GetRadius(), 0.5f);
}

TEST_F(SelectiveUpdateTest, TheFactoriesMakeNodesWithoutLevels)
{
    struct Case
    {
        const char* name;
        FactoryFunction factory;
    };
    // Each name is both the key the registry is searched with and the type name of the object
    // made, so the two have to stay equal.
    const Case cases[] = {
        {"Fm3.SwitchNode", &SwitchNode::Factory},
        {"Fm3.DlodNode", &DlodNode::Factory},
        {"Fm3.SelectiveUpdateDlodNode", &SelectiveUpdateDlodNode::Factory},
        {"Fm3.SkinningDlodNode", &SkinningDlodNode::Factory},
        {"Fm3.PolyBudgetNode", &PolyBudgetNode::Factory},
    };
    for (const Case& c : cases)
    {
        // The search depends on the factories installed in SetUp; a type left out there gives null
        // here.
        const FactoryFunction* installed = Object::GetFactoryRegistry()->Find(String(c.name));
        ASSERT_NE(installed, nullptr) << c.name;
        Pointer<Object> object((*installed)());
        ASSERT_TRUE(object) << c.name;
        EXPECT_EQ(object->GetType()->GetName(), std::string(c.name));
        // The level nodes and the switch node all count as switch nodes and start with no active
        // child. What remains is taken to be a budget node, so a new type added to the table needs
        // its own branch. The default budget is the largest 32-bit signed integer, which amounts
        // to no limit.
        if (object->IsKindOf(SwitchNode::ClassType()))
            EXPECT_EQ(static_cast<SwitchNode*>(object.Get())->GetActiveChild(), -1) << c.name;
        else
            EXPECT_EQ(static_cast<PolyBudgetNode*>(object.Get())->GetBudget(), 2147483647);
    }
}

} // namespace
