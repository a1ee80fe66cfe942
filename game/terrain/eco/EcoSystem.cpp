/*
 * Scatters instances over a distribution map, one per grid cell, and turns them into nodes under a
 * new root. Populate clears the old population, sizes the grid, places and types the instances,
 * lets Infect change types between nearby cells, and spawns the nodes last. The cell table tells
 * whether a spot is taken and who stands nearby, while placedCells gives an instance's cell by its
 * index. All draws come from one generator in sequence, so adding, dropping or reordering one
 * changes the landscape planted after it.
 */
#include "game/terrain/eco/EcoSystem.h"

#include "engine/foundation/geometry/GroundHit.h"
#include "engine/foundation/geometry/GroundQuery.h"
#include "engine/foundation/log/Log.h"
#include "game/terrain/distribution/DistributionMap.h"
#include "game/terrain/eco/EcoInstance.h"
#include "game/terrain/eco/EcoType.h"

#include <algorithm>
#include <cstdint>

namespace Fm3
{

namespace
{

constexpr int TriesPerInstance = 10;
constexpr float QueryHeightAbove = 10000.0f;
constexpr int MinimumBuckets = 128;
constexpr int MaximumBuckets = 1 << 16;

// Map cells over the ratio of the occupancy cell to a map cell, truncated;
// 0 for a ratio that is no positive number or a count beyond int.
int GridCount(int mapCells, float ratio)
{
    const float count = static_cast<float>(mapCells) / ratio;
    // The negated comparisons also catch NaN, and the upper limit is the largest float below 2^31,
    // so the cast cannot overflow. 100 map cells at a ratio of 0.5 give 200 grid cells.
    if (!(ratio > 0.0f) || !(count >= 0.0f) || count >= 2147483520.0f)
        return 0;
    return static_cast<int>(count);
}

// Truncated toward zero, held inside int (such cells lie outside any grid).
std::int32_t CellIndex(float value)
{
    // NaN fails this comparison too and is mapped to 0, while values that are really too low
    // become INT32_MIN.
    if (!(value > -2147483520.0f))
        return value != value ? 0 : INT32_MIN;
    if (!(value < 2147483520.0f))
        return INT32_MAX;
    return static_cast<std::int32_t>(value);
}

// a + b held inside int.
int Shifted(int a, std::int64_t b)
{
    // Added in 64 bits, because a cell or radius already held at the int limits would overflow an
    // int sum.
    const std::int64_t sum = a + b;
    return static_cast<int>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

} // namespace

EcoSystem::EcoSystem(const String& name_)
    : random(0), name(name_), gridWidth(0), gridHeight(0), extent(0.0f, 0.0f),
      cells(std::make_unique<EcoCellSet>(MinimumBuckets)), totalLikeliness(0.0f)
{
}

EcoSystem::~EcoSystem()
{
    Clear();
    for (EcoType* type : types)
        delete type;
}

void EcoSystem::Clear()
{
    // The cell table holds the same pointers, so it is emptied together with the list that owns
    // them.
    for (EcoInstance* instance : instances)
        delete instance;
    instances.clear();
    cells->RemoveAll();
    placedCells.clear();
}

void EcoSystem::AddEcoType(EcoType* type)
{
    if (!type)
        return;
    types.push_back(type);
    totalLikeliness += type->GetLikeliness();
}

EcoType* EcoSystem::ChooseType(double r) const
{
    // Weights 1 and 3 with r = 0.5 give a target of 2: the sum 1 falls short, 4 reaches it, and
    // the second type is taken. The sum adds the weights in the order AddEcoType did, so it ends
    // at the same total, and with weights of zero or more an r up to 1 finds a type.
    const double target = static_cast<double>(totalLikeliness) * r;
    float sum = 0.0f;
    for (EcoType* type : types)
    {
        sum += type->GetLikeliness();
        if (static_cast<double>(sum) >= target)
            return type;
    }
    return nullptr;
}

bool EcoSystem::QueryHeight(float x, float z, const GroundQuery* terrain, float& y)
{
    if (!terrain)
        return false;
    GroundHit hit;
    // The query starts high above the ground and points straight down, with twice that height as
    // its length, so it covers ground from 10000 down to -10000.
    if (!terrain->HeightAndNormal(hit, Vector3f(x, QueryHeightAbove, z), Vector3f(0.0f, -1.0f, 0.0f),
                                  2.0f * QueryHeightAbove, -1))
        return false;
    y = hit.point.y;
    return true;
}

int EcoSystem::CollectNeighbours(int x0, int x1, int z0, int z1, std::vector<EcoInstance*>* out) const
{
    int count = 0;
    // Starting at 0 and stopping at the grid size keeps the loop short even when the range was
    // held at the int limits.
    for (int x = std::max(0, x0); x <= x1 && x < gridWidth; ++x)
    {
        for (int z = std::max(0, z0); z <= z1 && z < gridHeight; ++z)
        {
            EcoInstance* const* found = cells->Find(EcoCell{z, x});
            if (!found)
                continue;
            if (out)
                out->push_back(*found);
            ++count;
        }
    }
    return count;
}

Pointer<Node> EcoSystem::Populate(std::uint32_t count, const DistributionMap& map, const GroundQuery* terrain,
                                  float cellSize, std::uint32_t infectionPasses)
{
    root = new Node(1, 1);
    root->SetName(name);
    Clear();
    instances.reserve(count);
    placedCells.reserve(count);

    extent = map.GetSize();
    const Vector2f origin = map.GetOrigin();
    const Vector2f mapCell = map.GetCellSize();
    const float ratioX = cellSize / mapCell.x;
    const float ratioZ = cellSize / mapCell.y;
    gridWidth = GridCount(map.GetWidth(), ratioX);
    gridHeight = GridCount(map.GetHeight(), ratioZ);

    // Made anew since the bucket count depends on the grid height: 50 rows still get 128 buckets,
    // 1000 rows get 1000.
    cells = std::make_unique<EcoCellSet>(std::clamp(gridHeight, MinimumBuckets, MaximumBuckets));

    // Without types no instance could be given one, and without a grid no
    // cell could hold it: nothing is placed.
    const std::uint32_t wanted = types.empty() || gridWidth <= 0 || gridHeight <= 0 ? 0 : count;
    bool full = false;
    Vector3f position = Vector3f::ZERO;
    for (std::uint32_t n = 0; n < wanted && !full; ++n)
    {
        bool placed = false;
        bool offset = false;
        EcoCell cell{0, 0};
        // A try ends in a free cell, a spot without ground or an occupied cell. Ten failures in a
        // row count as a full map and end the placing for all remaining instances.
        for (int attempt = 0; attempt < TriesPerInstance && !placed; ++attempt)
        {
            if (!offset)
            {
                const double u = random.NextUnit();
                const double v = random.NextUnit();
                // Fractions outside the map fail the try like a spot
                // without terrain.
                if (!map.SamplePosition(u, v, position, nullptr, nullptr))
                    continue;
            }
            else
            {
                // After a hit on an occupied cell the position is moved on instead of sampled
                // anew, along the axes where a grid cell is smaller than a map cell. With a cell
                // size of 1 and map cells of 4 the step lies between 1 and 4.
                if (ratioX < 1.0f)
                    position.x += cellSize + static_cast<float>(random.NextUnit()) * (mapCell.x - cellSize);
                if (ratioZ < 1.0f)
                    position.z += cellSize + static_cast<float>(random.NextUnit()) * (mapCell.y - cellSize);
            }
            float y = 0.0f;
            if (!QueryHeight(position.x, position.z, terrain, y))
            {
                Log::Error("EcoSystem::Populate: # %d: no height data at position %f,%f", static_cast<int>(n),
                           static_cast<double>(position.x), static_cast<double>(position.z));
                continue;
            }
            position.y = y;
            // The distance from the map origin as a share of the extent, scaled to the grid: 30
            // into an extent of 100 with 50 columns is cell 15.
            cell.x = CellIndex((position.x - origin.x) / extent.x * static_cast<float>(gridWidth));
            cell.z = CellIndex((position.z - origin.y) / extent.y * static_cast<float>(gridHeight));
            if (cells->Find(cell))
            {
                offset = true;
                continue;
            }
            placed = true;
        }
        if (!placed)
        {
            full = true;
            break;
        }
        auto* instance = new EcoInstance;
        instance->SetPosition(position);
        instances.push_back(instance);
        cells->Insert(cell, instance);
        // Appended in step with instances, because Infect looks up an instance's cell by the same
        // index.
        placedCells.push_back(cell);
        EcoType* type = ChooseType(random.NextUnit());
        instance->SetType(type, random.NextUnit());
    }
    Log::Info("EcoSystem::Populate: created %d/%d instances", static_cast<int>(instances.size()),
              static_cast<int>(count));
    if (full)
        Log::Info("EcoSystem::Populate: map full");

    // Spreading has to finish before the spawning below, since a node is copied from the variant
    // the instance has at that moment.
    if (!types.empty())
        Infect(infectionPasses);

    for (EcoInstance* instance : instances)
    {
        Pointer<Spatial> node = instance->Spawn(random.NextUnit());
        if (node)
            root->AttachChild(node);
    }
    return root;
}

void EcoSystem::Infect(std::uint32_t passes)
{
    std::vector<EcoInstance*> neighbours;
    for (std::uint32_t pass = 0; pass < passes; ++pass)
    {
        for (std::size_t i = 0; i < instances.size(); ++i)
        {
            EcoInstance* instance = instances[i];
            if (!instance->GetType())
                continue;
            const float radius = instance->GetType()->GetInfectionRadius();
            // The radius in whole cells: 5 in an extent of 100 with 50 columns is 2.5, cut to 2,
            // so the block reaches two cells to either side. A radius below one cell leaves just
            // the instance's own cell.
            const int rx = CellIndex(radius / extent.x * static_cast<float>(gridWidth));
            const int rz = CellIndex(radius / extent.y * static_cast<float>(gridHeight));
            const EcoCell at = placedCells[i];
            neighbours.clear();
            CollectNeighbours(Shifted(at.x, -static_cast<std::int64_t>(rx)), Shifted(at.x, rx),
                              Shifted(at.z, -static_cast<std::int64_t>(rz)), Shifted(at.z, rz), &neighbours);
            for (EcoInstance* neighbour : neighbours)
            {
                // This also skips the instance itself, which lies in its own block. No number is
                // drawn for a skipped neighbour.
                if (neighbour->GetType() == instance->GetType())
                    continue;
                // The change counts at once: a neighbour later in the list spreads its new type
                // within the same pass.
                instance->Infect(*neighbour, random.NextUnit());
            }
        }
    }
}

} // namespace Fm3
