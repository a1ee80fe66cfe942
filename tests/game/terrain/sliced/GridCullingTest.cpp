/*
 * Checks which grid cells are listed for a camera, when that list is rebuilt, and how the grid
 * survives saving and loading. The fixture fills a grid with square cells, a test places a camera
 * and calls Update, and the visible cells are compared as plain pairs. Update selects only for a
 * camera whose local frame differs from the last one, so a test that wants a new list must move
 * the camera first. The last two tests save the grid to bytes, then load them back whole or with
 * one field overwritten.
 */
#include "game/terrain/sliced/SlicedTestSupport.h"

#include "engine/scene/SceneStreamSupport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Fm3;
using namespace SlicedTesting;

namespace
{

constexpr float Cell = 50.0f;

// Copies the keys into standard pairs, which compare with == and keep the list order, so the tests
// check order as well as content.
std::vector<std::pair<int, int>> Listed(const Array<CellKey>& cells)
{
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < cells.GetQuantity(); ++i)
        out.emplace_back(cells[i].x, cells[i].z);
    return out;
}

class GridCullingTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallSlicedFactories(); }

    // Cells -reach .. reach - 1 on both axes.
    Pointer<GridCulling> Grid(int reach)
    {
        // The 64 is the number of buckets, not a limit on cells: Grid(20) adds 40 x 40 = 1600
        // cells to the same table.
        Pointer<GridCulling> grid(new GridCulling(Cell, Cell, 64));
        for (int x = -reach; x < reach; ++x)
            for (int z = -reach; z < reach; ++z)
                grid->AddCell(CellKey{x, z}, CellBox(x, z, Cell));
        return grid;
    }
};

TEST_F(GridCullingTest, TheViewRangeCoversTheViewDistance)
{
    Pointer<GridCulling> grid = Grid(20);
    Pointer<Camera> camera = OpenCamera();
    Place(camera, {10.0f, 0.0f, 10.0f});
    // Three cells on each side until a view distance is set.
    EXPECT_EQ(grid->GetViewRange(), 3);
    grid->Update(camera);
    // Range 3 lists the camera's cell and three on each side, so 7 x 7 = 49.
    EXPECT_EQ(grid->GetVisibleCells().GetQuantity(), 49);

    grid->SetViewDistance(600.0f);
    EXPECT_EQ(grid->GetViewRange(), 13);
    // Still cell (0, 0), but a different position: setting the view distance does not rebuild the
    // list by itself, an unmoved camera would keep the old 49 cells.
    Place(camera, {20.0f, 0.0f, 10.0f});
    grid->Update(camera);
    const auto listed = Listed(grid->GetVisibleCells());
    ASSERT_EQ(listed.size(), 27u * 27u);
    // x is the outer loop.
    EXPECT_EQ(listed.front(), std::make_pair(-13, -13));
    EXPECT_EQ(listed[1], std::make_pair(-13, -12));
    EXPECT_EQ(listed.back(), std::make_pair(13, 13));

    struct Case
    {
        float distance;
        int range;
    };
    // The range is the distance in cells, rounded up, plus one: 50.5 / 50 = 1.01 rounds up to 2
    // and gives 3, while -50 gives -1 + 1 = 0. Very large distances stop at 1024.
    for (const Case& c :
         {Case{0.0f, 1}, Case{50.0f, 2}, Case{50.5f, 3}, Case{-50.0f, 0}, Case{1.0e12f, 1024}})
    {
        grid->SetViewDistance(c.distance);
        EXPECT_EQ(grid->GetViewRange(), c.range) << c.distance;
    }
}

TEST_F(GridCullingTest, NegativePositionsLieInTheCellBelow)
{
    Pointer<GridCulling> grid = Grid(4);
    // Range 0: the camera's own cell alone.
    grid->SetViewDistance(-Cell);
    Pointer<Camera> camera = OpenCamera();
    struct Case
    {
        float position;
        int cell;
    };
    // A negative position on a cell border counts to the cell below the border, so -50 gives -2,
    // while 50 gives 1. Inside a cell, -49.9 gives -1 and -100.1 gives -3.
    for (const Case& c : {Case{-50.0f, -2}, Case{-49.9f, -1}, Case{0.0f, 0}, Case{49.9f, 0}, Case{50.0f, 1},
                          Case{-100.1f, -3}})
    {
        Place(camera, {c.position, 0.0f, 25.0f});
        grid->Update(camera);
        EXPECT_EQ(Listed(grid->GetVisibleCells()), (std::vector<std::pair<int, int>>{{c.cell, 0}}))
            << c.position;
        // The same position on the other axis, which also moves the camera between the two updates
        // so that the second one selects.
        Place(camera, {25.0f, 0.0f, c.position});
        grid->Update(camera);
        EXPECT_EQ(Listed(grid->GetVisibleCells()), (std::vector<std::pair<int, int>>{{0, c.cell}}))
            << c.position;
    }
}

TEST_F(GridCullingTest, OnlyAMovedCameraSelectsAgain)
{
    Pointer<GridCulling> grid = Grid(10);
    Pointer<Camera> camera = OpenCamera();
    Place(camera, {10.0f, 0.0f, 10.0f});
    grid->Update(camera);
    EXPECT_TRUE(grid->HasChanged());
    const auto first = Listed(grid->GetVisibleCells());

    // Unmoved (its local frame is the same, whatever its world place): no
    // selection, and changed keeps its value.
    camera->world.SetTranslate({300.0f, 0.0f, 300.0f});
    grid->Update(camera);
    EXPECT_EQ(Listed(grid->GetVisibleCells()), first);
    EXPECT_TRUE(grid->HasChanged());

    // Moved within the cell: the same list, not changed.
    Place(camera, {20.0f, 0.0f, 30.0f});
    grid->Update(camera);
    EXPECT_EQ(Listed(grid->GetVisibleCells()), first);
    // The selection did run here: it moved the old list to the previous cells and built an equal
    // one, which is why changed drops to false.
    EXPECT_EQ(Listed(grid->GetPreviousCells()), first);
    EXPECT_FALSE(grid->HasChanged());
    // Turned only: moved as well.
    Place(camera, {20.0f, 0.0f, 30.0f}, true);
    grid->Update(camera);
    EXPECT_FALSE(grid->HasChanged());

    // Into the next cell: a new list.
    Place(camera, {60.0f, 0.0f, 30.0f}, true);
    grid->Update(camera);
    EXPECT_TRUE(grid->HasChanged());
    EXPECT_EQ(Listed(grid->GetPreviousCells()), first);
    // x = 60 lies in cell 1, and range 3 makes the first listed column 1 - 3 = -2.
    EXPECT_EQ(grid->GetVisibleCells()[0].x, -2);

    // Without a camera nothing happens.
    grid->Update(nullptr);
    EXPECT_TRUE(grid->HasChanged());
}

TEST_F(GridCullingTest, CulledAndMissingCellsAreLeftOut)
{
    Pointer<GridCulling> grid(new GridCulling(Cell, Cell, 16));
    for (int x = -3; x <= 3; ++x)
        for (int z = -3; z <= 3; ++z)
            if (x != 0 || z != 1)
                grid->AddCell(CellKey{x, z}, CellBox(x, z, Cell));
    // Inside is |x|, |y|, |z| < 60: cells -2 .. 1 on each axis touch it.
    Pointer<Camera> camera(new SceneTesting::BoxCamera(60.0f));
    camera->SetLocation({10.0f, 0.0f, 10.0f});
    // The default range of 3 around cell (0, 0) reaches all the added cells, so what shortens the
    // list here is the box test and the one cell never added.
    grid->Update(camera);
    std::vector<std::pair<int, int>> expected;
    for (int x = -2; x <= 1; ++x)
        for (int z = -2; z <= 1; ++z)
            if (x != 0 || z != 1)
                expected.emplace_back(x, z);
    EXPECT_EQ(Listed(grid->GetVisibleCells()), expected);
    // Every test starts with all planes; the mask is left as it was.
    EXPECT_EQ(camera->GetActivePlanes(), 0xffffffffu);
}

TEST_F(GridCullingTest, StreamsTheCellsWithTheirBoxes)
{
    Pointer<GridCulling> grid = Grid(2);
    grid->SetName("culling");
    const StreamFormatVersion& version = StreamFormatVersion::Current();
    // The grid's own part is 20 bytes of fixed fields and 32 bytes for each of the 4 x 4 cells.
    EXPECT_EQ(grid->GetStreamSize(version), grid->SceneObject::GetStreamSize(version) + 20 + 32 * 16);
    const std::string record = SceneTesting::RecordOf(grid);
    EXPECT_EQ(static_cast<int>(record.size()), grid->GetStreamSize(StreamFormatVersion::Current()));

    Pointer<GridCulling> loaded = SceneTesting::RoundTrip(grid.Get());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetCellSizeX(), Cell);
    EXPECT_EQ(loaded->GetCellSizeZ(), Cell);
    EXPECT_EQ(loaded->GetTableSize(), 64);
    EXPECT_EQ(loaded->GetCellQuantity(), 16);
    EXPECT_EQ(loaded->GetVisibleCells().GetMaxQuantity(), 64);
    EXPECT_EQ(loaded->GetViewRange(), 3);
    for (int x = -2; x < 2; ++x)
        for (int z = -2; z < 2; ++z)
        {
            BoxBV* box = loaded->FindBox(CellKey{x, z});
            ASSERT_NE(box, nullptr);
            const OrientedBox& b = box->GetBox();
            EXPECT_EQ(b.center, CellBox(x, z, Cell)->GetBox().center);
            EXPECT_EQ(b.extent[0], 25.0f);
            EXPECT_EQ(b.extent[1], 5.0f);
            EXPECT_EQ(b.axis[0], Vector3f::UNIT_X);
            EXPECT_EQ(b.axis[2], Vector3f::UNIT_Z);
        }
}

TEST_F(GridCullingTest, DamagedStreamsFailWithALogLine)
{
    Pointer<GridCulling> grid = Grid(1);
    const std::string bytes = SceneTesting::SaveRoots({grid.Get()});
    // Grid(1) holds 2 x 2 cells, hence 32 * 4 bytes after the fixed fields. The offset points at
    // the first of those fields.
    const std::size_t at = OwnPartOffset(bytes, grid, 20 + 32 * 4);
    struct Case
    {
        const char* name;
        std::size_t offset;
        std::int32_t value;
        bool asFloat;
    };
    // Offsets into the fixed fields: cell size x at 0, cell size z at 4, buckets at 12, cell count
    // at 16. The two sizes are stored as floats and must be patched as such.
    const Case cases[] = {
        {"cell size x of 0", at, 0, true},      {"cell size z below 0", at + 4, -1, true},
        {"no bucket", at + 12, 0, false},       {"too many buckets", at + 12, 1 << 30, false},
        {"negative count", at + 16, -1, false}, {"count beyond the bytes", at + 16, 1000, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string damaged = bytes;
        if (c.asFloat)
            SceneTesting::WriteAt(damaged, c.offset, static_cast<float>(c.value));
        else
            SceneTesting::WriteAt(damaged, c.offset, c.value);
        // A new capture for each case, so a log line from an earlier case cannot satisfy this one.
        LogTesting::LogCapture capture;
        EXPECT_TRUE(SceneTesting::LoadRoots(damaged).empty());
        EXPECT_NE(EcoTesting::Logged(capture).find("GridCulling::Load"), std::string::npos);
    }
    // The untouched bytes load, so each failure above comes from its patched field.
    EXPECT_FALSE(SceneTesting::LoadRoots(bytes).empty());
}

} // namespace
