#pragma once

#include "engine/foundation/codec/RandomGenerator.h"
#include "engine/foundation/core/HashTable.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/math/Vector2f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/Node.h"
#include "game/terrain/eco/EcoCell.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Fm3
{

class DistributionMap;
class EcoInstance;
class EcoType;
class GroundQuery;

// Fills a stretch of landscape with instances of its eco types, placed on a
// distribution map over the terrain, one per occupancy cell, then lets the
// types spread to their neighbours. Every random decision comes from its own
// generator seeded with 0, so a fresh eco system built from the same
// configuration plants the same landscape.
class EcoSystem
{
public:
    using EcoCellSet = HashTable<EcoCell, EcoInstance*>;

    explicit EcoSystem(const String& name);
    virtual ~EcoSystem();
    EcoSystem(const EcoSystem&) = delete;
    EcoSystem& operator=(const EcoSystem&) = delete;

    // Takes ownership and adds the type's likeliness to the total.
    void AddEcoType(EcoType* type);
    // The generator the types draw from while they load.
    RandomGenerator& GetRandom() { return random; }

    // Replaces the previous population with up to count instances (fewer
    // when the map is full), spreads the types infectionPasses times and
    // spawns the nodes under a new root named after the eco system.
    Pointer<Node> Populate(std::uint32_t count, const DistributionMap& map, const GroundQuery* terrain,
                           float cellSize, std::uint32_t infectionPasses);

    // The first type at which the running sum of likeliness reaches
    // total x r; null without types.
    EcoType* ChooseType(double r) const;
    // The ground height under (x, z); false where there is no terrain.
    static bool QueryHeight(float x, float z, const GroundQuery* terrain, float& y);
    // Counts (and appends to out, when given) the instances in the cells
    // x0..x1, z0..z1 that lie inside the grid; x is the outer loop.
    int CollectNeighbours(int x0, int x1, int z0, int z1, std::vector<EcoInstance*>* out) const;

    const String& GetName() const { return name; }
    Node* GetRoot() const { return root; }
    int GetGridWidth() const { return gridWidth; }
    int GetGridHeight() const { return gridHeight; }
    int GetInstanceCount() const { return static_cast<int>(instances.size()); }
    EcoInstance* GetInstance(int i) const { return instances[static_cast<std::size_t>(i)]; }
    int GetTypeCount() const { return static_cast<int>(types.size()); }
    EcoType* GetType(int i) const { return types[static_cast<std::size_t>(i)]; }
    // The occupancy cell of instance i of the last population.
    EcoCell GetInstanceCell(int i) const { return placedCells[static_cast<std::size_t>(i)]; }

private:
    void Clear();
    void Infect(std::uint32_t passes);

    RandomGenerator random;
    String name;
    Pointer<Node> root;
    int gridWidth;
    int gridHeight;
    Vector2f extent;
    std::vector<EcoType*> types;
    std::vector<EcoInstance*> instances;
    // Rebuilt by each population with a bucket per row of the grid (at least
    // 128): the hash takes the z cell only, so a row shares one chain.
    std::unique_ptr<EcoCellSet> cells;
    float totalLikeliness;
    std::vector<EcoCell> placedCells;
};

} // namespace Fm3
