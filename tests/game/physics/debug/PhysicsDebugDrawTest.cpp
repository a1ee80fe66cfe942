/*
 * Checks the debug view that turns the state of a physics world into coloured lines under a scene
 * node. The tests fill a world with bodies or terrain, call Update on a view and read back the
 * lines it made: their number, order, vertices, colour and place in the scene graph. The world is
 * not stepped, so Update sees just the poses and sleeping flags that the test set.
 */
#include "game/physics/PhysicsTestSupport.h"
#include "game/physics/TerrainTestSupport.h"

#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/Polyline.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/state/MaterialState.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/collision/BoxShape.h"
#include "game/physics/debug/PhysicsDebugDraw.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "game/physics/world/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace Fm3;
using namespace PhysicsTesting;

// Reads the emissive colour of the material in effect for the line. A line without a material
// gives -1 in all four channels, which matches none of the expected colours, so the test fails
// instead of reading through null.
ColorRGBA ColourOf(Spatial* line)
{
    auto* material = static_cast<MaterialState*>(line->GetGlobalState(GlobalState::Material));
    return material ? material->emissive : ColorRGBA(-1.0f, -1.0f, -1.0f, -1.0f);
}

// Exact comparison is enough here: the expected channels are 0 or 1, which floats hold exactly.
bool Same(const ColorRGBA& a, const ColorRGBA& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

bool IsRed(Spatial* line)
{
    return Same(ColourOf(line), ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
}
bool IsBlue(Spatial* line)
{
    return Same(ColourOf(line), ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
}
bool IsGreen(Spatial* line)
{
    return Same(ColourOf(line), ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f));
}

// Counts the slots that hold a child, since a slot of the node may be null and GetQuantity alone
// would then give too many.
int ChildCount(Node* node)
{
    int count = 0;
    for (int i = 0; i < node->GetQuantity(); ++i)
        count += node->GetChild(i) ? 1 : 0;
    return count;
}

class PhysicsDebugDrawTest : public ::testing::Test
{
protected:
    PhysicsDebugDrawTest() : world(Dt, 0.0f, GravityY, 0.0f), box(0.5f, 1.0f, 1.5f), scene(new Node(1, 1)) {}

    RigidBody* AddBody(const Vector3f& position, bool fixed, bool sleeping)
    {
        // The sleeping flag is set by hand before the body joins the world, so a test gets a
        // sleeping body without simulating until it comes to rest.
        RigidBody* body = MakeBody(box, 1.0f, position, 0, fixed);
        body->sleeping = sleeping;
        world.AddBody(body);
        return body;
    }

    PhysicsWorld world;
    BoxShape box;
    Pointer<Node> scene;
};

TEST_F(PhysicsDebugDrawTest, BodiesWithinFiftyOfTheFocusAreDrawnAsTheirEdges)
{
    PhysicsDebugDraw view(&world, scene);
    view.focus = Vector3f(1.0f, 2.0f, 3.0f);
    // A quarter turn about z, so a line left at the identity rotation would be noticed.
    const Matrix3f turn(0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    // The limit of 50 is inclusive. The second body lies one float step further out, at about
    // 50.000004. With focus.y at 2 the heights are 52 and 52.000004, still in the same float
    // range, so the addition does not round the difference away.
    RigidBody* near = AddBody(view.focus + Vector3f(0.0f, 50.0f, 0.0f), false, false);
    near->orientation = turn;
    AddBody(view.focus + Vector3f(0.0f, std::nextafter(50.0f, 100.0f), 0.0f), false, false);
    view.Update();
    ASSERT_EQ(view.GetLineCount(), 1);
    auto* line = static_cast<Polyline*>(view.GetLine(0));
    EXPECT_FALSE(line->IsClosed());
    EXPECT_FALSE(line->IsContiguous());
    // A box has 8 corners and 12 edges, and each edge is a pair of indices, hence 24. The line
    // repeats a corner for each index and is neither closed nor contiguous, so each pair stands as
    // its own segment.
    Array<Vector3f> vertices(8, 8);
    Array<int> edges(24, 24);
    box.BuildMesh(vertices, edges);
    ASSERT_EQ(line->GetVertices()->GetQuantity(), edges.GetQuantity());
    for (int e = 0; e < edges.GetQuantity(); ++e)
        EXPECT_EQ(line->GetVertices()->GetData()[e], vertices[edges[e]]) << e;
    // The body's pose is the line's world transformation, kept by the update.
    EXPECT_EQ(line->world.GetTranslate(), near->position);
    EXPECT_EQ(line->world.GetRotate(), turn);
    EXPECT_TRUE(IsRed(line));
}

TEST_F(PhysicsDebugDrawTest, TheFlagsChooseWhichBodiesAreDrawnAndTheirColours)
{
    AddBody(Vector3f(0.0f, 0.0f, -5.0f), false, false); // awake
    AddBody(Vector3f(1.0f, 0.0f, -5.0f), false, true);  // asleep
    AddBody(Vector3f(2.0f, 0.0f, -5.0f), true, false);  // fixed
    AddBody(Vector3f(3.0f, 0.0f, -5.0f), true, true);   // fixed and asleep
    struct Case
    {
        bool drawFixed;
        bool drawSleeping;
        int red;
        int blue;
        int green;
    };
    // The body that is both fixed and asleep needs both flags to be drawn, and it is then green,
    // not blue. That is why the last row has two greens and one blue, while the rows with a single
    // flag leave it out.
    const Case cases[] = {
        {false, false, 1, 0, 0},
        {false, true, 1, 1, 0},
        {true, false, 1, 0, 1},
        {true, true, 1, 1, 2},
    };
    // One view serves all four cases, so a changed flag must take effect at the next Update and
    // the lines of the case before must be gone.
    PhysicsDebugDraw view(&world, scene);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.drawFixed << c.drawSleeping);
        view.drawFixed = c.drawFixed;
        view.drawSleeping = c.drawSleeping;
        view.Update();
        int red = 0, blue = 0, green = 0;
        for (int i = 0; i < view.GetLineCount(); ++i)
        {
            red += IsRed(view.GetLine(i)) ? 1 : 0;
            blue += IsBlue(view.GetLine(i)) ? 1 : 0;
            green += IsGreen(view.GetLine(i)) ? 1 : 0;
        }
        // The sum also shows that no line has a colour other than the three counted.
        EXPECT_EQ(view.GetLineCount(), c.red + c.blue + c.green);
        EXPECT_EQ(red, c.red);
        EXPECT_EQ(blue, c.blue);
        EXPECT_EQ(green, c.green);
        // Only the lines of this update hang under the root.
        EXPECT_EQ(ChildCount(view.GetRoot()), view.GetLineCount());
    }
}

TEST_F(PhysicsDebugDrawTest, TheTerrainLeafUnderTheFocusIsDrawn)
{
    TerrainQuadtree terrain;
    terrain.AddMesh(TerrainTesting::MakeHeightField(
        8, 8, 1.0f, [](float, float) { return 2.0f; }, -4.0f, -4.0f));
    terrain.Build();
    world.GetTerrains().Append(&terrain);
    AddBody(Vector3f(0.0f, 0.0f, -1.0f), false, false);

    PhysicsDebugDraw view(&world, scene);
    view.focus = Vector3f(0.3f, 0.0f, 0.3f);
    view.Update();
    Vector3f low, high;
    // Looks up the leaf by the same focus as the view, which gives the triangles, bounds and
    // normal to compare the lines with.
    const QuadtreeLeaf* leaf = terrain.FindLeafBounds(view.focus, low, high);
    ASSERT_NE(leaf, nullptr);
    const int triangles = leaf->triangles.GetQuantity();
    ASSERT_GT(triangles, 0);
    // The body, the triangles, the rectangle and the normal.
    ASSERT_EQ(view.GetLineCount(), 1 + triangles + 2);
    for (int t = 0; t < triangles; ++t)
    {
        // The order of the lines is fixed: 0 is the body, then one for each triangle of the leaf,
        // then the rectangle, and last the normal. Hence the indices 1 + t, 1 + triangles and 2 +
        // triangles.
        auto* line = static_cast<Polyline*>(view.GetLine(1 + t));
        EXPECT_TRUE(line->IsClosed() && line->IsContiguous());
        EXPECT_TRUE(IsRed(line));
        ASSERT_EQ(line->GetVertices()->GetQuantity(), 3);
        EXPECT_EQ(line->GetVertices()->GetData()[1],
                  terrain.GetVertices()[leaf->triangles[t]->i1] + Vector3f(0.0f, 0.01f, 0.0f));
    }
    auto* rectangle = static_cast<Polyline*>(view.GetLine(1 + triangles));
    EXPECT_TRUE(IsGreen(rectangle));
    ASSERT_EQ(rectangle->GetVertices()->GetQuantity(), 4);
    // Corners 0 and 2 are diagonal to each other, so these two checks tie the rectangle to both
    // ends of the leaf's bounds in x and z.
    EXPECT_EQ(rectangle->GetVertices()->GetData()[0], Vector3f(low.x, 3.0f, low.z));
    EXPECT_EQ(rectangle->GetVertices()->GetData()[2], Vector3f(high.x, 3.0f, high.z));
    auto* normal = static_cast<Polyline*>(view.GetLine(2 + triangles));
    ASSERT_EQ(normal->GetVertices()->GetQuantity(), 2);
    EXPECT_FALSE(normal->IsClosed());
    EXPECT_EQ(normal->GetVertices()->GetData()[1] - normal->GetVertices()->GetData()[0], leaf->normal);
    // Unlike a body's line, this one has no translation: its vertices are already world positions.
    EXPECT_TRUE(normal->world.GetTranslate() == Vector3f::ZERO);
}

TEST_F(PhysicsDebugDrawTest, ClearAndUpdateKeepOnlyTheNewLinesAndTheRootStaysAttached)
{
    AddBody(Vector3f(0.0f, 0.0f, -5.0f), false, false);
    {
        PhysicsDebugDraw view(&world, scene);
        ASSERT_EQ(view.GetRoot()->GetParent(), scene.Get());
        view.Update();
        // Our own reference keeps the line alive past Clear. The count of 1 below then shows that
        // both the view and the root have let go of it.
        Pointer<Spatial> first(view.GetLine(0));
        view.Clear();
        EXPECT_EQ(view.GetLineCount(), 0);
        EXPECT_EQ(ChildCount(view.GetRoot()), 0);
        EXPECT_EQ(first->GetParent(), nullptr);
        EXPECT_EQ(first->GetReferences(), 1); // only ours
        AddBody(Vector3f(0.0f, 1.0f, -5.0f), false, false);
        view.Update();
        // The second Update finds nothing changed. If it added to the old lines instead of
        // replacing them, there would be 4 lines and not 2.
        view.Update();
        EXPECT_EQ(view.GetLineCount(), 2);
        EXPECT_EQ(ChildCount(view.GetRoot()), 2);
        EXPECT_EQ(view.GetRoot()->GetParent(), scene.Get());
        EXPECT_EQ(ChildCount(scene), 1);
    }
    // The view went out of scope with the block above, and its destruction must take its root out
    // of the scene.
    EXPECT_EQ(ChildCount(scene), 0);
}

} // namespace
