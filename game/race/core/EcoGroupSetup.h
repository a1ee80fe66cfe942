#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/Node.h"

#include <cstdint>
#include <memory>

namespace Fm3
{
class DistributionMap;
class EcoSystem;
class ProximityGrid;
class TriMesh;
} // namespace Fm3

// One vegetation or crowd population of a race: the eco system with its
// types, the loaded model it draws its variants from, the node it hangs
// under, the distribution map over the scene mesh, the instance counts, and
// once populated the root of its instances and the proximity grid that
// keeps them near the camera.
class EcoGroupSetup
{
public:
    EcoGroupSetup();
    ~EcoGroupSetup();
    EcoGroupSetup(const EcoGroupSetup&) = delete;
    EcoGroupSetup& operator=(const EcoGroupSetup&) = delete;

    // The instance count for a scenery level: none below 1, the minimum at
    // 1, the truncated mean at 2, the maximum at 3 and above; never below 0.
    int InstanceCount(int sceneryLevel) const;
    // Detaches the populated node from its parent and deletes the grid.
    void RemovePopulation();

    Fm3::String name;
    std::unique_ptr<Fm3::EcoSystem> ecoSystem;
    Fm3::Pointer<Fm3::Node> model;
    Fm3::Pointer<Fm3::Node> attachNode;
    Fm3::Pointer<Fm3::TriMesh> mapMesh;
    std::unique_ptr<Fm3::DistributionMap> map;
    int minCount;
    int maxCount;
    // Given to the proximity grid: merge a cell's meshes, make them face
    // the camera.
    std::uint8_t batch;
    std::uint8_t cameraFacing;
    Fm3::Pointer<Fm3::Node> populated;
    // Fan flags move: their node is updated every frame.
    std::uint8_t animated;
    std::unique_ptr<Fm3::ProximityGrid> grid;
};
