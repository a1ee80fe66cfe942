/*
 * Checks how a sloped field is cut into cells and how the mesh fills its index array from the
 * cells its grid culling lists. Each test starts from the same sliced field; the camera is placed,
 * the culling or a draw selects cells, and the active indices are compared with those stored per
 * cell. Drawing copies indices only after the list changed, while drawing all cells bypasses the
 * selection. The stream tests save the mesh, read or overwrite fields at known offsets and load
 * the result.
 */
#include "game/terrain/sliced/SlicedTestSupport.h"

#include "bench/SlopedField.h"
#include "engine/scene/SceneStreamSupport.h"
#include "engine/scene/render/NullRenderer.h"
#include "game/terrain/sliced/TerrainSlicer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace Fm3;
using namespace SlicedTesting;

namespace
{

constexpr float Cell = 50.0f;

// Takes only the indices in use, which can be fewer than the array has room for.
std::vector<std::int32_t> Active(const SlicedMesh& mesh)
{
    const IntArray* indices = mesh.GetIndices();
    return std::vector<std::int32_t>(indices->GetData(), indices->GetData() + indices->GetQuantity());
}

// A cell the mesh lacks gives an empty list, the same as a cell without indices, so tests also
// compare sizes or counts where that matters.
std::vector<std::int32_t> IndicesOf(const SlicedMesh& mesh, int x, int z)
{
    const SlicedCell* cell = mesh.FindCell(CellKey{x, z});
    if (!cell)
        return {};
    return std::vector<std::int32_t>(cell->indices.GetArray(),
                                     cell->indices.GetArray() + cell->indices.GetQuantity());
}

class SlicedMeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factories must be registered before a test loads a stream, as loading creates
        // objects by their type name.
        InstallSlicedFactories();
        // 8 x 8 squares of 25: 4 x 4 cells of 50, eight triangles each.
        field = MakeSlopedField(8, 8, 25.0f);
        // 8 x 8 squares have 9 x 9 = 81 vertices, and each needs a texture coordinate.
        field->AttachEffect(
            new TextureEffect(nullptr, new Vector2fArray(81, EcoTesting::Block(std::vector<Vector2f>(81)))));
        mesh = TerrainSlicer::Slice(field, Cell, "trackShape");
        // Usage 0: the arrays travel inside the mesh's own stream.
        field->GetVertices()->SetUsage(0);
        field->GetEffect(0)->GetTextureCoordinates(0)->SetUsage(0);
        mesh->GetIndices()->SetUsage(0);
        camera = OpenCamera();
    }

    // A camera in cell (x, z) that sees that many cells on each side (the
    // range moves it a little: an unmoved camera would select nothing anew).
    void Look(int x, int z, int range)
    {
        // The range is the distance in cells plus one, so (range - 1) cells give exactly that
        // range; range 0 needs the negative distance -50.
        mesh->GetGridCulling()->SetViewDistance(static_cast<float>(range - 1) * Cell);
        // At most a few units from the middle of a 50 wide cell for the small ranges used here, so
        // the camera stays in its cell: Look(1, 2, 1) puts it at x = 76, still in cell 1.
        const float nudge = static_cast<float>(range);
        Place(camera,
              {(static_cast<float>(x) + 0.5f) * Cell + nudge, 10.0f, (static_cast<float>(z) + 0.5f) * Cell});
        mesh->GetGridCulling()->Update(camera);
    }

    Pointer<TriMesh> field;
    Pointer<SlicedMesh> mesh;
    Pointer<Camera> camera;
};

TEST_F(SlicedMeshTest, TheSlicerCutsEveryTriangleIntoTheCellUnderIt)
{
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetName(), String("trackShape"));
    EXPECT_EQ(mesh->GetGridSize(), 4);
    // Two triangles of three indices for each of the 64 squares, 384 in all.
    EXPECT_EQ(mesh->GetTotalIndexCount(), 8 * 8 * 6);
    EXPECT_EQ(mesh->GetCellQuantity(), 16);
    EXPECT_EQ(mesh->GetCellTableSize(), 4 * 2 + 1);
    // The cells only regroup indices; the vertex array is the field's own, shared and not copied.
    EXPECT_EQ(mesh->GetVertices(), field->GetVertices());
    EXPECT_EQ(mesh->GetNormals(), nullptr);
    ASSERT_NE(mesh->GetGridCulling(), nullptr);
    EXPECT_EQ(mesh->GetGridCulling()->GetCellQuantity(), 16);
    for (int x = 0; x < 4; ++x)
        for (int z = 0; z < 4; ++z)
        {
            const std::vector<std::int32_t> cell = IndicesOf(*mesh, x, z);
            // A cell of 50 covers 2 x 2 squares of 25, so 4 * 2 * 3 = 24 indices.
            ASSERT_EQ(cell.size(), 24u);
            for (const std::int32_t index : cell)
            {
                const Vector3f& v = field->GetVertices()->GetData()[index];
                // Both ends are inclusive because vertices on a border are used by the cells on
                // either side.
                EXPECT_GE(v.x, static_cast<float>(x) * Cell);
                EXPECT_LE(v.x, static_cast<float>(x + 1) * Cell);
            }
        }
}

TEST_F(SlicedMeshTest, TheIndexArrayHoldsTheListedCellsInListOrder)
{
    Look(1, 2, 0);
    mesh->PrepareIndices();
    EXPECT_EQ(Active(*mesh), IndicesOf(*mesh, 1, 2));

    Look(1, 2, 1);
    mesh->PrepareIndices();
    std::vector<std::int32_t> expected;
    // Cells 0 to 2 by 1 to 3 are the neighbours of (1, 2), visited with x outside and z inside as
    // the culling lists them. Another loop order would give the same indices in a different
    // sequence.
    for (int x = 0; x <= 2; ++x)
        for (int z = 1; z <= 3; ++z)
        {
            const auto cell = IndicesOf(*mesh, x, z);
            expected.insert(expected.end(), cell.begin(), cell.end());
        }
    EXPECT_EQ(Active(*mesh), expected);

    // Nothing listed: nothing drawn.
    Look(20, 20, 0);
    // Cell (20, 20) lies far outside the 4 x 4 cells, so the list is empty. The index array keeps
    // its room but its quantity becomes 0.
    mesh->PrepareIndices();
    EXPECT_EQ(mesh->GetIndices()->GetQuantity(), 0);
}

TEST_F(SlicedMeshTest, CellsTheMeshLacksOrThatDoNotFitAreLeftOut)
{
    // Room for 30 indices; the culling lists a, b, a cell the mesh lacks,
    // then c.
    Pointer<SlicedMesh> small(new SlicedMesh(
        field->GetVertices(), new IntArray(30, EcoTesting::Block(std::vector<std::int32_t>(30))), 4));
    // A different value per cell shows in the result which cells were copied.
    std::vector<std::int32_t> a(24, 1), b(24, 2), c(3, 3);
    small->AddCell(CellKey{0, 0}, a.data(), 24, CellBox(0, 0, Cell));
    small->AddCell(CellKey{0, 1}, b.data(), 24, CellBox(0, 1, Cell));
    small->AddCell(CellKey{1, 1}, c.data(), 3, CellBox(1, 1, Cell));
    Pointer<GridCulling> culling(new GridCulling(Cell, Cell, 8));
    for (const auto& [x, z] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 1}})
        culling->AddCell(CellKey{x, z}, CellBox(x, z, Cell));
    small->SetGridCulling(culling);
    // Distance 0 gives range 1, cells -1 to 1 around (0, 0), of which the culling knows just these
    // four.
    culling->SetViewDistance(0.0f);
    Place(camera, {25.0f, 0.0f, 25.0f});
    culling->Update(camera);
    ASSERT_EQ(culling->GetVisibleCells().GetQuantity(), 4);
    small->PrepareIndices();
    // a fills 24 of the 30 places, b would need 48 and is skipped whole, and c still fits with 27.
    // A cell that does not fit does not end the copying.
    std::vector<std::int32_t> expected = a;
    expected.insert(expected.end(), c.begin(), c.end());
    EXPECT_EQ(Active(*small), expected);

    // Drawing all cells skips the same way.
    small->EnableSlicing(true);
    // 24 + 3 again; the second cell of 24 finds no room in whatever order the cells are visited.
    EXPECT_EQ(small->GetIndices()->GetQuantity(), 27);
}

TEST_F(SlicedMeshTest, DrawingSelectsOnlyWhenTheCameraMoved)
{
    NullRenderer renderer(nullptr);
    renderer.SetCamera(camera);
    // The camera's own cell alone.
    mesh->GetGridCulling()->SetViewDistance(-Cell);
    // x and z of 75 lie in cell (1, 1), and range 0 lists no neighbour.
    Place(camera, {75.0f, 10.0f, 75.0f});
    mesh->Draw(&renderer, false);
    EXPECT_EQ(Active(*mesh), IndicesOf(*mesh, 1, 1));
    // Unmoved: no selection, and the array written for this change is not
    // written again (not even when changed by hand).
    mesh->GetIndices()->GetData()[0] = 77;
    mesh->Draw(&renderer, false);
    // Still true from the first draw, as an unmoved camera leaves the flag alone. The mesh must
    // therefore remember that it has already written this change.
    EXPECT_TRUE(mesh->GetGridCulling()->HasChanged());
    EXPECT_EQ(mesh->GetIndices()->GetData()[0], 77);
    mesh->GetIndices()->GetData()[0] = IndicesOf(*mesh, 1, 1)[0];

    // Moved within the cell: the selection runs, the list is unchanged, the
    // indices are not rewritten (not even when changed by hand), also not
    // by the following draws of the unmoved camera.
    Place(camera, {80.0f, 10.0f, 70.0f});
    mesh->Draw(&renderer, false);
    EXPECT_FALSE(mesh->GetGridCulling()->HasChanged());
    mesh->GetIndices()->GetData()[0] = 77;
    mesh->Draw(&renderer, false);
    mesh->Draw(&renderer, false);
    EXPECT_EQ(mesh->GetIndices()->GetData()[0], 77);

    // x = 125 is in cell 2, so the list differs and the array is written again, marker included.
    Place(camera, {125.0f, 10.0f, 75.0f});
    mesh->Draw(&renderer, false);
    EXPECT_EQ(Active(*mesh), IndicesOf(*mesh, 2, 1));
}

TEST_F(SlicedMeshTest, DrawingAllCellsSuspendsTheSelection)
{
    NullRenderer renderer(nullptr);
    renderer.SetCamera(camera);
    // Range 0 would leave a single cell of 24 indices, so any selection that slipped through would
    // show against the full 384.
    mesh->GetGridCulling()->SetViewDistance(-Cell);
    Place(camera, {75.0f, 10.0f, 75.0f});
    mesh->EnableSlicing(true);
    EXPECT_TRUE(mesh->IsDrawingAll());
    const std::vector<std::int32_t> all = Active(*mesh);
    EXPECT_EQ(all.size(), static_cast<std::size_t>(mesh->GetTotalIndexCount()));
    for (int x = 0; x < 4; ++x)
        for (const auto& [cx, cz] : {std::pair{x, 0}, std::pair{x, 3}})
        {
            const std::vector<std::int32_t> cell = IndicesOf(*mesh, cx, cz);
            // The order of the cells in the full array is left open; each one only has to appear
            // as an unbroken run.
            EXPECT_NE(std::search(all.begin(), all.end(), cell.begin(), cell.end()), all.end());
        }

    // Cells 0, 1 and 3 on x: each step would change the list if the selection were running.
    for (const float x : {25.0f, 75.0f, 175.0f})
    {
        Place(camera, {x, 10.0f, 75.0f});
        mesh->Draw(&renderer, false);
        EXPECT_EQ(Active(*mesh), all);
    }
    mesh->EnableSlicing(false);
    // A new position as well as a new cell, so the first draw after switching back selects and
    // replaces the full array.
    Place(camera, {25.0f, 10.0f, 25.0f});
    mesh->Draw(&renderer, false);
    EXPECT_EQ(Active(*mesh), IndicesOf(*mesh, 0, 0));
}

TEST_F(SlicedMeshTest, EnablingSlicingMarksFixedAndRewrittenArrays)
{
    for (const bool all : {false, true})
    {
        // Usage 1 is neither of the expected values, and it is set again for each pass, so both
        // settings of the flag must do the marking themselves.
        mesh->GetVertices()->SetUsage(1);
        mesh->GetIndices()->SetUsage(1);
        mesh->GetEffect(0)->GetTextureCoordinates(0)->SetUsage(1);
        mesh->EnableSlicing(all);
        EXPECT_EQ(mesh->GetVertices()->GetUsage(), 2);
        EXPECT_EQ(mesh->GetEffect(0)->GetTextureCoordinates(0)->GetUsage(), 2);
        EXPECT_EQ(mesh->GetIndices()->GetUsage(), 0);
    }
}

TEST_F(SlicedMeshTest, AMeshWithoutCellTableDrawsEverything)
{
    Pointer<SlicedMesh> whole(
        new SlicedMesh(field->GetVertices(),
                       new IntArray(6, EcoTesting::Block(std::vector<std::int32_t>{0, 1, 9, 1, 10, 9})), 4));
    // Shortened on purpose: drawing all must bring the quantity back to the full 6 even though
    // there are no cells to copy from.
    whole->GetIndices()->SetQuantity(3);
    whole->EnableSlicing(true);
    EXPECT_EQ(whole->GetIndices()->GetQuantity(), 6);
    // Without grid culling nothing is selected.
    whole->EnableSlicing(false);
    whole->PrepareIndices();
    EXPECT_EQ(whole->GetIndices()->GetQuantity(), 6);
}

TEST_F(SlicedMeshTest, StreamsTheCellsAndTheGridCulling)
{
    // Normals a mesh brought along are dropped.
    mesh->SetNormals(new Vector3fArray(81, EcoTesting::Block(std::vector<Vector3f>(81))));
    // A cell without indices is not saved.
    mesh->AddCell(CellKey{9, 9}, nullptr, 0, CellBox(9, 9, Cell));
    // Each cell takes 36 bytes, the last four being its index count, and then its 24 indices of
    // four bytes: 132 bytes, 2112 for all 16.
    const int cells = 16 * (36 + 4 * 24);
    // 12 bytes of grid size, index total and cell count come before the cells, and four more bytes
    // follow them.
    const int own = 12 + cells + 4;
    const std::string bytes = SceneTesting::SaveRoots({mesh.Get()});
    ASSERT_FALSE(bytes.empty());
    const StreamFormatVersion& version = StreamFormatVersion::Current();
    EXPECT_EQ(mesh->GetStreamSize(version), mesh->TriMesh::GetStreamSize(version) + own);
    EXPECT_EQ(static_cast<int>(SceneTesting::RecordOf(mesh).size()), mesh->GetStreamSize(version));
    const std::size_t at = OwnPartOffset(bytes, mesh, own);
    EXPECT_EQ(SceneTesting::ReadAt<std::int32_t>(bytes, at), 4);
    EXPECT_EQ(SceneTesting::ReadAt<std::int32_t>(bytes, at + 4), 384);
    EXPECT_EQ(SceneTesting::ReadAt<std::int32_t>(bytes, at + 8), 16);

    const auto roots = SceneTesting::LoadRoots(bytes);
    ASSERT_EQ(roots.size(), 1u);
    ASSERT_TRUE(roots[0]->IsKindOf(SlicedMesh::ClassType()));
    auto* loaded = static_cast<SlicedMesh*>(roots[0].Get());
    EXPECT_EQ(loaded->GetNormals(), nullptr);
    // Updating the model data must not create normals again after loading.
    loaded->UpdateModelData(true);
    EXPECT_EQ(loaded->GetNormals(), nullptr);
    EXPECT_EQ(loaded->GetGridSize(), 4);
    EXPECT_EQ(loaded->GetTotalIndexCount(), 384);
    EXPECT_EQ(loaded->GetCellQuantity(), 16);
    EXPECT_EQ(loaded->GetCellTableSize(), 9);
    for (int x = 0; x < 4; ++x)
        for (int z = 0; z < 4; ++z)
            EXPECT_EQ(IndicesOf(*loaded, x, z), IndicesOf(*mesh, x, z));
    ASSERT_NE(loaded->GetGridCulling(), nullptr);
    EXPECT_EQ(loaded->GetGridCulling()->GetCellQuantity(), 16);
    EXPECT_EQ(loaded->GetGridCulling()->GetName(), String("trackShape_gridculling"));
    EXPECT_EQ(loaded->GetGeometryType(), Geometry::Triangles);

    // The table is sized from the grid size: n * (n div 2) + 1.
    struct Case
    {
        int n;
        int buckets;
    };
    // 7 gives 7 * 3 + 1 = 22. A result of 0 means refused: for negative sizes, and for 100000,
    // where 100000 * 50000 + 1 exceeds a 32-bit int.
    for (const Case& c :
         {Case{0, 1}, Case{1, 1}, Case{3, 4}, Case{4, 9}, Case{7, 22}, Case{-2, 0}, Case{100000, 0}})
        EXPECT_EQ(SlicedMesh::TableSizeFor(c.n), c.buckets) << c.n;
    std::string larger = bytes;
    // The bucket count is worked out from the stored grid size while loading, so changing 4 to 7
    // is enough to get 22 buckets with the same cells.
    SceneTesting::WriteAt(larger, at, std::int32_t(7));
    const auto wider = SceneTesting::LoadRoots(larger);
    ASSERT_EQ(wider.size(), 1u);
    EXPECT_EQ(static_cast<SlicedMesh*>(wider[0].Get())->GetCellTableSize(), 22);
}

TEST_F(SlicedMeshTest, AMeshWithoutIndexedCellsLoadsWithoutCellTable)
{
    Pointer<SlicedMesh> empty(new SlicedMesh(field->GetVertices(), field->GetIndices(), 4));
    empty->AddCell(CellKey{0, 0}, nullptr, 0, CellBox(0, 0, Cell));
    empty->AddCell(CellKey{1, 0}, nullptr, 0, CellBox(1, 0, Cell));
    EXPECT_TRUE(empty->HasCellTable());
    const std::string bytes = SceneTesting::SaveRoots({empty.Get()});
    // No cell is written, so the own part is just 12 + 4 bytes.
    const std::size_t at = OwnPartOffset(bytes, empty, 16);
    EXPECT_EQ(SceneTesting::ReadAt<std::int32_t>(bytes, at + 8), 0);
    const auto roots = SceneTesting::LoadRoots(bytes);
    ASSERT_EQ(roots.size(), 1u);
    auto* loaded = static_cast<SlicedMesh*>(roots[0].Get());
    EXPECT_FALSE(loaded->HasCellTable());
    EXPECT_EQ(loaded->GetGridCulling(), nullptr);
}

TEST_F(SlicedMeshTest, DamagedStreamsFailWithALogLine)
{
    const std::string bytes = SceneTesting::SaveRoots({mesh.Get()});
    const std::size_t at = OwnPartOffset(bytes, mesh, 12 + 16 * (36 + 4 * 24) + 4);
    struct Case
    {
        const char* name;
        std::size_t offset;
        std::int32_t value;
    };
    // The header fields are at 0, 4 and 8. The first cell begins at 12 and its index count lies 32
    // bytes further in.
    const Case cases[] = {
        {"negative grid size", at, -4},
        {"too many buckets", at, 100000},
        {"negative total", at + 4, -1},
        {"negative count", at + 8, -1},
        {"count beyond the bytes", at + 8, 100000},
        {"index count beyond the bytes", at + 12 + 32, 1 << 28},
        {"negative index count", at + 12 + 32, -3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string damaged = bytes;
        SceneTesting::WriteAt(damaged, c.offset, c.value);
        LogTesting::LogCapture capture;
        EXPECT_TRUE(SceneTesting::LoadRoots(damaged).empty());
        EXPECT_NE(EcoTesting::Logged(capture).find("SlicedMesh::Load"), std::string::npos);
    }

    // A cell index that names no vertex drops that cell when linked.
    std::string outside = bytes;
    // The first index of the first cell. The field has vertices 0 to 80, so 81 is the smallest
    // index out of range.
    SceneTesting::WriteAt(outside, at + 12 + 36, std::int32_t(81));
    LogTesting::LogCapture capture;
    const auto roots = SceneTesting::LoadRoots(outside);
    ASSERT_EQ(roots.size(), 1u);
    // Unlike the damage above, this does not fail the load: the other 15 cells stay.
    EXPECT_EQ(static_cast<SlicedMesh*>(roots[0].Get())->GetCellQuantity(), 15);
    EXPECT_NE(EcoTesting::Logged(capture).find("SlicedMesh::Link"), std::string::npos);
}

} // namespace
