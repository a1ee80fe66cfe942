/*
 * Checks how a proximity grid sorts the children of a node into square cells and keeps only the
 * cells around the camera in the scene. MakeGrid brings the world transforms up to date and builds
 * the grid, which empties the group; MoveCamera then places the camera and updates the grid, which
 * attaches cell nodes to the same group. The tests read the result from the group's child count
 * and from the parent of each cell node. The last two tests cover batching, where the geometries
 * of a cell are merged into one mesh per texture.
 */
#include "game/terrain/eco/EcoTestSupport.h"

#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/render/NullRenderer.h"
#include "game/terrain/eco/EcoMesh.h"
#include "game/terrain/grid/ProximityCell.h"
#include "game/terrain/grid/ProximityGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <utility>

using namespace Fm3;
using namespace EcoTesting;

namespace
{

// View distance 100: cells of 44 units.
constexpr float ViewDistance = 100.0f;
// The window around the camera is five cells wide and spans 2.2 view distances: 2.2 * 100 / 5 =
// 44.
constexpr float Cell = 44.0f;

// The box is one unit wide and has its origin in the middle of its base, so a tree placed at a
// cell's centre lies wholly within that cell.
Pointer<TriMesh> Tree(const std::string& name, Texture* texture, float x, float z)
{
    Pointer<TriMesh> tree =
        MakeMesh(name, Box(-0.5f, 0.0f, -0.5f, 0.5f, 2.0f, 0.5f), BoxTriangles(), texture);
    tree->local.SetTranslate({x, 0.0f, z});
    return tree;
}

// The centre of cell (x, z) of a grid with its origin at (0, 0).
float Centre(int i)
{
    // Centre(1) is 1.5 * 44 = 66, half a cell or 22 units from either border, so rounding cannot
    // push an object into the next cell.
    return (static_cast<float>(i) + 0.5f) * Cell;
}

class ProximityGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallEcoFactories();
        texture = new Texture;
        group = new Node;
        camera = new PerspectiveCamera;
    }

    void Add(Spatial* child) { group->AttachChild(child); }

    std::unique_ptr<ProximityGrid> MakeGrid(float sizeX, float sizeZ, bool batch = false,
                                            float viewDistance = ViewDistance)
    {
        // The trees have only local translations so far. Their world places must be worked out
        // before the grid sorts them, or they would not yet be where the tests put them.
        group->UpdateTransformsAndBounds(0.0, true);
        const float size[2] = {sizeX, sizeZ};
        const float origin[2] = {0.0f, 0.0f};
        // The group is passed twice: its children are taken out when the grid is built, and the
        // cell nodes are hung into the same group by Update.
        return std::make_unique<ProximityGrid>(&renderer, group, group, size, origin, batch, false,
                                               viewDistance);
    }

    void MoveCamera(ProximityGrid& grid, float x, float z)
    {
        // The camera is not part of the scene tree, so its world place is set directly. Only x and
        // z vary between the tests; the height stays at 10.
        camera->world.SetTranslate({x, 10.0f, z});
        grid.Update(camera);
    }

    // The cells whose nodes the group holds.
    std::set<std::pair<int, int>> Attached(const ProximityGrid& grid, int countX, int countZ)
    {
        std::set<std::pair<int, int>> found;
        // The range goes one cell beyond the grid on both sides, so a cell wrongly attached just
        // outside the edge shows up in the set too.
        for (int x = -1; x <= countX; ++x)
            for (int z = -1; z <= countZ; ++z)
            {
                // FindCell gives null where no object fell into the cell. A cell that exists may
                // still be detached, so its node's parent decides.
                ProximityCell* cell = grid.FindCell(x, z);
                if (cell && cell->GetNode()->GetParent() == group.Get())
                    found.emplace(x, z);
            }
        return found;
    }

    NullRenderer renderer{nullptr};
    Pointer<Texture> texture;
    Pointer<Node> group;
    Pointer<Camera> camera;
};

TEST_F(ProximityGridTest, CellsAreTwoPointTwoFifthsOfTheViewDistance)
{
    struct Case
    {
        float size;
        unsigned int count;
    };
    // The count is size / 44 rounded down, plus 1: 1000 gives 22 + 1 = 23, 43 gives 0 + 1, exactly
    // 44 gives 1 + 1, and a size of 0 still has one cell.
    for (const Case& c : {Case{1000.0f, 23u}, Case{43.0f, 1u}, Case{44.0f, 2u}, Case{0.0f, 1u}})
    {
        SCOPED_TRACE(c.size);
        auto grid = MakeGrid(c.size, 1000.0f);
        EXPECT_EQ(grid->GetCellSize(), 44.0f);
        EXPECT_EQ(grid->GetCellCountX(), c.count);
        EXPECT_EQ(grid->GetCellCountZ(), 23u);
    }
}

TEST_F(ProximityGridTest, ObjectsLeaveTheNodeUntilTheFirstUpdate)
{
    Add(Tree("a", texture, Centre(1), Centre(2)));
    Add(Tree("b", texture, Centre(1), Centre(2)));
    Add(Tree("c", texture, Centre(4), Centre(0)));
    auto grid = MakeGrid(1000.0f, 1000.0f);
    EXPECT_EQ(group->GetUsedChildCount(), 0);
    ASSERT_NE(grid->FindCell(1, 2), nullptr);
    EXPECT_EQ(grid->FindCell(1, 2)->GetNode()->GetUsedChildCount(), 2);
    EXPECT_EQ(grid->FindCell(4, 0)->GetNode()->GetUsedChildCount(), 1);
    // Two trees share cell (1, 2) and one is in (4, 0). Cells are made only where there are
    // objects, so there are 2 and not 23 * 23.
    EXPECT_EQ(grid->GetCellQuantity(), 2);
    EXPECT_EQ(grid->GetLastCellX(), -1);
    EXPECT_EQ(grid->GetLastCellZ(), -1);

    // From cell (2, 2) the window covers 0 to 4 on both axes, so (4, 0) lies in its outermost
    // corner and is still attached.
    MoveCamera(*grid, Centre(2), Centre(2));
    EXPECT_EQ(Attached(*grid, 23, 23), (std::set<std::pair<int, int>>{{1, 2}, {4, 0}}));
    EXPECT_EQ(grid->GetLastCellX(), 2);
    EXPECT_EQ(grid->GetLastCellZ(), 2);
}

TEST_F(ProximityGridTest, TheCameraIsOutsideFromTheCellCountOn)
{
    for (int x = 20; x < 23; ++x)
        Add(Tree("t", texture, Centre(x), Centre(3)));
    auto grid = MakeGrid(1000.0f, 1000.0f);
    ASSERT_EQ(grid->GetCellCountX(), 23u);

    // fx = 23 exactly: outside, the node is emptied.
    MoveCamera(*grid, 22.0f * Cell, Centre(3));
    EXPECT_EQ(group->GetUsedChildCount(), 3);
    // This is x = 1012, and the line below the next stop uses 1011.99. Both are past the size of
    // 1000, so it is the cell count and not the size that sets where the outside begins.
    MoveCamera(*grid, 23.0f * Cell, Centre(3));
    EXPECT_EQ(group->GetUsedChildCount(), 0);
    EXPECT_EQ(grid->GetLastCellX(), -1);
    EXPECT_EQ(grid->GetLastCellZ(), -1);
    // Just below it: the last cell.
    MoveCamera(*grid, 23.0f * Cell - 0.01f, Centre(3));
    EXPECT_EQ(grid->GetLastCellX(), 22);
    EXPECT_EQ(Attached(*grid, 23, 23), (std::set<std::pair<int, int>>{{20, 3}, {21, 3}, {22, 3}}));
    // Below the origin on either axis: outside.
    MoveCamera(*grid, -0.01f, Centre(3));
    // Cutting -0.01 / 44 down to an integer would give cell 0, so a value this close below the
    // origin shows whether the sign is respected.
    EXPECT_EQ(group->GetUsedChildCount(), 0);
    MoveCamera(*grid, Centre(21), -0.01f);
    EXPECT_EQ(group->GetUsedChildCount(), 0);
}

TEST_F(ProximityGridTest, TheWindowIsClippedAtTheEdges)
{
    // One object in each of 11 x 11 cells.
    for (int x = 0; x < 11; ++x)
        for (int z = 0; z < 11; ++z)
            Add(Tree("t", texture, Centre(x), Centre(z)));
    // Half a cell less than 11 full ones: 10.5 rounds down to 10, plus 1 makes 11. A size of 11 *
    // 44 would give a twelfth cell.
    auto grid = MakeGrid(10.5f * Cell, 10.5f * Cell);
    ASSERT_EQ(grid->GetCellCountX(), 11u);
    struct Case
    {
        int x, z;
        int width, depth;
    };
    // The window reaches two cells each way and is cut at the edges: cell 0 sees 0 to 2, which is
    // 3; cell 1 sees 0 to 3, which is 4; cell 5 sees 3 to 7, which is 5; cell 10 sees 8 to 10,
    // which is 3.
    for (const Case& c : {Case{0, 0, 3, 3}, Case{10, 10, 3, 3}, Case{0, 5, 3, 5}, Case{5, 0, 5, 3},
                          Case{10, 5, 3, 5}, Case{1, 1, 4, 4}, Case{5, 5, 5, 5}})
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.z));
        MoveCamera(*grid, Centre(c.x), Centre(c.z));
        const auto attached = Attached(*grid, 11, 11);
        EXPECT_EQ(static_cast<int>(attached.size()), c.width * c.depth);
        // One grid runs through the whole table, so an equal child count also shows that nothing
        // from the previous window is left behind.
        EXPECT_EQ(group->GetUsedChildCount(), c.width * c.depth);
        for (const auto& [x, z] : attached)
        {
            EXPECT_LE(std::abs(x - c.x), 2);
            EXPECT_LE(std::abs(z - c.z), 2);
        }
    }
}

TEST_F(ProximityGridTest, TheWindowIsRebuiltOnlyWhenTheCameraChangesCell)
{
    for (int x = 0; x < 11; ++x)
        Add(Tree("t", texture, Centre(x), Centre(5)));
    auto grid = MakeGrid(1000.0f, 1000.0f);
    MoveCamera(*grid, Centre(5), Centre(5));
    ASSERT_EQ(group->GetUsedChildCount(), 5);

    // Within the same cell nothing is rebuilt: a cell taken away by hand
    // stays away.
    group->DetachChild(grid->FindCell(3, 5)->GetNode());
    // A shift of 10 stays within the 22 units from the centre to the border, so the camera's cell
    // is still (5, 5).
    MoveCamera(*grid, Centre(5) + 10.0f, Centre(5) - 10.0f);
    EXPECT_EQ(group->GetUsedChildCount(), 4);

    // Leaving the grid and coming back into the same cell attaches it again.
    MoveCamera(*grid, -100.0f, Centre(5));
    EXPECT_EQ(group->GetUsedChildCount(), 0);
    // Going outside resets the last cell to -1, so the return counts as a change of cell although
    // the camera was in (5, 5) before.
    MoveCamera(*grid, Centre(5), Centre(5));
    EXPECT_EQ(group->GetUsedChildCount(), 5);
    EXPECT_EQ(Attached(*grid, 23, 23),
              (std::set<std::pair<int, int>>{{3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}}));
}

TEST_F(ProximityGridTest, EmptyCellsAndObjectsOutsideTheRectangleAreNeverAttached)
{
    Add(Tree("in", texture, Centre(1), Centre(1)));
    Add(Tree("emptied", texture, Centre(2), Centre(2)));
    Add(Tree("west", texture, -10.0f, Centre(1)));
    Add(Tree("south", texture, Centre(1), -10.0f));
    Add(Tree("east", texture, 2000.0f, Centre(1)));
    auto grid = MakeGrid(1000.0f, 1000.0f);
    // Objects beyond the rectangle still get cells of their own: -10 / 44 rounds down to -1, and
    // 2000 / 44 = 45.45 to 45. They exist but must not enter the window.
    ASSERT_NE(grid->FindCell(-1, 1), nullptr);
    ASSERT_NE(grid->FindCell(1, -1), nullptr);
    ASSERT_NE(grid->FindCell(45, 1), nullptr);
    // Cell (2, 2) stays in the grid but now has no children, which is what keeps it out of the
    // scene.
    grid->FindCell(2, 2)->GetNode()->DetachChildAt(0);

    // Cell (1, 1) is within two cells of each of these places, and from (0, 0) an unclipped window
    // would also take in the cells at -1.
    for (const auto& [x, z] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 2}, std::pair{0, 3}})
    {
        MoveCamera(*grid, Centre(x), Centre(z));
        EXPECT_EQ(Attached(*grid, 50, 50), (std::set<std::pair<int, int>>{{1, 1}}));
    }
    MoveCamera(*grid, Centre(22), Centre(1));
    EXPECT_EQ(group->GetUsedChildCount(), 0);
}

TEST_F(ProximityGridTest, NoViewDistanceKeepsEveryObjectOutOfTheScene)
{
    for (const float distance : {0.0f, -50.0f})
    {
        SCOPED_TRACE(distance);
        // A new capture for each distance, so the count at the end belongs to one grid: one
        // message for building it and the four updates together.
        LogTesting::LogCapture capture;
        group = new Node;
        Add(Tree("t", texture, Centre(1), Centre(1)));
        auto grid = MakeGrid(1000.0f, 1000.0f, true, distance);
        EXPECT_EQ(group->GetUsedChildCount(), 0);
        for (const float x : {0.0f, 10.0f, 500.0f, -10.0f})
        {
            MoveCamera(*grid, x, x);
            EXPECT_EQ(group->GetUsedChildCount(), 0);
        }
        EXPECT_EQ(CountOf(Logged(capture), "ProximityGrid: view distance"), 1);
    }
}

TEST_F(ProximityGridTest, BatchingMergesTheGeometriesOfACellByTexture)
{
    Pointer<Texture> other(new Texture);
    // The corner of cell (3, 7) is at (132, 308). The offsets used below are less than 44, so the
    // objects land in that cell.
    const float x = 3.0f * Cell;
    const float z = 7.0f * Cell;
    Add(Tree("firA", texture, x + 5.0f, z + 5.0f));
    Pointer<Node> plain(new Node);
    plain->SetName("plain");
    plain->local.SetTranslate({x + 6.0f, 0.0f, z + 6.0f});
    // A node is no geometry, whatever it holds.
    plain->AttachChild(Tree("inner", texture, 0.0f, 0.0f));
    Add(plain);
    Add(Tree("firB", texture, x + 20.0f, z + 30.0f));
    Add(Tree("spruce", other, x + 1.0f, z + 1.0f));
    Pointer<TriMesh> bare(
        new TriMesh(new Vector3fArray(3, Block<Vector3f>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})),
                    new IntArray(3, Block<std::int32_t>({0, 1, 2})), false, false));
    bare->SetName("bare");
    bare->local.SetTranslate({x + 2.0f, 0.0f, z + 2.0f});
    Add(bare);
    Add(Tree("elsewhere", texture, Centre(0), Centre(0)));
    auto grid = MakeGrid(1000.0f, 1000.0f, true);

    Node* cell = grid->FindCell(3, 7)->GetNode();
    // The plain node, and one eco mesh per texture and for no texture.
    EXPECT_EQ(cell->GetUsedChildCount(), 4);
    EXPECT_EQ(cell->FindChild("plain").Get(), plain.Get());
    EXPECT_EQ(plain->GetUsedChildCount(), 1);

    // A merged mesh is named after the first geometry of its texture and the cell's indices; firA
    // was added before firB.
    Pointer<Spatial> firs = cell->FindChild("firA_3_7");
    ASSERT_TRUE(firs && firs->IsKindOf(EcoMesh::ClassType()));
    auto* firMesh = static_cast<EcoMesh*>(firs.Get());
    ASSERT_EQ(firMesh->GetPartCount(), 2);
    EXPECT_EQ(firMesh->GetPart(0).mesh->GetName(), String("firA"));
    EXPECT_EQ(firMesh->GetPart(1).mesh->GetName(), String("firB"));
    // Two boxes of 8 vertices make 16, so index 8 is the first corner of firB: (132 + 20 - 0.5, 0,
    // 308 + 30 - 0.5) = (151.5, 0, 337.5).
    EXPECT_EQ(firMesh->GetVertices()->GetQuantity(), 16);
    // Each part keeps its placement: the merged vertices are in the cell's
    // world place.
    EXPECT_EQ(firMesh->GetVertices()->GetData()[8], Vector3f(x + 20.0f - 0.5f, 0.0f, z + 30.0f - 0.5f));
    ASSERT_EQ(firMesh->GetEffectCount(), 1);
    EXPECT_EQ(firMesh->GetEffect(0)->GetTexture(0), texture.Get());
    EXPECT_EQ(firMesh->GetActiveEffect(), firMesh->GetEffect(0));
    EXPECT_FALSE(firMesh->IsCameraFacing());

    Pointer<Spatial> spruce = cell->FindChild("spruce_3_7");
    ASSERT_TRUE(spruce && spruce->IsKindOf(EcoMesh::ClassType()));
    EXPECT_EQ(static_cast<EcoMesh*>(spruce.Get())->GetEffect(0)->GetTexture(0), other.Get());

    // The geometry without effect: its mesh has no texture.
    Pointer<Spatial> untextured = cell->FindChild("bare_3_7");
    ASSERT_TRUE(untextured && untextured->IsKindOf(EcoMesh::ClassType()));
    // The source had no effect at all, but the merged mesh still gets one, with no textures in it.
    ASSERT_EQ(untextured->GetEffectCount(), 1);
    EXPECT_EQ(untextured->GetEffect(0)->GetTextureCount(), 0);

    // Other cells merge on their own, named after their own indices.
    EXPECT_TRUE(grid->FindCell(0, 0)->GetNode()->FindChild("elsewhere_0_0"));

    // The merged cell is attached like any other.
    MoveCamera(*grid, x + 1.0f, z + 1.0f);
    EXPECT_EQ(cell->GetParent(), group.Get());
}

TEST_F(ProximityGridTest, CameraFacingBatchesMakeCameraFacingMeshes)
{
    Add(Tree("plane", texture, Centre(1), Centre(1)));
    // MakeGrid fixes the camera-facing flag to false, so the grid is built by hand here and the
    // transforms have to be updated first, as MakeGrid does.
    group->UpdateTransformsAndBounds(0.0, true);
    const float size[2] = {1000.0f, 1000.0f};
    const float origin[2] = {0.0f, 0.0f};
    ProximityGrid grid(&renderer, group, group, size, origin, true, true, ViewDistance);
    Pointer<Spatial> merged = grid.FindCell(1, 1)->GetNode()->FindChild("plane_1_1");
    ASSERT_TRUE(merged && merged->IsKindOf(EcoMesh::ClassType()));
    EXPECT_TRUE(static_cast<EcoMesh*>(merged.Get())->IsCameraFacing());
}

} // namespace
