/*
 * Checks how a node keeps its children in numbered slots and what it does through them: attaching,
 * replacing and detaching, saving and loading, searching by name, drawing, picking and merging
 * bounds. A slot holds a reference to its child, while the child's parent link does not keep the
 * node alive, so the tests look at both sides of a change. The stream tests compute byte offsets
 * into a saved scene, overwrite four-byte links there and load the result. The bound tests work
 * out the merge a second time and compare the bits.
 */
#include "engine/scene/RecordingRenderer.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/foundation/geometry/Ray.h"
#include "engine/scene/graph/PickRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace Fm3;
using namespace SceneTesting;

namespace
{

class NodeTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallSceneFactories(); }
};

// Returns the pointer it was given, so a new node can be named and attached in one expression. It
// takes no reference; the caller must put the node in a Pointer or attach it to a parent.
Node* Named(Node* node, const char* name)
{
    node->SetName(name);
    return node;
}

TEST_F(NodeTest, EmptiedSlotsAreReusedByTheNextAttach)
{
    Pointer<Node> node(new Node);
    Pointer<TestLeaf> a(new TestLeaf("a")), b(new TestLeaf("b")), c(new TestLeaf("c")), d(new TestLeaf("d"));
    EXPECT_EQ(node->AttachChild(a), 0);
    EXPECT_EQ(node->AttachChild(b), 1);
    EXPECT_EQ(node->AttachChild(c), 2);
    // The answer is the slot the child was in. The slot stays behind empty, so c keeps index 2
    // instead of moving down.
    EXPECT_EQ(node->DetachChild(b), 1);
    EXPECT_EQ(b->GetParent(), nullptr);
    EXPECT_EQ(b->GetReferences(), 1);
    // d goes into the gap at 1 and not to the end at 3, which is why the quantity below is still
    // 3.
    EXPECT_EQ(node->AttachChild(d), 1);

    EXPECT_EQ(node->GetQuantity(), 3);
    EXPECT_EQ(node->GetUsedChildCount(), 3);
    EXPECT_EQ(node->GetChild(1), d);
    EXPECT_EQ(d->GetParent(), node);
    EXPECT_EQ(node->GetChild(-1), nullptr);
    EXPECT_EQ(node->GetChild(3), nullptr);
}

TEST_F(NodeTest, DetachingWhatIsNotAChildChangesNothing)
{
    Pointer<Node> node(new Node), other(new Node);
    Pointer<TestLeaf> child(new TestLeaf("child")), stranger(new TestLeaf("stranger"));
    node->AttachChild(child);
    other->AttachChild(stranger);

    // The stranger has a parent, but another one. A detach that cleared the parent link before
    // finding the slot would cut it loose from a node that still holds it.
    EXPECT_EQ(node->DetachChild(stranger), -1);
    EXPECT_EQ(node->DetachChild(nullptr), -1);
    EXPECT_EQ(stranger->GetParent(), other);
    EXPECT_EQ(node->GetUsedChildCount(), 1);

    EXPECT_EQ(node->DetachChildAt(5), nullptr);
    EXPECT_EQ(node->DetachChildAt(-1), nullptr);
    Pointer<Spatial> taken = node->DetachChildAt(0);
    EXPECT_EQ(taken, child);
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(node->GetUsedChildCount(), 0);
    // The emptied slot answers null again.
    EXPECT_EQ(node->DetachChildAt(0), nullptr);
    EXPECT_EQ(node->GetUsedChildCount(), 0);
}

TEST_F(NodeTest, SetChildBeyondTheQuantityGrowsTheArray)
{
    Pointer<Node> node(new Node(1, 1));
    Pointer<TestLeaf> x(new TestLeaf("x")), y(new TestLeaf("y"));
    // The answer is the former occupant, null here. Slot 5 must exist afterwards, so the quantity
    // becomes 5 + 1 = 6 with slots 0 to 4 empty; quantity counts slots, the used count only
    // children.
    EXPECT_EQ(node->SetChild(5, x), nullptr);
    EXPECT_EQ(node->GetQuantity(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(node->GetChild(i), nullptr) << i;
    EXPECT_EQ(node->GetChild(5), x);
    EXPECT_EQ(x->GetParent(), node);
    EXPECT_EQ(node->GetUsedChildCount(), 1);

    // Replacing x with y hands x back without a parent, and the used count stays 1 because one
    // child left as one came.
    EXPECT_EQ(node->SetChild(5, y), x);
    EXPECT_EQ(x->GetParent(), nullptr);
    EXPECT_EQ(y->GetParent(), node);
    EXPECT_EQ(node->GetUsedChildCount(), 1);
    // A null child empties the slot but does not shorten the array: the quantity is still 6
    // further down.
    EXPECT_EQ(node->SetChild(5, nullptr), y);
    EXPECT_EQ(node->GetUsedChildCount(), 0);

    // A null child beyond the quantity and a negative slot change nothing.
    EXPECT_EQ(node->SetChild(9, nullptr), nullptr);
    EXPECT_EQ(node->SetChild(-1, x), nullptr);
    EXPECT_EQ(node->GetQuantity(), 6);
    EXPECT_EQ(x->GetParent(), nullptr);
    // An attach fills the lowest empty slot.
    EXPECT_EQ(node->AttachChild(x), 0);
}

TEST_F(NodeTest, NodesThatMayNotGrowStillKeepEveryChild)
{
    // A step of 0 (as a loaded node may have) leaves the child array full:
    // no child may be overwritten or left out, or it would keep a parent
    // that no longer holds it.
    struct Case
    {
        // Capacity 1 is full after the first child, capacity 0 before it, so both reach the point
        // where the array must grow although its step is 0.
        int capacity;
        bool bySetChild;
    } cases[] = {{1, false}, {0, false}, {1, true}, {0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.capacity) + (c.bySetChild ? " SetChild" : " AttachChild"));
        Pointer<TestLeaf> a(new TestLeaf("a")), b(new TestLeaf("b"));
        {
            // The node lives only in this inner block, so the parent checks after it see what its
            // destructor left behind.
            Pointer<Node> node(new Node(c.capacity, 0));
            if (c.bySetChild)
            {
                node->SetChild(0, a);
                // Slot 2 lies beyond both capacities and skips slot 1, so the array has to grow by
                // more than a single place here.
                node->SetChild(2, b);
                EXPECT_EQ(node->GetChild(2), b);
            }
            else
            {
                EXPECT_EQ(node->AttachChild(a), 0);
                EXPECT_EQ(node->AttachChild(b), 1);
            }
            EXPECT_EQ(node->GetChild(0), a);
            EXPECT_EQ(node->GetUsedChildCount(), 2);
            // One reference is the local pointer, the other the node's slot. A count of 1 would
            // mean the node dropped the child, 3 that it took it twice.
            EXPECT_EQ(a->GetReferences(), 2);
            EXPECT_EQ(b->GetReferences(), 2);
        }
        // The destructor can clear the parent only of children it finds in its slots; one lost
        // from the array would still point at the destroyed node.
        EXPECT_EQ(a->GetParent(), nullptr);
        EXPECT_EQ(b->GetParent(), nullptr);
    }
}

TEST_F(NodeTest, DestroyedNodeLeavesItsChildrenWithoutParent)
{
    Pointer<TestLeaf> child(new TestLeaf("child"));
    {
        Pointer<Node> node(new Node);
        node->AttachChild(child);
        EXPECT_EQ(child->GetReferences(), 2);
    }
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(child->GetReferences(), 1);
    // The child's profiling timer has a parent link as well, which must not outlive the node
    // either.
    EXPECT_EQ(child->GetProfilingTimer()->GetParent(), nullptr);
}

// The little-endian int32 at a byte offset.
std::int32_t At(const std::string& bytes, std::size_t offset)
{
    std::int32_t value = 0;
    // Copied byte by byte because a field in the stream may start at any offset, where reading
    // through an int pointer would need alignment. The caller must leave four bytes after the
    // offset.
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

TEST_F(NodeTest, SlotsAreSavedWithTheirGapsAndLoadBack)
{
    // Capacity 4, step 2 and quantity 3 all differ, so fields saved or loaded in the wrong order
    // show up in the checks.
    Pointer<Node> node(Named(new Node(4, 2), "root"));
    node->AttachChild(Named(new Node, "a"));
    node->SetChild(2, Named(new Node, "b"));
    ASSERT_EQ(node->GetQuantity(), 3);
    const std::string bytes = SaveObject(node);
    ASSERT_FALSE(bytes.empty());

    // The root's record is the first "Fm3.Node" record; its node part is
    // the last 28 bytes before the record's dynamic-attribute count.
    const std::size_t typeAt = bytes.find("Fm3.Node");
    ASSERT_NE(typeAt, std::string::npos);
    // The type name is preceded by its four-byte length, where the record begins.
    const std::size_t recordStart = typeAt - 4;
    const std::size_t recordSize =
        static_cast<std::size_t>(node->GetStreamSize(StreamFormatVersion::Current()));
    // Links are written for the whole capacity, not just the quantity: three numbers of 4 bytes
    // plus four links of 4 bytes make 12 + 16 = 28. The links start at part + 12, one for each
    // slot.
    const std::size_t part = recordStart + recordSize - 28;
    EXPECT_EQ(At(bytes, part), 4);
    EXPECT_EQ(At(bytes, part + 4), 2);
    EXPECT_EQ(At(bytes, part + 8), 3);
    const std::int32_t linkA = At(bytes, part + 12);
    const std::int32_t linkB = At(bytes, part + 20);
    EXPECT_NE(linkA, 0);
    EXPECT_NE(linkB, 0);
    EXPECT_NE(linkA, linkB);
    // An empty slot is saved as link 0. This one is the gap at slot 1; the one at part + 24 is
    // slot 3, within the capacity but past the quantity.
    EXPECT_EQ(At(bytes, part + 16), 0);
    EXPECT_EQ(At(bytes, part + 24), 0);

    Pointer<Object> object = LoadObject(bytes);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->GetType()->InheritsFrom(&Node::ClassType()));
    Node* loaded = static_cast<Node*>(object.Get());
    EXPECT_EQ(loaded->GetCapacity(), 4);
    EXPECT_EQ(loaded->GetGrowBy(), 2);
    EXPECT_EQ(loaded->GetQuantity(), 3);
    EXPECT_EQ(loaded->GetUsedChildCount(), 2);
    ASSERT_NE(loaded->GetChild(0), nullptr);
    ASSERT_NE(loaded->GetChild(2), nullptr);
    EXPECT_EQ(loaded->GetChild(0)->GetName(), String("a"));
    EXPECT_EQ(loaded->GetChild(1), nullptr);
    EXPECT_EQ(loaded->GetChild(2)->GetName(), String("b"));
    // The children must get their parent link back on loading, or a later detach or move would
    // start from a wrong state.
    EXPECT_EQ(loaded->GetChild(0)->GetParent(), loaded);
    EXPECT_EQ(loaded->GetChild(2)->GetParent(), loaded);
}

// The offset of the n-th record (0 first) of a type: where its type name's
// length stands.
std::size_t RecordAt(const std::string& bytes, const char* typeName, int n)
{
    std::size_t at = bytes.find(typeName);
    for (; n > 0 && at != std::string::npos; --n)
        at = bytes.find(typeName, at + 1);
    return at == std::string::npos ? at : at - 4;
}

// The saved id of a record: the link after its type name.
std::string IdAt(const std::string& bytes, std::size_t record)
{
    std::int32_t nameLength = At(bytes, record);
    return bytes.substr(record + 4 + static_cast<std::size_t>(nameLength), 4);
}

TEST_F(NodeTest, ChildLinksThatWouldBreakTheTreeAreLeftEmpty)
{
    // root -> a -> b, each node with one slot; the root carries a state.
    Pointer<Node> root(Named(new Node(1, 1), "root"));
    // A plain pointer is enough from here on, because the root's slot holds the reference.
    Node* a = Named(new Node(1, 1), "a");
    root->AttachChild(a);
    a->AttachChild(Named(new Node(1, 1), "b"));
    // The state gives the stream a record that is a valid object but no tree node, which the first
    // case below puts into a child slot.
    root->SetGlobalState(new AlphaState);
    const std::string saved = SaveObject(root);
    ASSERT_FALSE(saved.empty());
    const std::size_t rootRecord = RecordAt(saved, "Fm3.Node", 0);
    const std::size_t aRecord = RecordAt(saved, "Fm3.Node", 1);
    const std::size_t stateRecord = RecordAt(saved, "Fm3.AlphaState", 0);
    ASSERT_NE(aRecord, std::string::npos);
    ASSERT_NE(stateRecord, std::string::npos);
    // Holds the byte size of the root's record, whatever its name suggests.
    const std::size_t version = static_cast<std::size_t>(root->GetStreamSize(StreamFormatVersion::Current()));
    // The single slot link is the last field of a node record.
    const std::size_t rootSlot = rootRecord + version - 4;
    const std::size_t aSlot =
        aRecord + static_cast<std::size_t>(a->GetStreamSize(StreamFormatVersion::Current())) - 4;
    // Proves the offsets before anything is overwritten: the bytes at the root's slot must be the
    // id of a.
    ASSERT_EQ(saved.substr(rootSlot, 4), IdAt(saved, aRecord));

    struct Case
    {
        const char* what;
        std::size_t slot;
        std::string target;
        int rootChildren;
        // Compared only when the root keeps its child, so the 1 in the first two cases is not
        // looked at.
        int aChildren;
    };
    const Case cases[] = {
        {"root's slot names a state", rootSlot, IdAt(saved, stateRecord), 0, 1},
        {"root's slot names the root", rootSlot, IdAt(saved, rootRecord), 0, 1},
        {"a's slot names a", aSlot, IdAt(saved, aRecord), 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string bytes = saved;
        // Four bytes replace four, so the offsets worked out above stay right for the changed
        // copy.
        bytes.replace(c.slot, 4, c.target);
        Pointer<Object> object = LoadObject(bytes);
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(object->GetName(), String("root"));
        Node* loaded = static_cast<Node*>(object.Get());
        EXPECT_EQ(loaded->GetUsedChildCount(), c.rootChildren);
        if (c.rootChildren == 1)
        {
            ASSERT_NE(loaded->GetChild(0), nullptr);
            EXPECT_EQ(static_cast<Node*>(loaded->GetChild(0).Get())->GetUsedChildCount(), c.aChildren);
        }
        // The update walks down the children; a node left in its own slot would keep it from ever
        // ending.
        loaded->UpdateTransformsAndBounds(0.0, true);
    }

    // a's slot names the root: whichever of the two links comes last is
    // dropped, and the tree walks end.
    std::string bytes = saved;
    bytes.replace(aSlot, 4, IdAt(saved, rootRecord));
    Pointer<Object> object = LoadObject(bytes);
    ASSERT_NE(object, nullptr);
    Node* loaded = static_cast<Node*>(object.Get());
    // Either link may have survived, so a is looked up from the root's slot or, if that is empty,
    // as the root's parent.
    Spatial* loadedA = loaded->GetChild(0) ? loaded->GetChild(0).Get() : loaded->GetParent();
    ASSERT_NE(loadedA, nullptr);
    EXPECT_EQ(loadedA->GetName(), String("a"));
    // Exactly one of the two links must remain: 2 would be a circle, 0 would mean both were
    // dropped. b no longer counts, since a's only slot was overwritten.
    EXPECT_EQ(loaded->GetUsedChildCount() + static_cast<Node*>(loadedA)->GetUsedChildCount(), 1);
    // The walk has to start at whichever node ended up on top, or the dump would miss the other
    // one.
    Pointer<Spatial> top(loaded->GetParent() ? loadedA : loaded);
    top->UpdateTransformsAndBounds(0.0, true);
    EXPECT_EQ(std::string(top->DumpTree('-', 0).GetText()),
              loaded->GetParent() ? "a\n-root\n" : "root\n-a\n");
}

struct PathCase
{
    // An empty path stands for the node on which the search starts.
    std::vector<const char*> path;
    const char* expected; // name of the object found; null for none
};

TEST_F(NodeTest, FindChildByPathTakesTheFirstNameMatchOnly)
{
    // root -> [a (leaf), n (node -> [c]), n (node -> [d]), a (leaf, second)]
    Pointer<Node> root(Named(new Node, "root"));
    root->AttachChild(new TestLeaf("a"));
    Node* firstN = Named(new Node, "n");
    firstN->AttachChild(new TestLeaf("c"));
    Node* secondN = Named(new Node, "n");
    secondN->AttachChild(new TestLeaf("d"));
    root->AttachChild(firstN);
    root->AttachChild(secondN);
    TestLeaf* secondA = new TestLeaf("a");
    root->AttachChild(secondA);

    const PathCase cases[] = {
        {{}, "root"},           {{"a"}, "a"},
        {{"n"}, "n"},           {{"n", "c"}, "c"},
        {{"n", "d"}, nullptr}, // a later child named n is not tried
        {{"a", "x"}, nullptr}, // a leaf cannot hold the rest of the path
        {{"missing"}, nullptr}, {{"n", "c", "deeper"}, nullptr},
    };
    for (const PathCase& c : cases)
    {
        Array<String> path(4, 4);
        std::string joined;
        for (const char* name : c.path)
        {
            path.Append(String(name));
            // Builds a label such as "/n/c" for failure messages; for the empty path the label is
            // empty.
            joined += std::string("/") + name;
        }
        SCOPED_TRACE(joined);
        Pointer<Spatial> found = root->FindChildByPath(path, 0);
        if (!c.expected)
        {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetName(), String(c.expected));
    }
    // Two children are named a, in slots 0 and 3; the lower slot wins.
    EXPECT_EQ(root->FindChild("a"), root->GetChild(0));
    EXPECT_EQ(root->FindChild("n"), firstN);
    EXPECT_EQ(root->FindGrandchild("n", "c"), firstN->GetChild(0));
    // The same rule as for paths: only the first n is entered, and d sits under the second.
    EXPECT_EQ(root->FindGrandchild("n", "d"), nullptr);

    // A node without children finds nothing but itself.
    Pointer<Node> empty(new Node);
    EXPECT_EQ(empty->FindChild("a"), nullptr);
    EXPECT_EQ(empty->FindChildByPath(Array<String>(1, 1), 0), empty);
}

TEST_F(NodeTest, NodeWithoutChildrenKeepsItsLastBound)
{
    Pointer<Node> node(new Node);
    Pointer<TestLeaf> leaf(new TestLeaf("leaf", 2.0f));
    leaf->local.SetTranslate(Vector3f(4, 0, 0));
    node->AttachChild(leaf);
    node->UpdateTransformsAndBounds(0.0, true);
    // Copied by value, because the later update could write into the same bound object and the
    // comparison would then prove nothing.
    const Vector3f center = node->GetWorldBound()->GetCenter();
    const float radius = node->GetWorldBound()->GetRadius();
    EXPECT_EQ(center, Vector3f(4, 0, 0));
    EXPECT_EQ(radius, 2.0f);

    node->DetachChild(leaf);
    // The node is moved as well, so the check covers both ways the bound might change: it neither
    // shrinks to nothing nor follows the node's own translation.
    node->local.SetTranslate(Vector3f(0, 9, 0));
    node->UpdateTransformsAndBounds(1.0, true);
    EXPECT_EQ(node->GetWorldBound()->GetCenter(), center);
    EXPECT_EQ(node->GetWorldBound()->GetRadius(), radius);
}

TEST_F(NodeTest, NodeWithAnEffectIsDrawnWholeByTheRenderer)
{
    RecordingRenderer renderer;
    Pointer<Camera> camera(new BoxCamera(10.0f));
    renderer.SetCamera(camera);
    std::vector<TestLeaf::Drawn> drawn;
    Pointer<Node> root(new Node);
    Pointer<Node> group(new Node);
    root->AttachChild(group);
    group->AttachChild(new TestLeaf("hidden", 1.0f, &drawn));
    root->AttachChild(new TestLeaf("plain", 1.0f, &drawn));
    Pointer<Effect> effect(new Effect);
    // The chosen draw function is one the recording renderer logs, so the effect's run can be
    // counted afterwards.
    effect->SetDrawFunction(&Renderer::DisplayBackBuffer);
    group->SetActiveEffect(effect);
    root->UpdateTransformsAndBounds(0.0, true);

    root->CullAndDraw(&renderer, false);
    // The leaf under group writes into the same list when drawn, so a size of 1 shows that group's
    // children were not drawn one by one. The call count then shows that the effect ran once in
    // their place.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].name, "plain");
    EXPECT_EQ(std::count(renderer.calls.begin(), renderer.calls.end(), "DisplayBackBuffer()"), 1);
}

// Records the rays that reach it.
class PickedLeaf : public TestLeaf
{
public:
    using TestLeaf::TestLeaf;
    // The visit is counted even when the ray misses the leaf, which separates being asked from
    // being hit. The record is allocated here and must be deleted by whoever owns the results.
    void DoPick(const Ray& ray, Array<PickRecord*>& results) override
    {
        if (worldBound->TestIntersection(ray))
            results.Append(new PickRecord(this, 1.0f));
        ++visits;
    }
    int visits = 0;
};

TEST_F(NodeTest, PickDescendsOnlyIntoHitBounds)
{
    Pointer<Node> root(new Node);
    Pointer<Node> group(new Node);
    Pointer<PickedLeaf> left(new PickedLeaf("left", 1.0f)), right(new PickedLeaf("right", 1.0f));
    left->local.SetTranslate(Vector3f(-3, 0, 0));
    right->local.SetTranslate(Vector3f(3, 0, 0));
    group->AttachChild(left);
    group->AttachChild(right);
    root->AttachChild(group);
    root->UpdateTransformsAndBounds(0.0, true);

    Array<PickRecord*> results(4, 4);
    // The ray runs along z at x = 3, through the unit sphere of right. The bound of group spans x
    // from -4 to 4 and is hit too, so left at x = -3 is asked but adds no record.
    root->DoPick(Ray(Vector3f(3, 0, -20), Vector3f(0, 0, 1)), results);
    ASSERT_EQ(results.GetQuantity(), 1);
    EXPECT_EQ(results[0]->intersected, right);
    EXPECT_EQ(left->visits, 1);
    // The array holds plain pointers, so emptying or destroying it would not free the records.
    for (int i = 0; i < results.GetQuantity(); ++i)
        delete results[i];

    Array<PickRecord*> none(4, 4);
    // At y = 50 the ray misses the root's own bound, so the walk stops there and left's visits
    // stay at 1.
    root->DoPick(Ray(Vector3f(0, 50, -20), Vector3f(0, 0, 1)), none);
    EXPECT_EQ(none.GetQuantity(), 0);
    EXPECT_EQ(left->visits, 1);
}

} // namespace

namespace
{

// Moves another object's bound when it runs ("NodeTest.BoundMover").
class BoundMover : public Controller
{
public:
    // The target is kept as a plain pointer, so the caller must keep that object alive as long as
    // the controller can run.
    explicit BoundMover(Spatial* moved) : target(moved) {}
    bool Update(double) override
    {
        // Writes the world bound directly and leaves the target's transform alone, so the target's
        // next own update may replace the value.
        target->GetWorldBound()->SetCenter(Vector3f(-50, 0, 0));
        return true;
    }
    Spatial* target;
};

// The bound a node gets when its children's bounds are merged after all of
// them are updated, in slot order.
Sphere MergedAfterwards(Node* node)
{
    Pointer<SphereBV> expected(new SphereBV);
    expected->CopyFrom(node->GetWorldBound());
    bool first = true;
    for (int i = 0; i < node->GetQuantity(); ++i)
    {
        Pointer<Spatial> child = node->GetChild(i);
        if (!child)
            continue;
        if (first)
            expected->CopyFrom(child->GetWorldBound());
        else
            expected->GrowToContain(child->GetWorldBound());
        first = false;
    }
    return expected->GetSphere();
}

// Compares bits instead of values, so even a last-digit rounding difference, or 0 against -0,
// counts as a failure.
void ExpectSameBits(const Sphere& a, const Sphere& b)
{
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(Sphere)), 0)
        << a.center.x << "," << a.center.y << "," << a.center.z << " r " << a.radius << " vs " << b.center.x
        << "," << b.center.y << "," << b.center.z << " r " << b.radius;
}

} // namespace

TEST_F(NodeTest, WorldUpdateMergesChildBoundsInSlotOrderWhateverTheirKind)
{
    Pointer<Node> root(new Node(6, 1));
    Pointer<Node> inner(new Node(2, 1));
    for (int i = 0; i < 3; ++i)
    {
        // The three leaves get radii 0.25, 0.75 and 1.25 at x = 0, 1.5 and 3, so no two of them
        // add the same to the merge.
        Pointer<TestLeaf> leaf(new TestLeaf("leaf", 0.25f + 0.5f * static_cast<float>(i)));
        leaf->local.SetTranslate(Vector3f(1.5f * static_cast<float>(i), -0.3f, 0.7f));
        inner->AttachChild(leaf);
    }
    // A child whose bound is a box, and an empty slot between children.
    Pointer<Node> boxed(new Node(1, 1));
    OrientedBox box;
    box.center = Vector3f(3, 4, -2);
    box.extent[0] = 2.0f;
    // This node has no children to merge, so the box set here is the bound that the root takes in.
    boxed->SetWorldBound(new BoxBV(box));
    boxed->worldBoundIsCurrent = true;
    root->AttachChild(inner);
    root->SetChild(2, boxed);
    Pointer<TestLeaf> last(new TestLeaf("last", 1.0f));
    last->local.SetTranslate(Vector3f(-7, 1, 1));
    root->SetChild(4, last);

    // The second round moves the root and merges again. A merge that grew the bound left from the
    // first round, instead of starting from the first child, would differ here.
    for (double time : {0.0, 1.0})
    {
        root->local.SetTranslate(Vector3f(static_cast<float>(time), 0.125f, 0.0f));
        root->UpdateTransformsAndBounds(time, true);
        ExpectSameBits(static_cast<SphereBV*>(inner->GetWorldBound())->GetSphere(), MergedAfterwards(inner));
        ExpectSameBits(static_cast<SphereBV*>(root->GetWorldBound())->GetSphere(), MergedAfterwards(root));
    }
}

TEST_F(NodeTest, ABoundChangedByALaterChildsControllerIsMergedAsItEnds)
{
    Pointer<Node> node(new Node(2, 1));
    Pointer<TestLeaf> first(new TestLeaf("first", 1.0f));
    Pointer<TestLeaf> second(new TestLeaf("second", 1.0f));
    second->local.SetTranslate(Vector3f(10, 0, 0));
    node->AttachChild(first);
    node->AttachChild(second);
    node->UpdateTransformsAndBounds(0.0, true);
    // second sits in slot 1, so its controller runs after first in slot 0 has been updated.
    // Merging each child right after its own update would take in the old bound of first.
    second->AttachController(new BoundMover(first));

    node->UpdateTransformsAndBounds(1.0, true);
    EXPECT_EQ(first->GetWorldBound()->GetCenter(), Vector3f(-50, 0, 0));
    ExpectSameBits(static_cast<SphereBV*>(node->GetWorldBound())->GetSphere(), MergedAfterwards(node));
    // The unit spheres at x = -50 and x = 10 span -51 to 11, which is 62 wide, so the radius is
    // 31. With the old bound of first at x = 0 it would be 6.
    EXPECT_EQ(node->GetWorldBound()->GetRadius(), 31.0f);
}
