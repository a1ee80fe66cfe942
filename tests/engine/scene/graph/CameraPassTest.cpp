/*
 * Checks that a camera pass, begun by calling UpdateForCamera on a root node, reaches controllers
 * and nodes with camera work of their own, and skips branches that need neither. A probe
 * controller appends its name to cameraLog; Tree::Pass empties that log, runs one pass from the
 * root and returns the names. Several tests change the tree only after a pass has found it quiet,
 * so a node that remembers its branch as quiet must learn of the change.
 */
#include "engine/scene/SceneStreamSupport.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/scene/animation/Controller.h"
#include "engine/scene/graph/Node.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Fm3;
using namespace SceneTesting;

namespace
{

// Shared at file scope because a probe made by its factory during a load has no other tie to the
// test.
std::vector<std::string> cameraLog;

// Records each camera update by name ("SceneTest.CameraProbe").
class CameraProbe : public Controller
{
    FM3_DECLARE_TYPE

public:
    static Object* Factory() { return new CameraProbe; }

    // The camera is left unread, so a pass with a null camera still logs.
    bool UpdateForCamera(Camera*) override
    {
        cameraLog.push_back(GetName().GetText());
        return true;
    }
};

FM3_IMPLEMENT_TYPE(CameraProbe, "SceneTest.CameraProbe", Controller)

// A node that counts the camera passes that reach it; with own work it says
// that it does camera work of its own.
class CountingNode : public Node
{
public:
    explicit CountingNode(bool ownWork)
    {
        if (ownWork)
            SetOwnCameraWork(true);
    }

    void UpdateForCamera(Camera* camera) override
    {
        // Counted before the base call, so the number stands for visits to this node, whatever
        // lies below it.
        ++passes;
        Node::UpdateForCamera(camera);
    }

    int passes = 0;
};

Pointer<CameraProbe> MakeProbe(const char* name)
{
    Pointer<CameraProbe> probe(new CameraProbe);
    probe->SetName(String(name));
    return probe;
}

// root - a - a1 - leaf, root - b
struct Tree
{
    // The leaf lies three levels down, so a controller attached there concerns a1, a and the root,
    // while b stays a separate quiet branch.
    Tree()
        : root(new Node(2, 1)), a(new Node(1, 1)), a1(new Node(1, 1)), b(new Node(1, 1)), leaf(new Node(1, 1))
    {
        root->AttachChild(a);
        root->AttachChild(b);
        a->AttachChild(a1);
        a1->AttachChild(leaf);
    }

    // One pass; the names of the controllers it reached.
    std::vector<std::string> Pass()
    {
        cameraLog.clear();
        root->UpdateForCamera(nullptr);
        return cameraLog;
    }

    Pointer<Node> root, a, a1, b, leaf;
};

class CameraPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallSceneFactories();
        // Loading builds objects through factories, so without this one the probe in a saved scene
        // could not be made again.
        Object::InstallFactory(CameraProbe::ClassType(), &CameraProbe::Factory);
        cameraLog.clear();
    }
};

TEST_F(CameraPassTest, ChangesAfterAQuietPassReachTheNextPass)
{
    using Change = std::function<void(Tree&)>;
    struct Case
    {
        const char* what;
        Change change;
    };
    const Case cases[] = {
        {"controller on a deep leaf", [](Tree& t) { t.leaf->AttachController(MakeProbe("P")); }},
        {"controller on the root", [](Tree& t) { t.root->AttachController(MakeProbe("P")); }},
        {"controlled subtree attached",
         [](Tree& t)
         {
             Pointer<Node> sub(new Node(1, 1));
             Pointer<Node> inner(new Node(1, 1));
             inner->AttachController(MakeProbe("P"));
             sub->AttachChild(inner);
             t.b->AttachChild(sub);
         }},
        {"controlled leaf moved to a quiet branch",
         [](Tree& t)
         {
             Pointer<Node> moved(new Node(1, 1));
             moved->AttachController(MakeProbe("P"));
             // Attached and seen quiet-less once, then moved under b.
             t.a1->AttachChild(moved);
             // What this pass logs does not disturb the later check, because the next Pass empties
             // the log first.
             t.Pass();
             t.a1->DetachChild(moved);
             t.b->AttachChild(moved);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Tree tree;
        EXPECT_TRUE(tree.Pass().empty());
        // The second quiet pass runs with whatever the first one taught the nodes, which is the
        // state the change must undo. Afterwards the probe is expected twice, so that being
        // reached once does not turn the branch quiet again.
        EXPECT_TRUE(tree.Pass().empty());
        c.change(tree);
        EXPECT_EQ(tree.Pass(), std::vector<std::string>{"P"});
        EXPECT_EQ(tree.Pass(), std::vector<std::string>{"P"});
    }
}

TEST_F(CameraPassTest, ADetachedControllerIsNoLongerReached)
{
    Tree tree;
    Pointer<CameraProbe> probe = MakeProbe("P");
    tree.leaf->AttachController(probe);
    EXPECT_EQ(tree.Pass(), std::vector<std::string>{"P"});
    tree.leaf->DetachController(probe);
    EXPECT_TRUE(tree.Pass().empty());
    tree.leaf->AttachController(probe);
    // No pass runs between this attach and the removal, so the need for a pass must be withdrawn
    // even though no pass ever saw it.
    tree.leaf->DetachAllControllers();
    EXPECT_TRUE(tree.Pass().empty());
}

TEST_F(CameraPassTest, QuietSubtreesAreLeftOutButOwnCameraWorkIsAlwaysReached)
{
    Tree tree;
    Pointer<CountingNode> quiet(new CountingNode(false));
    Pointer<CountingNode> busy(new CountingNode(true));
    tree.a1->AttachChild(quiet);
    tree.b->AttachChild(busy);
    for (int i = 0; i < 3; ++i)
        tree.Pass();
    // The first pass learns that nothing below a needs the camera.
    EXPECT_EQ(quiet->passes, 1);
    EXPECT_EQ(busy->passes, 3);
    EXPECT_TRUE(busy->NeedsCameraPass());
    // The need is told per branch: a has only quiet nodes below it, while the root still answers
    // true because of busy under b.
    EXPECT_FALSE(tree.a->NeedsCameraPass());
    EXPECT_TRUE(tree.root->NeedsCameraPass());
}

TEST_F(CameraPassTest, ALoadedSceneReachesItsControllers)
{
    Tree tree;
    tree.leaf->AttachController(MakeProbe("Loaded"));
    const std::string bytes = SaveRoots({tree.root.Get()});
    ASSERT_FALSE(bytes.empty());
    std::vector<Pointer<Object>> roots = LoadRoots(bytes);
    ASSERT_EQ(roots.size(), 1u);
    auto* loaded = static_cast<Node*>(roots[0].Get());
    // The second round shows that the first pass over a freshly loaded tree does not wrongly mark
    // the way to the leaf as quiet.
    for (int i = 0; i < 2; ++i)
    {
        cameraLog.clear();
        loaded->UpdateForCamera(nullptr);
        EXPECT_EQ(cameraLog, std::vector<std::string>{"Loaded"});
    }
}

} // namespace
